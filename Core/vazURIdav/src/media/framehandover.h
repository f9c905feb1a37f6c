// What ThreadSanitizer is told when a picture's memory changes hands.
// libavutil counts a buffer's references with atomics of its own, which
// ThreadSanitizer does not see, since libavutil is not built with it: a thread
// that read a picture (an encoder copying it in the recorder's thread) and
// then let its reference go is not known to come before the thread that lets
// the last reference go (the capture thread, which held the newest picture),
// nor before the drawing of the next picture into the same memory once the
// frame pool hands it out again. So each reference that goes publishes what
// its thread did to the buffer and takes in what the references gone before
// it published, as libavutil's decrement of the count (acquire and release)
// does; so does the pool's hand-out. Only what a thread did before its
// reference went is covered: a read after that is still reported. The same
// holds for the encoded packets every live server's muxer reads on its own
// thread: FFmpeg lets those references go inside its own calls, where nothing
// would be told, so the muxer is handed a reference of its own whose release
// tells it (packetReferenceForMuxer). Outside ThreadSanitizer builds these
// do nothing more than libavutil does.
#pragma once

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/buffer.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#if defined(__SANITIZE_THREAD__)
#define ZD_TSAN_HANDOVER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZD_TSAN_HANDOVER 1
#endif
#endif

#ifdef ZD_TSAN_HANDOVER
#include <sanitizer/tsan_interface.h>
#endif

namespace zd::media
{

// Before a reference goes. A buffer is known by its memory, the one thing of
// it that stays the same each time a pool hands it out. Taking in what was
// published at every reference that goes, not only at the last, spares a
// false report when two holders let go at once: each may see the other's
// reference still counted, and the last decrement then comes from a holder
// that saw a count of two.
inline void referenceGoes([[maybe_unused]] const AVBufferRef* buffer)
{
#ifdef ZD_TSAN_HANDOVER
    if (!buffer)
        return;
    __tsan_release(buffer->data);
    __tsan_acquire(buffer->data);
#endif
}

inline void frameReferencesGo(const AVFrame* frame)
{
    if (!frame)
        return;
    for (const AVBufferRef* buffer : frame->buf)
        referenceGoes(buffer);
    for (int i = 0; i < frame->nb_extended_buf; ++i)
        referenceGoes(frame->extended_buf[i]);
}

// When a pool hands out a buffer whose earlier references have all gone.
inline void pooledBufferReused([[maybe_unused]] const AVBufferRef* buffer)
{
#ifdef ZD_TSAN_HANDOVER
    __tsan_acquire(buffer->data);
#endif
}

#ifdef ZD_TSAN_HANDOVER
inline void muxerReferenceGoes(void* inner, uint8_t*)
{
    auto* buffer = static_cast<AVBufferRef*>(inner);
    referenceGoes(buffer);
    av_buffer_unref(&buffer);
}
#endif

// A reference to src for a muxer on another thread, which reads the packet
// and lets it go inside its own calls. In ThreadSanitizer builds the muxer's
// reference is a buffer of its own over the same memory, read-only, whose
// release lets the shared reference go as the engine's own references go.
inline int packetReferenceForMuxer(AVPacket* dst, const AVPacket* src)
{
    const int r = av_packet_ref(dst, src);
#ifdef ZD_TSAN_HANDOVER
    if (r == 0) {
        AVBufferRef* inner = dst->buf;
        dst->buf = av_buffer_create(inner->data, inner->size, &muxerReferenceGoes, inner,
                                    AV_BUFFER_FLAG_READONLY);
        if (!dst->buf) {
            dst->buf = inner;
            av_packet_unref(dst);
            return AVERROR(ENOMEM);
        }
    }
#endif
    return r;
}

} // namespace zd::media
