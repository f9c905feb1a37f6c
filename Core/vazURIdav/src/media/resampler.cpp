/*
 * Converts sound frames to the channel count and sample format fixed at construction, at
 * kSampleRate, through one swr context. Both room and convert call prepare, which keeps that
 * context while a frame's format, rate and layout match the last ones and builds a new one
 * otherwise, so a caller asks room and then convert for the same frame. The compensation amount is
 * kept outside the context and set again on each new one.
 */
#include "media/resampler.h"

#include "core/samplerate.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace zd::media
{

Resampler::Resampler(int channels, AVSampleFormat format, bool compensable)
    : m_channels(channels), m_format(format), m_compensable(compensable)
{
}

Resampler::~Resampler()
{
    av_channel_layout_uninit(&m_inLayout);
}

bool Resampler::prepare(const AVFrame* frame)
{
    if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0)
        return false;
    // The same input as the last frame reuses the context, so the samples it still holds and its
    // compensation carry on.
    if (m_swr && frame->format == m_inFormat && frame->sample_rate == m_inRate &&
        av_channel_layout_compare(&frame->ch_layout, &m_inLayout) == 0)
        return true;
    // A change of input drops the old context along with any samples buffered in it. The new input
    // is recorded first; m_swr stays null on every failure below, so the next frame builds again
    // instead of matching.
    m_swr.reset();
    av_channel_layout_uninit(&m_inLayout);
    if (av_channel_layout_copy(&m_inLayout, &frame->ch_layout) < 0)
        return false;
    m_inFormat = frame->format;
    m_inRate = frame->sample_rate;
    // A source that does not say which channels it has gets the usual ones
    // of its count.
    AVChannelLayout inLayout{};
    // m_inLayout keeps the frame's layout as it came, so later frames with the same unspecified
    // layout still match above.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&inLayout, &frame->ch_layout) < 0)
        return false;
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, m_channels);
    SwrContext* swr = nullptr;
    const int r =
        swr_alloc_set_opts2(&swr, &outLayout, m_format, kSampleRate, &inLayout,
                            static_cast<AVSampleFormat>(m_inFormat), m_inRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    // m_swr takes whatever was allocated before r is looked at, so the failing path leaves nothing
    // unowned.
    m_swr.reset(swr);
    if (r < 0)
        return false;
    // Forces resampling even when both rates agree; without it swr_set_compensation would have
    // nothing to act on.
    if (m_compensable)
        av_opt_set_int(swr, "flags", SWR_FLAG_RESAMPLE, 0);
    if (swr_init(swr) < 0) {
        m_swr.reset();
        return false;
    }
    // A context rebuilt after a format change takes the compensation last asked for.
    if (m_compensation != 0)
        swr_set_compensation(swr, m_compensation, kSampleRate);
    return true;
}

int Resampler::room(const AVFrame* frame)
{
    if (!frame || !prepare(frame))
        return 0;
    // An upper bound that also counts samples still buffered in the context; a negative error
    // becomes 0, the value callers read as "cannot convert".
    return std::max(swr_get_out_samples(m_swr.get(), frame->nb_samples), 0);
}

int Resampler::convert(const AVFrame* frame, uint8_t* const* out, int room)
{
    if (!frame || !prepare(frame))
        return -1;
    return swr_convert(m_swr.get(), const_cast<uint8_t**>(out), room,
                       const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
}

void Resampler::setCompensation(int samplesPerSecond)
{
    if (!m_compensable)
        return;
    m_compensation = samplesPerSecond;
    // Spread over the next second of output; asked again before it ends
    // while the clock still runs off.
    if (m_swr)
        swr_set_compensation(m_swr.get(), m_compensation, kSampleRate);
}

int64_t Resampler::delay() const
{
    // With kSampleRate as the base, the delay comes in output samples: 441 buffered input samples
    // at 44100 Hz are 10 ms, read back as kSampleRate / 100.
    return m_swr ? swr_get_delay(m_swr.get(), kSampleRate) : 0;
}

} // namespace zd::media
