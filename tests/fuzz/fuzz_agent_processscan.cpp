// What the agent, running as root, reads of other users' processes: the
// name in a stat line, the user in a status text and the instance tag of an
// environment, all of the process owner's choosing. Every name fits its
// buffer, a tag is a valid one or none, and an environment read in pieces
// gives the tag it gives read whole.
#include "processscan.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{

// What the agent's reads give: at most size - 1 bytes, then a NUL.
std::string procText(const uint8_t* data, size_t size, size_t bufferBytes)
{
    return std::string(reinterpret_cast<const char*>(data),
                       size < bufferBytes ? size : bufferBytes - 1);
}

InstanceTagScan scanInPieces(const uint8_t* data, size_t size, size_t step)
{
    InstanceTagScan scan;
    for (size_t at = 0; at < size && !scan.found;) {
        const size_t n = size - at < step ? size - at : step;
        ScanInstanceTag(scan, reinterpret_cast<const char*>(data) + at, n);
        at += n;
        step = step * 5 % 97 + 1;
    }
    return scan;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string stat = procText(data, size, 512);
    char name[64];
    std::memset(name, 'x', sizeof name);
    bool running = false;
    if (ProcStatName(stat.c_str(), name, sizeof name, running)) {
        const char* end = static_cast<const char*>(std::memchr(name, '\0', sizeof name));
        // The name is what lies between the first "(" and the last ")".
        if (!end || std::strncmp(std::strchr(stat.c_str(), '(') + 1, name, end - name) != 0 ||
            std::strrchr(stat.c_str(), ')') != std::strchr(stat.c_str(), '(') + 1 + (end - name))
            __builtin_trap();
    }

    const std::string status = procText(data, size, 4096);
    uid_t uid = 0;
    ProcStatusEffectiveUser(status.c_str(), uid);

    const InstanceTagScan whole = scanInPieces(data, size, size ? size : 1);
    if (!std::memchr(whole.tag, '\0', sizeof whole.tag) ||
        (whole.tag[0] && zd_valid_instance_tag(whole.tag) != whole.tag))
        __builtin_trap();
    const InstanceTagScan pieces = scanInPieces(data, size, 1 + (size ? data[0] % 13 : 0));
    if (whole.found != pieces.found || std::strcmp(whole.tag, pieces.tag) != 0)
        __builtin_trap();
    return 0;
}
