// How the engine finds the desktop's player for the share server's live
// picture, on any bytes: as xdg-mime's answer, the entry named is a plain
// file name or none; as a desktop entry, the Exec line is one of its lines
// and its program a part of that line.
#include "desktop/streamplayer.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::string entry = zd::desktop::desktopEntryOfAnswer(bytes);
    if (entry.find('/') != std::string::npos || entry.find("..") != std::string::npos ||
        entry.find('\0') != std::string::npos ||
        (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r' || entry.back() == ' ')))
        __builtin_trap();

    const std::string exec = zd::desktop::execLineOf(bytes);
    // Never the first line: that one would have to open the main group.
    if (!exec.empty() &&
        (exec.find('\n') != std::string::npos || bytes.find("\nExec=" + exec) == std::string::npos))
        __builtin_trap();
    const std::string program = zd::desktop::programOfExecLine(exec);
    if (program.size() > exec.size())
        __builtin_trap();
    const size_t first = exec.find_first_not_of(" \t");
    if (first != std::string::npos && exec[first] != '"' &&
        (program.find_first_of(" \t") != std::string::npos ||
         exec.compare(first, program.size(), program) != 0))
        __builtin_trap();
    return 0;
}
