// What the engine reads from sysfs and ALSA for device paths and names: ids,
// numbers, serial numbers and card names of any bytes.
#include "devices/alsadeviceprovider.h"
#include "devices/sysfsusb.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// True only when both the name and the path array hold a NUL inside their declared size, so a C
// reader of either stops within the array.
bool terminated(const DEV_NAME& d)
{
    return memchr(d.name, 0, sizeof d.name) && memchr(d.path, 0, sizeof d.path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Fields split at NUL bytes.
    std::vector<std::string> fields(1);
    // Each NUL byte starts a new field, so "ab\0c" gives "ab" and "c", and a leading NUL gives an
    // empty first field. The loop stops once there are 64 fields, dropping any bytes after the
    // 63rd NUL. Empty input still leaves one empty field, so fields[0] and fields.back() below
    // always exist.
    for (size_t i = 0; i < size && fields.size() < 64; ++i) {
        if (data[i] == 0)
            fields.emplace_back();
        else
            fields.back().push_back(static_cast<char>(data[i]));
    }
    for (const std::string& f : fields) {
        uint16_t id = 0;
        long long n = 0;
        zd::devices::SysfsUsb::parseHexId(f, id);
        zd::devices::SysfsUsb::parseNumber(f, 255, n);
        // The same field with the same bound of 255: whenever this parse reports success, the
        // number must lie within 0 to 255.
        if (zd::devices::SysfsUsb::parseNumber(f, 255, n) && (n < 0 || n > 255))
            __builtin_trap();
        const std::string clean = zd::devices::SysfsUsb::cleanField(f);
        // A cleaned field is never longer than kMaxFieldBytes and never contains '#'.
        if (clean.size() > zd::devices::SysfsUsb::kMaxFieldBytes ||
            clean.find('#') != std::string::npos)
            __builtin_trap();
    }
    zd::devices::UsbIdentity usb;
    usb.usb = true;
    // The serial comes from the first field and the port from the last; with a single field both
    // are cleaned from the same text, and devicePath gets an empty second argument.
    usb.serial = zd::devices::SysfsUsb::cleanField(fields[0]);
    usb.port = zd::devices::SysfsUsb::cleanField(fields.back());
    zd::devices::SysfsUsb::devicePath(usb, fields.size() > 1 ? fields[1] : std::string());

    std::vector<zd::devices::AlsaPcmEntry> entries;
    // Each run of four consecutive fields becomes one PCM entry, and a tail of fewer than four is
    // skipped. With 10 fields, fields 0-3 and 4-7 are used, with cards 0 and 1 from i % 3. The
    // device number is the length of the third field.
    for (size_t i = 0; i + 3 < fields.size(); i += 4) {
        zd::devices::AlsaPcmEntry e;
        e.card = static_cast<int>(i % 3);
        e.cardId = fields[i];
        e.cardName = fields[i + 1];
        e.device = static_cast<int>(fields[i + 2].size());
        e.pcmName = fields[i + 3];
        entries.push_back(e);
    }
    // Node names of /dev/snd.
    for (const zd::devices::AlsaPcmEntry& e :
         zd::devices::AlsaDeviceProvider::deniedEntries(fields, {}, "/nonexistent", "/nonexistent"))
        if (e.card < 0 || e.device < 0 || !e.denied)
            __builtin_trap();
    // Every described entry must hold a NUL inside its name and path arrays, and its card id must
    // reduce to a non-empty safe id.
    for (const zd::devices::AlsaPcmInfo& info :
         zd::devices::AlsaDeviceProvider::describe(entries, "/nonexistent"))
        if (!terminated(info.name) ||
            zd::devices::AlsaDeviceProvider::safeCardId(info.cardId).empty())
            __builtin_trap();
    return 0;
}
