// The play-list reader the engine and the layer editors share, on any bytes:
// no entry longer than a line may be, no more entries than lines, and a
// file within the byte bound read whole.
#include "live/playlist.h"
#include "zdplaylist.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const zdplaylist::Lines read = zdplaylist::parse(text, size);
    if (read.entries.size() > size)
        __builtin_trap();
    for (const std::string& e : read.entries) {
        if (e.size() >= zdplaylist::kMaxLineBytes || e.find('\n') != std::string::npos ||
            e.find('\0') != std::string::npos)
            __builtin_trap();
    }
    // Within the byte bound nothing is left over.
    if (size <= zdplaylist::kMaxFileBytes && read.more)
        __builtin_trap();
    if (zd::live::PlayList::parse(text, size) != read.entries)
        __builtin_trap();
    return 0;
}
