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
    // Times the buffer was dropped while the server played (the machine
    // stalled far beyond the delay held, or the server had started before
    // its notice of it came and was taken for one still waiting), and the
    // silence until it played again.
    int64_t restarts = 0;
    int64_t restartSilenceUs = 0;
    // Times what the server held before it started was dropped for newer
    // sound (a sink that starts late); those that found it already playing
    // are restarts as well, and counted again here: its sink started as the
    // flush went, which cut the stale sound it was beginning to play and
    // gave it the newest at once, so no stall of the machine caused them.
    int64_t flushes = 0;
    int64_t playingFlushes = 0;
};

} // namespace zd::sound
