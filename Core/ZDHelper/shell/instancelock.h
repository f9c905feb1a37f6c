// The claim a running program holds on its application-data folder: a lock
// (flock) on the file ".instance.lock" in it. The lock goes with the process
// however it ends, a kill, a crash or a power loss included; the file stays
// and is never removed, since removing a file whose lock another program
// holds would let a third program lock a new file of the same name beside
// it. No process number is kept: after a reboot it names someone else.
#pragma once

#include <QString>

class InstanceLock
{
public:
    enum class State { Taken, HeldByAnother, Failed };

    static constexpr char kFileName[] = ".instance.lock";

    // Opens the folder, which must exist; the lock is not taken yet.
    explicit InstanceLock(const QString& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock without waiting. Taken stays taken until the object
    // goes; Failed leaves problem() saying what and why.
    State tryTake();
    bool taken() const { return m_taken; }
    // Gives the lock up before the object goes.
    void release();
    QString problem() const { return m_problem; }

    QString folder() const { return m_folder; }
    // The folder, opened once (O_PATH): the socket beside the lock is
    // reached through it, whatever the length of the folder's path.
    int folderFd() const { return m_folderFd; }

private:
    bool openFile();

    QString m_folder;
    int m_folderFd = -1;
    int m_fd = -1;
    bool m_taken = false;
    QString m_problem;
};
