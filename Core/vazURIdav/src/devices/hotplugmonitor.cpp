/*
 * Watches for capture devices coming and going, and calls a handler once the changes settle. start
 * opens an eventfd for stopping and an inotify watch on the device root and its snd folder. When
 * asked, it also opens a udev monitor filtered to video4linux and sound, and it fails only if
 * neither inotify nor udev can watch. run polls these on its own thread, marks a change as pending
 * on any relevant event, and calls the handler after a poll that sees no event for kQuietMs. stop
 * wakes and joins the thread, then releases every descriptor.
 */
#include "devices/hotplugmonitor.h"

#include "core/enginethreadcounter.h"
#include "core/log.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace zd::devices
{

namespace
{

// Renames in both directions count, so a node moved into or out of the folder is seen just like
// one created or deleted.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO;

bool digitsFrom(const std::string& s, size_t from, size_t to)
{
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    return true;
}

} // namespace

HotplugMonitor::HotplugMonitor(std::string devRoot, bool useUdev, Handler handler)
    : m_devRoot(std::move(devRoot)), m_useUdev(useUdev), m_handler(std::move(handler))
{
}

HotplugMonitor::~HotplugMonitor()
{
    stop();
}

bool HotplugMonitor::isDeviceNodeName(const std::string& name, bool soundFolder)
{
    if (!soundFolder) {
        if (name == "snd")
            return true;
        // In the device root, only "snd" and video nodes count: "video0" to "video9999", with
        // digits checked after the prefix, so "video" alone or "videoX" does not count.
        return name.size() > 5 && name.size() < 10 && name.compare(0, 5, "video") == 0 &&
               digitsFrom(name, 5, name.size());
    }
    // pcmC0D0c and controlC0
    if (name.size() > 6 && name.size() < 16 && name.compare(0, 4, "pcmC") == 0 &&
        name.back() == 'c')
        return true;
    // In the sound folder, capture PCM nodes ending in 'c' count, so "pcmC0D0p" for playback does
    // not, and so does "controlC" followed by one to five digits.
    return name.size() > 8 && name.size() < 14 && name.compare(0, 8, "controlC") == 0 &&
           digitsFrom(name, 8, name.size());
}

bool HotplugMonitor::start()
{
    // When the monitor is already running, start does nothing and returns true.
    if (m_thread.joinable())
        return true;
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0)
        return false;
    // An inotify failure is not fatal by itself, since udev may still cover device arrivals.
    m_inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_inotify >= 0) {
        m_devWatch = ::inotify_add_watch(m_inotify, m_devRoot.c_str(), kWatchMask);
        // The snd folder may not exist yet; readInotify adds the watch when it appears.
        watchSoundFolder();
    }
    if (m_useUdev) {
        m_udev = udev_new();
        if (m_udev)
            m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        if (m_monitor &&
            (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "video4linux", nullptr) <
                 0 ||
             udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "sound", nullptr) < 0 ||
             udev_monitor_enable_receiving(m_monitor) < 0)) {
            // Any failed filter or enable drops the monitor, while m_udev stays open until stop
            // releases it.
            udev_monitor_unref(m_monitor);
            m_monitor = nullptr;
        }
    }
    // errno holds whatever the last failing call left, and stop releases what was already opened.
    if (m_devWatch < 0 && !m_monitor) {
        Log::write(ZD_LOG_ERROR, "vazURIdav: device arrivals cannot be watched (%s).",
                   std::strerror(errno));
        stop();
        return false;
    }
    m_running = true;
    EngineThreadCounter::starting();
    try {
        // The Ending object lives as long as run, pairing with starting() above; if the thread
        // cannot be made, notStarted() takes its place.
        m_thread = std::thread([this] {
            EngineThreadCounter::Ending ending;
            run();
        });
    } catch (...) {
        EngineThreadCounter::notStarted();
        m_running = false;
        stop();
        return false;
    }
    return true;
}

void HotplugMonitor::stop()
{
    if (m_thread.joinable()) {
        // The flag is cleared before the wake, so that run leaves its loop on any return from
        // poll. Joining comes before the closes below because the thread polls these descriptors.
        m_running = false;
        const uint64_t one = 1;
        if (::write(m_stopFd, &one, sizeof one) < 0) {
            // The flag alone ends the thread at its next poll time-out.
        }
        m_thread.join();
    }
    if (m_monitor) {
        udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
    }
    if (m_udev) {
        udev_unref(m_udev);
        m_udev = nullptr;
    }
    if (m_inotify >= 0) {
        ::close(m_inotify);
        m_inotify = -1;
    }
    // Closing the inotify descriptor removes both watches, so their ids only need resetting.
    m_devWatch = m_sndWatch = -1;
    if (m_stopFd >= 0) {
        ::close(m_stopFd);
        m_stopFd = -1;
    }
}

void HotplugMonitor::watchSoundFolder()
{
    if (m_inotify < 0 || m_sndWatch >= 0)
        return;
    m_sndWatch = ::inotify_add_watch(m_inotify, (m_devRoot + "/snd").c_str(), kWatchMask);
}

bool HotplugMonitor::readInotify()
{
    bool relevant = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        // The descriptor is non-blocking, so this loop drains every queued event and ends once
        // read reports nothing more.
        const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
        if (n <= 0)
            break;
        // Each record is a header plus len name bytes; a record that runs past the bytes read ends
        // the scan of this buffer.
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            const ssize_t size = static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (size > n - at)
                break;
            // An overflow means events were lost, so a change is reported whatever they were.
            if (e->mask & IN_Q_OVERFLOW) {
                relevant = true;
            } else if (e->len > 0) {
                const std::string name(e->name, strnlen(e->name, e->len));
                const bool sound = e->wd == m_sndWatch;
                if (isDeviceNodeName(name, sound))
                    relevant = true;
                if (!sound && name == "snd" && (e->mask & (IN_CREATE | IN_MOVED_TO)))
                    watchSoundFolder();
            }
            // IN_IGNORED on the snd watch means the watch is gone; resetting its id lets
            // watchSoundFolder add it again when snd returns.
            if (e->wd == m_sndWatch && (e->mask & IN_IGNORED))
                m_sndWatch = -1; // the folder went with the last sound card
            at += size;
        }
    }
    return relevant;
}

bool HotplugMonitor::readUdev()
{
    bool relevant = false;
    // Bounded: a flood of events is read in the next rounds.
    for (int i = 0; i < 64; ++i) {
        // Event contents are not examined: the filter already limits events to the two subsystems,
        // so any device received counts.
        udev_device* d = udev_monitor_receive_device(m_monitor);
        if (!d)
            break;
        relevant = true;
        udev_device_unref(d);
    }
    return relevant;
}

void HotplugMonitor::run()
{
    bool pending = false;
    while (m_running) {
        pollfd fds[3];
        nfds_t n = 0;
        fds[n++] = {m_stopFd, POLLIN, 0};
        // Positions in fds are recorded because the inotify and udev entries shift when either
        // source is absent.
        const int inotifyAt = m_inotify >= 0 ? static_cast<int>(n) : -1;
        if (m_inotify >= 0)
            fds[n++] = {m_inotify, POLLIN, 0};
        const int udevAt = m_monitor ? static_cast<int>(n) : -1;
        if (m_monitor)
            fds[n++] = {udev_monitor_get_fd(m_monitor), POLLIN, 0};
        // While something is pending, wait for a quiet moment before telling.
        const int r = ::poll(fds, n, pending ? kQuietMs : 1000);
        // A ready eventfd ends the loop, and its counter is never read. When nothing is pending,
        // the one-second time-out still brings a cleared m_running to notice.
        if (!m_running || (r > 0 && (fds[0].revents & POLLIN)))
            break;
        // An EINTR falls through to the next round; since revents start at 0 each round, none of
        // the checks below fire.
        if (r < 0 && errno != EINTR)
            break;
        // Each event restarts the wait, so a burst of events with gaps shorter than kQuietMs
        // yields a single handler call, made kQuietMs after the last event.
        if (r == 0) {
            if (pending) {
                pending = false;
                try {
                    // Exceptions from the handler are logged and go no further, so the monitor
                    // keeps running.
                    m_handler();
                } catch (...) {
                    Log::write(ZD_LOG_ERROR, "vazURIdav: a device change could not be handled.");
                }
            }
            continue;
        }
        if (inotifyAt >= 0 && (fds[inotifyAt].revents & POLLIN) && readInotify())
            pending = true;
        if (udevAt >= 0 && (fds[udevAt].revents & POLLIN) && readUdev())
            pending = true;
    }
}

} // namespace zd::devices
