// Real-time scheduling for the threads the preview's sound passes through:
// its capture (a microphone, the canvas's mix) and the stream to the sound
// server (libpulse's loop thread), never for encoding, drawing or recording.
// On a busy machine a thread of normal priority can wait for a processor
// longer than the sound server's buffer lasts, and the listener hears each
// such wait as a gap; desktop sound programs ask for real-time scheduling for
// their sound threads for that reason, and so does the engine.
//
// SCHED_RR at a modest priority, below the sound servers' own threads:
// directly where the process may (root, CAP_SYS_NICE, or an RLIMIT_RTPRIO
// that allows it), else through rtkit on the system bus. Before either, the
// process's RLIMIT_RTTIME is bounded (rtkit grants nothing without it): a
// sound thread that runs that long without ever waiting is a fault, and the
// kernel ends the program rather than let it hold a processor for good.
// Threads and processes started from these threads start at normal priority
// (SCHED_RESET_ON_FORK). Refused, the thread runs as before; the log says so
// once for the process, and once that it was granted.
#pragma once

#include <sys/types.h>

#include <thread>
#include <vector>

namespace zd
{

class SoundThreadPriority
{
public:
    static constexpr int kPriority = 4;
    // rtkit's own default bound.
    static constexpr long long kMaxRealtimeUs = 200000;

    // Asks for the calling thread, and then counts it among the sound path's
    // threads until the object goes (on whichever thread). Returns at once:
    // it sets the scheduling directly where the process may, else asks
    // rtkit on a thread of its own, which may take a second (see
    // core/realtimekit.h); the thread is counted once it has rtkit's answer,
    // and the object, going, waits for that. So a sound thread never waits
    // on the system bus, not even libpulse's loop thread, which asks with
    // its loop's lock held, a lock a device close takes.
    SoundThreadPriority();
    ~SoundThreadPriority();
    SoundThreadPriority(const SoundThreadPriority&) = delete;
    SoundThreadPriority& operator=(const SoundThreadPriority&) = delete;

    // The kernel's ids of the sound path's threads of this process now, each
    // with its scheduling settled.
    static std::vector<pid_t> threads();

private:
    const pid_t m_tid;
    std::thread m_asker;
};

} // namespace zd
