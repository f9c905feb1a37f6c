#include "media/audioencoder.h"

#include "media/medialog.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace zd::media
{

namespace
{
// Within this the sound goes on where the last ended and the clock follower
// takes up the difference; beyond it the source jumped (a gap, a stall) and
// its sound is put where its time says.
constexpr int64_t kToleranceSamples = kSampleRate / 10;
// The longest gap filled with silence; longer ones stay gaps.
constexpr int64_t kMaxFillSamples = kSampleRate * 10;
// The clock follower looks at the mean error of this much sound at a time,
// so that the capture thread's jitter in stamping does not wobble the pitch.
constexpr int64_t kFollowWindowSamples = kSampleRate / 10;
// Stretch per sample of error: an error is made up within a few seconds, and
// a clock 1 % off costs at most a few milliseconds before it is followed.
constexpr double kFollowProportional = 2.0; // per second
constexpr double kFollowIntegral = 1.0;     // per second squared
// Cheap sound cards are off by far less; more than this is no clock drift.
constexpr double kMaxStretch = kSampleRate / 50.0;
} // namespace

AudioEncoder::AudioEncoder() = default;

AudioEncoder::~AudioEncoder() = default;

int AudioEncoder::open(AudioCodec codec, bool globalHeader)
{
    const char* name = codec == AudioCodec::Ac3   ? "ac3"
                       : codec == AudioCodec::Mp3 ? "libmp3lame"
                                                  : "aac";
    const AVCodec* enc = avcodec_find_encoder_by_name(name);
    if (!enc)
        return RecordStartEncoderUnavailable;
    m_ctx.reset(avcodec_alloc_context3(enc));
    if (!m_ctx)
        return RecordStartEncoderUnavailable;
    AVCodecContext* c = m_ctx.get();
    c->sample_rate = kSampleRate;
    av_channel_layout_default(&c->ch_layout, 2);
    // The first format the encoder takes; all three take a planar one.
    c->sample_fmt = enc->sample_fmts ? enc->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    c->bit_rate = codec == AudioCodec::Ac3 ? 192000 : 160000;
    c->time_base = AVRational{1, kSampleRate};
    if (globalHeader)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int r = avcodec_open2(c, enc, nullptr);
    if (r < 0) {
        log(ZD_LOG_ERROR,
            std::string("Cannot open the audio encoder ") + name + ": " + avErrorText(r));
        m_ctx.reset();
        return RecordStartEncoderUnavailable;
    }
    m_resampler = std::make_unique<Resampler>(c->ch_layout.nb_channels, c->sample_fmt, true);
    m_fifo.reset(av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels,
                                     std::max(c->frame_size, 1024) * 4));
    if (!m_fifo) {
        m_ctx.reset();
        return RecordStartEncoderUnavailable;
    }
    return 0;
}

int AudioEncoder::queue(uint8_t* const* data, int samples, int64_t skip)
{
    if (skip >= samples)
        return 0;
    AVCodecContext* c = m_ctx.get();
    const int channels = c->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(c->sample_fmt);
    const int step = av_get_bytes_per_sample(c->sample_fmt) * (planar ? 1 : channels);
    uint8_t* from[AV_NUM_DATA_POINTERS] = {};
    for (int p = 0; p < (planar ? channels : 1) && p < AV_NUM_DATA_POINTERS; ++p)
        from[p] = data[p] + skip * step;
    const int n = samples - static_cast<int>(skip);
    if (av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(from), n) < n)
        return RecordOutOfMemory;
    m_nextPosition += n;
    return 0;
}

AVFramePtr AudioEncoder::encoderFrame(int samples) const
{
    AVCodecContext* c = m_ctx.get();
    AVFramePtr frame = makeFrame();
    if (!frame)
        return nullptr;
    frame->format = c->sample_fmt;
    frame->sample_rate = c->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    frame->nb_samples = samples;
    if (samples > 0 && av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    return frame;
}

int AudioEncoder::queueSilence(int64_t samples)
{
    AVCodecContext* c = m_ctx.get();
    AVFramePtr silence = encoderFrame(static_cast<int>(samples));
    if (!silence)
        return RecordOutOfMemory;
    av_samples_set_silence(silence->extended_data, 0, silence->nb_samples, c->ch_layout.nb_channels,
                           c->sample_fmt);
    return queue(silence->extended_data, silence->nb_samples, 0);
}

int AudioEncoder::convert(const AVFrame* in, int64_t skip)
{
    const int room = m_resampler->room(in);
    if (room <= 0)
        return in->ch_layout.nb_channels > 0 ? RecordEncodeError : 0;
    AVFramePtr converted = encoderFrame(room);
    if (!converted)
        return RecordOutOfMemory;
    const int n = m_resampler->convert(in, converted->extended_data, room);
    if (n < 0)
        return RecordEncodeError;
    return queue(converted->extended_data, n, skip);
}

void AudioEncoder::follow(int64_t error, int samples)
{
    m_errorSum += static_cast<double>(error);
    ++m_errorCount;
    m_windowSamples += samples;
    if (m_windowSamples < kFollowWindowSamples)
        return;
    const double seconds = static_cast<double>(m_windowSamples) / kSampleRate;
    const double mean = m_errorSum / m_errorCount;
    m_errorSum = 0;
    m_errorCount = 0;
    m_windowSamples = 0;
    // The rate part learns how far the source's clock is off and stays; the
    // proportional part takes up what is left of the error.
    m_rateCompensation = std::clamp(m_rateCompensation + kFollowIntegral * mean * seconds,
                                    -kMaxStretch, kMaxStretch);
    const double stretch =
        std::clamp(kFollowProportional * mean + m_rateCompensation, -kMaxStretch, kMaxStretch);
    m_resampler->setCompensation(static_cast<int>(std::lround(stretch)));
}

int AudioEncoder::push(const AVFrame* in, int64_t position, const PacketHandler& out,
                       bool afterBreak)
{
    if (!m_ctx || !in || in->nb_samples <= 0 || in->sample_rate <= 0)
        return 0;
    if (m_nextPosition < 0) {
        m_nextPosition = 0;
        m_encodedPosition = 0;
        afterBreak = true;
    }
    // The sound the resampler still holds comes out first: the queue's end
    // belongs where this block begins less that.
    const int64_t error = position - m_resampler->delay() - m_nextPosition;
    int64_t skip = 0;
    if (afterBreak && error < 0) {
        skip = -error;
    } else if (!afterBreak && error < -kToleranceSamples) {
        return 0; // late: its place on the timeline is taken
    } else if (afterBreak || error > kToleranceSamples) {
        const int64_t gap = std::min(error, kMaxFillSamples);
        if (gap > 0)
            if (const int failure = queueSilence(gap))
                return failure;
        if (error > gap) {
            // A gap too long to fill: the timeline jumps.
            m_encodedPosition += error - gap;
            m_nextPosition += error - gap;
        }
    } else {
        follow(error, in->nb_samples);
    }
    if (const int failure = convert(in, skip))
        return failure;
    return drain(false, out);
}

int AudioEncoder::send(AVFrame* frame, const PacketHandler& out)
{
    return encodeFrame(m_ctx.get(), frame, "Audio encoding failed: ", out);
}

int AudioEncoder::drain(bool last, const PacketHandler& out)
{
    AVCodecContext* c = m_ctx.get();
    const int frameSize = c->frame_size > 0 ? c->frame_size : 1024;
    while (av_audio_fifo_size(m_fifo.get()) >= frameSize ||
           (last && av_audio_fifo_size(m_fifo.get()) > 0)) {
        const int n = std::min(frameSize, av_audio_fifo_size(m_fifo.get()));
        AVFramePtr frame = encoderFrame(n);
        if (!frame)
            return RecordOutOfMemory;
        if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->extended_data), n) < n)
            return RecordEncodeError;
        frame->pts = m_encodedPosition;
        m_encodedPosition += n;
        if (const int failure = send(frame.get(), out))
            return failure;
    }
    return 0;
}

int AudioEncoder::flush(const PacketHandler& out)
{
    if (!m_ctx)
        return 0;
    if (const int failure = drain(true, out))
        return failure;
    return send(nullptr, out);
}

} // namespace zd::media
