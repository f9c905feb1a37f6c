// The device script reader ($VAZURIDAV_DEVICES and ZDT_AddDevice) on any bytes.
#include "devices/devicescript.h"

#include <cstdint>
#include <cstring>

// Each input is read twice, first as a whole script and then as a single device, with the same
// bytes and length, since the text is not NUL-terminated.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    std::vector<zd::devices::ScriptedDeviceDescription> devices;
    std::string error;
    if (zd::devices::DeviceScript::parse(text, size, devices, error)) {
        // A parse that succeeds must keep the device count within kMaxDevices and, per device, the
        // formats within ZD_MAX_CAPACITIES.
        if (devices.size() > zd::devices::DeviceScript::kMaxDevices)
            __builtin_trap();
        for (const zd::devices::ScriptedDeviceDescription& d : devices) {
            if (d.formats.size() > ZD_MAX_CAPACITIES ||
                !memchr(d.name.name, 0, sizeof d.name.name) ||
                !memchr(d.name.path, 0, sizeof d.name.path))
                __builtin_trap();
            // Flashes and beeps are shorter than their period.
            if (d.pulsePeriodMs < 100 || d.pulseLengthMs < 1 || d.pulseLengthMs >= d.pulsePeriodMs)
                __builtin_trap();
            for (const DEV_CAPACITY& f : d.formats) {
                if (!memchr(f.codecName, 0, sizeof f.codecName))
                    __builtin_trap();
            }
        }
    } else if (!devices.empty()) {
        // A parse that fails must leave the device list empty.
        __builtin_trap();
    }
    zd::devices::ScriptedDeviceDescription one;
    // The result here goes unchecked, so only a crash or a sanitizer report fails this step.
    zd::devices::DeviceScript::parseDevice(text, size, one, error);
    return 0;
}
