// rtkit (org.freedesktop.RealtimeKit1 on the system bus): how a desktop gives
// an ordinary user's threads real-time scheduling, within limits of its own
// (a highest priority, and a bound on the process's RLIMIT_RTTIME, which
// must be set before it grants anything). One private connection to the
// system bus (DBUS_SYSTEM_BUS_ADDRESS, or the standard socket) for as long as
// the object lives. The time given bounds the object's whole request, from
// connecting to the last answer: a device closed while a sound thread's
// request is out waits for it, and a bus that is stuck (a daemon that
// stopped, a backlog that is full) must cost no more than that, where
// libdbus's own calls would wait 25 s for the bus's first answer, or for good
// while the bus takes no connection.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

struct DBusConnection;
struct DBusMessage;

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

    // Whether rtkit was reached at all, after a failed call.
    enum class Reach {
        // rtkit answered, granting or refusing.
        Answered,
        // No system bus, or no rtkit on it: asking again is no use.
        Nobody,
        // No answer in time, or the connection lost: a loaded machine, or a
        // bus that is stuck, so the answer may come in time later.
        Late,
    };

    // Why the last call failed, as the bus or rtkit said.
    const std::string& error() const { return m_error; }
    Reach reach() const { return m_reach; }

private:
    // The answer to message (owned by the caller), or null with error() and
    // reach() set.
    DBusMessage* call(DBusMessage* message);
    bool property(const char* name, long long* value);
    int leftMs() const;
    void fail(Reach reach, std::string why);

    const int m_timeoutMs;
    const std::chrono::steady_clock::time_point m_deadline;
    DBusConnection* m_bus = nullptr;
    std::string m_error;
    Reach m_reach = Reach::Answered;
};

} // namespace zd
