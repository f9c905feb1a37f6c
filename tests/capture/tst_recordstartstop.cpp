// Record start, stop, split and clock: file naming, the two-second guard of a
// user's stop and the stops the program asks for itself, a stop with nothing
// running, the split limit in 64 bits, pauses left out of the clock, the
// automatic stop, and where a finished file ends up and how it is listed.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "capturetestsupport.h"
#include "qmyfileshelper.h"
#include "zdtestmain.h"

using namespace capturetest;

namespace
{

// Bytes in one MiB (1024 × 1024), so that the split rows below can state sizes such as 1023 * MiB
// and stay in 64-bit arithmetic.
constexpr qint64 MiB = 1048576;

// Every helper below dereferences this without a check, so the main window must be a ZDHelperGUI
// by the time any test runs; qobject_cast gives null otherwise.
ZDHelperGUI* rec()
{
    return qobject_cast<ZDHelperGUI*>(AfxGetMainWindow());
}

// Size of the in-memory catalog; tests take it before a stop and compare after, so that a stop
// adds exactly one entry, or none when it is refused.
int catalogued()
{
    return int(g_Global.pFilesCatalog->files.size());
}

// Null on an empty catalog; the tests read the newest listing from here, because a stop's entry is
// expected to be the last one.
const FILE_ITEM* lastEntry()
{
    return g_Global.pFilesCatalog->files.isEmpty() ? nullptr : g_Global.pFilesCatalog->files.last();
}

// A null item gives an empty string, so a comparison with a real path fails instead of crashing.
QString entryPath(const FILE_ITEM* item)
{
    return item ? FileItemPath(item) : QString();
}

QString entryInfo(const FILE_ITEM* item)
{
    // The info field is a fixed buffer read up to its own size; its text starts
    // "hh:mm:ss,WxH,Nfps,", as the listing checks below expect.
    return item ? FileItemText(item->info, sizeof item->info) : QString();
}

RecordKeeper* keeper()
{
    return rec()->recordKeeper();
}

// Holds the keeper's clock `secs` seconds after the recording's start.
void startedAgo(int secs)
{
    const qint64 at = keeper()->startedAt() + secs;
    // The lambda captures a fixed second, so the clock stays frozen at that moment until init or
    // cleanup passes nullptr to drop it.
    keeper()->setClock([at] { return at; });
}

} // namespace

// Each test starts from init's state: the engine is scripted to accept a start, the device is
// 1920x1080 at 60 fps, there is no split, and MP4 is written into the videos folder; cleanup stops
// anything a test left running.
class TestRecordStartStop : public QObject
{
    Q_OBJECT

    ZDHelperGUI* m_win = nullptr;
    // Records the messages the window receives; MSG_RECORD_STATE carries wParam 0 on a start, 1 on
    // a stop, and 2 for a running report whose lParam is the elapsed seconds.
    MessageSpy* m_spy = nullptr;
    MessageBoxScript m_boxes;
    // Read once in initTestCase, because tests change g_Global.recSaveTo and init restores it from
    // here.
    QString m_videos;

private slots:
    // No window is shown and no camera is opened; every engine call answers from what the ZDT_
    // script sets.
    void initTestCase()
    {
        zdtest::startProgram();
        ZD_SetMainMessageCallBack(zd_message_callback, nullptr);
        g_Global.isRecordInterface = 1;
        m_win = new ZDHelperGUI(nullptr);
        m_spy = new MessageSpy(m_win);
        m_videos = CPublic::GetMyVideoPath();
    }

    // The script is cleared before the program stops, and the spy is deleted before the window it
    // watches.
    void cleanupTestCase()
    {
        ZDT_ClearScript(nullptr);
        zdtest::stopProgram();
        delete m_spy;
        delete m_win;
    }

    void init()
    {
        ZDT_ClearScript(nullptr);
        ZDT_ClearTrace();
        // Starts succeed by default; refusal tests overwrite this result for their own run.
        ZDT_ScriptResult("ZD_StartRecord", 1);
        g_Global.recSaveTo = m_videos;
        g_Global.recFormat = 0;
        g_Global.recSplitMB = 0;
        g_Global.deviceHDR = 0;
        // Record width, height and fps of zero let the device's 1920x1080 at 60 fps reach the
        // engine, as the start trace "size=1920x1080,fps=60" shows.
        g_Global.recWidth = 0;
        g_Global.recHeight = 0;
        g_Global.recFps = 0;
        g_Global.devWidth = 1920;
        g_Global.devHeight = 1080;
        g_Global.devFps = 60;
        g_Global.recBmpCutDelay = 3;
        keeper()->setClock(nullptr);
        // Posted messages left by the previous test are delivered now, before the spy is emptied,
        // so they are not counted as this test's reports.
        QCoreApplication::processEvents();
        m_spy->seen.clear();
        m_boxes.clear();
    }

    void cleanup()
    {
        // Whatever a test left running ends here, as the program's own stop.
        rec()->StopRecord();
        keeper()->setClock(nullptr);
        QCOMPARE(rec()->recordKeeper()->clock()->isActive(), false);
    }

    // The automatic name is "Vid" plus the 14 digits yyyyMMddHHmmss and ".mp4", placed directly in
    // the videos folder.
    void startNamesTheFileAndStopListsIt()
    {
        QCOMPARE(rec()->StartRecord(), 1);
        const QString path = keeper()->filePath();
        QVERIFY2(QFileInfo(path).fileName().contains(QRegularExpression("^Vid\\d{14}\\.mp4$")),
                 qPrintable(path));
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(m_videos).absoluteFilePath());
        QVERIFY(rec()->recordKeeper()->clock()->isActive());
        QCOMPARE(traceLines("ZD_StartRecord(").size(), 1);
        QVERIFY(traceLines("ZD_StartRecord(").first().contains("size=1920x1080,fps=60"));
        deliverReports();
        QCOMPARE(m_spy->of(MSG_RECORD_STATE).size(), 1);
        QCOMPARE(m_spy->of(MSG_RECORD_STATE).first().wParam, 0);

        // The recording file is given content on disk before the stop lists it.
        writeFile(path, QByteArray(3000, 'v'));
        // 65 seconds after the start, one tick gives elapsedSecs 65, which the listing shows as
        // "00:01:05".
        startedAgo(65);
        keeper()->tick();
        QCOMPARE(keeper()->elapsedSecs(), 65);
        deliverReports(0);
        const int before = catalogued();
        // true marks the stop as the user's; at 65 s it is well past the two-second guard.
        QCOMPARE(rec()->StopRecord(true), 1);
        QCOMPARE(catalogued(), before + 1);
        QCOMPARE(entryPath(lastEntry()), path);
        QVERIFY2(entryInfo(lastEntry()).startsWith("00:01:05,1920x1080,60fps,"),
                 qPrintable(entryInfo(lastEntry())));
        QCOMPARE(traceLines("ZD_StopRecord(").size(), 1);
        // The stop state reaches the main window before StopRecord returns.
        QCOMPARE(m_spy->of(MSG_RECORD_STATE).last().wParam, 1);
        // After a stop the keeper clears its running state, target and thumbnail but keeps
        // filePath, so the last file can still be read.
        QVERIFY(!keeper()->recording());
        QVERIFY(!keeper()->stopping());
        QVERIFY(keeper()->targetPath().isEmpty());
        QVERIFY(keeper()->thumbnailPicture().isEmpty());
        QCOMPARE(keeper()->filePath(), path);
    }

    // An HDR source forces .ts and engine format 100 even when the MP4 setting is chosen; the TS
    // setting 4 passes through as format 4.
    void tsForHdrAndFormat4_data()
    {
        QTest::addColumn<int>("hdr");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<int>("engineFormat");
        QTest::newRow("mp4") << 0 << 0 << ".mp4" << 0;
        QTest::newRow("ts setting") << 0 << 4 << ".ts" << 4;
        QTest::newRow("hdr source") << 1 << 0 << ".ts" << 100;
    }
    void tsForHdrAndFormat4()
    {
        QFETCH(int, hdr);
        QFETCH(int, format);
        QFETCH(QString, ext);
        QFETCH(int, engineFormat);
        g_Global.deviceHDR = hdr;
        g_Global.recFormat = format;
        // This is the same flag whose absence makes startRefused's HDR start fail, so it is set
        // here for the HDR row; it is reset afterwards because g_Global outlives the test.
        g_Global.hwCap[13] = 1;
        QCOMPARE(rec()->StartRecord(), 1);
        QVERIFY(keeper()->filePath().endsWith(ext));
        QVERIFY(traceLines("ZD_StartRecord(")
                    .first()
                    .contains(QString("format=%1,").arg(engineFormat)));
        g_Global.hwCap[13] = 0;
    }

    // A full path given by the user is written to directly; the stop lists that same path and
    // moves nothing.
    void startWithTheUsersNameWritesThereAndMovesNothing()
    {
        const QString target = m_videos + "/My show.mp4";
        QCOMPARE(rec()->StartRecord(target), 1);
        QCOMPARE(keeper()->filePath(), target);
        writeFile(target, "x");
        QCOMPARE(rec()->StopRecord(), 1);
        QCOMPARE(entryPath(lastEntry()), target);
        QVERIFY(QFileInfo::exists(target));
        QFile::remove(target);
    }

    // A name typed without the format's extension (automatic names off)
    // gets it: the file is written, listed and shown as a video.
    void usersNameGetsTheFormatsExtension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("written");
        QTest::newRow("bare, mp4") << "holiday" << 0 << "holiday.mp4";
        QTest::newRow("bare, ts") << "holiday" << 4 << "holiday.ts";
        QTest::newRow("own extension") << "Trip.mp4" << 0 << "Trip.mp4";
        // An extension typed in capitals counts as the format's own, and the written name carries
        // it in lower case.
        QTest::newRow("in capitals") << "Trip.MP4" << 0 << "Trip.mp4";
        // An extension that belongs to another format stays part of the name, and the chosen
        // format's extension is added after it.
        QTest::newRow("another format's") << "clip.mp4" << 4 << "clip.mp4.ts";
    }
    void usersNameGetsTheFormatsExtension()
    {
        QFETCH(QString, typed);
        QFETCH(int, format);
        QFETCH(QString, written);
        g_Global.recFormat = format;
        QCOMPARE(rec()->StartRecord(m_videos + "/" + typed), 1);
        const QString path = m_videos + "/" + written;
        QCOMPARE(keeper()->filePath(), path);
        QVERIFY(traceLines("ZD_StartRecord(").first().contains("path=" + path + ","));
        writeFile(path, "x");
        QCOMPARE(rec()->StopRecord(), 1);
        QCOMPARE(entryPath(lastEntry()), path);
        QVERIFY(QMyFilesHelper::IsVideoItem(lastEntry()));
        // When the typed name differed from the written one, no file is left under the typed name.
        QVERIFY(typed == written || !QFileInfo::exists(m_videos + "/" + typed));
        QFile::remove(path);
    }

    void startNeverWritesOverAnEarlierFile()
    {
        // Files of this second and the next already hold recordings (one
        // stopped by the program a moment ago): a new start picks a free name.
        const QDateTime now = QDateTime::currentDateTime();
        QStringList taken;
        // Both this second and the next are taken, since the start can fall into the next second
        // while the test runs.
        for (int i = 0; i < 2; ++i) {
            taken << m_videos + "/Vid" + now.addSecs(i).toString("yyyyMMddHHmmss") + ".mp4";
            writeFile(taken.last(), "earlier");
        }
        QCOMPARE(rec()->StartRecord(), 1);
        QVERIFY2(!taken.contains(keeper()->filePath()), qPrintable(keeper()->filePath()));
        for (const QString& path : taken)
            QFile::remove(path);
    }

    // The three rows are: HDR without the 10-bit capability is refused with 0 and a log line; an
    // engine that already records gives 0; and an engine error, here -3, is returned as it stands.
    void startRefused_data()
    {
        QTest::addColumn<int>("hdr");
        QTest::addColumn<int>("engineRecording");
        QTest::addColumn<int>("engineResult");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("hdr without 10-bit hevc")
            << 1 << 0 << 1 << 0 << "Can not start record when cuda-hevc-10bit is not valid.";
        QTest::newRow("engine records") << 0 << 1 << 1 << 0 << "";
        QTest::newRow("engine refuses") << 0 << 0 << -3 << -3 << "";
    }
    void startRefused()
    {
        QFETCH(int, hdr);
        QFETCH(int, engineRecording);
        QFETCH(int, engineResult);
        QFETCH(int, result);
        QFETCH(QString, logLine);
        g_Global.deviceHDR = hdr;
        g_Global.hwCap[13] = 0;
        // The engine's own recording state is scripted, to cover a start while another recording
        // is running.
        ZDT_ScriptResult("ZD_CheckState.recording", engineRecording);
        ZDT_ScriptResult("ZD_StartRecord", engineResult);
        // Only the log text written after this point is searched, so lines from earlier tests
        // cannot satisfy the check.
        const QString logBefore = logText();
        QCOMPARE(rec()->StartRecord(), result);
        QVERIFY(!rec()->recordKeeper()->clock()->isActive());
        QVERIFY(!keeper()->recording());
        deliverReports(0);
        QVERIFY(m_spy->of(MSG_RECORD_STATE).isEmpty());
        if (!logLine.isEmpty())
            QVERIFY(logText().mid(logBefore.size()).contains(logLine));
        // A stop after a refused start finds nothing to stop.
        const int before = catalogued();
        // A refused start leaves nothing to stop: 0, and the catalog does not grow.
        QCOMPARE(rec()->StopRecord(), 0);
        QCOMPARE(catalogued(), before);
    }

    // A start asked for while a stop is under way (by a window that hears
    // the stop, before the stop returns) is refused, and so is a second
    // stop; the first stop lists its recording once.
    void startAndStopDuringAStopAreRefused()
    {
        QCOMPARE(rec()->StartRecord(), 1);
        writeFile(keeper()->filePath(), "x");
        const QString logBefore = logText();
        const int before = catalogued();
        int started = -1;
        int stopped = -1;
        bool stoppingSeen = false;
        // The hook fires when the stop report (wParam 1) arrives, which happens inside StopRecord,
        // so the start and stop it tries run while the keeper is still stopping.
        MessageHook hook(rec(), MSG_RECORD_STATE, 1, [&] {
            stoppingSeen = keeper()->stopping();
            started = rec()->StartRecord();
            stopped = rec()->StopRecord();
        });
        QCOMPARE(rec()->StopRecord(), 1);
        QVERIFY(hook.ran);
        QVERIFY(stoppingSeen);
        QCOMPARE(started, 0);
        QCOMPARE(stopped, 0);
        QVERIFY(logText()
                    .mid(logBefore.size())
                    .contains("Can not start record when the closing is running"));
        // One engine start and one engine stop in the trace show that the nested calls never
        // reached the engine.
        QCOMPARE(traceLines("ZD_StartRecord(").size(), 1);
        QCOMPARE(traceLines("ZD_StopRecord(").size(), 1);
        QCOMPARE(catalogued(), before + 1);
        QVERIFY(!keeper()->stopping());
        QVERIFY(!keeper()->recording());
        QVERIFY(!rec()->recordKeeper()->clock()->isActive());
    }

    // A start the engine failed hands neither its name nor its automatic
    // stop to the next one: a scheduled recording after the user's failed
    // try is not written under the name the user chose for that try.
    void failedStartLeavesNothingToTheNext()
    {
        const QString named = m_videos + "/Failed try.mp4";
        ZDT_ScriptResult("ZD_StartRecord", -3);
        // The second argument is the automatic stop in seconds; after the failed start,
        // autoStopSecs being 0 shows these 90 were not carried over.
        QCOMPARE(rec()->StartRecord(named, 90), -3);
        ZDT_ScriptResult("ZD_StartRecord", 1);
        ZDT_ClearTrace();
        QCOMPARE(rec()->StartRecord(), 1);
        QVERIFY2(!traceLines("ZD_StartRecord(").first().contains("Failed try"),
                 qPrintable(traceLines("ZD_StartRecord(").first()));
        QCOMPARE(keeper()->autoStopSecs(), 0);
    }

    // A user's stop needs more than two seconds: at 2 s it is refused with 0, at 3 s it succeeds;
    // the program's stop succeeds at any time.
    void twoSecondGuard_data()
    {
        QTest::addColumn<bool>("userAsked");
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<int>("result");
        QTest::newRow("user, at 2 s") << true << 2 << 0;
        QTest::newRow("user, at 3 s") << true << 3 << 1;
        QTest::newRow("program, at once") << false << 0 << 1;
        QTest::newRow("program, at 2 s") << false << 2 << 1;
    }
    void twoSecondGuard()
    {
        QFETCH(bool, userAsked);
        QFETCH(int, secondsAgo);
        QFETCH(int, result);
        QCOMPARE(rec()->StartRecord(), 1);
        writeFile(keeper()->filePath(), "x");
        startedAgo(secondsAgo);
        const int before = catalogued();
        const QString logBefore = logText();
        QCOMPARE(rec()->StopRecord(userAsked), result);
        // A refused stop leaves the clock running and adds no entry; catalogued() grows by the
        // result, which is either 0 or 1.
        QCOMPARE(rec()->recordKeeper()->clock()->isActive(), result == 0);
        QCOMPARE(catalogued(), before + result);
        if (result == 0) {
            QVERIFY(logText()
                        .mid(logBefore.size())
                        .contains("Can not stop when record duration less 2 seconds"));
            // The refusal happens before the engine is called, so no ZD_StopRecord appears in the
            // trace.
            QVERIFY(traceLines("ZD_StopRecord(").isEmpty());
        }
    }

    // The engine takes three seconds to start: the user's stop right after
    // it is still one of the first seconds, and nothing has been recorded.
    void secondsCountFromTheEnginesStart()
    {
        const qint64 at = QDateTime::currentSecsSinceEpoch();
        // The clock reads "at" until the engine start is traced and "at + 3" afterwards, so the
        // start time is taken after the engine answers and secondsSinceStart is 0.
        keeper()->setClock([at] { return traceLines("ZD_StartRecord(").isEmpty() ? at : at + 3; });
        QCOMPARE(rec()->StartRecord(), 1);
        QCOMPARE(keeper()->secondsSinceStart(), 0);
        QCOMPARE(rec()->StopRecord(true), 0);
        QVERIFY(rec()->recordKeeper()->clock()->isActive());
    }

    void stopWithNothingRunningDoesNothing()
    {
        QCOMPARE(rec()->StartRecord(), 1);
        writeFile(keeper()->filePath(), "x");
        QCOMPARE(rec()->StopRecord(), 1);
        const int before = catalogued();
        ZDT_ClearTrace();
        // A repeated failure report, a second close: no second entry.
        QCOMPARE(rec()->StopRecord(), 0);
        QCOMPARE(rec()->StopRecord(true), 0);
        QCOMPARE(catalogued(), before);
        QVERIFY(traceLines("ZD_StopRecord(").isEmpty());
    }

    // A split happens once the size reaches the limit less 1 MiB. With 0 on a volume whose limit
    // cannot be told, the limit is 2000 MiB, so 1999 × 1048576 = 2096103424 bytes splits and one
    // byte fewer does not. 4096 MiB exceeds 32 bits and must still work, and a volume that cannot
    // be told caps it at 2000 MiB.
    void splitLimit_data()
    {
        QTest::addColumn<int>("splitMB");
        QTest::addColumn<bool>("writableVolume");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("splits");
        QTest::newRow("0, writable: never") << 0 << true << (qint64(1) << 40) << false;
        QTest::newRow("0, not writable: 2000 MiB - 1 MiB") << 0 << false << 2096103424LL << true;
        QTest::newRow("0, not writable: one byte less") << 0 << false << 2096103423LL << false;
        QTest::newRow("1024 at 1023 MiB") << 1024 << true << 1023 * MiB << true;
        QTest::newRow("1024 below 1023 MiB") << 1024 << true << 1023 * MiB - 1 << false;
        QTest::newRow("4096 writable at 4095 MiB") << 4096 << true << 4095 * MiB << true;
        QTest::newRow("4096 writable at 4 GiB - 2 MiB") << 4096 << true << 4094 * MiB << false;
        QTest::newRow("4096 not writable at 1999 MiB") << 4096 << false << 1999 * MiB << true;
        QTest::newRow("negative: never") << -5 << true << (qint64(1) << 50) << false;
    }
    void splitLimit()
    {
        QFETCH(int, splitMB);
        QFETCH(bool, writableVolume);
        QFETCH(qint64, size);
        QFETCH(bool, splits);
        g_Global.recSplitMB = splitMB;
        // A volume that cannot be told (a folder that is not there) is
        // taken for one whose files stop at 2000 MiB.
        const QString target =
            writableVolume ? QString() : zdtest::sandbox().path() + "/no such folder/Split.mp4";
        QCOMPARE(rec()->StartRecord(target), 1);
        // The scripted file size is what the tick compares against the limit.
        ZDT_ScriptResult("ZD_GetRecordFileSize", size);
        // A restart that fails leaves the file in place, so the next tick sees the same size and
        // tries the split again.
        ZDT_ScriptResult("ZD_RestartRecord", 0); // failed: nothing moves
        ZDT_ClearTrace();
        rec()->recordKeeper()->tick();
        QCOMPARE(traceLines("ZD_RestartRecord(").size(), splits ? 1 : 0);
        // A failed split is tried again at the next tick.
        rec()->recordKeeper()->tick();
        QCOMPARE(traceLines("ZD_RestartRecord(").size(), splits ? 2 : 0);
    }

    // While the engine reports a pause, each of 30 ticks adds one paused second; 60 seconds since
    // the start less 30 paused gives 30 elapsed.
    void pauseIsLeftOutOfTheClock()
    {
        QCOMPARE(rec()->StartRecord(), 1);
        writeFile(keeper()->filePath(), "x");
        startedAgo(60);
        ZDT_ScriptResult("ZD_IsPauseRecord", 1);
        for (int i = 0; i < 30; ++i)
            rec()->recordKeeper()->tick();
        ZDT_ClearScript("ZD_IsPauseRecord");
        QCOMPARE(keeper()->pausedSecs(), 30);
        // Thirty of the sixty seconds were paused.
        const int elapsed = keeper()->elapsedSecs();
        QCOMPARE(elapsed, 30);
        deliverReports();
        QCOMPARE(m_spy->of(MSG_RECORD_STATE).last().wParam, 2);
        // The running report carries the paused-out elapsed time, and the listing shows the same
        // value, "00:00:30,".
        QCOMPARE(m_spy->of(MSG_RECORD_STATE).last().lParam, elapsed);
        QCOMPARE(rec()->StopRecord(true), 1);
        QVERIFY2(entryInfo(lastEntry()).startsWith(QString("00:00:%1,").arg(elapsed)),
                 qPrintable(entryInfo(lastEntry())));
    }

    // The automatic stop fires only once the limit is passed: with a 5 s limit it does not fire at
    // 5 s and does fire at 6 s.
    void autoStop_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<bool>("stops");
        QTest::newRow("5 s, at 5 s") << 5 << 5 << false;
        QTest::newRow("5 s, at 6 s") << 5 << 6 << true;
        // A stop the program asks for itself is not held back by the guard
        // of the user's stop.
        QTest::newRow("1 s, at 2 s") << 1 << 2 << true;
    }
    void autoStop()
    {
        QFETCH(int, limit);
        QFETCH(int, secondsAgo);
        QFETCH(bool, stops);
        QCOMPARE(rec()->StartRecord(QString(), limit), 1);
        writeFile(keeper()->filePath(), "x");
        startedAgo(secondsAgo);
        deliverReports(0); // the start has been heard before the first tick
        const int before = catalogued();
        rec()->recordKeeper()->tick();
        QCOMPARE(!rec()->recordKeeper()->clock()->isActive(), stops);
        QCOMPARE(catalogued(), before + (stops ? 1 : 0));
        // An automatic stop clears autoStopSecs; while it has not fired, the limit is kept.
        QCOMPARE(keeper()->autoStopSecs(), stops ? 0 : limit);
        // After an automatic stop the last word the window hears is the stop.
        deliverReports();
        QCOMPARE(m_spy->of(MSG_RECORD_STATE).last().wParam, stops ? 1 : 2);
    }

    // With a delay of 3, the thumbnail is not taken at 3 s but is taken at 4 s; a single
    // screenshot call is made, with mode 0.
    void thumbnailTakenAfterTheDelay()
    {
        g_Global.recBmpCutDelay = 3;
        QCOMPARE(rec()->StartRecord(), 1);
        startedAgo(3);
        rec()->recordKeeper()->tick();
        QVERIFY(keeper()->thumbnailPicture().isEmpty());
        startedAgo(4);
        rec()->recordKeeper()->tick();
        QVERIFY(!keeper()->thumbnailPicture().isEmpty());
        QCOMPARE(traceLines("ZD_ScreenShot_bmp(").size(), 1);
        QVERIFY(traceLines("ZD_ScreenShot_bmp(").first().endsWith(",mode=0)"));
    }

    // The target name and its _2 are both taken, so the moved file becomes Concert_3; the file
    // that was written is gone and the older file keeps its content.
    void renamedToATakenNameGetsTheFirstFreeOne()
    {
        writeFile(m_videos + "/Concert.mp4", "old");
        writeFile(m_videos + "/Concert_2.mp4", "old");
        QCOMPARE(rec()->StartRecord(), 1);
        const QString written = keeper()->filePath();
        writeFile(written, "new");
        keeper()->setTargetPath(m_videos + "/Concert.mp4");
        QCOMPARE(rec()->StopRecord(), 1);
        QCOMPARE(entryPath(lastEntry()), m_videos + "/Concert_3.mp4");
        QVERIFY(!QFileInfo::exists(written));
        QFile f(m_videos + "/Concert_3.mp4");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("new"));
        QFile c(m_videos + "/Concert.mp4");
        QVERIFY(c.open(QIODevice::ReadOnly));
        QCOMPARE(c.readAll(), QByteArray("old"));
    }

    // The move into a folder that does not exist fails; the file stays where it was written, is
    // listed there, and the failure is logged.
    void failedMoveListsTheFileWhereItIs()
    {
        QCOMPARE(rec()->StartRecord(), 1);
        const QString written = keeper()->filePath();
        writeFile(written, "kept");
        keeper()->setTargetPath(m_videos + "/no such folder/Show.mp4");
        const QString logBefore = logText();
        QCOMPARE(rec()->StopRecord(), 1);
        QCOMPARE(entryPath(lastEntry()), written);
        QVERIFY(QFileInfo::exists(written));
        QVERIFY(logText().mid(logBefore.size()).contains("Move record file"));
    }
};

ZD_TEST_MAIN(TestRecordStartStop, GlobalApplication)
#include "tst_recordstartstop.moc"
