// Sound of whatever format a source gives, converted to one format of the
// engine's rate (a channel count and a sample format); the conversion is made
// anew when the source's format changes. A compensable resampler resamples
// even when the rates agree, so that it can stretch or squeeze the sound a
// little to follow a capture clock that runs off.
#pragma once

#include "media/avholders.h"

#include <cstdint>

namespace zd::media
{

class Resampler
{
public:
    Resampler(int channels, AVSampleFormat format, bool compensable = false);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // The most samples convert writes for frame; 0 when it cannot be
    // converted.
    int room(const AVFrame* frame);
    // Converts frame into out (one plane per channel for a planar format)
    // that holds room samples; the samples written, negative on failure.
    int convert(const AVFrame* frame, uint8_t* const* out, int room);
    // Samples added per second of output (taken when negative), over the
    // next second of output: asked again while it should last. Kept across
    // changes of the source's format.
    void setCompensation(int samplesPerSecond);
    // How many output samples after the next one the next input sample
    // comes out: the source's sound taken in but not yet given out.
    int64_t delay() const;

private:
    bool prepare(const AVFrame* frame);

    const int m_channels;
    const AVSampleFormat m_format;
    const bool m_compensable;
    SwrContextPtr m_swr;
    int m_inFormat = -1, m_inRate = 0;
    AVChannelLayout m_inLayout{};
    int m_compensation = 0;
};

} // namespace zd::media
