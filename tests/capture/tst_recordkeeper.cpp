// The record keeper on its own, with a plain window in the main window's
// place: the messages a recording's start, clock and stop send to the
// window; the record of the recording under way, which follows it on disk
// (its name, its parts) and goes when it ends; and the recordings a killed
// run left, listed at the next start, or left out with a line in the log.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include "capturetestsupport.h"
#include "qmyfileshelper.h"
#include "qmystoredfile.h"
#include "runningrecording.h"
#include "zdtestcamera.h"
#include "zdtestmain.h"

using namespace capturetest;

namespace
{

qint64 ownPid()
{
    return QCoreApplication::applicationPid();
}

// The record on disk of the process pid; false when there is none that
// reads.
bool recordOnDisk(qint64 pid, RunningRecording* record = nullptr)
{
    QByteArray bytes;
    RunningRecording read;
    if (QMyStoredFile::Read(RunningRecording::pathFor(pid), 1 << 20, bytes) !=
            QMyStoredFile::ReadResult::Ok ||
        !RunningRecording::parse(bytes, read))
        return false;
    if (record)
        *record = read;
    return true;
}

void writeRecord(qint64 pid, const QString& file, const QString& target = QString())
{
    RunningRecording record;
    record.filePath = file;
    record.targetPath = target;
    record.width = 320;
    record.height = 240;
    record.fps = 30;
    const QByteArray bytes = record.serialize();
    QVERIFY(!bytes.isEmpty());
    QVERIFY(QMyStoredFile::Save(RunningRecording::pathFor(pid), bytes));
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

QList<const FILE_ITEM*> entriesOf(const QString& path)
{
    QList<const FILE_ITEM*> found;
    for (const FILE_ITEM* item : std::as_const(g_Global.pFilesCatalog->files)) {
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
    // A recording of the test camera, some seconds long, made once.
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
        g_Global.recTargetPath.clear();
        g_Global.recAutoStopSecs = 0;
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
        const QString path = g_Global.recFilePath;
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
        QVERIFY(!QFileInfo::exists(RunningRecording::pathFor(ownPid())));
    }

    // While it runs, the record names the file being written and the name
    // it is to take: from the start, after the recording's dialog renames
    // it, after each split (each finished part listed once); a refused stop
    // keeps it; the stop removes it, and nothing is left to find.
    void recordFollowsTheRecording()
    {
        openCamera();
        QCOMPARE(m_keeper->start(), 1);
        const QString first = g_Global.recFilePath;
        RunningRecording record;
        QVERIFY(recordOnDisk(ownPid(), &record));
        QCOMPARE(record.filePath, first);
        QCOMPARE(record.targetPath, QString());
        QCOMPARE(QString("%1x%2@%3").arg(record.width).arg(record.height).arg(record.fps),
                 QString("320x240@30"));

        // The user's stop in the first seconds is refused: the record stays.
        QCOMPARE(m_keeper->stop(true), 0);
        QVERIFY(recordOnDisk(ownPid()));

        g_Global.recTargetPath = m_videos + "/Renamed while running.mp4";
        m_keeper->tick();
        QVERIFY(recordOnDisk(ownPid(), &record));
        QCOMPARE(record.filePath, first);
        QCOMPARE(record.targetPath, g_Global.recTargetPath);

        // 1 MiB parts: the clock splits once the file has grown that far.
        g_Global.recSplitMB = 1;
        QTRY_VERIFY_WITH_TIMEOUT(g_Global.recFilePath != first, 30000);
        g_Global.recSplitMB = 0;
        const QString second = g_Global.recFilePath;
        QVERIFY(recordOnDisk(ownPid(), &record));
        QCOMPARE(record.filePath, second);
        QCOMPARE(record.targetPath, second);
        QCOMPARE(entriesOf(m_videos + "/Renamed while running.mp4").size(), 1);

        // Some seconds in the second part, for the cut recordings below.
        QTRY_VERIFY_WITH_TIMEOUT(g_Global.recElapsedSecs - g_Global.recSplitAtSecs >= 4, 15000);
        stopByUser();
        QVERIFY(!QFileInfo::exists(RunningRecording::pathFor(ownPid())));
        QCOMPARE(entriesOf(second).size(), 1);
        const int listed = int(g_Global.pFilesCatalog->files.size());
        RecordKeeper::listCutRecordings(g_Global.pFilesCatalog);
        QCOMPARE(int(g_Global.pFilesCatalog->files.size()), listed);
        m_recording = second;
    }

    void cutRecording_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("cut short") << "cut" << true << "Cut recording listed";
        QTest::newRow("left by an earlier run of this process id")
            << "own id" << true << "Cut recording listed";
        QTest::newRow("to the user's name") << "target" << true << "Cut recording listed";
        QTest::newRow("file missing") << "missing" << false << "not listed: the file is missing.";
        QTest::newRow("file unreadable")
            << "unreadable" << false << "not listed: it cannot be read as a recording.";
        QTest::newRow("a link in the file's place")
            << "link" << false << "not listed: not a regular file.";
        QTest::newRow("listed already") << "listed" << false << "is listed already.";
        QTest::newRow("another run records it") << "running" << false << "";
        QTest::newRow("record cut short") << "short record" << false << "cannot be read: kept as";
        QTest::newRow("record naming a way out")
            << "climbing record" << false << "cannot be read: kept as";
        QTest::newRow("a link in the record's place")
            << "record link" << false << "cannot be read: kept as";
    }
    // What start-up does with the record of a recording its run never
    // ended: lists the recording with its length and a thumbnail, under the
    // name it was to take; or leaves it out with a line in the log, and never
    // follows a link anywhere. The record goes once it has been dealt with,
    // unless another run of the program still records.
    void cutRecording()
    {
        QFETCH(QString, kind);
        QFETCH(bool, listed);
        QFETCH(QString, logLine);
        if (m_recording.isEmpty())
            QSKIP("needs the recording of recordFollowsTheRecording");
        const QString file = m_videos + "/Cut " + kind + ".mp4";
        const QString target = m_videos + "/Concert.mp4";
        QFile::remove(file);
        QFile::remove(target);
        const QByteArray whole = zdtest::readFile(m_recording);
        QVERIFY(whole.size() > 100000);
        // A crash leaves the bytes written so far: a cut inside a fragment.
        writeFile(file, whole.left(whole.size() * 2 / 3));

        QProcess other;
        qint64 pid = kind == "own id" ? ownPid() : endedPid();
        if (kind == "running") {
            other.start("sleep", {"60"});
            QVERIFY(other.waitForStarted());
            pid = other.processId();
        }
        QVERIFY(pid > 0);
        const QString recordPath = RunningRecording::pathFor(pid);
        writeRecord(pid, file, kind == "target" ? target : QString());
        if (kind == "missing") {
            QFile::remove(file);
        } else if (kind == "unreadable") {
            writeFile(file, QByteArray(200000, 'x'));
        } else if (kind == "link") {
            QFile::remove(file);
            QVERIFY(QFile::link(m_recording, file));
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
        const QByteArray fileBefore = zdtest::readFile(file);
        const int before = int(g_Global.pFilesCatalog->files.size());
        const QString logBefore = logText();

        RecordKeeper::listCutRecordings(g_Global.pFilesCatalog);

        const QString log = logText().mid(logBefore.size());
        if (!logLine.isEmpty())
            QVERIFY2(log.contains(logLine), qPrintable(log));
        const QString listedAs = kind == "target" ? target : file;
        QCOMPARE(int(g_Global.pFilesCatalog->files.size()), before + (listed ? 1 : 0));
        if (listed) {
            QCOMPARE(FileItemPath(lastEntry()), listedAs);
            QVERIFY(!QFileInfo::exists(kind == "target" ? file : target));
            // The length read from the file: two thirds of a recording of
            // four seconds or more, at the recording's size and rate.
            const QString info = entryInfo(lastEntry());
            const QString wholeInfo = entryInfo(entriesOf(m_recording).first());
            QVERIFY2(info.left(8) >= "00:00:02" && info.left(8) <= wholeInfo.left(8) &&
                         info.contains(",320x240,30fps,"),
                     qPrintable(info + " of " + wholeInfo));
            QVERIFY(QFileInfo(getFileItemThumbPicture(lastEntry())).size() > 0);
        } else {
            // Nothing removed or changed that was not the program's own.
            QCOMPARE(zdtest::readFile(file), fileBefore);
            if (kind == "listed")
                QCOMPARE(entriesOf(file).size(), 1);
        }
        // No picture of the listing is left behind.
        const QStringList pictures =
            QDir(CPublic::GetAppDatePath() + "/tmp").entryList({QString::number(ownPid()) + "-*"});
        QVERIFY2(pictures.isEmpty(), qPrintable(pictures.join(' ')));

        if (kind == "running") {
            QVERIFY(recordOnDisk(pid));
            other.kill();
            other.waitForFinished();
            QFile::remove(recordPath);
        } else if (kind.endsWith("record") || kind == "record link") {
            QVERIFY(!QFileInfo::exists(recordPath) && !QFileInfo(recordPath).isSymLink());
            const QFileInfo aside(recordPath + QMyStoredFile::kAsideSuffix);
            QVERIFY(aside.exists() || aside.isSymLink());
            QCOMPARE(aside.isSymLink(), kind == "record link");
            QFile::remove(aside.absoluteFilePath());
        } else {
            QVERIFY(!QFileInfo::exists(recordPath));
        }
        // Dealt with once: a second start finds nothing more.
        const int after = int(g_Global.pFilesCatalog->files.size());
        RecordKeeper::listCutRecordings(g_Global.pFilesCatalog);
        QCOMPARE(int(g_Global.pFilesCatalog->files.size()), after);
    }
};

ZD_TEST_MAIN(TestRecordKeeper, GlobalApplication)
#include "tst_recordkeeper.moc"
