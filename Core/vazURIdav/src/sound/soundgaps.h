// What the listener of the preview sound lost since it began, by the sound
// server's own counts (sound/soundmonitor.h).
#pragma once

#include <cstdint>

namespace zd::sound
{

struct SoundGaps {
    // Times the server's buffer ran dry while playing (the server's own
    // count), and how late the sound was that it then lacked, from the
    // server's timing: a block written after the server had played past
    // where it goes, by how far; sound written in time that reached the
    // server late, by how far the server had played when it next answered.
    // The silence heard in their place (the server skips as much of the late
    // sound) is at most that.
    int64_t dryRuns = 0;
    int64_t lateUs = 0;
    // Times the buffer was dropped (the machine stalled far beyond the delay
    // held), and the silence until it held its start level again.
    int64_t restarts = 0;
    int64_t restartSilenceUs = 0;
};

} // namespace zd::sound
