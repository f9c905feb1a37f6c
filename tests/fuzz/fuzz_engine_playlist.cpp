// The play-list reader the engine and the layer editors share, on any bytes:
// no entry longer than a line may be, no more entries than lines, and a
// file within the byte bound read whole; its stored lines, which an editor
// writes back, cover the bytes and match the entries line by line.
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
    // The lines an editor writes back cover the bytes exactly, each ends at
    // its "\n" (the last one may have none), and without a NUL, within the
    // bound, line i is the one entry i was read from.
    const std::vector<zdplaylist::Span> spans = zdplaylist::lineSpans(text, size);
    size_t at = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        const zdplaylist::Span& s = spans[i];
        if (s.at != at || s.size == 0 || s.at + s.size > size)
            __builtin_trap();
        const char* nl = static_cast<const char*>(std::memchr(text + s.at, '\n', s.size));
        if (nl ? nl != text + s.at + s.size - 1 : i + 1 != spans.size())
            __builtin_trap();
        at += s.size;
    }
    if (at != size)
        __builtin_trap();
    if (size <= zdplaylist::kMaxFileBytes && !std::memchr(text, '\0', size)) {
        if (spans.size() != read.entries.size())
            __builtin_trap();
        for (size_t i = 0; i < spans.size(); ++i) {
            const std::string& e = read.entries[i];
            if (!e.empty() && std::string(text + spans[i].at, e.size()) != e)
                __builtin_trap();
        }
    }
    return 0;
}
