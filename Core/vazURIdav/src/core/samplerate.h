// The rate at which all of the engine's sound runs: capture devices are asked
// for it, every source's sound is converted to it, and the mixer, the
// monitor, the encoders and the capture server's ring count their samples in
// it. Kept in one place, so that the rooms can never disagree on it.
#pragma once

namespace zd
{

inline constexpr int kSampleRate = 48000;

} // namespace zd
