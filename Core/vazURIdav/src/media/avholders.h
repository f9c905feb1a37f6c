// Owning holders for the FFmpeg objects the engine uses. Every FFmpeg object
// lives in one of these, so no path through the engine can leak one or free it
// twice.
#pragma once

#include "media/framehandover.h"

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace zd::media
{

struct AVFrameDeleter {
    void operator()(AVFrame* f) const
    {
        frameReferencesGo(f);
        av_frame_free(&f);
    }
};
struct AVPacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct AVCodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct AVBSFContextDeleter {
    void operator()(AVBSFContext* b) const { av_bsf_free(&b); }
};
struct AVFilterGraphDeleter {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct SwsContextDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrContextDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct AVAudioFifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct AVFilterInOutDeleter {
    void operator()(AVFilterInOut* io) const { avfilter_inout_free(&io); }
};
// An output AVFormatContext owns no I/O of its own here: the muxer's file is
// closed by its owner before the context goes.
struct AVFormatContextDeleter {
    void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};
struct AVFormatInputDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// Custom I/O (AVFMT_FLAG_CUSTOM_IO) with the buffer it holds now, which FFmpeg
// may have replaced: no format context frees either, so the context that
// reads or writes through it must go first.
struct AVIOContextDeleter {
    void operator()(AVIOContext* io) const
    {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

using AVFramePtr = std::unique_ptr<AVFrame, AVFrameDeleter>;
using AVPacketPtr = std::unique_ptr<AVPacket, AVPacketDeleter>;
using AVCodecContextPtr = std::unique_ptr<AVCodecContext, AVCodecContextDeleter>;
using AVBSFContextPtr = std::unique_ptr<AVBSFContext, AVBSFContextDeleter>;
using AVFilterGraphPtr = std::unique_ptr<AVFilterGraph, AVFilterGraphDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;
using AVAudioFifoPtr = std::unique_ptr<AVAudioFifo, AVAudioFifoDeleter>;
using AVFilterInOutPtr = std::unique_ptr<AVFilterInOut, AVFilterInOutDeleter>;
using AVFormatContextPtr = std::unique_ptr<AVFormatContext, AVFormatContextDeleter>;
using AVFormatInputPtr = std::unique_ptr<AVFormatContext, AVFormatInputDeleter>;
using AVIOContextPtr = std::unique_ptr<AVIOContext, AVIOContextDeleter>;

inline AVFramePtr makeFrame()
{
    return AVFramePtr(av_frame_alloc());
}
inline AVPacketPtr makePacket()
{
    return AVPacketPtr(av_packet_alloc());
}

// Custom I/O over a buffer of bufferBytes: reading with readPacket, or
// writing with writePacket (seekable when seek is given). Null when memory
// runs out.
inline AVIOContextPtr makeCustomIo(int bufferBytes, bool write, void* opaque,
                                   int (*readPacket)(void*, uint8_t*, int),
                                   int (*writePacket)(void*, uint8_t*, int),
                                   int64_t (*seek)(void*, int64_t, int) = nullptr)
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(static_cast<size_t>(bufferBytes)));
    if (!buffer)
        return {};
    AVIOContextPtr io(avio_alloc_context(buffer, bufferBytes, write ? 1 : 0, opaque, readPacket,
                                         writePacket, seek));
    if (!io)
        av_free(buffer);
    return io;
}

// A new reference to the same pixels or samples: no copy of the data.
inline AVFramePtr refFrame(const AVFrame* src)
{
    if (!src)
        return {};
    AVFramePtr f(av_frame_alloc());
    if (!f || av_frame_ref(f.get(), src) < 0)
        return {};
    return f;
}

} // namespace zd::media
