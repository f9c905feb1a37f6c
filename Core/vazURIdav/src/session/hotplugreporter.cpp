/*
 * Reports capture-device arrivals and removals to one listening target, whether they come from the
 * machine's hot-plug monitor or from scripted plug and unplug calls. listen records the target,
 * takes a baseline of the machine's devices and starts the monitor, whose callback runs
 * machineChanged. machineChanged diffs the current device list against the last one seen and
 * passes each change to announce, as plug and unplug do directly. m_mutex guards the target, the
 * listening flag, the monitor and the baseline, and is released before any post or monitor
 * teardown.
 */
#include "session/hotplugreporter.h"

#include "core/devicenotification.h"
#include "core/engine.h"
#include "core/log.h"
#include "core/text.h"
#include "devices/capturedevice.h"
#include "devices/devicechanges.h"
#include "devices/devicemanager.h"
#include "devices/hotplugmonitor.h"
#include "vazURIdav_reports.h"

namespace zd::session
{

HotplugReporter::HotplugReporter(Engine& engine) : m_engine(engine) {}

HotplugReporter::~HotplugReporter()
{
    stop();
}

int HotplugReporter::listen(void* target)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listening = true;
    m_target = target;
    // The target is replaced on every call, even when a monitor already runs or the engine is
    // stopping; neither case creates another monitor.
    if (m_hotplugMonitor || m_engine.stopping())
        return 1;
    devices::DeviceManager& devices = m_engine.devices();
    // The baseline is taken before the monitor starts, so the first change is measured against the
    // devices present at listen time, not against an empty list.
    m_machineSeen = devices.machineDevices();
    auto monitor = std::make_unique<devices::HotplugMonitor>(
        devices.devRoot(), devices.realDevRoot(), [this] { machineChanged(); });
    // A monitor that fails to start is dropped and 1 is still returned; scripted devices are still
    // announced, and a later listen call tries again.
    if (monitor->start())
        m_hotplugMonitor = std::move(monitor);
    return 1;
}

void HotplugReporter::stop()
{
    std::unique_ptr<devices::HotplugMonitor> monitor;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Moving the monitor out under the lock means a second stop, or the destructor after stop,
        // finds nothing to destroy.
        monitor = std::move(m_hotplugMonitor);
    }
    // Joined without the lock: its handler may be waiting for it.
    monitor.reset();
}

void HotplugReporter::machineChanged()
{
    // The device list is read before taking the lock, so the lock covers only the diff and the
    // baseline swap.
    const std::vector<DEV_NAME> now = m_engine.devices().machineDevices();
    std::vector<devices::DeviceChange> changes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        changes = devices::DeviceChanges::between(m_machineSeen, now);
        m_machineSeen = now;
    }
    // Changes are logged and announced after the lock is released, because announce takes the same
    // lock.
    for (const devices::DeviceChange& c : changes) {
        Log::write(ZD_LOG_NORMAL, "vazURIdav: device %s: %s (%s)",
                   c.removal ? "removed" : "arrived",
                   boundedText(c.device.name, sizeof c.device.name).c_str(),
                   boundedText(c.device.path, sizeof c.device.path).c_str());
        announce(c.removal, c.device);
    }
}

void HotplugReporter::announce(bool removal, const DEV_NAME& device)
{
    void* target;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_listening)
            return;
        // The target is copied under the lock and the post is made without it.
        target = m_target;
    }
    DeviceNotification n;
    copyText(n.path, sizeof n.path, boundedText(device.path, sizeof device.path));
    copyText(n.name, sizeof n.name, boundedText(device.name, sizeof device.name));
    n.kind = device.kind;
    n.removal = removal ? 1 : 0;
    // The message carries the pointer keepNotification returns, not the address of the local n,
    // which ends with this call.
    const DeviceNotification* kept = m_engine.keepNotification(n);
    m_engine.post(target, ZD_MSG_DEVICE_CHANGED, removal ? 1 : 0, 0,
                  const_cast<DeviceNotification*>(kept));
}

bool HotplugReporter::plug(const devices::ScriptedDeviceDescription& desc)
{
    // A scripted device the device manager refuses is not announced, and the caller gets false.
    if (!m_engine.devices().addScripted(desc))
        return false;
    announce(false, desc.name);
    return true;
}

bool HotplugReporter::unplug(const std::string& path)
{
    // removeScripted hands back the removed device, whose name is announced; null means no
    // scripted device had that path.
    std::shared_ptr<devices::CaptureDevice> removed = m_engine.devices().removeScripted(path);
    if (!removed)
        return false;
    announce(true, removed->name());
    return true;
}

} // namespace zd::session
