// Tells the listening receiver of capture devices coming and going (8965):
// the machine's own, as the hot-plug monitor sees them, and the scripted ones
// tests plug in and pull out.
#pragma once

#include "devices/devicescript.h"
#include "vazURIdav.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zd
{
class Engine;
}
namespace zd::devices
{
class HotplugMonitor;
}

namespace zd::session
{

class HotplugReporter
{
public:
    explicit HotplugReporter(Engine& engine);
    ~HotplugReporter();
    HotplugReporter(const HotplugReporter&) = delete;
    HotplugReporter& operator=(const HotplugReporter&) = delete;

    // Starts reporting arrivals and removals (8965) to target, those of the
    // machine's devices included.
    int listen(void* target);
    // Adds a scripted device, or removes the one of that path, and reports it.
    bool plug(const devices::ScriptedDeviceDescription& desc);
    bool unplug(const std::string& path);
    // Ends the watch of the machine's devices, for the engine's shutdown.
    void stop();

private:
    // Reports an arrival or removal to the listening target.
    void announce(bool removal, const DEV_NAME& device);
    // The hot-plug monitor's handler: tells what came and went since the last look.
    void machineChanged();

    Engine& m_engine;
    // The monitor's thread takes this lock and no other, so that it never
    // waits for the open device's.
    std::mutex m_mutex;
    bool m_listening = false;
    void* m_target = nullptr;
    std::unique_ptr<devices::HotplugMonitor> m_hotplugMonitor;
    std::vector<DEV_NAME> m_machineSeen;
};

} // namespace zd::session
