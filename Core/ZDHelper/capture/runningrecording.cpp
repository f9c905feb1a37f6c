/*
 * Writes the record of a recording under way as a fixed binary layout and reads it back, refusing
 * any record whose size, magic, version, picture values or paths do not check out. A record
 * without a folder device is written as version 1 (the bare RUNNING_RECORDING), and one with it as
 * version 2 (RUNNING_RECORDING_2), so the byte count alone tells which to read. Record files are
 * named in the application's data folder from the process id and a random token, and each has a
 * lock file beside it under the same stem. The listing maps lock files back to record names, so a
 * record is found even when only its lock is left.
 */
#include "runningrecording.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstring>
#include <sys/stat.h>

#include "cpublic.h"
#include "qmyfileshelper.h"
#include "qmystoredfile.h"
#include "vazURIdav.h"

namespace
{

constexpr char kMagic[8] = {'Z', 'D', 'R', 'E', 'C', 'R', 'U', 'N'};
constexpr uint32_t kVersion = 1;
// The version must match the layout the byte count picked: a version-2 tag in a version-1-sized
// record is refused.
constexpr uint32_t kVersionWithDevice = 2;
constexpr int kMaxPictureSide = 16384;
constexpr int kMaxFps = 1000;

const QString kPrefix = QStringLiteral("Recording-");
const QString kSuffix = QStringLiteral(".dat");
const QString kLockSuffix = QStringLiteral(".lock");

// A path the record may hold: absolute and as clean as QDir makes it, so
// that nothing in it steps out of the folders it names.
bool isCleanPath(const QString& path)
{
    // "/a/../b" cleans to "/b" and so is refused, as is any relative path.
    return path.startsWith(QLatin1Char('/')) && QDir::cleanPath(path) == path &&
           !path.contains(QChar(0));
}

bool putField(char* field, size_t size, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // The text must be strictly shorter than the field, so at least one zeroed byte follows it.
    // With size 8, "abcdefgh" is refused rather than cut short.
    if (size_t(bytes.size()) >= size)
        return false;
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
    return true;
}

} // namespace

void RunningRecording::noteFolderDevice()
{
    struct stat folder {
    };
    // When the folder cannot be stat'ed, the device is cleared, and the record is then saved as
    // version 1.
    if (::stat(QFile::encodeName(QFileInfo(filePath).path()).constData(), &folder) == 0)
        folderDevice = quint64(folder.st_dev);
    else
        folderDevice.reset();
}

RunningRecording RunningRecording::listedAs(const QString& file) const
{
    RunningRecording listed = *this;
    listed.filePath = file;
    // The target is cleared and the device is taken again for the folder of file, so the record
    // names the file where it is listed.
    listed.targetPath.clear();
    listed.noteFolderDevice();
    return listed;
}

QByteArray RunningRecording::serialize() const
{
    if (!isCleanPath(filePath) || (!targetPath.isEmpty() && !isCleanPath(targetPath)))
        return QByteArray();
    RUNNING_RECORDING_2 record;
    std::memset(&record, 0, sizeof record);
    RUNNING_RECORDING& r = record.first;
    std::memcpy(r.magic, kMagic, sizeof r.magic);
    r.version = folderDevice ? kVersionWithDevice : kVersion;
    r.width = width;
    r.height = height;
    r.fps = fps;
    if (!putField(r.filePath, sizeof r.filePath, filePath) ||
        !putField(r.targetPath, sizeof r.targetPath, targetPath))
        return QByteArray();
    // Without a device the record is one of version 1, which every
    // version reads.
    if (!folderDevice)
        return QByteArray(reinterpret_cast<const char*>(&r), sizeof r);
    record.folderDevice = *folderDevice;
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

bool RunningRecording::parse(const QByteArray& bytes, RunningRecording& out)
{
    const bool withDevice = bytes.size() == qsizetype(sizeof(RUNNING_RECORDING_2));
    if (!withDevice && bytes.size() != qsizetype(sizeof(RUNNING_RECORDING)))
        return false;
    RUNNING_RECORDING_2 record;
    std::memset(&record, 0, sizeof record);
    // The whole struct is zeroed first, so a version-1 record leaves folderDevice at zero, and it
    // is not read in that case.
    std::memcpy(&record, bytes.constData(), size_t(bytes.size()));
    const RUNNING_RECORDING& r = record.first;
    if (std::memcmp(r.magic, kMagic, sizeof r.magic) != 0 ||
        r.version != (withDevice ? kVersionWithDevice : kVersion))
        return false;
    if (r.width < 0 || r.width > kMaxPictureSide || r.height < 0 || r.height > kMaxPictureSide ||
        r.fps < 0 || r.fps > kMaxFps)
        return false;
    RunningRecording read;
    read.filePath = FileItemText(r.filePath, int(sizeof r.filePath));
    read.targetPath = FileItemText(r.targetPath, int(sizeof r.targetPath));
    if (!isCleanPath(read.filePath) ||
        (!read.targetPath.isEmpty() && !isCleanPath(read.targetPath)))
        return false;
    read.width = r.width;
    read.height = r.height;
    read.fps = r.fps;
    if (withDevice)
        read.folderDevice = record.folderDevice;
    out = read;
    return true;
}

QString RunningRecording::newPath()
{
    const quint64 token = QRandomGenerator::system()->generate64();
    // For example, pid 4242 gives "Recording-4242-" followed by 16 lowercase hex digits and
    // ".dat", which isRecordName accepts.
    return CPublic::GetAppDatePath() + QLatin1Char('/') + kPrefix +
           QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
           QStringLiteral("%1").arg(token, 16, 16, QLatin1Char('0')) + kSuffix;
}

QString RunningRecording::lockPathFor(const QString& recordPath)
{
    // This assumes recordPath ends in ".dat": "Recording-7.dat" becomes "Recording-7.lock".
    return recordPath.left(recordPath.size() - kSuffix.size()) + kLockSuffix;
}

bool RunningRecording::isRecordName(const QString& fileName)
{
    // The pid is 1 to 10 digits with no leading zero. The token group is optional, so names
    // without one are matched too.
    static const QRegularExpression names(QStringLiteral("^Recording-[1-9][0-9]{0,9}"
                                                         "(-[0-9a-f]{16})?\\.dat$"));
    return names.match(fileName).hasMatch();
}

bool RunningRecording::save(const QString& recordPath) const
{
    const QByteArray bytes = serialize();
    if (bytes.isEmpty()) {
        ZD_Log(ZD_LOG_ERROR, "The record of the recording %s is not written: its path is too long.",
               QFile::encodeName(filePath).constData());
        return false;
    }
    return QMyStoredFile::Save(recordPath, bytes);
}

QStringList RunningRecording::onDisk()
{
    const QDir folder(CPublic::GetAppDatePath());
    const QStringList entries = folder.entryList(
        {kPrefix + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
    QStringList records;
    for (QString name : entries) {
        // A lock file counts as its record's name, so a record whose .dat is gone but whose lock
        // stays is still listed. The contains check keeps a pair from being listed twice.
        if (name.endsWith(kLockSuffix))
            name = name.left(name.size() - kLockSuffix.size()) + kSuffix;
        if (isRecordName(name) && !records.contains(folder.filePath(name)))
            records << folder.filePath(name);
    }
    return records;
}
