#include "devices/devicemanager.h"

#include "core/text.h"
#include "devices/alsadeviceprovider.h"
#include "devices/scripteddeviceprovider.h"
#include "devices/v4l2deviceprovider.h"
#include "devices/virtualdeviceprovider.h"

#include <cstdlib>

namespace zd::devices
{

namespace
{

std::string folderFromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && value[0] ? std::string(value) : std::string(fallback);
}

} // namespace

DeviceManager::DeviceManager()
    : m_scripted(std::make_shared<ScriptedDeviceProvider>()),
      m_virtual(std::make_shared<VirtualDeviceProvider>())
{
    m_devRoot = folderFromEnvironment("VAZURIDAV_DEV_ROOT", "/dev");
    m_sysRoot = folderFromEnvironment("VAZURIDAV_SYS_ROOT", "/sys");
    m_realDevRoot = m_devRoot == "/dev";
    m_machine.push_back(std::make_shared<V4l2DeviceProvider>(m_devRoot, m_sysRoot));
    m_machine.push_back(std::make_shared<AlsaDeviceProvider>(m_devRoot, m_sysRoot));
    m_providers = m_machine;
    m_providers.push_back(m_scripted);
}

DeviceManager::~DeviceManager() = default;

void DeviceManager::addUnlisted(std::shared_ptr<DeviceProvider> provider)
{
    m_unlisted.push_back(std::move(provider));
}

std::vector<std::shared_ptr<CaptureDevice>> DeviceManager::list(bool ignoreVirtual) const
{
    // The engine's own devices are always listed, so the others share the
    // slots that remain.
    const std::vector<std::shared_ptr<CaptureDevice>> own = m_virtual->devices();
    const size_t room = ZD_MAX_DEVICES - own.size();
    std::vector<std::shared_ptr<CaptureDevice>> all;
    for (const auto& provider : m_providers) {
        for (auto& device : provider->devices()) {
            if (ignoreVirtual && device->foreignVirtual())
                continue;
            if (all.size() < room)
                all.push_back(device);
        }
    }
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

std::shared_ptr<CaptureDevice> DeviceManager::find(const DEV_NAME& device) const
{
    const std::string name = boundedText(device.name, sizeof device.name);
    const std::string path = boundedText(device.path, sizeof device.path);
    for (const auto& provider : m_unlisted) {
        for (auto& d : provider->devices()) {
            if (d->nameText() == name && d->pathText() == path)
                return d;
        }
    }
    std::shared_ptr<CaptureDevice> byPath;
    for (auto& d : list(false)) {
        if (d->pathText() != path)
            continue;
        if (d->nameText() == name)
            return d;
        if (!byPath && !path.empty())
            byPath = d;
    }
    return byPath;
}

std::shared_ptr<CaptureDevice> DeviceManager::findByName(const std::string& name) const
{
    for (auto& d : list(false)) {
        if (d->nameText() == name)
            return d;
    }
    return nullptr;
}

namespace
{

// A script names a card's camera "usb-VID_vvvv&PID_pppp-<serial>" and its
// microphone by the same path, or the same path followed by "-" and more.
// The serial may hold "-" itself, so the ids and the serial's first part
// that physicalDevice() compares could join two cards ("-AB-12" and
// "-AB-34-audio"): the microphone's path must go on from the camera's whole
// path. The ids may differ in case, as physicalDevice() allows; a path of
// the machine's own form, whose serial ends at "#", says nothing of where a
// scripted serial ends, so the two forms are not paired.
bool pathsOfOneCard(const std::string& soundPath, const std::string& videoPath)
{
    const bool scriptedVideo = videoPath.compare(0, 8, "usb-VID_") == 0;
    const bool scriptedSound = soundPath.compare(0, 8, "usb-VID_") == 0;
    if (!scriptedVideo || !scriptedSound)
        return scriptedVideo == scriptedSound;
    const size_t idsEnd = videoPath.find('-', 4);
    if (idsEnd == std::string::npos || soundPath.size() < videoPath.size() ||
        soundPath.compare(idsEnd, videoPath.size() - idsEnd, videoPath, idsEnd) != 0)
        return false;
    return soundPath.size() == videoPath.size() || soundPath[videoPath.size()] == '-';
}

} // namespace

std::shared_ptr<CaptureDevice> DeviceManager::soundOfSameDevice(const CaptureDevice& video) const
{
    const std::string device = video.physicalDevice();
    if (device.empty())
        return nullptr;
    const std::string videoPath = video.pathText();
    for (auto& d : list(false)) {
        if (d->isAudioOnly() && d->physicalDevice() == device &&
            pathsOfOneCard(d->pathText(), videoPath))
            return d;
    }
    return nullptr;
}

std::shared_ptr<CaptureDevice> DeviceManager::firstOfKind(uint32_t kind) const
{
    for (auto& d : list(false)) {
        if (d->name().kind == kind)
            return d;
    }
    return nullptr;
}

bool DeviceManager::addScripted(const ScriptedDeviceDescription& desc)
{
    return m_scripted->add(desc);
}

std::vector<DEV_NAME> DeviceManager::machineDevices() const
{
    std::vector<DEV_NAME> names;
    for (const auto& provider : m_machine) {
        for (const auto& device : provider->devices())
            names.push_back(device->name());
    }
    return names;
}

std::shared_ptr<CaptureDevice> DeviceManager::removeScripted(const std::string& path)
{
    return m_scripted->remove(path);
}

} // namespace zd::devices
