// The record keeper on its own, with a plain window in the main window's
// place: the messages a recording's start, clock and stop send to the
// window; the record of the recording under way, which follows it on disk
// (its name, its parts), is held while it runs and goes when it ends; and
// the recordings a killed run left, listed at the next start (one start of
// two at once), kept for a later one while their folder is not there or not
// on its drive, or while the list that names them never reached the disk, or
// left out with a line in the log.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>

#include "capturetestsupport.h"
#include "qmyfileshelper.h"
#include "qmystoredfile.h"
#include "runningrecording.h"
#include "zdfilesizelimit.h"
#include "zdotheruser.h"
#include "zdtestcamera.h"
#include "zdtestmain.h"

using namespace capturetest;

namespace
{

qint64 ownPid()
{
    return QCoreApplication::applicationPid();
}

QString dataFolder()
{
    return CPublic::GetAppDatePath();
}

// The record names of this version, and of the earlier one, which named a
// record after its process alone.
QString recordPathFor(qint64 pid)
{
    return dataFolder() + QString("/Recording-%1-%2.dat")
                              .arg(pid)
                              .arg(QRandomGenerator::global()->generate64(), 16, 16, QChar('0'));
}
QString formerRecordPathFor(qint64 pid)
{
    return dataFolder() + QString("/Recording-%1.dat").arg(pid);
}

// The records and lock files in the data folder.
QStringList recordFiles()
{
    return QDir(dataFolder()).entryList({"Recording-*"}, QDir::AllEntries | QDir::System);
}

// The record of this process's recording under way; empty when there is
// not exactly one.
QString ownRecordPath()
{
    const QStringList names = QDir(dataFolder())
                                  .entryList({QString("Recording-%1-*.dat").arg(ownPid())},
                                             QDir::AllEntries | QDir::System);
    return names.size() == 1 ? dataFolder() + "/" + names.first() : QString();
}

// The record on disk at recordPath; false when there is none that reads.
bool recordOnDisk(const QString& recordPath, RunningRecording* record = nullptr)
{
    QByteArray bytes;
    RunningRecording read;
    if (recordPath.isEmpty() ||
        QMyStoredFile::Read(recordPath, 1 << 20, bytes) != QMyStoredFile::ReadResult::Ok ||
        !RunningRecording::parse(bytes, read))
        return false;
    if (record)
        *record = read;
    return true;
}

// A record as a run writes it; one of this version comes with the lock file
// its run made, which that run's end left behind. Without a device it has
// the layout of the version before the device was kept.
void writeRecord(const QString& recordPath, const QString& file, const QString& target = QString(),
                 std::optional<quint64> folderDevice = std::nullopt)
{
    RunningRecording record;
    record.filePath = file;
    record.targetPath = target;
    record.width = 320;
    record.height = 240;
    record.fps = 30;
    record.folderDevice = folderDevice;
    const QByteArray bytes = record.serialize();
    QVERIFY(!bytes.isEmpty());
    QVERIFY(QMyStoredFile::Save(recordPath, bytes));
    if (QFileInfo(recordPath).fileName().count('-') == 2)
        writeFile(RunningRecording::lockPathFor(recordPath), QByteArray());
}

// The id of a process that has ended: what a killed run's record carries.
qint64 endedPid()
{
    QProcess p;
    p.start("true", QStringList());
    if (!p.waitForStarted())
        return 0;
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

// The device a folder is on now.
quint64 deviceOf(const QString& folder)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(folder).constData(), &st) == 0 ? quint64(st.st_dev) : 0;
}

// Calls of the engine that read a recording, so far.
int probesSoFar()
{
    return int(traceLines("ZD_ProbeRecording").size());
}

QList<const FILE_ITEM*> entriesOf(const QString& path,
                                  const QMyFilesHelper* list = g_Global.pFilesCatalog)
{
    QList<const FILE_ITEM*> found;
    for (const FILE_ITEM* item : std::as_const(list->files)) {
        if (FileItemPath(item) == path)
            found << item;
    }
    return found;
}

QString entryInfo(const FILE_ITEM* item)
{
    return FileItemText(item->info, sizeof item->info);
}

} // namespace

class TestRecordKeeper : public QObject
{
    Q_OBJECT

    QWidget* m_main = nullptr;
    MessageSpy* m_spy = nullptr;
    RecordKeeper* m_keeper = nullptr;
    QString m_videos;
    // A recording of the test camera, some seconds long, listed; made once
    // by whichever test needs it first.
    QString m_recording;

    const FILE_ITEM* lastEntry() const
    {
        const QList<FILE_ITEM*>& files = g_Global.pFilesCatalog->files;
        return files.isEmpty() ? nullptr : files.last();
    }

    void openCamera()
    {
        int open = 0;
        ZD_CheckState(g_Global.hCore, &open, nullptr, nullptr, nullptr, nullptr);
        if (!open)
            QCOMPARE(zdtest::openTestCamera(g_Global.hCore, m_main, 320, 240, 30), 1);
    }

    // The user's stop, once the recording is past its first two seconds.
    void stopByUser()
    {
        bool stopped = false;
        QTRY_VERIFY_WITH_TIMEOUT(stopped || (stopped = m_keeper->stop(true) == 1), 10000);
    }

    // The recording the cut files are cut from; empty (the test failed)
    // when it could not be made.
    QString recording()
    {
        if (m_recording.isEmpty())
            makeRecording();
        return m_recording;
    }
    void makeRecording()
    {
        openCamera();
        QCOMPARE(m_keeper->start(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_keeper->elapsedSecs() >= 4, 15000);
        stopByUser();
        QCOMPARE(entriesOf(m_keeper->filePath()).size(), 1);
        m_recording = m_keeper->filePath();
    }

    // A cut file at path, as a crash leaves it: the bytes written so far,
    // cut inside a fragment.
    void writeCutFile(const QString& path)
    {
        const QByteArray whole = zdtest::readFile(recording());
        QVERIFY(whole.size() > 100000);
        writeFile(path, whole.left(whole.size() * 2 / 3));
    }

    // The two kinds of record a start finds: this version's, and the
    // earlier version's, named after its process alone and without a lock
    // file.
    static void recordKinds()
    {
        QTest::addColumn<bool>("former");
        QTest::newRow("record of this version") << false;
        QTest::newRow("record of the earlier version") << true;
    }
    // A cut file named after what (and the kind of record), with the record
    // of a run that has ended; the record's path.
    QString leaveCutRecording(const QString& what, bool former, QString& file)
    {
        file = m_videos + "/Cut " + what + (former ? ", earlier version" : "") + ".mp4";
        QFile::remove(file);
        writeCutFile(file);
        const qint64 pid = endedPid();
        const QString recordPath = former ? formerRecordPathFor(pid) : recordPathFor(pid);
        writeRecord(recordPath, file);
        return recordPath;
    }

private slots:
    void initTestCase()
    {
        zdtest::startProgram();
        ZD_SetMainMessageCallBack(zd_message_callback, nullptr);
        m_main = new QWidget;
        AfxSetMainWindow(m_main);
        m_spy = new MessageSpy(m_main);
        m_keeper = new RecordKeeper(m_main);
        m_videos = CPublic::GetMyVideoPath();
    }

    void cleanupTestCase()
    {
        quietEngine();
        AfxSetMainWindow(nullptr);
        delete m_spy;
        delete m_main;
        zdtest::stopProgram();
    }

    void init()
    {
        ZDT_ClearScript(nullptr);
        g_Global.recSaveTo = m_videos;
        g_Global.recFormat = 0;
        g_Global.recVCodec = 0;
        g_Global.recSplitMB = 0;
        g_Global.recWidth = 320;
        g_Global.recHeight = 240;
        g_Global.recFps = 30;
        g_Global.recBmpCutDelay = 0;
        QCoreApplication::processEvents();
        m_spy->seen.clear();
    }

    void cleanup()
    {
        m_keeper->stop();
        QVERIFY(!m_keeper->clock()->isActive());
        ZDT_ClearScript(nullptr);
    }

    // The window hears the start, the clock's seconds as they pass, and the
    // stop before stop() returns; the file is listed with its size and
    // settings.
    void startClockAndStopReachTheWindow()
    {
        ZDT_ScriptResult("ZD_StartRecord", 1);
        g_Global.recWidth = 640;
        g_Global.recHeight = 360;
        g_Global.recFps = 25;
        QElapsedTimer ran;
        ran.start();
        QCOMPARE(m_keeper->start(), 1);
        const QString path = m_keeper->filePath();
        writeFile(path, QByteArray(5000, 'v'));
        QTRY_COMPARE_WITH_TIMEOUT(m_spy->of(MSG_RECORD_STATE).size() >= 2, true, 5000);
        QCOMPARE(m_spy->of(MSG_RECORD_STATE).first().wParam, 0);
        const Seen second = m_spy->of(MSG_RECORD_STATE).at(1);
        QCOMPARE(second.wParam, 2);
        // Whole seconds of the wall clock: at most those that have passed.
        QVERIFY2(second.lParam >= 0 && second.lParam <= ran.elapsed() / 1000 + 1,
                 qPrintable(QString::number(second.lParam)));

        const int before = int(g_Global.pFilesCatalog->files.size());
        QCOMPARE(m_keeper->stop(), 1);
        QCOMPARE(m_spy->of(MSG_RECORD_STATE).last().wParam, 1);
        QVERIFY(!m_keeper->clock()->isActive());
        QCOMPARE(int(g_Global.pFilesCatalog->files.size()), before + 1);
        QCOMPARE(FileItemPath(lastEntry()), path);
        QVERIFY2(entryInfo(lastEntry()).contains(",640x360,25fps,"),
                 qPrintable(entryInfo(lastEntry())));
        QVERIFY(QFileInfo::exists(path));
    }

    // A start the engine refuses leaves no record to find later.
    void refusedStartLeavesNoRecord()
    {
        ZDT_ScriptResult("ZD_StartRecord", -3);
        QCOMPARE(m_keeper->start(), -3);
        QVERIFY2(recordFiles().isEmpty(), qPrintable(recordFiles().join(' ')));
    }

    // While it runs, the record names the file being written and the name
    // it is to take: from the start, after the recording's dialog renames
    // it, after each split (each finished part listed once); a refused stop
    // keeps it, and a start meanwhile leaves it to the running program; the
    // stop removes it and its lock file, and nothing is left to find.
    void recordFollowsTheRecording()
    {
        openCamera();
        QCOMPARE(m_keeper->start(), 1);
        const QString first = m_keeper->filePath();
        const QString recordPath = ownRecordPath();
        RunningRecording record;
        QVERIFY2(recordOnDisk(recordPath, &record), qPrintable(recordFiles().join(' ')));
        QCOMPARE(record.filePath, first);
        QCOMPARE(record.targetPath, QString());
        QVERIFY(record.folderDevice.has_value());
        QCOMPARE(*record.folderDevice, deviceOf(m_videos));
        QCOMPARE(QString("%1x%2@%3").arg(record.width).arg(record.height).arg(record.fps),
                 QString("320x240@30"));

        // The user's stop in the first seconds is refused: the record stays.
        QCOMPARE(m_keeper->stop(true), 0);
        QVERIFY(recordOnDisk(recordPath));
        // A listing of cut recordings now (another start, or this one)
        // finds the record's lock held, and leaves it alone.
        const int before = int(g_Global.pFilesCatalog->files.size());
        RecordKeeper::listCutRecordings(g_Global.pFilesCatalog);
        QCOMPARE(int(g_Global.pFilesCatalog->files.size()), before);
        QVERIFY(recordOnDisk(recordPath));

        m_keeper->setTargetPath(m_videos + "/Renamed while running.mp4");
        m_keeper->tick();
        QVERIFY(recordOnDisk(recordPath, &record));
        QCOMPARE(record.filePath, first);
        QCOMPARE(record.targetPath, m_keeper->targetPath());

        // 1 MiB parts: the clock splits once the file has grown that far.
        g_Global.recSplitMB = 1;
        QTRY_VERIFY_WITH_TIMEOUT(m_keeper->filePath() != first, 30000);
        g_Global.recSplitMB = 0;
        const QString second = m_keeper->filePath();
        QVERIFY(recordOnDisk(recordPath, &record));
        QCOMPARE(record.filePath, second);
        QCOMPARE(record.targetPath, second);
        QCOMPARE(entriesOf(m_videos + "/Renamed while running.mp4").size(), 1);

        // Some seconds in the second part, for the cut recordings below.
        QTRY_VERIFY_WITH_TIMEOUT(m_keeper->elapsedSecs() - m_keeper->splitAtSecs() >= 4, 15000);
        stopByUser();
        QVERIFY2(recordFiles().isEmpty(), qPrintable(recordFiles().join(' ')));
        QCOMPARE(entriesOf(second).size(), 1);
        const int listed = int(g_Global.pFilesCatalog->files.size());
        RecordKeeper::listCutRecordings(g_Global.pFilesCatalog);
        QCOMPARE(int(g_Global.pFilesCatalog->files.size()), listed);
        if (m_recording.isEmpty())
            m_recording = second;
    }

    void cutRecording_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("probed");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("cut short") << "cut" << true << true << "Cut recording listed";
        QTest::newRow("left by an earlier run of this process id")
            << "own id" << true << true << "Cut recording listed";
        QTest::newRow("earlier version's record, its number now a living process's")
            << "former, number alive" << true << true << "Cut recording listed";
        QTest::newRow("its number now a living process's")
            << "number alive" << true << true << "Cut recording listed";
        QTest::newRow("to the user's name") << "target" << true << true << "Cut recording listed";
        QTest::newRow("file missing")
            << "missing" << false << false << "not listed: the file is missing.";
        QTest::newRow("file unreadable")
            << "unreadable" << false << true << "not listed: it cannot be read as a recording.";
        QTest::newRow("a link in the file's place")
            << "link" << false << false << "not listed: not a regular file.";
        QTest::newRow("a pipe in the file's place")
            << "pipe" << false << false << "not listed: not a regular file.";
        QTest::newRow("another user's file in a shared folder")
            << "planted" << false << false << "not listed: the file belongs to another user.";
        QTest::newRow("listed already") << "listed" << false << false << "is listed already.";
        QTest::newRow("record cut short")
            << "short record" << false << false << "cannot be read: kept as";
        QTest::newRow("record naming a way out")
            << "climbing record" << false << false << "cannot be read: kept as";
        QTest::newRow("a link in the record's place")
            << "record link" << false << false << "cannot be read: kept as";
    }
    // What start-up does with the record of a recording its run never
    // ended: lists the recording with its length and a thumbnail, under the
    // name it was to take; or leaves it out with a line in the log, never
    // follows a link anywhere, and never reads a file that is not the
    // user's own. A process that holds the dead run's number now changes
    // nothing. The record and its lock file go once it has been dealt with.
    void cutRecording()
    {
        QFETCH(QString, kind);
        QFETCH(bool, listed);
        QFETCH(bool, probed);
        QFETCH(QString, logLine);
        QTemporaryDir shared("/tmp/zd-shared-XXXXXX");
        QString file = m_videos + "/Cut " + kind + ".mp4";
        if (kind == "planted") {
            zdtest::OtherUser nobody;
            QString why;
            if (!zdtest::otherUser(nobody, why))
                QSKIP(qPrintable(why));
            // A folder everyone writes to, as /tmp.
            QVERIFY(shared.isValid());
            QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
            file = shared.path() + "/Cut planted.mp4";
        }
        const QString target = m_videos + "/Concert.mp4";
        QFile::remove(file);
        QFile::remove(target);
        writeCutFile(file);

        // A process that holds the number of the run that left the record.
        QProcess holder;
        qint64 pid = endedPid();
        if (kind == "own id") {
            pid = ownPid();
        } else if (kind == "former, number alive") {
            pid = 1;
        } else if (kind == "number alive") {
            holder.start("sleep", {"60"});
            QVERIFY(holder.waitForStarted());
            pid = holder.processId();
        }
        QVERIFY(pid > 0);
        const QString recordPath = kind == "own id" || kind.startsWith("former")
                                       ? formerRecordPathFor(pid)
                                       : recordPathFor(pid);
        writeRecord(recordPath, file, kind == "target" ? target : QString());
        if (kind == "missing") {
            QFile::remove(file);
        } else if (kind == "unreadable") {
            writeFile(file, QByteArray(200000, 'x'));
        } else if (kind == "link") {
            QFile::remove(file);
            QVERIFY(QFile::link(recording(), file));
        } else if (kind == "pipe") {
            QFile::remove(file);
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else if (kind == "planted") {
            // Another user's copy of a recording, at the name the record
            // gives.
            const QString source = shared.path() + "/source.mp4";
            QVERIFY(QFile::rename(file, source));
            QVERIFY(QFile::setPermissions(source,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
            zdtest::OtherUser nobody;
            QString why;
            QVERIFY(zdtest::otherUser(nobody, why));
            QCOMPARE(zdtest::runAs(nobody, "cp", {source, file}), 0);
        } else if (kind == "listed") {
            g_Global.pFilesCatalog->AddFile(file, "00:00:02,320x240,30fps,1 MB", QString());
        } else if (kind == "short record") {
            writeFile(recordPath,
                      zdtest::readFile(recordPath).left(int(sizeof(RUNNING_RECORDING)) - 1));
        } else if (kind == "climbing record") {
            // The file's path through "..": a path that is not clean.
            QByteArray bytes = zdtest::readFile(recordPath);
            const QByteArray climbing = (m_videos + "/../Videos/Cut climbing record.mp4").toUtf8();
            bytes.replace(int(offsetof(RUNNING_RECORDING, filePath)), climbing.size(), climbing);
            writeFile(recordPath, bytes);
        } else if (kind == "record link") {
            const QString elsewhere = m_videos + "/record elsewhere.dat";
            QFile::remove(elsewhere);
            QVERIFY(QFile::rename(recordPath, elsewhere));
            QVERIFY(QFile::link(elsewhere, recordPath));
        }
        const QByteArray fileBefore = kind == "pipe" ? QByteArray() : zdtest::readFile(file);
        const int before = int(g_Global.pFilesCatalog->files.size());
        const QString logBefore = logText();
        const int probesBefore = probesSoFar();

        RecordKeeper::listCutRecordings(g_Global.pFilesCatalog);

        const QString log = logText().mid(logBefore.size());
        QVERIFY2(log.contains(logLine), qPrintable(log));
        QCOMPARE(probesSoFar() - probesBefore, probed ? 1 : 0);
        const QString listedAs = kind == "target" ? target : file;
        QCOMPARE(int(g_Global.pFilesCatalog->files.size()), before + (listed ? 1 : 0));
        if (listed) {
            QCOMPARE(FileItemPath(lastEntry()), listedAs);
            QVERIFY(!QFileInfo::exists(kind == "target" ? file : target));
            // The length read from the file: two thirds of a recording of
            // four seconds or more, at the recording's size and rate.
            const QString info = entryInfo(lastEntry());
            const QString wholeInfo = entryInfo(entriesOf(recording()).first());
            QVERIFY2(info.left(8) >= "00:00:02" && info.left(8) <= wholeInfo.left(8) &&
                         info.contains(",320x240,30fps,"),
                     qPrintable(info + " of " + wholeInfo));
            QVERIFY(QFileInfo(getFileItemThumbPicture(lastEntry())).size() > 0);
        } else if (kind != "pipe") {
            // Nothing removed or changed that was not the program's own.
            QCOMPARE(zdtest::readFile(file), fileBefore);
            if (kind == "listed")
                QCOMPARE(entriesOf(file).size(), 1);
        }
        // No picture of the listing is left behind.
        const QStringList pictures =
            QDir(dataFolder() + "/tmp").entryList({QString::number(ownPid()) + "-*"});
        QVERIFY2(pictures.isEmpty(), qPrintable(pictures.join(' ')));

        if (kind.endsWith("record") || kind == "record link") {
            QVERIFY(!QFileInfo::exists(recordPath) && !QFileInfo(recordPath).isSymLink());
            const QFileInfo aside(recordPath + QMyStoredFile::kAsideSuffix);
            QVERIFY(aside.exists() || aside.isSymLink());
            QCOMPARE(aside.isSymLink(), kind == "record link");
            QFile::remove(aside.absoluteFilePath());
        }
        QVERIFY2(recordFiles().isEmpty(), qPrintable(recordFiles().join(' ')));
        // Dealt with once: a second start finds nothing more.
        const int after = int(g_Global.pFilesCatalog->files.size());
        RecordKeeper::listCutRecordings(g_Global.pFilesCatalog);
        QCOMPARE(int(g_Global.pFilesCatalog->files.size()), after);
        QFile::remove(file);
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished();
        }
    }

    void recordOfARunningProgram_data() { recordKinds(); }
    // A record whose lock another process holds (a program recording, or a
    // start dealing with it) is left alone, whatever its number; once that
    // process has ended, however it ended, its lock is gone with it and the
    // next start lists the recording.
    void recordOfARunningProgram()
    {
        QFETCH(bool, former);
        QString file;
        const QString recordPath = leaveCutRecording("while held", former, file);
        QProcess holder;
        holder.start("flock", {"--no-fork", RunningRecording::lockPathFor(recordPath), "sh", "-c",
                               "echo locked; exec sleep 60"});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

        const int before = int(g_Global.pFilesCatalog->files.size());
        const int probesBefore = probesSoFar();
        RecordKeeper::listCutRecordings(g_Global.pFilesCatalog);
        QCOMPARE(int(g_Global.pFilesCatalog->files.size()), before);
        QCOMPARE(probesSoFar(), probesBefore);
        QVERIFY(recordOnDisk(recordPath));

        holder.kill();
        QVERIFY(holder.waitForFinished());
        RecordKeeper::listCutRecordings(g_Global.pFilesCatalog);
        QCOMPARE(int(g_Global.pFilesCatalog->files.size()), before + 1);
        QCOMPARE(FileItemPath(lastEntry()), file);
        QVERIFY2(recordFiles().isEmpty(), qPrintable(recordFiles().join(' ')));
    }

    // A recording whose folder is not there at a start (a drive not mounted
    // yet) keeps its record, with a line in the log, and is listed by the
    // first start that finds the folder. Meanwhile this program, whose
    // number is the one in the kept record's name, records without
    // touching that record.
    void recordWaitsForItsFolder()
    {
        const QString drive = m_videos + "/Drive";
        const QString file = drive + "/Cut on a drive.mp4";
        QDir(drive).removeRecursively();
        QDir(drive + " unmounted").removeRecursively();
        writeCutFile(file);
        const QString recordPath = formerRecordPathFor(ownPid());
        writeRecord(recordPath, file);
        const QByteArray recordBytes = zdtest::readFile(recordPath);
        QVERIFY(QDir().rename(drive, drive + " unmounted"));

        const int before = int(g_Global.pFilesCatalog->files.size());
        for (int start = 0; start < 2; ++start) {
            const QString logBefore = logText();
            const int probesBefore = probesSoFar();
            RecordKeeper::listCutRecordings(g_Global.pFilesCatalog);
            const QString log = logText().mid(logBefore.size());
            QCOMPARE(log.count("kept for a later start: its folder is not there."), 1);
            QVERIFY2(!log.contains("not listed"), qPrintable(log));
            QCOMPARE(int(g_Global.pFilesCatalog->files.size()), before);
            QCOMPARE(probesSoFar(), probesBefore);
            QCOMPARE(zdtest::readFile(recordPath), recordBytes);
        }

        // A recording of this run: its record has a name of its own.
        ZDT_ScriptResult("ZD_StartRecord", 1);
        QCOMPARE(m_keeper->start(), 1);
        writeFile(m_keeper->filePath(), QByteArray(5000, 'v'));
        QCOMPARE(zdtest::readFile(recordPath), recordBytes);
        QVERIFY(recordOnDisk(ownRecordPath()));
        QCOMPARE(m_keeper->stop(), 1);
        ZDT_ClearScript(nullptr);
        QCOMPARE(zdtest::readFile(recordPath), recordBytes);
        const int listedBefore = int(g_Global.pFilesCatalog->files.size());

        QVERIFY(QDir().rename(drive + " unmounted", drive));
        RecordKeeper::listCutRecordings(g_Global.pFilesCatalog);
        QCOMPARE(int(g_Global.pFilesCatalog->files.size()), listedBefore + 1);
        QCOMPARE(FileItemPath(lastEntry()), file);
        QVERIFY2(recordFiles().isEmpty(), qPrintable(recordFiles().join(' ')));
    }

    void recordKnowsItsFolderDevice_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("earlier layout, file there") << "none" << true << "listed";
        QTest::newRow("earlier layout, file missing") << "none" << false << "dropped";
        QTest::newRow("same device, file missing") << "same" << false << "dropped";
        QTest::newRow("other device, file missing") << "other" << false << "kept";
        QTest::newRow("other device, file there") << "other" << true << "listed";
    }
    // A record names the device its recording's folder was on. A file
    // missing from that folder while the folder is on another device (a
    // drive mounted at a fixed folder, not mounted at this start) keeps the
    // record until a start finds the file; missing from the same device, it
    // is gone. A file that is there is listed whatever the device (a drive
    // numbered anew at boot), and a record of the layout without a device is
    // read as before.
    void recordKnowsItsFolderDevice()
    {
        QFETCH(QString, device);
        QFETCH(bool, fileThere);
        QFETCH(QString, outcome);
        const QString file = m_videos + "/Cut, device " + device + ", file " +
                             (fileThere ? "there" : "missing") + ".mp4";
        QFile::remove(file);
        writeCutFile(file);
        const quint64 here = deviceOf(m_videos);
        QVERIFY(here != 0);
        std::optional<quint64> stored;
        if (device != "none")
            stored = device == "same" ? here : here + 1;
        const QString recordPath = recordPathFor(endedPid());
        writeRecord(recordPath, file, QString(), stored);
        const QByteArray recordBytes = zdtest::readFile(recordPath);
        QCOMPARE(recordBytes.size(), qsizetype(device == "none" ? sizeof(RUNNING_RECORDING)
                                                                : sizeof(RUNNING_RECORDING_2)));
        if (!fileThere)
            QFile::remove(file);

        const int before = int(g_Global.pFilesCatalog->files.size());
        const QString logBefore = logText();
        RecordKeeper::listCutRecordings(g_Global.pFilesCatalog);
        const QString log = logText().mid(logBefore.size());
        QCOMPARE(int(g_Global.pFilesCatalog->files.size()), before + (outcome == "listed" ? 1 : 0));
        if (outcome == "kept") {
            QVERIFY2(log.contains("kept for a later start: its folder is not on the device it "
                                  "was on."),
                     qPrintable(log));
            QVERIFY2(!log.contains("not listed"), qPrintable(log));
            QCOMPARE(zdtest::readFile(recordPath), recordBytes);
            // The drive is back, and the file with it.
            writeCutFile(file);
            RecordKeeper::listCutRecordings(g_Global.pFilesCatalog);
        } else if (outcome == "dropped") {
            QVERIFY2(log.contains("not listed: the file is missing."), qPrintable(log));
        }
        QCOMPARE(entriesOf(file).size(), outcome == "dropped" ? 0 : 1);
        QVERIFY2(recordFiles().isEmpty(), qPrintable(recordFiles().join(' ')));
        QFile::remove(file);
    }

    void unsavedListKeepsTheRecord_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<bool>("savedLater");
        QTest::newRow("stopped, the run ends before the list is saved") << false << false;
        QTest::newRow("stopped, the list saved later in the run") << false << true;
        QTest::newRow("listed at a start, the run ends before the list is saved") << true << false;
        QTest::newRow("listed at a start, the list saved later in the run") << true << true;
    }
    // A recording entered in the list while files.dat cannot be written (a
    // full disk), at its stop or by a start that found it cut, keeps its
    // record: the next start lists it when this run's list never reached the
    // disk, and lists it once only when it did.
    void unsavedListKeepsTheRecord()
    {
        QFETCH(bool, atStart);
        QFETCH(bool, savedLater);
        QString file;
        QString recordPath;
        if (atStart) {
            recordPath = leaveCutRecording(QTest::currentDataTag(), false, file);
        } else {
            QVERIFY(!recording().isEmpty());
            ZDT_ScriptResult("ZD_StartRecord", 1);
            QCOMPARE(m_keeper->start(), 1);
            file = m_keeper->filePath();
            writeCutFile(file);
            recordPath = ownRecordPath();
            QVERIFY(recordOnDisk(recordPath));
        }
        MessageBoxScript boxes;
        {
            zdtest::FileSizeLimit full;
            QVERIFY(full.active());
            if (atStart)
                RecordKeeper::listCutRecordings(g_Global.pFilesCatalog);
            else
                QCOMPARE(m_keeper->stop(), 1);
            // A listing meanwhile finds it listed already, and still keeps
            // the record.
            RecordKeeper::listCutRecordings(g_Global.pFilesCatalog);
        }
        ZDT_ClearScript(nullptr);
        QVERIFY(!boxes.boxes.isEmpty());
        QVERIFY2(boxes.boxes.last().text.contains("files list"),
                 qPrintable(boxes.boxes.last().text));
        QCOMPARE(entriesOf(file).size(), 1);
        RunningRecording record;
        QVERIFY2(recordOnDisk(recordPath, &record), qPrintable(recordFiles().join(' ')));
        QCOMPARE(record.filePath, file);

        if (savedLater) {
            QVERIFY(g_Global.pFilesCatalog->SaveAllFiles());
            // The keeper's record goes with the save; a start's waits for
            // the next start, which finds the recording listed already.
            if (!atStart)
                QVERIFY2(recordFiles().isEmpty(), qPrintable(recordFiles().join(' ')));
        } else {
            // The run ends: the keeper's locks go with it.
            delete m_keeper;
            m_keeper = new RecordKeeper(m_main);
        }
        // The next start reads files.dat as this run left it.
        QMyFilesHelper next;
        QVERIFY(next.LoadAllFiles());
        QCOMPARE(entriesOf(file, &next).size(), savedLater ? 1 : 0);
        RecordKeeper::listCutRecordings(&next);
        QCOMPARE(entriesOf(file, &next).size(), 1);
        QVERIFY2(recordFiles().isEmpty(), qPrintable(recordFiles().join(' ')));
    }

    // A part that a split finished while files.dat cannot be written keeps
    // the record that names it, and the part under way gets a record of its
    // own; both go once the list has been saved.
    void splitPartWaitsForTheList()
    {
        openCamera();
        MessageBoxScript boxes;
        // A folder in the list's place: no save of the list goes through.
        const QString list = g_Global.pFilesCatalog->listFilePath;
        const QString aside = list + ".aside";
        QFile::remove(aside);
        const bool listThere = QFileInfo::exists(list);
        QVERIFY(!listThere || QFile::rename(list, aside));
        QVERIFY(QDir().mkdir(list));
        // Whatever fails below, the stop of cleanup() saves the list again.
        auto restoreList = qScopeGuard([&] {
            QDir().rmdir(list);
            if (listThere)
                QFile::rename(aside, list);
        });
        QCOMPARE(m_keeper->start(), 1);
        const QString first = m_keeper->filePath();
        const QString firstRecord = ownRecordPath();
        g_Global.recSplitMB = 1;
        QTRY_VERIFY_WITH_TIMEOUT(m_keeper->filePath() != first, 30000);
        g_Global.recSplitMB = 0;
        QCOMPARE(entriesOf(first).size(), 1);
        QVERIFY(!boxes.boxes.isEmpty());
        RunningRecording record;
        QVERIFY2(recordOnDisk(firstRecord, &record), qPrintable(recordFiles().join(' ')));
        QCOMPARE(record.filePath, first);
        QCOMPARE(record.targetPath, QString());
        // The part under way has a record of its own.
        QStringList records =
            QDir(dataFolder())
                .entryList({QString("Recording-%1-*.dat").arg(ownPid())}, QDir::Files);
        records.removeAll(QFileInfo(firstRecord).fileName());
        QCOMPARE(records.size(), 1);
        QVERIFY(recordOnDisk(dataFolder() + "/" + records.first(), &record));
        QCOMPARE(record.filePath, m_keeper->filePath());

        restoreList.dismiss();
        QVERIFY(QDir().rmdir(list));
        QVERIFY(!listThere || QFile::rename(aside, list));
        stopByUser();
        QVERIFY2(recordFiles().isEmpty(), qPrintable(recordFiles().join(' ')));
        QCOMPARE(entriesOf(first).size(), 1);
    }

    void twoStartsListOnce_data() { recordKinds(); }
    // Two starts of the program at once, each its own process on the same
    // data folder: the recording a crash cut short is listed by one of them
    // only.
    void twoStartsListOnce()
    {
        QFETCH(bool, former);
        QProcess starts[2];
        for (QProcess& start : starts) {
            start.start(QString(ZD_TEST_BIN_DIR) + "/capture_cutstart", {});
            QVERIFY(start.waitForStarted());
        }
        for (QProcess& start : starts) {
            QTRY_VERIFY_WITH_TIMEOUT(start.canReadLine(), 30000);
            QCOMPARE(start.readLine().trimmed(), QByteArray("ready"));
        }
        QString file;
        leaveCutRecording("before two starts", former, file);
        const QString logBefore = logText();
        // Both go at once: QProcess writes only once asked to.
        for (QProcess& start : starts)
            start.write("go\n");
        for (QProcess& start : starts)
            QVERIFY(start.waitForBytesWritten(5000));
        QStringList listed;
        for (QProcess& start : starts) {
            QVERIFY(start.waitForFinished(60000));
            QCOMPARE(start.exitCode(), 0);
            const QStringList lines = QString::fromUtf8(start.readAllStandardOutput()).split('\n');
            QVERIFY2(lines.contains("done"), qPrintable(lines.join('|')));
            for (const QString& line : lines) {
                if (line != "done" && !line.isEmpty())
                    listed << line;
            }
        }
        QCOMPARE(listed, QStringList{file});
        QCOMPARE(logText().mid(logBefore.size()).count("Cut recording listed ("), 1);
        QVERIFY2(recordFiles().isEmpty(), qPrintable(recordFiles().join(' ')));
    }
};

ZD_TEST_MAIN(TestRecordKeeper, GlobalApplication)
#include "tst_recordkeeper.moc"
