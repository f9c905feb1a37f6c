#include "recordkeeper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "cpublic.h"
#include "myevent.h"
#include "qmyfileshelper.h"
#include "qmystoredfile.h"
#include "runningrecording.h"
#include "stdafx.h"
#include "vazURIdav.h"

namespace
{

constexpr qint64 kMiB = 1048576;

int recordWidth()
{
    return g_Global.recWidth != 0 ? g_Global.recWidth : g_Global.devWidth;
}
int recordHeight()
{
    return g_Global.recHeight != 0 ? g_Global.recHeight : g_Global.devHeight;
}
int recordFps()
{
    return g_Global.recFps != 0 ? g_Global.recFps : g_Global.devFps;
}

// A files-list entry's text: "hh:mm:ss,WxH,Nfps,size".
QString describe(int secs, int width, int height, int fps, const QString& file)
{
    return QString::asprintf("%02d:%02d:%02d,%dx%d,%dfps,", secs / 3600, secs % 3600 / 60,
                             secs % 60, width, height, fps) +
           getSizeString(GetFileSize(file));
}

enum class RecordRead { Ok, Missing, Unreadable };

// The record of a cut recording, when it is one: a link or anything but a
// regular file in a record's place is not read through.
RecordRead readRecord(const QString& recordPath, RunningRecording& record)
{
    const QFileInfo info(recordPath);
    if (info.isSymLink())
        return RecordRead::Unreadable;
    QByteArray bytes;
    switch (QMyStoredFile::Read(recordPath, RunningRecording::kMaxBytes, bytes)) {
    case QMyStoredFile::ReadResult::Missing:
        return RecordRead::Missing;
    case QMyStoredFile::ReadResult::Ok:
        return RunningRecording::parse(bytes, record) ? RecordRead::Ok : RecordRead::Unreadable;
    case QMyStoredFile::ReadResult::Refused:
        break;
    }
    return RecordRead::Unreadable;
}

// Why the file described by st is not one a cut recording of this user can
// be; null when it can be.
const char* notOwnRecording(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    // In a folder others may write to, a file of theirs at the recording's
    // name is theirs to have put there: it is not read.
    if (st.st_uid != ::geteuid())
        return "the file belongs to another user";
    return nullptr;
}

} // namespace

RecordKeeper::RecordKeeper(QObject* parent) : QObject(parent)
{
    m_clock = new QTimer(this);
    connect(m_clock, &QTimer::timeout, this, &RecordKeeper::tick);
}

RecordKeeper::~RecordKeeper() = default;

qint64 RecordKeeper::now() const
{
    return m_now ? m_now() : static_cast<qint64>(std::time(nullptr));
}

void RecordKeeper::setClock(std::function<qint64()> now)
{
    m_now = std::move(now);
}

qint64 RecordKeeper::secondsSinceStart() const
{
    return recording() ? now() - m_run.startedAt : 0;
}

void RecordKeeper::setTargetPath(const QString& path)
{
    if (recording())
        m_run.targetPath = path;
}

void RecordKeeper::setAutoStopSecs(int secs)
{
    if (recording())
        m_run.autoStopSecs = secs;
}

int RecordKeeper::start(const QString& targetPath, int autoStopSecs)
{
    if (g_Global.deviceHDR != 0 && g_Global.hwCap[13] == 0) {
        ZD_Log(ZD_LOG_NORMAL, "Can not start record when cuda-hevc-10bit is not valid.");
        return 0;
    }
    if (m_stopping) {
        ZD_Log(ZD_LOG_NORMAL, "Can not start record when the closing is running");
        return 0;
    }
    int engineRecording = 0;
    ZD_CheckState(g_Global.hCore, nullptr, nullptr, &engineRecording, nullptr, nullptr);
    if (engineRecording != 0)
        return 0;
    m_run.targetPath = targetPath;
    m_run.autoStopSecs = autoStopSecs;

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    // A recording started in the second the last one ended would otherwise
    // get that file's name and write over it.
    m_run.filePath = getSafeFilePath(g_Global.recSaveTo + QStringLiteral("/Vid") + stamp +
                                     RecordFileExtension());
    if (!m_run.targetPath.isEmpty()) {
        // The user's name, with the format's extension whatever was typed,
        // so that the file is known for a video by its name.
        m_run.targetPath = WithFileExtension(m_run.targetPath, RecordFileExtension());
        m_run.filePath = m_run.targetPath;
    }
    m_run.largeFiles = DirverIsNTFS(m_run.filePath);
    m_run.startedAt = now();
    m_run.pausedSecs = 0;
    m_run.elapsedSecs = 0;
    m_run.splitAtSecs = 0;

    const int r = ZD_StartRecord(g_Global.hCore, m_run.filePath.toUtf8().constData(),
                                 g_Global.deviceHDR != 0 ? 100 : g_Global.recFormat,
                                 g_Global.recVCodec, g_Global.recVSpeed, recordWidth(),
                                 recordHeight(), recordFps(), g_Global.recBitrate);
    if (r != 1) {
        // Nothing runs: a later stop must not take this attempt for a
        // recording, nor a later start its name or its automatic stop.
        m_run.startedAt = 0;
        m_run.targetPath.clear();
        m_run.autoStopSecs = 0;
        return r;
    }
    // The seconds count from the engine's start: an engine slow to start
    // on a busy machine must neither use up the first seconds, in which
    // the user's stop is taken for a slip, nor add its wait to the length.
    m_run.startedAt = now();
    keepRunningRecord();
    PostMessage(nullptr, MSG_RECORD_STATE, 0, 0, nullptr);
    m_clock->start(1000);
    return 1;
}

RunningRecording RecordKeeper::currentRecord() const
{
    RunningRecording record;
    // The record holds clean absolute paths only: a folder typed with a
    // trailing "/" or a "." in it names the same file cleaned.
    record.filePath = QDir::cleanPath(QFileInfo(m_run.filePath).absoluteFilePath());
    if (!m_run.targetPath.isEmpty())
        record.targetPath = QDir::cleanPath(QFileInfo(m_run.targetPath).absoluteFilePath());
    record.width = recordWidth();
    record.height = recordHeight();
    record.fps = recordFps();
    record.noteFolderDevice();
    return record;
}

void RecordKeeper::keepRunningRecord()
{
    const RunningRecording record = currentRecord();
    m_recordedTarget = m_run.targetPath;
    if (!m_recordLock.held()) {
        const QString path = RunningRecording::newPath();
        // Without its lock the record would pass for one a crash left, and
        // another start would list the file while it is being written: no
        // record then (logged), which costs only the listing after a crash.
        if (!m_recordLock.create(RunningRecording::lockPathFor(path)))
            return;
        m_recordPath = path;
    }
    // A record that cannot be written (logged) costs only the listing after
    // a crash: the recording goes on.
    record.save(m_recordPath);
}

void RecordKeeper::dropRunningRecord()
{
    // The record first: a lock file without its record is nothing to list.
    if (!m_recordPath.isEmpty())
        QFile::remove(m_recordPath);
    m_recordLock.removeAndRelease();
    m_recordPath.clear();
}

void RecordKeeper::keepRecordUntilSaved(const QString& file)
{
    if (m_recordPath.isEmpty())
        return;
    // The next start finds the file where it is now, and drops the record
    // once the list names it. On a full disk this rewrite fails too (logged),
    // and the record still names the file as it was written.
    currentRecord()
        .listedAs(QDir::cleanPath(QFileInfo(file).absoluteFilePath()))
        .save(m_recordPath);
    m_keptRecords.push_back({m_recordPath, std::move(m_recordLock)});
    m_recordPath.clear();
    connect(g_Global.pFilesCatalog, &QMyFilesHelper::listSaved, this,
            &RecordKeeper::dropSavedRecords, Qt::UniqueConnection);
}

void RecordKeeper::dropSavedRecords()
{
    for (KeptRecord& kept : m_keptRecords) {
        QFile::remove(kept.path);
        kept.lock.removeAndRelease();
    }
    m_keptRecords.clear();
}

QString RecordKeeper::fileDescription(const QString& file) const
{
    return describe(m_run.elapsedSecs - m_run.splitAtSecs, recordWidth(), recordHeight(),
                    recordFps(), file);
}

bool RecordKeeper::catalogueRecording(const QString& file)
{
    bool saved = true;
    if (g_Global.pFilesCatalog)
        g_Global.pFilesCatalog->AddFile(file, fileDescription(file), m_run.thumbPath, &saved);
    // The thumbnail has been made from the bitmap, which was ours alone.
    DelFile(m_run.thumbPath);
    return saved;
}

void RecordKeeper::takeThumbnailPicture()
{
    // A bitmap of the whole frame, megabytes large: it goes where the next
    // start removes it should the program be killed before the recording is
    // listed (and the bitmap removed with it).
    m_run.thumbPath = CPublic::GetAppTempFile(QStringLiteral("bmp"));
    ZD_ScreenShot_bmp(g_Global.hCore, m_run.thumbPath.toUtf8().constData(), 0);
}

QString RecordKeeper::moveToTarget(const QString& file, const QString& target)
{
    if (target.isEmpty() || target == file)
        return file;
    const QString freeName = getSafeFilePath(target);
    if (MoveFile(file, freeName))
        return freeName;
    // The file stays where the engine wrote it, and the list must say so.
    ZD_Log(ZD_LOG_ERROR, "Move record file %s to %s failed.", file.toLocal8Bit().constData(),
           freeName.toLocal8Bit().constData());
    return file;
}

int RecordKeeper::stop(bool userAsked)
{
    // Nothing records (or a stop is already on its way): a repeated stop
    // must not finish and list the last file again.
    if (!m_clock->isActive() || m_stopping)
        return 0;
    if (userAsked && static_cast<qint32>(now() - m_run.startedAt) <= 2) {
        ZD_Log(ZD_LOG_NORMAL, "Can not stop when record duration less 2 seconds");
        return 0;
    }
    m_stopping = true;
    if (m_run.thumbPath.isEmpty()) {
        takeThumbnailPicture();
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ZD_StopRecord(g_Global.hCore);
    QGuiApplication::restoreOverrideCursor();

    if (QWidget* main = AfxGetMainWindow()) {
        MyEvent stopped(MSG_RECORD_STATE, 1, 0, nullptr);
        QCoreApplication::sendEvent(main, &stopped);
    }
    m_clock->stop();

    m_run.filePath = moveToTarget(m_run.filePath, m_run.targetPath);
    const QString description = fileDescription(m_run.filePath);
    // Listed: nothing is left to find at the next start, unless the list
    // that names it never reached the disk.
    if (catalogueRecording(m_run.filePath))
        dropRunningRecord();
    else
        keepRecordUntilSaved(m_run.filePath);
    ZD_Log(ZD_LOG_NORMAL, "Record done (%s)", description.toLocal8Bit().constData());

    m_run.targetPath.clear();
    m_run.autoStopSecs = 0;
    m_run.splitAtSecs = 0;
    m_run.startedAt = 0;
    m_stopping = false;
    m_run.thumbPath.clear();
    return 1;
}

void RecordKeeper::tick()
{
    // The recording's dialog names the file anew while it runs.
    if (m_run.targetPath != m_recordedTarget)
        keepRunningRecord();
    if (ZD_IsPauseRecord(g_Global.hCore) != 0)
        m_run.pausedSecs += 1;
    const qint32 e = static_cast<qint32>(now() - m_run.startedAt) - m_run.pausedSecs;
    m_run.elapsedSecs = e;
    if (m_run.autoStopSecs >= 1 && e > m_run.autoStopSecs) {
        // The duration is cleared by the stop itself, once it went through.
        // No tick goes out: a queued tick would reach the panels and the
        // status bar after the stop, which is delivered at once, and show a
        // recording again.
        stop();
        return;
    }
    PostMessage(nullptr, MSG_RECORD_STATE, 2, e, nullptr);
    if (e > g_Global.recBmpCutDelay && m_run.thumbPath.isEmpty()) {
        takeThumbnailPicture();
    }

    const qint64 size = ZD_GetRecordFileSize(g_Global.hCore);
    const qint64 s = g_Global.recSplitMB;
    qint64 limit = 0;
    if (s != 0 && s <= 2000)
        limit = s * kMiB;
    else
        limit = m_run.largeFiles ? s * kMiB : qint64(0x7D000000);
    if (limit < 1 || size < limit - kMiB)
        return;

    ZD_Log(ZD_LOG_NORMAL, "splite record start, fsize = %s",
           getSizeString(size).toLocal8Bit().constData());
    char next[ZD_TEXT_BUFFER_BYTES];
    std::memset(next, 0, sizeof next);
    const int r = ZD_RestartRecord(g_Global.hCore, m_run.filePath.toUtf8().constData(), next);
    if (r <= 0)
        return;
    const QString finished = moveToTarget(m_run.filePath, m_run.targetPath);
    // A finished part that the list on disk lacks keeps the record for it;
    // the part now written gets a record of its own.
    if (!catalogueRecording(finished))
        keepRecordUntilSaved(finished);
    m_run.splitAtSecs = m_run.elapsedSecs;
    const QString newPath = QString::fromUtf8(next, int(qstrnlen(next, sizeof next)));
    m_run.targetPath = newPath;
    m_run.filePath = newPath;
    // The finished part is listed: the record names the part now written.
    keepRunningRecord();
    takeThumbnailPicture();
}

void RecordKeeper::listCutRecordings(QMyFilesHelper* list)
{
    if (!list)
        return;
    for (const QString& recordPath : RunningRecording::onDisk()) {
        const QByteArray recordName = QFile::encodeName(recordPath);
        // Taken before the record is read, so that two starts never both
        // deal with one record. A record of the earlier version has no lock
        // of its own (its file is made here): that version is not running,
        // since this one replaced it and only one program runs on a data
        // folder, so such a record is always one its run left behind.
        RecordLock lock;
        switch (lock.claim(RunningRecording::lockPathFor(recordPath))) {
        case RecordLock::Claim::Taken:
            break;
        case RecordLock::Claim::Held:
            continue;
        case RecordLock::Claim::Refused:
            ZD_Log(ZD_LOG_ERROR,
                   "The record of a recording under way %s is left alone: its lock file is not "
                   "a file of this user.",
                   recordName.constData());
            continue;
        }
        RunningRecording record;
        switch (readRecord(recordPath, record)) {
        case RecordRead::Ok:
            break;
        case RecordRead::Missing:
            // A lock file that outlived its record (a run ended between the
            // two): nothing to list.
            lock.removeAndRelease();
            continue;
        case RecordRead::Unreadable:
            // Kept, never written over, should it hold what a later run needs.
            ZD_Log(ZD_LOG_ERROR,
                   "The record of a recording under way %s cannot be read: kept as %s.",
                   recordName.constData(),
                   QFile::encodeName(QMyStoredFile::KeepAside(recordPath)).constData());
            lock.removeAndRelease();
            continue;
        }
        if (listCutRecording(recordPath, record, list) == CutRecord::Kept)
            continue;
        QFile::remove(recordPath);
        lock.removeAndRelease();
    }
}

RecordKeeper::CutRecord RecordKeeper::listCutRecording(const QString& recordPath,
                                                       const RunningRecording& record,
                                                       QMyFilesHelper* list)
{
    const QString file = record.filePath;
    const QByteArray name = QFile::encodeName(file);
    // What stops this start but may not stop a later one (a folder on a
    // drive not mounted yet, a file that cannot be opened now) keeps the
    // record for it.
    const auto keptForLater = [&name](const QByteArray& why) {
        ZD_Log(ZD_LOG_NORMAL, "Cut recording %s kept for a later start: %s.", name.constData(),
               why.constData());
        return CutRecord::Kept;
    };
    struct stat folder {
    };
    if (::stat(QFile::encodeName(QFileInfo(file).path()).constData(), &folder) != 0 ||
        !S_ISDIR(folder.st_mode))
        return keptForLater("its folder is not there");
    // Opened once, never through a link, and without waiting for the writer
    // of a pipe; all that follows reads this file, whatever the name stands
    // for by then. Anything but a regular file is not even opened.
    struct stat named {
    };
    if (::lstat(name.constData(), &named) != 0) {
        if (errno != ENOENT)
            return keptForLater(QByteArray("the file cannot be looked at now (") +
                                std::strerror(errno) + ")");
        // A drive mounted at a fixed folder leaves that folder there, empty,
        // while it is not mounted: the file is not gone, only not here yet.
        // A file that is there is listed whatever the device, since a drive
        // may get another device number at the next boot.
        if (record.folderDevice && *record.folderDevice != quint64(folder.st_dev))
            return keptForLater("its folder is not on the device it was on");
        ZD_Log(ZD_LOG_ERROR, "Cut recording %s not listed: the file is missing.", name.constData());
        return CutRecord::Dropped;
    }
    const char* refused = notOwnRecording(named);
    const int fd =
        refused ? -1 : ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int openError = errno;
    const auto closeFile = qScopeGuard([fd] {
        if (fd >= 0)
            ::close(fd);
    });
    if (!refused && fd < 0) {
        if (openError == ELOOP)
            refused = "not a regular file";
        else if (openError == EACCES || openError == EPERM)
            refused = "the file cannot be read";
        else
            return keptForLater(QByteArray("the file cannot be opened now (") +
                                std::strerror(openError) + ")");
    }
    struct stat opened {
    };
    if (!refused && ::fstat(fd, &opened) != 0)
        refused = "the file cannot be read";
    if (!refused)
        refused = notOwnRecording(opened);
    if (refused) {
        ZD_Log(ZD_LOG_ERROR, "Cut recording %s not listed: %s.", name.constData(), refused);
        return CutRecord::Dropped;
    }
    for (const FILE_ITEM* item : std::as_const(list->files)) {
        if (FileItemPath(item) == file) {
            // Listed by this run, in a list that files.dat may not hold yet.
            if (list->unsaved() && !list->SaveAllFiles())
                return keptForLater("files.dat could not be saved");
            ZD_Log(ZD_LOG_NORMAL, "Cut recording %s is listed already.", name.constData());
            return CutRecord::Dropped;
        }
    }
    // The picture from where a running recording's picture is taken.
    const qint64 pictureAtMs = (qMax(0, g_Global.recBmpCutDelay) + qint64(1)) * 1000;
    const QString picture = CPublic::GetAppTempFile(QStringLiteral("bmp"));
    const auto removePicture = qScopeGuard([&picture] { DelFile(picture); });
    int64_t lengthMs = 0;
    if (ZD_ProbeRecordingFile(fd, &lengthMs, picture.toUtf8().constData(), pictureAtMs) == 0) {
        ZD_Log(ZD_LOG_ERROR, "Cut recording %s not listed: it cannot be read as a recording.",
               name.constData());
        return CutRecord::Dropped;
    }
    // The move goes by the name: only while it still stands for the file
    // read.
    if (::lstat(name.constData(), &named) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
        ZD_Log(ZD_LOG_ERROR,
               "Cut recording %s not listed: the file was replaced while it was read.",
               name.constData());
        return CutRecord::Dropped;
    }
    const QString listed = moveToTarget(file, record.targetPath);
    const QString description = describe(int(qMin<int64_t>(lengthMs / 1000, INT_MAX)), record.width,
                                         record.height, record.fps, listed);
    bool saved = false;
    list->AddFile(listed, description, picture, &saved);
    ZD_Log(ZD_LOG_NORMAL, "Cut recording listed (%s, %s)", QFile::encodeName(listed).constData(),
           description.toUtf8().constData());
    if (saved)
        return CutRecord::Listed;
    // The record, naming the file where it is now, lists it at the next
    // start unless this run's list reaches the disk first: then that start
    // finds it listed already.
    record.listedAs(listed).save(recordPath);
    return keptForLater("files.dat could not be saved");
}
