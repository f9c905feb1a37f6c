/*
 * Walks /proc to find the processes of this installation and parses the /proc files that decide
 * it. FindOwnProcesses filters each numeric entry in a fixed order: name and running state from
 * stat, then the exe's device and inode against programPath, then the effective user from status,
 * then the instance tag from environ. A process whose file cannot be read is skipped. The parsers
 * work on text already read, and ProcessRuns reuses the stat reader for one pid.
 */
#include "processscan.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Reads a small /proc file; the bytes read, 0 when there are none.
size_t readProcFile(const char* path, char* buffer, size_t size)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const ssize_t n = ::read(fd, buffer, size - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    buffer[n] = '\0';
    return static_cast<size_t>(n);
}

// The effective user of a process, from the "Uid:" line of its status.
bool effectiveUser(const char* pid, uid_t& uid)
{
    // "/proc/" and "/environ" add 14 bytes plus the NUL to the pid text, so 16 covers every path
    // built here.
    char path[sizeof(dirent::d_name) + 16];
    std::snprintf(path, sizeof path, "/proc/%s/status", pid);
    char status[4096];
    return readProcFile(path, status, sizeof status) && ProcStatusEffectiveUser(status, uid);
}

// The instance tag a process started with into scan.tag ("" for none).
void instanceTagOf(const char* pid, InstanceTagScan& scan)
{
    char path[sizeof(dirent::d_name) + 16];
    std::snprintf(path, sizeof path, "/proc/%s/environ", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[4096];
    ssize_t n;
    // The scan keeps its partial entry between reads, so an entry split across two 4096-byte
    // chunks still matches. A process whose environ cannot be opened keeps the empty tag.
    while (!scan.found && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        ScanInstanceTag(scan, buffer, static_cast<size_t>(n));
    ::close(fd);
}

// The name of a process and whether it runs.
bool nameAndState(const char* pid, char* name, size_t size, bool& running)
{
    char path[sizeof(dirent::d_name) + 16];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    char stat[512];
    if (!readProcFile(path, stat, sizeof stat))
        return false; // gone meanwhile
    return ProcStatName(stat, name, size, running);
}

} // namespace

bool ProcStatName(const char* stat, char* name, size_t size, bool& running)
{
    const char* open = std::strchr(stat, '(');
    // The last ')' ends the name, since a process may put parentheses in its own: for "12 (a) b) S
    // 1" the name is "a) b" and the state is 'S'.
    const char* close = std::strrchr(stat, ')');
    if (!open || !close || close < open || close[1] != ' ')
        return false;
    // Z and X are the states of an ended process; any other letter counts as running.
    running = close[2] != 'Z' && close[2] != 'X';
    const size_t length = static_cast<size_t>(close - open - 1);
    if (length >= size)
        return false;
    std::memcpy(name, open + 1, length);
    name[length] = '\0';
    return true;
}

bool ProcStatusEffectiveUser(const char* status, uid_t& uid)
{
    const char* line = std::strstr(status, "\nUid:");
    unsigned long real = 0, effective = 0;
    // The line holds real, effective, saved and filesystem ids, so "\nUid:\t1000\t0\t0\t0" gives
    // effective user 0.
    if (!line || std::sscanf(line + 5, "%lu %lu", &real, &effective) != 2)
        return false;
    uid = static_cast<uid_t>(effective);
    return true;
}

void ScanInstanceTag(InstanceTagScan& scan, const char* bytes, size_t size)
{
    static const char key[] = ZD_INSTANCE_TAG_ENV "=";
    const size_t keyLength = sizeof key - 1;
    // Bytes past the entry buffer are dropped, but the entry still runs to its NUL. Each NUL
    // closes one entry, and the checking stops at the first match.
    for (size_t i = 0; i < size && !scan.found; ++i) {
        if (bytes[i] != '\0') {
            if (scan.kept < sizeof scan.entry - 1)
                scan.entry[scan.kept++] = bytes[i];
            continue;
        }
        scan.entry[scan.kept] = '\0';
        // The first entry counts, as the process's own getenv finds it: an
        // empty one too, which leaves that process without a tag.
        if (scan.kept >= keyLength && std::strncmp(scan.entry, key, keyLength) == 0) {
            const char* valid = zd_valid_instance_tag(scan.entry + keyLength);
            // A tag that zd_valid_instance_tag rejects is stored as "", like no tag, and found is
            // still set, so no later entry supplies one.
            const size_t length = valid ? strnlen(valid, sizeof scan.tag - 1) : 0;
            std::memcpy(scan.tag, scan.entry + keyLength, length);
            scan.tag[length] = '\0';
            scan.found = true;
        }
        scan.kept = 0;
    }
}

size_t FindOwnProcesses(const char* name, const char* programPath, pid_t* pids, size_t capacity)
{
    struct stat program = {};
    // stat follows /proc/self/exe to the program file itself, so the device and inode identify
    // that file.
    if (::stat(programPath, &program) != 0)
        return 0;
    const uid_t me = ::geteuid();
    const char* ownTag = zd_instance_tag();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return 0;
    size_t count = 0;
    while (const dirent* entry = ::readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
            continue;
        char found[64];
        bool running = false;
        if (!nameAndState(entry->d_name, found, sizeof found, running) || !running ||
            std::strcmp(found, name) != 0)
            continue;
        char path[sizeof entry->d_name + 16];
        std::snprintf(path, sizeof path, "/proc/%s/exe", entry->d_name);
        struct stat exe = {};
        if (::stat(path, &exe) != 0 || exe.st_dev != program.st_dev || exe.st_ino != program.st_ino)
            continue;
        uid_t owner = 0;
        if (!effectiveUser(entry->d_name, owner) || owner != me)
            continue;
        InstanceTagScan tag;
        instanceTagOf(entry->d_name, tag);
        // A process without a tag matches only when this process has none either.
        if (std::strcmp(tag.tag, ownTag ? ownTag : "") != 0)
            continue;
        // Ids past capacity go unstored but are still counted.
        if (pids && count < capacity)
            pids[count] = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
        ++count;
    }
    ::closedir(proc);
    return count;
}

bool ProcessRuns(pid_t pid)
{
    char id[32];
    std::snprintf(id, sizeof id, "%d", static_cast<int>(pid));
    char name[64];
    bool running = false;
    return nameAndState(id, name, sizeof name, running) && running;
}
