// What ThreadSanitizer is told when a picture's memory changes hands.
// libavutil counts a buffer's references with atomics of its own, which
// ThreadSanitizer does not see, since libavutil is not built with it: a thread
// that read a picture (an encoder copying it in the recorder's thread) and
// then let its reference go is not known to come before the thread that lets
// the last reference go (the capture thread, which held the newest picture),
// nor before the drawing of the next picture into the same memory once the
// frame pool hands it out again. So each reference that goes publishes what
// its thread did to the buffer, as libavutil's decrement of the count does;
// the last one takes in what the others published, and so does the pool's
// hand-out. Only what a thread did before its reference went is covered: a
// read after that is still reported. References that FFmpeg itself lets go
// inside its calls are not seen here. Outside ThreadSanitizer builds these do
// nothing.
#pragma once

extern "C" {
#include <libavutil/buffer.h>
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
// it that stays the same each time a pool hands it out. Every other holder
// published before its own decrement, so once the count is down to this
// reference, all of them have.
inline void referenceGoes([[maybe_unused]] const AVBufferRef* buffer)
{
#ifdef ZD_TSAN_HANDOVER
    if (!buffer)
        return;
    __tsan_release(buffer->data);
    if (av_buffer_get_ref_count(buffer) == 1)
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

} // namespace zd::media
