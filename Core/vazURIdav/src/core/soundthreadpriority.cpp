#include "core/soundthreadpriority.h"

#include "core/log.h"
#include "core/realtimekit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace zd
{

namespace
{

// rtkit answers within milliseconds; one whose whole request (the bus
// included) took this long, or that is not there, is not asked again by this
// process. A sound thread waits for it before it plays.
constexpr int kRtkitTimeoutMs = 1000;

struct State {
    // Held for the quick steps only (the process's limit, the outcome told
    // once, the list), never across a request to rtkit: every sound thread
    // and libpulse's loop come here, and none may wait behind another's
    // request.
    std::mutex mutex;
    bool rtkitUnreachable = false;
    bool toldGranted = false;
    bool toldRefused = false;
    std::vector<pid_t> threads;
};

State& state()
{
    static State s;
    return s;
}

// Lowers the process's RLIMIT_RTTIME to at most us (never raises it).
bool boundRealtime(long long us, std::string& why)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0) {
        why = std::string("RLIMIT_RTTIME: ") + std::strerror(errno);
        return false;
    }
    const rlim_t bound = static_cast<rlim_t>(us);
    if (limit.rlim_max <= bound && limit.rlim_cur <= limit.rlim_max)
        return true;
    limit.rlim_max = std::min(limit.rlim_max, bound);
    limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
    if (setrlimit(RLIMIT_RTTIME, &limit) != 0) {
        why = std::string("RLIMIT_RTTIME: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool setDirectly(pid_t tid, int priority, std::string& why)
{
    sched_param param{};
    param.sched_priority = priority;
    // A thread's id: that thread alone.
    if (sched_setscheduler(tid, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0)
        return true;
    why = std::string("directly: ") + std::strerror(errno);
    return false;
}

bool askRtkit(pid_t tid, bool& unreachable, int& priority, std::string& why)
{
    RealtimeKit rtkit(kRtkitTimeoutMs);
    long long most = 0;
    bool asked = false;
    if (rtkit.maxPriority(&most)) {
        priority = static_cast<int>(std::clamp<long long>(most, 1, priority));
        long long maxUs = SoundThreadPriority::kMaxRealtimeUs;
        bool bounded = true;
        if (rtkit.maxRealtimeUs(&maxUs)) {
            std::lock_guard<std::mutex> lock(state().mutex);
            bounded = boundRealtime(maxUs, why);
        }
        asked = bounded && rtkit.makeRealtime(tid, priority);
    }
    if (asked)
        return true;
    if (why.empty())
        why = "rtkit: " + rtkit.error();
    unreachable = rtkit.unreachable();
    return false;
}

} // namespace

SoundThreadPriority::SoundThreadPriority() : SoundThreadPriority(gettid()) {}

SoundThreadPriority::SoundThreadPriority(pid_t tid) : m_tid(tid)
{
    State& s = state();
    int priority = kPriority;
    std::string directly, throughRtkit;
    const char* how = "granted to this process";
    bool granted = false, viaRtkit = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!boundRealtime(kMaxRealtimeUs, directly)) {
            // Without a bound rtkit grants nothing, and none is asked directly.
        } else if (setDirectly(m_tid, priority, directly)) {
            granted = true;
        } else if (s.rtkitUnreachable) {
            throughRtkit = "rtkit: not reachable";
        } else {
            viaRtkit = true;
        }
    }
    bool unreachable = false;
    if (viaRtkit) {
        granted = askRtkit(m_tid, unreachable, priority, throughRtkit);
        how = "through rtkit";
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    s.rtkitUnreachable = s.rtkitUnreachable || unreachable;
    rlimit limit{};
    getrlimit(RLIMIT_RTTIME, &limit);
    if (granted && !s.toldGranted) {
        s.toldGranted = true;
        Log::write(ZD_LOG_NORMAL,
                   "vazURIdav: the preview's sound threads run at real-time priority %d "
                   "(SCHED_RR, %s), each at most %lld ms without a pause.",
                   priority, how, static_cast<long long>(limit.rlim_max / 1000));
    } else if (!granted && !s.toldRefused) {
        s.toldRefused = true;
        Log::write(ZD_LOG_NORMAL,
                   "vazURIdav: real-time scheduling for the preview's sound was refused (%s%s%s); "
                   "its threads run at normal priority, and on a busy machine gaps may be heard.",
                   directly.c_str(), throughRtkit.empty() ? "" : "; ", throughRtkit.c_str());
    }
    // Listed once it has its answer.
    s.threads.push_back(m_tid);
}

SoundThreadPriority::~SoundThreadPriority()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.threads.erase(std::find(s.threads.begin(), s.threads.end(), m_tid));
}

std::vector<pid_t> SoundThreadPriority::threads()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.threads;
}

} // namespace zd
