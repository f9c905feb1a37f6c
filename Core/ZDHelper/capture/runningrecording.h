// The record of a recording under way, kept in the application-data folder
// as "Recording-<pid>.dat" (one per process that records) so that a
// recording a crash or a power loss cut short is listed at the next start.
// The record keeper writes it whole when a recording starts, again when the
// name the file is to have changes and at each split (the finished part is
// listed then; the record names the part being written), and removes it
// when the recording ends. Read back at start-up, it is untrusted: one whole
// record of this layout or nothing, its paths absolute and clean.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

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

class RunningRecording
{
public:
    QString filePath;
    QString targetPath;
    int width = 0;
    int height = 0;
    int fps = 0;

    // The record's bytes; empty when it would not read back the same (a
    // path too long for its field, or not absolute and clean).
    QByteArray serialize() const;
    // False (out untouched) unless bytes are one whole record of this
    // layout with settings in range and absolute, clean paths.
    static bool parse(const QByteArray& bytes, RunningRecording& out);

    // The record of the process pid in the application-data folder.
    static QString pathFor(qint64 pid);
    // The process a record's path names; 0 when the name is none of ours.
    static qint64 pidOf(const QString& path);
    // Writes the record of this process whole; false (logged) when it could
    // not be.
    bool save() const;
    // Removes the record of this process.
    static void remove();
    // The records of processes that no longer run, this one's own included:
    // at start-up whatever this process id left belongs to a run before.
    static QStringList leftBehind();
};
