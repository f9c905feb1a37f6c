#include "runningrecording.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include "cpublic.h"
#include "qmyfileshelper.h"
#include "qmystoredfile.h"
#include "vazURIdav.h"

namespace
{

constexpr char kMagic[8] = {'Z', 'D', 'R', 'E', 'C', 'R', 'U', 'N'};
constexpr uint32_t kVersion = 1;
constexpr int kMaxPictureSide = 16384;
constexpr int kMaxFps = 1000;

const QString kPrefix = QStringLiteral("Recording-");
const QString kSuffix = QStringLiteral(".dat");

// A path the record may hold: absolute and as clean as QDir makes it, so
// that nothing in it steps out of the folders it names.
bool isCleanPath(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) && QDir::cleanPath(path) == path &&
           !path.contains(QChar(0));
}

bool putField(char* field, size_t size, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (size_t(bytes.size()) >= size)
        return false;
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
    return true;
}

} // namespace

QByteArray RunningRecording::serialize() const
{
    if (!isCleanPath(filePath) || (!targetPath.isEmpty() && !isCleanPath(targetPath)))
        return QByteArray();
    RUNNING_RECORDING r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.magic, kMagic, sizeof r.magic);
    r.version = kVersion;
    r.width = width;
    r.height = height;
    r.fps = fps;
    if (!putField(r.filePath, sizeof r.filePath, filePath) ||
        !putField(r.targetPath, sizeof r.targetPath, targetPath))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(&r), sizeof r);
}

bool RunningRecording::parse(const QByteArray& bytes, RunningRecording& out)
{
    if (bytes.size() != qsizetype(sizeof(RUNNING_RECORDING)))
        return false;
    RUNNING_RECORDING r;
    std::memcpy(&r, bytes.constData(), sizeof r);
    if (std::memcmp(r.magic, kMagic, sizeof r.magic) != 0 || r.version != kVersion)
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
    out = read;
    return true;
}

QString RunningRecording::pathFor(qint64 pid)
{
    return CPublic::GetAppDatePath() + QLatin1Char('/') + kPrefix + QString::number(pid) + kSuffix;
}

qint64 RunningRecording::pidOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (!name.startsWith(kPrefix) || !name.endsWith(kSuffix))
        return 0;
    const QString number = name.mid(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    bool ok = false;
    const qint64 pid = number.toLongLong(&ok);
    // Only the names this program writes: digits alone, no sign or spaces.
    return ok && pid > 0 && number == QString::number(pid) ? pid : 0;
}

bool RunningRecording::save() const
{
    const QByteArray bytes = serialize();
    if (bytes.isEmpty()) {
        ZD_Log(ZD_LOG_ERROR, "The record of the recording %s is not written: its path is too long.",
               QFile::encodeName(filePath).constData());
        return false;
    }
    return QMyStoredFile::Save(pathFor(QCoreApplication::applicationPid()), bytes);
}

void RunningRecording::remove()
{
    QFile::remove(pathFor(QCoreApplication::applicationPid()));
}

QStringList RunningRecording::leftBehind()
{
    const qint64 self = QCoreApplication::applicationPid();
    const QDir folder(CPublic::GetAppDatePath());
    const QFileInfoList entries =
        folder.entryInfoList({kPrefix + QLatin1Char('*') + kSuffix},
                             QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
    QStringList records;
    for (const QFileInfo& entry : entries) {
        const qint64 pid = pidOf(entry.fileName());
        if (pid == 0)
            continue;
        // Another run of the program that records now keeps its record.
        if (pid != self && CPublic::IsProcessRunning(pid))
            continue;
        records << entry.absoluteFilePath();
    }
    return records;
}
