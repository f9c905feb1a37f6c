// The record of a recording under way, kept in the application-data folder
// so that a recording a crash or a power loss cut short is listed at the
// next start. Each recording's record has a name of its own,
// "Recording-<pid>-<16 hex digits>.dat", so that a record kept for a later
// start is never written over by a run that gets the same process number;
// the earlier version named it "Recording-<pid>.dat", which is still read.
// The record keeper writes it whole when a recording starts, again when the
// name the file is to have changes and at each split (the finished part is
// listed then; the record names the part being written), and removes it
// when the recording ends; while it is there, the keeper holds its lock
// (RecordLock). Read back at start-up, it is untrusted: one whole record of
// one of the layouts below or nothing, its paths absolute and clean.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <optional>

#pragma pack(push, 1)
struct RUNNING_RECORDING {
    char magic[8];    // "ZDRECRUN"
    uint32_t version; // 1
    int32_t width;    // the recording's size and rate, for its entry
    int32_t height;
    int32_t fps;
    char filePath[4096];   // where the engine writes, UTF-8, NUL-padded
    char targetPath[4096]; // the name it takes when it ends; empty: none
};
#pragma pack(pop)

static_assert(sizeof(RUNNING_RECORDING) == 8216, "RUNNING_RECORDING is the record's file");
static_assert(offsetof(RUNNING_RECORDING, version) == 8, "RUNNING_RECORDING layout");
static_assert(offsetof(RUNNING_RECORDING, width) == 12, "RUNNING_RECORDING layout");
static_assert(offsetof(RUNNING_RECORDING, fps) == 20, "RUNNING_RECORDING layout");
static_assert(offsetof(RUNNING_RECORDING, filePath) == 24, "RUNNING_RECORDING layout");
static_assert(offsetof(RUNNING_RECORDING, targetPath) == 4120, "RUNNING_RECORDING layout");

// Version 2: version 1's fields, then the device the recording's folder was
// on, so that a start tells a drive not mounted over that folder from a file
// that went. Written only when that device is known; version 1 is still read.
#pragma pack(push, 1)
struct RUNNING_RECORDING_2 {
    RUNNING_RECORDING first; // version 2
    uint64_t folderDevice;   // st_dev of the file's folder
};
#pragma pack(pop)

static_assert(sizeof(RUNNING_RECORDING_2) == 8224, "RUNNING_RECORDING_2 is the record's file");
static_assert(offsetof(RUNNING_RECORDING_2, folderDevice) == 8216, "RUNNING_RECORDING_2 layout");

class RunningRecording
{
public:
    QString filePath;
    QString targetPath;
    int width = 0;
    int height = 0;
    int fps = 0;
    // The device the file's folder was on when the record was made; none in
    // a record of version 1.
    std::optional<quint64> folderDevice;

    // The largest record a start reads.
    static constexpr qint64 kMaxBytes = qint64(sizeof(RUNNING_RECORDING_2));

    // Takes folderDevice from the folder of filePath as it is now; none when
    // that folder cannot be looked at.
    void noteFolderDevice();
    // This record once its recording has been listed as file: named by that
    // path, with nothing left to move, and its folder's device.
    RunningRecording listedAs(const QString& file) const;

    // The record's bytes; empty when it would not read back the same (a
    // path too long for its field, or not absolute and clean).
    QByteArray serialize() const;
    // False (out untouched) unless bytes are one whole record of either
    // layout with settings in range and absolute, clean paths.
    static bool parse(const QByteArray& bytes, RunningRecording& out);

    // A name in the application-data folder that no record had before, for
    // a recording of this process.
    static QString newPath();
    // The file whose lock (RecordLock) is held while the record is there.
    static QString lockPathFor(const QString& recordPath);
    // Whether fileName is a record's, of this version or the earlier one.
    static bool isRecordName(const QString& fileName);
    // Writes the record whole at recordPath; false (logged) when it could
    // not be.
    bool save(const QString& recordPath) const;
    // The records in the application-data folder, live ones included (their
    // locks tell them apart), and the names of records whose lock file is
    // there without them.
    static QStringList onDisk();
};
