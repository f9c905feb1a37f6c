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

// rtkit answers within milliseconds; one that did not answer in this long,
// or is not there, is not asked again by this process.
constexpr int kRtkitTimeoutMs = 1000;

struct State {
    // One thread asks at a time, so that the process's limit is set once and
    // each outcome told once.
    std::mutex asking;
    bool rtkitUnreachable = false;
    bool toldGranted = false;
    bool toldRefused = false;
    std::mutex threadsMutex;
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

bool setDirectly(int priority, std::string& why)
{
    sched_param param{};
    param.sched_priority = priority;
    // pid 0: the calling thread alone.
    if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0)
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
        asked = (!rtkit.maxRealtimeUs(&maxUs) || boundRealtime(maxUs, why)) &&
                rtkit.makeRealtime(tid, priority);
    }
    if (asked)
        return true;
    if (why.empty())
        why = "rtkit: " + rtkit.error();
    unreachable = rtkit.unreachable();
    return false;
}

} // namespace

SoundThreadPriority::SoundThreadPriority() : m_tid(gettid())
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.asking);
    int priority = kPriority;
    std::string directly, throughRtkit;
    const char* how = "granted to this process";
    if (!boundRealtime(kMaxRealtimeUs, directly)) {
        // Without a bound rtkit grants nothing, and none is asked directly.
    } else if (setDirectly(priority, directly)) {
        m_granted = true;
    } else if (s.rtkitUnreachable) {
        throughRtkit = "rtkit: not reachable";
    } else {
        m_granted = askRtkit(m_tid, s.rtkitUnreachable, priority, throughRtkit);
        how = "through rtkit";
    }
    rlimit limit{};
    getrlimit(RLIMIT_RTTIME, &limit);
    if (m_granted && !s.toldGranted) {
        s.toldGranted = true;
        Log::write(ZD_LOG_NORMAL,
                   "vazURIdav: the preview's sound threads run at real-time priority %d "
                   "(SCHED_RR, %s), each at most %lld ms without a pause.",
                   priority, how, static_cast<long long>(limit.rlim_max / 1000));
    } else if (!m_granted && !s.toldRefused) {
        s.toldRefused = true;
        Log::write(ZD_LOG_NORMAL,
                   "vazURIdav: real-time scheduling for the preview's sound was refused (%s%s%s); "
                   "its threads run at normal priority, and on a busy machine gaps may be heard.",
                   directly.c_str(), throughRtkit.empty() ? "" : "; ", throughRtkit.c_str());
    }
    // Listed once it has its answer.
    std::lock_guard<std::mutex> listed(s.threadsMutex);
    s.threads.push_back(m_tid);
}

SoundThreadPriority::~SoundThreadPriority()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.threadsMutex);
    s.threads.erase(std::find(s.threads.begin(), s.threads.end(), m_tid));
}

std::vector<pid_t> SoundThreadPriority::threads()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.threadsMutex);
    return s.threads;
}

} // namespace zd
