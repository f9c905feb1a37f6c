/*
 * Keeps scripted devices in a list under one mutex, found by path text. devices hands out a copy,
 * so callers keep their shared pointers after remove drops a device from the list.
 */
#include "devices/scripteddeviceprovider.h"

#include "devices/scripteddevice.h"

namespace zd::devices
{

std::vector<std::shared_ptr<CaptureDevice>> ScriptedDeviceProvider::devices()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices;
}

bool ScriptedDeviceProvider::add(const ScriptedDeviceDescription& desc)
{
    // The device is built before locking, so its construction does not hold the lock; it is
    // discarded when refused.
    auto device = std::make_shared<ScriptedDevice>(desc);
    std::lock_guard<std::mutex> lock(m_mutex);
    // A full list or a path already present refuses the add, which keeps paths unique.
    if (m_devices.size() >= DeviceScript::kMaxDevices)
        return false;
    for (const auto& d : m_devices) {
        if (d->pathText() == device->pathText())
            return false;
    }
    m_devices.push_back(device);
    return true;
}

std::shared_ptr<CaptureDevice> ScriptedDeviceProvider::remove(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_devices.begin(); it != m_devices.end(); ++it) {
        if ((*it)->pathText() == path) {
            std::shared_ptr<CaptureDevice> removed = *it;
            m_devices.erase(it);
            return removed;
        }
    }
    return nullptr;
}

} // namespace zd::devices
