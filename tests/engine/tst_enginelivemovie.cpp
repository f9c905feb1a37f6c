// Movie layers of the live canvas: a play list played file after file, with
// pause, seek and a jump to a list position through the kind block, and a
// file that cannot be played flagged and skipped.
#include "livecanvassupport.h"
#include "zdtestmain.h"
#include "zdwaitfor.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace livetest;

namespace
{

// b.mp4 is long, so that the list comes round to another file only long
// after a jump to it must have been taken: a jump the engine ignored is not
// hidden by the list reaching the same file on its own.
constexpr int kLongSecs = 60;
// The earliest the list can leave b.mp4 after it started: its length less
// what a file's end is sent ahead, with a second to spare.
constexpr qint64 kLeavesLongMs = kLongSecs * 1000 - 1000;
// How long a jump may take on a busy machine.
constexpr int kJumpMs = 20000;
static_assert(kJumpMs < kLeavesLongMs - 20000, "a jump is told from the list's own round");

} // namespace

class TstEngineLiveMovie : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg is not installed: no movies to play");
        QVERIFY(dir.isValid());
        QVERIFY(makeMovie("a.mp4", 160, 120, 2));
        QVERIFY(makeMovie("b.mp4", 320, 240, kLongSecs));
        QFile broken(dir.filePath("broken.mp4"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(20000, '\x17'));
    }
    void init()
    {
        sink.reset();
        ZD_SetMainMessageCallBack(&ReportSink::callback, &sink);
        h = initEngine("livemovie");
        QVERIFY(h);
        QCOMPARE(openCanvas(h, &sink, 640, 360, 30), 1);
    }
    void cleanup()
    {
        ZD_Release(&h);
        ZD_SetMainMessageCallBack(nullptr, nullptr);
    }

    void commandsPlayPauseSeekAndSkip()
    {
        const QString list = dir.filePath("movies.movie-list");
        QVERIFY(writeList(
            list, {dir.filePath("a.mp4"), dir.filePath("broken.mp4"), dir.filePath("b.mp4")}));
        LIVEPIP_PARAMTERS p = record(0, 0, 320, 180);
        setMovie(p, list);
        QCOMPARE(ZD_AddOverlayDevice(h, "500", 2, &p), 1);
        QVERIFY(waitReport(ZD_MSG_OVERLAY_FILE_INDEX, 0));
        QVERIFY(zdtest::waitFor([&] { return block().positionMs > 200; }));
        SCENE_MOVIE_PARAMS b = block();
        QCOMPARE(b.currentIndex, 0);
        QCOMPARE(QString::fromUtf8(b.currentPath), dir.filePath("a.mp4"));
        QVERIFY(qAbs(b.durationMs - 2000) < 100);
        QCOMPARE(b.playState, 1);

        // Pause holds the picture where it is.
        command(p, ZD_MOVIE_CMD_PAUSE, [](SCENE_MOVIE_PARAMS& m) { m.playState = 2; });
        QVERIFY(zdtest::waitFor([&] { return block().playState == 2; }));
        const int held = block().positionMs;
        int rect[4] = {};
        QCOMPARE(ZDT_LayerComposedRect(h, "500", rect), 1);
        // The picture the movie gave just before the pause may reach the
        // canvas a tick later (later still on a busy machine): the held
        // picture is the one the canvas settles on.
        Canvas before;
        QVERIFY(zdtest::waitFor([&] {
            Canvas first;
            if (!first.read(h))
                return false;
            QTest::qWait(150);
            return before.read(h) && before.pixels == first.pixels;
        }));
        QTest::qWait(800);
        QCOMPARE(block().positionMs, held);
        Canvas after;
        QVERIFY(after.read(h));
        QCOMPARE(after.pixels, before.pixels);

        // Resumed and sought: the position moves to the asked place.
        command(p, ZD_MOVIE_CMD_PAUSE, [](SCENE_MOVIE_PARAMS& m) { m.playState = 1; });
        // b.mp4 starts after this.
        QElapsedTimer beforeLong;
        beforeLong.start();
        command(p, ZD_MOVIE_CMD_SEEK, [](SCENE_MOVIE_PARAMS& m) { m.positionMs = 1500; });
        QVERIFY(zdtest::waitFor([&] {
            const SCENE_MOVIE_PARAMS m = block();
            return m.playState == 1 && m.currentIndex == 0 && m.positionMs >= 1500;
        }));

        // After the end the broken file is flagged and skipped, the next plays.
        QVERIFY(waitReport(ZD_MSG_OVERLAY_FILE_ERROR, 1));
        QVERIFY(waitReport(ZD_MSG_OVERLAY_FILE_INDEX, 2));
        b = block();
        QCOMPARE(b.fileError[1], 1u);
        QCOMPARE(b.fileError[0], 0u);
        QVERIFY(waitReport(ZD_MSG_DEVICE_OPENED, (320LL << 16) | 240));

        // A jump back to the first file, while the list would still play
        // b.mp4 for most of a minute.
        sink.reset();
        command(p, ZD_MOVIE_CMD_PLAY_AT, [](SCENE_MOVIE_PARAMS& m) { m.currentIndex = 0; });
        QVERIFY2(waitReport(ZD_MSG_OVERLAY_FILE_INDEX, 0, kJumpMs), "the jump was not taken");
        QVERIFY2(beforeLong.elapsed() < kLeavesLongMs, "too late to tell the jump from the list");
    }

    void loopOneRepeatsTheFile()
    {
        const QString list = dir.filePath("one.movie-list");
        QVERIFY(writeList(list, {dir.filePath("a.mp4"), dir.filePath("b.mp4")}));
        LIVEPIP_PARAMTERS p = record(0, 0, 320, 180);
        setMovie(p, list, 0, 1);
        QCOMPARE(ZD_AddOverlayDevice(h, "501", 2, &p), 1);
        QVERIFY(waitReport(ZD_MSG_OVERLAY_FILE_INDEX, 0));
        sink.reset();
        // The 2 s file starts again; the second one never comes.
        QVERIFY(waitReport(ZD_MSG_OVERLAY_FILE_INDEX, 0));
        for (const ReceivedReport& r : sink.ofMessage(ZD_MSG_OVERLAY_FILE_INDEX))
            QCOMPARE(r.lParam, 0LL);
    }

    // A file that went missing is flagged and skipped; once it can be read
    // again it plays at the next round of the list, and its error is over.
    void aFileBackPlaysAgain_data()
    {
        QTest::addColumn<bool>("alone");
        QTest::newRow("the only file of the list") << true;
        QTest::newRow("before another file") << false;
    }
    void aFileBackPlaysAgain()
    {
        QFETCH(bool, alone);
        const QString movie = dir.filePath("comes-back.mp4");
        QFile::remove(movie);
        QVERIFY(QFile::copy(dir.filePath("a.mp4"), movie));
        const QString list = dir.filePath("back.movie-list");
        QVERIFY(writeList(list,
                          alone ? QStringList{movie} : QStringList{movie, dir.filePath("a.mp4")}));
        LIVEPIP_PARAMTERS p = record(0, 0, 320, 180);
        setMovie(p, list);
        QCOMPARE(ZD_AddOverlayDevice(h, "500", 2, &p), 1);
        QVERIFY(waitReport(ZD_MSG_OVERLAY_FILE_INDEX, 0));
        QVERIFY(QFile::rename(movie, movie + ".away"));
        QVERIFY(waitReport(ZD_MSG_OVERLAY_FILE_ERROR, 0));
        QCOMPARE(block().fileError[0], 1u);
        sink.reset();
        QVERIFY(QFile::rename(movie + ".away", movie));
        QVERIFY(waitReport(ZD_MSG_OVERLAY_FILE_INDEX, 0));
        QVERIFY(waitReport(ZD_MSG_OVERLAY_FILE_ERROR, -1));
        QCOMPARE(block().fileError[0], 0u);
    }

    // A list longer than the 256 positions the error flags count plays
    // every entry: here only the last two can be played.
    void entriesPastTheFlagsPlay()
    {
        QStringList lines;
        for (int i = 0; i < 299; ++i)
            lines << dir.filePath(QString("gone-%1.mp4").arg(i));
        lines << dir.filePath("b.mp4") << dir.filePath("a.mp4");
        const QString list = dir.filePath("long.movie-list");
        QVERIFY(writeList(list, lines));
        LIVEPIP_PARAMTERS p = record(0, 0, 320, 180);
        setMovie(p, list);
        QElapsedTimer beforeLong;
        beforeLong.start();
        QCOMPARE(ZD_AddOverlayDevice(h, "500", 2, &p), 1);
        QVERIFY(waitReport(ZD_MSG_OVERLAY_FILE_INDEX, 299));
        const SCENE_MOVIE_PARAMS b = block();
        QCOMPARE(b.currentIndex, 299);
        QCOMPARE(b.fileError[255], 1u);
        // A jump to a place past the flags is taken too, while the list
        // would still play b.mp4 for most of a minute.
        sink.reset();
        command(p, ZD_MOVIE_CMD_PLAY_AT, [](SCENE_MOVIE_PARAMS& m) { m.currentIndex = 300; });
        QVERIFY2(waitReport(ZD_MSG_OVERLAY_FILE_INDEX, 300, kJumpMs), "the jump was not taken");
        QVERIFY2(beforeLong.elapsed() < kLeavesLongMs, "too late to tell the jump from the list");
    }

private:
    bool makeMovie(const QString& name, int wide, int high, int secs)
    {
        const QStringList args = {"-v",
                                  "error",
                                  "-y",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  QStringLiteral("testsrc=size=%1x%2:rate=25").arg(wide).arg(high),
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "sine=frequency=440:sample_rate=48000",
                                  "-t",
                                  QString::number(secs),
                                  "-c:v",
                                  "mpeg4",
                                  "-c:a",
                                  "aac",
                                  "-shortest",
                                  dir.filePath(name)};
        return QProcess::execute("ffmpeg", args) == 0;
    }

    SCENE_MOVIE_PARAMS block()
    {
        SCENE_MOVIE_PARAMS m{};
        int size = sizeof m;
        if (ZD_GetOverlayPrivateData(h, "500", &m, &size) != 1)
            ZD_GetOverlayPrivateData(h, "501", &m, &size);
        return m;
    }

    template <typename Change> void command(LIVEPIP_PARAMTERS& p, int cmd, Change change)
    {
        SCENE_MOVIE_PARAMS m;
        std::memcpy(&m, p.kindBlock, sizeof m);
        m.command = cmd;
        change(m);
        std::memcpy(p.kindBlock, &m, sizeof m);
        QCOMPARE(ZD_EditOverlayDeviceCfg(h, "500", 4, &p), 1);
    }

    bool waitReport(unsigned int msg, long long lParam, int timeoutMs = 20000)
    {
        return QTest::qWaitFor(
            [&] {
                sink.drain(h);
                for (const ReceivedReport& r : sink.ofMessage(msg))
                    if (r.lParam == lParam)
                        return true;
                return false;
            },
            timeoutMs);
    }

    QTemporaryDir dir;
    ReportSink sink;
    void* h = nullptr;
};

ZD_TEST_MAIN(TstEngineLiveMovie, QCoreApplication)
#include "tst_enginelivemovie.moc"
