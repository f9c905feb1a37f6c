/*
 * Encodes pictures with libx264 or libx265 and hands each packet to a PacketHandler. open builds
 * the context from RecordSettings. encode passes a matching picture by reference, converts any
 * other through a cached swscale context, keeps a reference as the last picture and sends it;
 * repeat sends that last picture again under a new pts; flush sends null to drain. All of them go
 * through encodeFrame, which turns libav errors into RecordFailure codes.
 */
#include "media/videoencoder.h"

#include "media/medialog.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace zd::media
{

// Only running out of memory has its own code; every other error becomes fallback.
int failureFromAv(int averror, int fallback)
{
    return averror == AVERROR(ENOMEM) ? RecordOutOfMemory : fallback;
}

int encodeFrame(AVCodecContext* c, AVFrame* frame, const char* failureLine,
                const PacketHandler& out)
{
    int r = avcodec_send_frame(c, frame);
    // AVERROR_EOF from sending, once draining has begun, is let through so the packets still
    // inside are received.
    if (r < 0 && r != AVERROR_EOF) {
        log(ZD_LOG_ERROR, failureLine + avErrorText(r));
        return failureFromAv(r, RecordEncodeError);
    }
    // One packet is reused for every receive and unreferenced after each handler call.
    AVPacketPtr packet = makePacket();
    if (!packet)
        return RecordOutOfMemory;
    for (;;) {
        r = avcodec_receive_packet(c, packet.get());
        // EAGAIN means the encoder wants more frames; EOF means a drain after a null frame is
        // complete. Both end the call with 0.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return 0;
        if (r < 0) {
            log(ZD_LOG_ERROR, failureLine + avErrorText(r));
            return failureFromAv(r, RecordEncodeError);
        }
        const int failure = out(packet.get());
        referenceGoes(packet->buf);
        av_packet_unref(packet.get());
        // A handler failure stops receiving; packets still in the encoder stay there.
        if (failure)
            return failure;
    }
}

int VideoEncoder::open(const RecordSettings& s, int width, int height, bool globalHeader)
{
    // Hevc and Hevc10 both take libx265; only the pixel format and profile differ.
    const bool hevc = s.videoCodec != VideoCodec::H264;
    const AVCodec* codec = avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
    if (!codec)
        return RecordStartEncoderUnavailable;
    m_ctx.reset(avcodec_alloc_context3(codec));
    if (!m_ctx)
        return RecordStartEncoderUnavailable;
    AVCodecContext* c = m_ctx.get();
    c->width = width;
    c->height = height;
    c->pix_fmt = s.videoCodec == VideoCodec::Hevc10 ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;
    // pts given to encode and repeat count frames in this base: at fps 30, pts 45 falls at 1.5 s.
    c->time_base = AVRational{1, s.fps};
    c->framerate = AVRational{s.fps, 1};
    c->sample_aspect_ratio = AVRational{1, 1};
    c->bit_rate = s.bitrate;
    // A key frame every second: each one starts a fragment of the file, so a
    // recording cut short loses at most about a second.
    c->gop_size = s.fps;
    // Marks the pictures as limited range.
    c->color_range = AVCOL_RANGE_MPEG;
    // Puts the codec parameters in extradata instead of in the stream.
    if (globalHeader)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(c->priv_data, "preset", s.preset.c_str(), 0);
    if (hevc)
        av_opt_set(c->priv_data, "x265-params", "log-level=error", 0);
    if (s.videoCodec == VideoCodec::Hevc10)
        av_opt_set(c->priv_data, "profile", "main10", 0);
    const int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) {
        log(ZD_LOG_ERROR,
            std::string("Cannot open the video encoder ") + codec->name + ": " + avErrorText(r));
        // A failed open leaves no context, so encode then returns RecordEncodeError and flush
        // returns 0.
        m_ctx.reset();
        return RecordStartEncoderUnavailable;
    }
    return 0;
}

int VideoEncoder::send(AVFrame* frame, const PacketHandler& out)
{
    return encodeFrame(m_ctx.get(), frame, "Video encoding failed: ", [&out](AVPacket* packet) {
        // A packet without a duration gets one tick, one frame in the 1/fps base.
        if (packet->duration == 0)
            packet->duration = 1;
        return out(packet);
    });
}

int VideoEncoder::encode(const AVFrame* picture, int64_t pts, const PacketHandler& out)
{
    AVCodecContext* c = m_ctx.get();
    if (!c || !picture)
        return RecordEncodeError;
    AVFramePtr frame;
    if (picture->width == c->width && picture->height == c->height &&
        picture->format == c->pix_fmt) {
        // The usual case: the picture goes in as it is.
        frame = refFrame(picture);
        if (!frame)
            return RecordOutOfMemory;
    } else {
        // The cached context comes back unchanged while the source's size and format stay the
        // same, so the conversion is built anew only when they change.
        m_sws.reset(sws_getCachedContext(m_sws.release(), picture->width, picture->height,
                                         static_cast<AVPixelFormat>(picture->format), c->width,
                                         c->height, c->pix_fmt, SWS_BILINEAR, nullptr, nullptr,
                                         nullptr));
        if (!m_sws)
            return RecordCopyFrameError;
        frame = makeFrame();
        if (!frame)
            return RecordOutOfMemory;
        frame->width = c->width;
        frame->height = c->height;
        frame->format = c->pix_fmt;
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return RecordOutOfMemory;
        if (sws_scale(m_sws.get(), picture->data, picture->linesize, 0, picture->height,
                      frame->data, frame->linesize) <= 0)
            return RecordCopyFrameError;
    }
    frame->pts = pts;
    // Clears any picture type carried from the source, so the encoder places key frames itself by
    // gop_size.
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    frame->sample_aspect_ratio = AVRational{1, 1};
    // A second reference to the frame as sent, so repeat can send it again without converting.
    m_last = refFrame(frame.get());
    return send(frame.get(), out);
}

int VideoEncoder::repeat(int64_t pts, const PacketHandler& out)
{
    // Before any picture there is nothing to repeat, and that is no failure.
    if (!m_last)
        return 0;
    AVFramePtr frame = refFrame(m_last.get());
    if (!frame)
        return RecordOutOfMemory;
    frame->pts = pts;
    return send(frame.get(), out);
}

int VideoEncoder::flush(const PacketHandler& out)
{
    if (!m_ctx)
        return 0;
    // After a flush, repeat sends nothing; the null frame starts the drain.
    m_last.reset();
    return send(nullptr, out);
}

} // namespace zd::media
