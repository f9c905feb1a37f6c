// How the kernel schedules the threads of this process: the ones the
// engine's preview sound passes through (ZDT_SoundThreads) and the rest.
// Plain C++, so that the benchmarks use it too.
#pragma once

#include "vazURIdav_test.h"

#include <dirent.h>
#include <sched.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace zdtest
{

struct ThreadScheduling {
    int policy = -1; // SCHED_OTHER, SCHED_RR, ...; -1: the thread is gone
    int priority = 0;
    bool resetOnFork = false;

    bool realtime() const { return policy == SCHED_RR || policy == SCHED_FIFO; }
    bool operator==(const ThreadScheduling& o) const
    {
        return policy == o.policy && priority == o.priority && resetOnFork == o.resetOnFork;
    }

    std::string text() const
    {
        std::string name;
        switch (policy) {
        case -1:
            return "gone";
        case SCHED_OTHER:
            name = "SCHED_OTHER";
            break;
        case SCHED_BATCH:
            name = "SCHED_BATCH";
            break;
        case SCHED_IDLE:
            name = "SCHED_IDLE";
            break;
        case SCHED_RR:
            name = "SCHED_RR " + std::to_string(priority);
            break;
        case SCHED_FIFO:
            name = "SCHED_FIFO " + std::to_string(priority);
            break;
        default:
            name = "policy " + std::to_string(policy);
        }
        return resetOnFork ? name + " (reset on fork)" : name;
    }
};

// As the kernel has it now (Linux takes a thread id where a process id goes).
inline ThreadScheduling schedulingOf(pid_t tid)
{
    ThreadScheduling s;
    const int policy = sched_getscheduler(tid);
    sched_param param{};
    if (policy < 0 || sched_getparam(tid, &param) != 0)
        return s;
    s.policy = policy & ~SCHED_RESET_ON_FORK;
    s.resetOnFork = (policy & SCHED_RESET_ON_FORK) != 0;
    s.priority = param.sched_priority;
    return s;
}

// The engine's sound threads now.
inline std::vector<pid_t> soundThreads()
{
    std::vector<int> tids(64);
    const int n = ZDT_SoundThreads(tids.data(), int(tids.size()));
    tids.resize(size_t(std::clamp(n, 0, int(tids.size()))));
    return {tids.begin(), tids.end()};
}

// Every thread of this process, with its name.
inline std::vector<std::pair<pid_t, std::string>> processThreads()
{
    std::vector<std::pair<pid_t, std::string>> threads;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return threads;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        threads.emplace_back(pid_t(std::atoi(entry->d_name)), name);
    }
    closedir(tasks);
    return threads;
}

// The sound threads' scheduling in one line ("none" while there are none).
inline std::string soundThreadsText()
{
    std::string text;
    for (const pid_t tid : soundThreads())
        text += (text.empty() ? "" : ", ") + schedulingOf(tid).text();
    return text.empty() ? "none" : text;
}

} // namespace zdtest
