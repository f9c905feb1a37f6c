// How long this process's threads were kept from running: a thread that
// asks to wake every millisecond and notes the worst lateness. A gap in
// sound no longer than the process's own worst stall is the machine's, not
// the code's. Plain C++, so that the benchmarks may use it too.
//
// A watch may run at a real-time scheduling (that of the engine's sound
// threads): it then tells what a thread scheduled like them was kept from
// running, which is far less than a thread of normal priority on a busy
// machine. Such a thread is still held up when the processor it runs on
// stops as a whole (a virtual machine's processor that its host does not
// run), which a watch on another processor does not see: StallWatches puts
// one on each processor.
//
// Each stall is kept with its start and end on the steady clock (steadyS()),
// so that a gap heard can be laid beside the stalls of its time rather than
// beside the worst of the watch's life.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace zdtest
{

// Seconds on the steady clock (CLOCK_MONOTONIC, as the sound server's).
inline double steadyS(std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now())
{
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

// Whether this process may take real-time scheduling (root, CAP_SYS_NICE, or
// an RLIMIT_RTPRIO that allows it), and so give it to a child of its own,
// tried on a thread of its own.
inline bool mayTakeRealTime()
{
    bool may = false;
    std::thread([&] {
        sched_param param{};
        param.sched_priority = 1;
        may = sched_setscheduler(0, SCHED_RR, &param) == 0;
    }).join();
    return may;
}

// A watch kept from running: from when it asked to wake to when it woke.
struct Stall {
    double fromS = 0.0;
    double toS = 0.0;
    double lengthS() const { return toS - fromS; }
};

class StallWatch
{
public:
    StallWatch() : StallWatch(SCHED_OTHER, 0) {}
    // At policy and priority, where this process may take them; at normal
    // priority where it may not (scheduled() says which); on processor cpu
    // alone, unless it is -1.
    StallWatch(int policy, int priority, int cpu = -1)
        : m_policy(policy), m_priority(priority), m_cpu(cpu), m_thread([this] { run(); })
    {
        while (!m_started)
            std::this_thread::yield();
    }
    ~StallWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // The longest this thread woke later than asked, in seconds.
    double worstS() const { return double(m_worstUs.load()) / 1e6; }
    // The watch runs at the scheduling asked for.
    bool scheduled() const { return m_scheduled; }
    // Every wake-up at least kKeptStallUs late, in the order they came.
    std::vector<Stall> stalls() const
    {
        std::lock_guard<std::mutex> lock(m_stallsMutex);
        return m_stalls;
    }

    // Shorter stalls are not kept: a sound buffer bridges them many times
    // over, and a watch of normal priority on a busy machine has them by the
    // thousand.
    static constexpr long long kKeptStallUs = 5000;

private:
    void run()
    {
        using namespace std::chrono;
        if (m_cpu >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(m_cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
        }
        if (m_policy == SCHED_OTHER) {
            m_scheduled = true;
        } else {
            sched_param param{};
            param.sched_priority = m_priority;
            m_scheduled = sched_setscheduler(0, m_policy | SCHED_RESET_ON_FORK, &param) == 0;
        }
        m_started = true;
        auto last = steady_clock::now();
        while (!m_stop) {
            std::this_thread::sleep_for(milliseconds(1));
            const auto now = steady_clock::now();
            const long long late = duration_cast<microseconds>(now - last).count() - 1000;
            m_worstUs = std::max(m_worstUs.load(), late);
            if (late >= kKeptStallUs) {
                std::lock_guard<std::mutex> lock(m_stallsMutex);
                m_stalls.push_back({steadyS(last + milliseconds(1)), steadyS(now)});
            }
            last = now;
        }
    }

    const int m_policy, m_priority, m_cpu;
    std::atomic<bool> m_started{false}, m_scheduled{false};
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_worstUs{0};
    mutable std::mutex m_stallsMutex;
    std::vector<Stall> m_stalls;
    std::thread m_thread;
};

// A watch on each processor this process may run on.
class StallWatches
{
public:
    StallWatches(int policy, int priority)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            return;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                m_watches.push_back(std::make_unique<StallWatch>(policy, priority, cpu));
    }

    // The longest any of them woke later than asked, in seconds.
    double worstS() const
    {
        double worst = 0.0;
        for (const auto& watch : m_watches)
            worst = std::max(worst, watch->worstS());
        return worst;
    }
    bool scheduled() const
    {
        return std::all_of(m_watches.begin(), m_watches.end(),
                           [](const auto& watch) { return watch->scheduled(); });
    }
    // The stalls of all of them, by their start.
    std::vector<Stall> stalls() const
    {
        std::vector<Stall> all;
        for (const auto& watch : m_watches) {
            const std::vector<Stall> one = watch->stalls();
            all.insert(all.end(), one.begin(), one.end());
        }
        std::sort(all.begin(), all.end(),
                  [](const Stall& a, const Stall& b) { return a.fromS < b.fromS; });
        return all;
    }

private:
    std::vector<std::unique_ptr<StallWatch>> m_watches;
};

} // namespace zdtest
