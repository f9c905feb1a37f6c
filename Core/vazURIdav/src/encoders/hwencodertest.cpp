/*
 * Probes whether FFmpeg encoders open on this machine. encoderOpens sets up a context for a given
 * size and bit depth and picks the pixel format from the encoder name's suffix. For VA-API it
 * first creates a device and a frame pool. It then reports whether avcodec_open2 succeeds, and the
 * unique_ptr deleters free the context and buffers on every path. runEncoderTest maps a test kind
 * to up to three such probes and writes 1 or 0 to each non-null output.
 */
#include "encoders/hwencodertest.h"

#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
}

namespace zd::encoders
{

namespace
{

struct CodecContextFree {
    // avcodec_free_context and av_buffer_unref take the pointer's address, so the deleters pass a
    // local copy of it.
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct BufferUnref {
    void operator()(AVBufferRef* b) const { av_buffer_unref(&b); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using BufferPtr = std::unique_ptr<AVBufferRef, BufferUnref>;

bool endsWith(const char* text, const char* tail)
{
    const size_t n = std::strlen(text);
    const size_t m = std::strlen(tail);
    // Checking n >= m first keeps the comparison inside the text: endsWith("h264", "_vaapi") is
    // false.
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

// VA-API encoders take their pictures in device frames, so the device and a
// frame pool on it must exist before the encoder opens.
bool attachVaapiFrames(AVCodecContext* c, bool tenBit)
{
    AVBufferRef* rawDevice = nullptr;
    if (av_hwdevice_ctx_create(&rawDevice, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) < 0)
        return false;
    // Owned from here on, so every later failure releases the device.
    BufferPtr device(rawDevice);
    BufferPtr frames(av_hwframe_ctx_alloc(device.get()));
    if (!frames)
        return false;
    auto* fc = reinterpret_cast<AVHWFramesContext*>(frames->data);
    fc->format = AV_PIX_FMT_VAAPI;
    fc->sw_format = tenBit ? AV_PIX_FMT_P010 : AV_PIX_FMT_NV12;
    fc->width = c->width;
    fc->height = c->height;
    fc->initial_pool_size = 4;
    if (av_hwframe_ctx_init(frames.get()) < 0)
        return false;
    c->pix_fmt = AV_PIX_FMT_VAAPI;
    // The context takes its own reference; the local frames and device references drop on return,
    // and the pool stays alive through c until the context is freed.
    c->hw_frames_ctx = av_buffer_ref(frames.get());
    return c->hw_frames_ctx != nullptr;
}

void put(int* out, bool available)
{
    if (out)
        *out = available ? 1 : 0;
}

} // namespace

bool encoderOpens(const char* name, int width, int height, bool tenBit)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        return false;
    CodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c)
        return false;
    c->width = width;
    c->height = height;
    c->time_base = AVRational{1, 30};
    c->framerate = AVRational{30, 1};
    // 10485760 is 10 x 1024 x 1024 bits per second.
    c->bit_rate = 10485760;
    c->gop_size = 30;
    c->max_b_frames = 0;
    if (endsWith(name, "_vaapi")) {
        if (!attachVaapiFrames(c.get(), tenBit))
            return false;
    } else if (endsWith(name, "_qsv")) {
        c->pix_fmt = tenBit ? AV_PIX_FMT_P010 : AV_PIX_FMT_NV12;
    } else if (endsWith(name, "_nvenc")) {
        c->pix_fmt = tenBit ? AV_PIX_FMT_P010 : AV_PIX_FMT_YUV420P;
    } else {
        // Any name without a known hardware suffix is treated as a software encoder using planar
        // 4:2:0.
        c->pix_fmt = tenBit ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;
        // Only whether it opens matters; the fastest preset opens fastest.
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        if (std::strcmp(name, "libx265") == 0)
            av_opt_set(c->priv_data, "x265-params", "log-level=error", 0);
    }
    // Set on any encoder asked for 10 bits; the result of av_opt_set is not checked, so the open
    // is still tried.
    if (tenBit)
        av_opt_set(c->priv_data, "profile", "main10", 0);
    return avcodec_open2(c.get(), codec, nullptr) >= 0;
}

void runEncoderTest(int kind, int* result, int* a, int* b)
{
    // All outputs start at 0, so an unknown kind leaves them 0.
    put(result, false);
    put(a, false);
    put(b, false);
    switch (kind) {
    case 1:
    case 2: {
        // Kinds 1 and 3 use 1920x1080 and kinds 2 and 4 use 3840x2160; e.g. kind 4 tries
        // hevc_vaapi, hevc_nvenc and hevc_qsv at 3840x2160.
        const int w = kind == 1 ? 1920 : 3840;
        const int h = kind == 1 ? 1080 : 2160;
        put(result, encoderOpens("h264_vaapi", w, h, false));
        // a and b are only probed when given, so no encoder is opened for an answer that has
        // nowhere to go.
        if (a)
            put(a, encoderOpens("h264_nvenc", w, h, false));
        if (b)
            put(b, encoderOpens("h264_qsv", w, h, false));
        break;
    }
    case 3:
    case 4: {
        const int w = kind == 3 ? 1920 : 3840;
        const int h = kind == 3 ? 1080 : 2160;
        put(result, encoderOpens("hevc_vaapi", w, h, false));
        if (a)
            put(a, encoderOpens("hevc_nvenc", w, h, false));
        if (b)
            put(b, encoderOpens("hevc_qsv", w, h, false));
        break;
    }
    case 5:
        put(result, encoderOpens("libx264", 1920, 1080, false));
        break;
    case 6:
        // The only kind probed with 10-bit samples: YUV420P10LE with profile main10.
        put(result, encoderOpens("libx265", 1920, 1080, true));
        break;
    default:
        break;
    }
}

} // namespace zd::encoders
