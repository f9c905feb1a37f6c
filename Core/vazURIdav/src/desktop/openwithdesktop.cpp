/*
 * Finds and starts programs without a shell, and opens a file with the desktop's opener.
 * findProgram turns a name into a path, which spawnProgram needs because posix_spawn takes args[0]
 * as a path and searches no PATH; runProgram waits for a child's exit status. openWithDesktop
 * checks the path, picks the opener, and starts it through setsid --fork where that exists, else
 * directly, keeping the child's pid in g_pending for reapFinished to collect at a later call.
 */
#include "desktop/openwithdesktop.h"

#include "core/log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zd::desktop
{

std::string findProgram(const std::string& name)
{
    if (name.empty())
        return {};
    // A name with a slash is taken as a path and only checked for execute rights, not looked up.
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* pathVar = std::getenv("PATH");
    std::string dirs = pathVar && *pathVar ? pathVar : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The <= lets a trailing colon yield a last, empty entry: "/usr/bin:" gives "/usr/bin", then
    // ".".
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // An empty PATH entry stands for the current folder.
        if (dir.empty())
            dir = ".";
        const std::string candidate = dir + "/" + name;
        struct stat st {
        };
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

namespace
{

// Children started without setsid are reaped here, at the next start, so
// that finished openers do not stay behind as zombies for long.
std::mutex g_pendingMutex;
std::vector<pid_t> g_pending;

void reapFinished()
{
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    for (auto it = g_pending.begin(); it != g_pending.end();) {
        int status = 0;
        const pid_t r = waitpid(*it, &status, WNOHANG);
        // r == 0 means the child still runs and stays listed; ECHILD means there is no such child
        // left to wait for.
        if (r == *it || (r < 0 && errno == ECHILD))
            it = g_pending.erase(it);
        else
            ++it;
    }
}

} // namespace

// posix_spawn with the program's inherited descriptors (sockets, pipes,
// open media files) left behind: the child gets only 0, 1 and 2.
bool spawnProgram(const std::vector<std::string>& args, pid_t& pid)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    // posix_spawn returns its error number instead of setting errno, hence strerror(rc).
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        Log::write(ZD_LOG_ERROR, "Cannot start %s: %s", args[0].c_str(), strerror(rc));
        return false;
    }
    return true;
}

int runProgram(const std::vector<std::string>& args)
{
    pid_t pid = 0;
    if (!spawnProgram(args, pid))
        return -1;
    int status = 0;
    pid_t r;
    do {
        // A wait interrupted by a signal is retried; a child ended by a signal, like a failed
        // start or wait, gives -1.
        r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    return r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool openWithDesktop(const char* path) noexcept
{
    // The catch-all keeps an exception, such as a failed string allocation, from leaving this
    // noexcept function, which would end the program.
    try {
        if (!path)
            return false;
        // strnlen reads at most one byte past the limit, enough to tell an over-long path from one
        // exactly at the limit.
        const size_t length = strnlen(path, kMaxOpenPathBytes + 1);
        if (length == 0 || length > kMaxOpenPathBytes) {
            Log::write(ZD_LOG_ERROR, "Open with desktop: refused a path of %zu bytes", length);
            return false;
        }
        struct stat st {
        };
        // Only an absolute path to an existing regular file is passed on.
        if (path[0] != '/' || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
            Log::write(ZD_LOG_ERROR, "Open with desktop: not a file: %s", path);
            return false;
        }
        const char* chosen = std::getenv(kOpenerVariable);
        const std::string opener = findProgram(chosen && *chosen ? chosen : "xdg-open");
        if (opener.empty()) {
            Log::write(ZD_LOG_ERROR, "Open with desktop: no program to open files with (%s)",
                       chosen && *chosen ? chosen : "xdg-open");
            return false;
        }

        reapFinished();
        // setsid --fork starts the opener in a session of its own and returns
        // at once; the opener (which may wait for the player) then belongs to
        // init, so neither a zombie nor a waiting thread of ours is left.
        const std::string setsid = findProgram("setsid");
        if (!setsid.empty()) {
            if (runProgram({setsid, "--fork", opener, path}) != 0) {
                Log::write(ZD_LOG_ERROR, "Open with desktop: %s could not start %s", setsid.c_str(),
                           opener.c_str());
                return false;
            }
            return true;
        }
        pid_t pid = 0;
        if (!spawnProgram({opener, path}, pid))
            return false;
        // The pid is kept so that reapFinished collects the opener once it has ended.
        std::lock_guard<std::mutex> lock(g_pendingMutex);
        g_pending.push_back(pid);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace zd::desktop
