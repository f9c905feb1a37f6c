/*
 * Wraps a Resampler fixed to packed stereo float, sizing the vector from room before each
 * conversion.
 */
#include "media/soundconverter.h"

namespace zd::media
{

SoundConverter::SoundConverter(bool compensated) : m_resampler(2, AV_SAMPLE_FMT_FLT, compensated) {}

int SoundConverter::convert(const AVFrame* frame, std::vector<float>& out)
{
    const int room = m_resampler.room(frame);
    if (room <= 0)
        return 0;
    // room counts samples per channel, two floats each in one plane: room 1024 needs 2048 floats.
    out.resize(static_cast<size_t>(room) * 2);
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const int n = m_resampler.convert(frame, dst, room);
    return n > 0 ? n : 0;
}

} // namespace zd::media
