/*
 * Picks the program that plays an MPEG-TS stream: the one named in kPlayerVariable as given, else
 * the desktop's default handler for video/mp2t, else the first of a fixed list found on PATH. The
 * handler comes from running xdg-mime, taking the entry name from its answer, reading that entry
 * from the applications folders in XDG order, and resolving the first word of its Exec line with
 * findProgram; the parsing steps are public functions on plain text.
 */
#include "desktop/streamplayer.h"

#include "core/regularfile.h"
#include "desktop/openwithdesktop.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zd::desktop
{

namespace
{

// What xdg-mime names as the handler of the type: a desktop entry's file
// name, or empty. Its output is read for at most a few seconds.
std::string defaultDesktopEntry(const char* mimeType)
{
    const std::string xdgMime = findProgram("xdg-mime");
    if (xdgMime.empty())
        return {};
    int out[2];
    // O_CLOEXEC keeps both ends out of other children; the dup2 onto descriptor 1 gives xdg-mime a
    // copy without that flag.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {xdgMime.c_str(), "query", "default", mimeType, nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return {};
    }
    std::string text;
    // One deadline for the whole read: each poll waits only for what is left of the three seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{out[0], POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        // The size is checked before appending, so the text can pass 4096 bytes by up to one
        // buffer before reading stops.
        if (n <= 0 || text.size() > 4096)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    ::kill(pid, SIGKILL); // gone already, or too slow
    // kill on a child that has exited but not yet been reaped has no effect; waitpid reaps it
    // either way, so no zombie is left.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return desktopEntryOfAnswer(text);
}

std::vector<std::string> applicationDirs()
{
    std::vector<std::string> dirs;
    const char* home = std::getenv("XDG_DATA_HOME");
    // The user's folder comes first, then each folder of XDG_DATA_DIRS in order, the order
    // findStreamPlayer searches them in.
    if (home && *home)
        dirs.push_back(std::string(home) + "/applications");
    else if (const char* h = std::getenv("HOME"))
        dirs.push_back(std::string(h) + "/.local/share/applications");
    const char* data = std::getenv("XDG_DATA_DIRS");
    std::string list = data && *data ? data : "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            dirs.push_back(list.substr(start, end - start) + "/applications");
        start = end + 1;
    }
    return dirs;
}

std::string execLineOfFile(const std::string& desktopFile)
{
    // Entries are a few kilobytes; whatever a user's folder holds under the
    // name (a device, a huge file) is read no further than this.
    constexpr size_t kMaxEntryBytes = 256 * 1024;
    std::string text;
    if (readRegularFile(desktopFile, {kMaxEntryBytes}, text) != RegularFileRead::Ok)
        return {};
    return execLineOf(text);
}

} // namespace

std::string desktopEntryOfAnswer(std::string answer)
{
    // xdg-mime ends its answer with a newline: "vlc.desktop\n" becomes "vlc.desktop".
    while (!answer.empty() &&
           (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' '))
        answer.pop_back();
    // A slash, ".." or a NUL byte could make the name, once joined to an applications folder,
    // point outside it, so such an answer names nothing.
    if (answer.find('/') != std::string::npos || answer.find("..") != std::string::npos ||
        answer.find('\0') != std::string::npos)
        return {};
    return answer;
}

std::string execLineOf(const std::string& entry)
{
    std::istringstream in(entry);
    std::string line;
    bool mainGroup = false;
    // Each group header switches mainGroup, so an Exec key in a later group, such as an action's,
    // is ignored; the first one in the main group wins: "Exec=vlc %U" gives "vlc %U".
    for (int lines = 0; lines < 2000 && std::getline(in, line); ++lines) {
        if (!line.empty() && line[0] == '[')
            mainGroup = line == "[Desktop Entry]";
        else if (mainGroup && line.rfind("Exec=", 0) == 0)
            return line.substr(5);
    }
    return {};
}

std::string programOfExecLine(const std::string& exec)
{
    size_t i = exec.find_first_not_of(" \t");
    if (i == std::string::npos)
        return {};
    std::string word;
    // Only a double quote opens a quoted word, and inside it a backslash takes the next character
    // as it is: "\"/opt/My Player/play\" %U" gives "/opt/My Player/play", "vlc %U" gives "vlc"; an
    // unclosed quote takes the rest of the line.
    const char quote = exec[i] == '"' ? '"' : '\0';
    if (quote)
        ++i;
    for (; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quote ? c == quote : (c == ' ' || c == '\t'))
            break;
        if (quote && c == '\\' && i + 1 < exec.size())
            ++i;
        word += exec[i];
    }
    return word;
}

std::string findStreamPlayer()
{
    // The variable's value is returned as it stands, not looked up on PATH.
    if (const char* forced = std::getenv(kPlayerVariable); forced && *forced)
        return forced;
    const std::string entry = defaultDesktopEntry("video/mp2t");
    if (!entry.empty()) {
        for (const std::string& dir : applicationDirs()) {
            const std::string exec = execLineOfFile(dir + "/" + entry);
            if (exec.empty())
                continue;
            const std::string program = findProgram(programOfExecLine(exec));
            if (!program.empty())
                return program;
            // The first folder whose entry has an Exec line decides: when its program is not
            // found, later folders are not tried, only the list below.
            break;
        }
    }
    for (const char* name : {"vlc", "mpv", "ffplay", "celluloid", "totem", "smplayer", "mplayer"}) {
        const std::string program = findProgram(name);
        if (!program.empty())
            return program;
    }
    return {};
}

} // namespace zd::desktop
