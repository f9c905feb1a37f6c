// The socket beside the instance lock, ".instance.socket" in the
// application-data folder, through which a second launch asks the program
// holding the folder to come forward. Only that folder's user reaches it:
// the socket takes mode 0600, and each end checks that the other runs as
// the same user. A folder path too long for a socket address (108 bytes)
// is reached through the folder's open descriptor under /proc/self/fd.
#pragma once

#include <QString>

class InstanceSocket
{
public:
    static constexpr char kFileName[] = ".instance.socket";

    // A listening socket (non-blocking, close-on-exec) at the folder's
    // socket name, or -1 with problem set. Only for the holder of the
    // folder's lock: whatever is at the name is what a program that ended
    // without closing left there, and is replaced.
    static int listenIn(int folderFd, const QString& folder, QString* problem);
    // A socket connected to the folder's (non-blocking, close-on-exec), or
    // -1 with errno set.
    static int connectIn(int folderFd, const QString& folder);
    // Takes the socket's name away; for the holder of the lock only.
    static void removeIn(int folderFd);
    // Whether the other end of a connected socket runs as this user.
    static bool peerIsThisUser(int fd);
};
