// Sound of whatever format a source gives, converted to interleaved stereo
// float at the engine's rate. A converter made for compensation resamples
// even at the engine's rate, so that it can stretch or squeeze the sound a
// little (a clock that runs off).
#pragma once

#include "media/avholders.h"
#include "media/resampler.h"

#include <vector>

namespace zd::media
{

class SoundConverter
{
public:
    explicit SoundConverter(bool compensated = false);

    // Converts frame into out (left, right, ...); the stereo samples
    // written, 0 when there are none or the format cannot be converted.
    int convert(const AVFrame* frame, std::vector<float>& out);
    // Compensated only: samples added per second of output (taken when
    // negative), kept across changes of the source's format.
    void setCompensation(int samplesPerSecond) { m_resampler.setCompensation(samplesPerSecond); }

private:
    Resampler m_resampler;
};

} // namespace zd::media
