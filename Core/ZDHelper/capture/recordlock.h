// A lock on a file, held without waiting, that tells the record of a
// recording under way (RunningRecording) from one its run left behind. The
// record is replaced whole at each save, so the lock is held on a file
// beside it (RunningRecording::lockPathFor): the recording program makes it
// before the record's first save and holds it until the record has gone;
// the kernel lets go of it when the program ends, however it ends (killed,
// or the machine lost its power), which a process number that a reboot
// hands on never tells. A start takes the same lock before it reads a
// record: a record whose lock someone holds belongs to a running program,
// or to another start that is dealing with it, and is left to them.
#pragma once

#include <QString>

class RecordLock
{
public:
    enum class Claim {
        Taken,   // this one holds it: the record is this start's to deal with
        Held,    // another holds it, or took its file away since
        Refused, // the lock file is not one of ours (a link, another user's)
    };

    RecordLock() = default;
    // Lets go of the lock; its file stays.
    ~RecordLock();
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;
    // The lock goes along: a record kept past its recording's end keeps it.
    RecordLock(RecordLock&& other) noexcept;
    RecordLock& operator=(RecordLock&& other) noexcept;

    // The recording program's: makes the file path, a name no run used
    // before, and locks it. False (logged) when it cannot.
    bool create(const QString& path);
    // A start's: takes the lock of the file path, made where missing
    // (records of the earlier version have none).
    Claim claim(const QString& path);
    // Removes the lock file, once its record has gone, and lets go.
    void removeAndRelease();
    bool held() const { return m_fd >= 0; }

private:
    void release();

    int m_fd = -1;
    QString m_path;
};
