// What happens to a named semaphore's file in /dev/shm from the moment the
// watch is made: a requester may open the name as soon as it appears, so a
// name that appears and has its mode or group changed afterwards was, for a
// moment, a semaphore the requesters could not use.
#pragma once

#include <QByteArray>
#include <QStringList>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace agenttest
{

class SemaphoreWatch
{
public:
    SemaphoreWatch() : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, "/dev/shm", IN_CREATE | IN_MOVED_TO | IN_ATTRIB);
    }
    ~SemaphoreWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SemaphoreWatch(const SemaphoreWatch&) = delete;
    SemaphoreWatch& operator=(const SemaphoreWatch&) = delete;

    bool watching() const { return m_fd >= 0; }

    // "appeared" and "changed", in order, for the semaphore of that name,
    // among the events queued so far.
    QStringList eventsFor(const QByteArray& semaphore)
    {
        const QByteArray file = "sem." + semaphore;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0 && file == QByteArray(e->name))
                    m_events << ((e->mask & (IN_CREATE | IN_MOVED_TO)) ? "appeared" : "changed");
                at += ssize_t(sizeof(inotify_event)) + e->len;
            }
        }
        return m_events;
    }

private:
    int m_fd;
    QStringList m_events;
};

} // namespace agenttest
