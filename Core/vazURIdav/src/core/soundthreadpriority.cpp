#include "core/soundthreadpriority.h"

#include "core/enginethreadcounter.h"
#include "core/log.h"
#include "core/realtimekit.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace zd
{

namespace
{

using Clock = std::chrono::steady_clock;

// rtkit answers within milliseconds; a request (the bus included) that
// takes longer is given up.
constexpr int kRtkitTimeoutMs = 1000;
// A request given up was most likely held by a loaded machine (rtkit asks
// polkit on each), so rtkit is asked again, though not before this, doubled
// after each further one given up in a row: on a bus that is stuck, every
// request costs the close of its device up to its second.
constexpr std::chrono::seconds kRtkitFirstRetry{10};
constexpr std::chrono::seconds kRtkitLongestRetry{320};

struct State {
    // Held for the quick steps only (the process's limit, the outcome told
    // once, the list), never across a request to rtkit: every sound thread
    // comes here, libpulse's loop thread with its loop's lock held, and none
    // may wait behind a request.
    std::mutex mutex;
    // No system bus, or no rtkit on it: not asked again by this process.
    bool rtkitAbsent = false;
    // Requests given up in a row, and when rtkit may be asked again.
    int rtkitLate = 0;
    Clock::time_point rtkitAgainAt;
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

// One thread's request, from the quick steps on the thread itself to the
// outcome told.
struct Asking {
    pid_t tid = 0;
    int priority = SoundThreadPriority::kPriority;
    std::string directly, throughRtkit;
    const char* how = "granted to this process";
    bool granted = false;
    // Set once rtkit was asked.
    std::optional<RealtimeKit::Reach> reach;
    // State::rtkitLate when asked: requests that ran side by side and were
    // given up together count once.
    int lateBefore = 0;
};

// The quick steps: true when rtkit is left to ask.
bool beginAsking(Asking& a)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!boundRealtime(SoundThreadPriority::kMaxRealtimeUs, a.directly))
        return false; // Without a bound rtkit grants nothing, and none is asked directly.
    if (setDirectly(a.tid, a.priority, a.directly)) {
        a.granted = true;
        return false;
    }
    if (s.rtkitAbsent) {
        a.throughRtkit = "rtkit: not reachable";
        return false;
    }
    if (s.rtkitLate > 0 && Clock::now() < s.rtkitAgainAt) {
        a.throughRtkit = "rtkit: no answer in time lately, not asked again yet";
        return false;
    }
    a.lateBefore = s.rtkitLate;
    a.how = "through rtkit";
    return true;
}

// Up to a second, with no lock held.
void askRtkit(Asking& a)
{
    RealtimeKit rtkit(kRtkitTimeoutMs);
    long long most = 0;
    if (rtkit.maxPriority(&most)) {
        a.priority = static_cast<int>(std::clamp<long long>(most, 1, a.priority));
        long long maxUs = SoundThreadPriority::kMaxRealtimeUs;
        bool bounded = true;
        if (rtkit.maxRealtimeUs(&maxUs)) {
            std::lock_guard<std::mutex> lock(state().mutex);
            bounded = boundRealtime(maxUs, a.throughRtkit);
        }
        a.granted = bounded && rtkit.makeRealtime(a.tid, a.priority);
    }
    a.reach = a.granted ? RealtimeKit::Reach::Answered : rtkit.reach();
    if (a.granted)
        return;
    if (a.throughRtkit.empty())
        a.throughRtkit = "rtkit: " + rtkit.error();
}

// What rtkit's request tells of the ones to come.
void noteReach(State& s, const Asking& a)
{
    if (a.reach == RealtimeKit::Reach::Answered) {
        s.rtkitLate = 0;
    } else if (a.reach == RealtimeKit::Reach::Nobody) {
        s.rtkitAbsent = true;
    } else if (a.reach == RealtimeKit::Reach::Late && s.rtkitLate == a.lateBefore) {
        s.rtkitAgainAt = Clock::now() + std::min(kRtkitFirstRetry * (1 << std::min(s.rtkitLate, 6)),
                                                 kRtkitLongestRetry);
        ++s.rtkitLate;
    }
}

// Tells the outcome once for the process, and lists the thread.
void finishAsking(const Asking& a)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    noteReach(s, a);
    rlimit limit{};
    getrlimit(RLIMIT_RTTIME, &limit);
    if (a.granted && !s.toldGranted) {
        s.toldGranted = true;
        Log::write(ZD_LOG_NORMAL,
                   "vazURIdav: the preview's sound threads run at real-time priority %d "
                   "(SCHED_RR, %s), each at most %lld ms without a pause.",
                   a.priority, a.how, static_cast<long long>(limit.rlim_max / 1000));
    } else if (!a.granted && !s.toldRefused) {
        s.toldRefused = true;
        std::string again;
        if (a.reach == RealtimeKit::Reach::Late)
            again = " rtkit is asked again at the first opening " +
                    std::to_string(
                        std::chrono::ceil<std::chrono::seconds>(s.rtkitAgainAt - Clock::now())
                            .count()) +
                    " s from now.";
        Log::write(ZD_LOG_NORMAL,
                   "vazURIdav: real-time scheduling for the preview's sound was refused (%s%s%s); "
                   "its threads run at normal priority, and on a busy machine gaps may be "
                   "heard.%s",
                   a.directly.c_str(), a.throughRtkit.empty() ? "" : "; ", a.throughRtkit.c_str(),
                   again.c_str());
    }
    s.threads.push_back(a.tid);
}

} // namespace

SoundThreadPriority::SoundThreadPriority() : m_tid(gettid())
{
    Asking asking;
    asking.tid = m_tid;
    if (!beginAsking(asking)) {
        finishAsking(asking);
        return;
    }
    EngineThreadCounter::starting();
    try {
        m_asker = std::thread([asking]() mutable {
            EngineThreadCounter::Ending counted;
            askRtkit(asking);
            finishAsking(asking);
        });
    } catch (const std::system_error&) {
        EngineThreadCounter::notStarted();
        asking.throughRtkit = "rtkit: no thread to ask with";
        finishAsking(asking);
    }
}

SoundThreadPriority::~SoundThreadPriority()
{
    if (m_asker.joinable())
        m_asker.join();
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
