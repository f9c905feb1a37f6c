// The processes of this installation: those that run a given program file,
// for this user, under this process's instance tag. A process of another
// user, of another copy of the program or of another tag is never counted,
// so that tests run beside the machine's own agent and server.
#pragma once

#include "zdrequestfolder.h"

#include <cstddef>
#include <sys/types.h>

// Processes named name (the kernel's name, from the program file) that run
// the file at programPath and have not ended; this process too when it
// matches. Up to capacity of their ids go into pids (which may be null); the
// count found is returned whatever the capacity.
size_t FindOwnProcesses(const char* name, const char* programPath, pid_t* pids, size_t capacity);

// True while pid exists and has not ended (a process that ended but was not
// yet reaped runs no more).
bool ProcessRuns(pid_t pid);

// What /proc says of another user's process is that user's to choose (its
// name, its environment): the readers below take those bytes as they come.

// The name from a stat line "pid (name) state ...", which ends at the last
// parenthesis, and whether the process runs (an ended one that was not yet
// reaped runs no more); false when the line is not of that form or the name
// does not fit size with its NUL.
bool ProcStatName(const char* stat, char* name, size_t size, bool& running);

// The effective user from the "Uid:" line of a status text.
bool ProcStatusEffectiveUser(const char* status, uid_t& uid);

// An environment (entries that end with NUL, as /proc/<pid>/environ gives
// them) read piece by piece for the instance tag.
struct InstanceTagScan {
    // The start of the entry being read: enough for the variable's name and
    // the longest tag.
    char entry[64];
    size_t kept = 0;
    bool found = false;
    char tag[ZD_INSTANCE_TAG_MAX + 1] = ""; // "" for none
};
void ScanInstanceTag(InstanceTagScan& scan, const char* bytes, size_t size);
