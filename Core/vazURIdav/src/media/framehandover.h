// What ThreadSanitizer is told when a picture's or a packet's memory changes
// hands. libavutil counts a buffer's references with atomics of its own,
// which ThreadSanitizer does not see, since libavutil is not built with it: a
// thread that read a picture (an encoder copying it in the recorder's thread)
// and then let its reference go is not known to come before the thread that
// lets the last reference go and frees the memory, nor before the drawing of
// the next picture into the same memory once the frame pool hands it out
// again. So each reference that goes publishes what its thread did to the
// buffer, as libavutil's decrement of the count does, and what was published
// is taken in where the count's end is known: by the free of the memory,
// whichever thread lets the last reference go (a free hook), and by the
// pool's hand-out. Only what a thread did before its reference went is
// covered: a read after that is still reported. The encoded packets every
// live server's muxer reads on its own thread are let go by FFmpeg inside its
// own calls, where nothing would be told, so the muxer is handed a reference
// of its own whose release publishes (packetReferenceForMuxer). Outside
// ThreadSanitizer builds these do nothing more than libavutil does.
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
#include <cstddef>
#include <sanitizer/tsan_interface.h>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace zd::media
{

#ifdef ZD_TSAN_HANDOVER
inline void memoryAllocated(const volatile void*, size_t) {}

// Called by ThreadSanitizer before it checks a free: the memory a handover
// published goes only after its last reference went.
inline void memoryFreed(const volatile void* memory)
{
    __tsan_acquire(const_cast<void*>(memory));
}
#endif

// Before a reference goes. A buffer is known by its memory, the one thing of
// it that stays the same each time a pool hands it out, and the pointer its
// free is given.
inline void referenceGoes([[maybe_unused]] const AVBufferRef* buffer)
{
#ifdef ZD_TSAN_HANDOVER
    static const bool hooked =
        __sanitizer_install_malloc_and_free_hooks(&memoryAllocated, &memoryFreed) != 0;
    (void)hooked;
    if (!buffer)
        return;
    __tsan_release(buffer->data);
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

// A reference to a packet for a muxer on another thread, which reads it and
// lets it go inside its own calls. In ThreadSanitizer builds the muxer's
// reference is a buffer of its own over the same memory, read-only, whose
// free publishes what the muxer's thread did before it lets the packet go.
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
