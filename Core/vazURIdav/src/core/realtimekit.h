// rtkit (org.freedesktop.RealtimeKit1 on the system bus): how a desktop gives
// an ordinary user's threads real-time scheduling, within limits of its own
// (a highest priority, and a bound on the process's RLIMIT_RTTIME, which
// must be set before it grants anything). One private connection to the
// system bus for as long as the object lives; no call waits longer than the
// time-out given.
#pragma once

#include <sys/types.h>

#include <string>

struct DBusConnection;

namespace zd
{

class RealtimeKit
{
public:
    explicit RealtimeKit(int timeoutMs);
    ~RealtimeKit();
    RealtimeKit(const RealtimeKit&) = delete;
    RealtimeKit& operator=(const RealtimeKit&) = delete;

    // false when the system bus could not be reached (error() says why).
    bool connected() const { return m_bus != nullptr; }

    // rtkit's own limits; false when it does not tell them.
    bool maxPriority(long long* priority);
    bool maxRealtimeUs(long long* us);

    // SCHED_RR at priority (SCHED_RESET_ON_FORK with it) for thread tid of
    // this process.
    bool makeRealtime(pid_t tid, int priority);

    // Why the last call failed, as the bus or rtkit said.
    const std::string& error() const { return m_error; }
    // The last failure was not rtkit's answer: there is no rtkit to ask, or
    // it did not answer in time, so asking again is no use.
    bool unreachable() const { return m_unreachable; }

private:
    bool property(const char* name, long long* value);

    const int m_timeoutMs;
    DBusConnection* m_bus = nullptr;
    std::string m_error;
    bool m_unreachable = false;
};

} // namespace zd
