// Sound against picture on every way out of the engine. The source flashes
// its picture white and beeps at the same instants once a second: in record
// mode the scripted sync camera and microphone of the device script, on the
// live canvas a movie of flashes and beeps that ffmpeg makes here. What the
// engine wrote or sent is read back as a player reads it (files, the RTMP
// stream, the share server's /preview), by the time stamps, and again as an
// editor or the ffmpeg program reads a sound track, its samples in order from
// the first on; or as OBS is handed it (the plug-in's reading threads fed by
// the capture server). For every flash the beep beside it must come within
// 20 ms either way, on the canvas as in record mode, and the sound of what
// is sent or written has no hole between its pieces. A microphone scripted
// to beep 40 ms late, and a movie whose sound's stamps leave a hole, prove
// that the measurement sees what it is there to see. With a microphone whose
// clock runs 1 % off the sound must still stay within 10 ms of the picture
// (the median of the flashes: a loaded machine may show a single flash a
// frame late; every beep of such a microphone is judged, without real time,
// by tst_audioencoder), and every recording's sound is one run of packets
// from where its picture begins. A looping movie keeps its place round after
// round.
#include "livecanvassupport.h"
#include "mediaprobe.h"
#include "zdloopbackport.h"
#include "zdnginxrtmp.h"
#include "zdobstiming.h"
#include "zdsyncmeter.h"
#include "zdsyncsource.h"
#include "zdtestmain.h"
#include "zdwaitfor.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>
#include <map>
#include <semaphore.h>

using namespace livetest;
using zdtest::SyncFigures;
using zdtest::SyncMeter;

namespace
{

enum class Way { Record, Live, Preview, ObsSources };

constexpr int kWidth = 640, kHeight = 360, kFps = 30;
// The canvas ticks at twice the movie's rate.
constexpr int kCanvasFps = 60;
constexpr double kGoalMs = 20;
// Sound from a microphone whose clock runs off.
constexpr double kClockGoalMs = 10;
constexpr int kFastClockHz = 48480, kSlowClockHz = 47520;
// The looping movie: its length and how many rounds are recorded.
constexpr int kLoopSeconds = 2, kLoopRounds = 6;
// Flashes shown at the same canvas tick against their beeps lie this close.
constexpr double kSameTickMs = 1.5;
// An AAC encoder's first packet, the one a player decodes and drops.
constexpr double kPrimingSeconds = 1024.0 / 48000;
// The hole the meter's own check puts into a movie's sound stamps.
constexpr int kHoleMs = 45;

const DEV_NAME kCamera = devName(zdtest::kSyncCameraName, zdtest::kSyncCameraPath, 1);
const DEV_NAME kMicrophone = devName(zdtest::kSyncMicrophoneName, zdtest::kSyncMicrophonePath, 2);

QStringList qArguments(const std::vector<std::string>& arguments)
{
    QStringList out;
    for (const std::string& a : arguments)
        out.append(QString::fromStdString(a));
    return out;
}

RTMPSERVERPARAM server(const QString& url, void* owner)
{
    RTMPSERVERPARAM s{};
    std::strncpy(s.url, url.toUtf8().constData(), sizeof s.url - 1);
    std::strncpy(s.name, "Sync", sizeof s.name - 1);
    s.owner = reinterpret_cast<uintptr_t>(owner);
    return s;
}

} // namespace

Q_DECLARE_METATYPE(Way)

class TstAvSync : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg is not installed: no movie of flashes and beeps");
        QVERIFY(dir.isValid());
        QVERIFY(makeMovie(movie(0), 0));
        QVERIFY(makeMovie(movie(40), 40));
        // The sound's stamps from its third piece on moved later by a hole
        // (the first is the encoder's priming, which a decoder drops): read
        // by stamps the beeps come late, read in order on time.
        QCOMPARE(
            QProcess::execute(
                "ffmpeg",
                {"-v", "error", "-y", "-i", movie(0), "-c", "copy", "-bsf:a",
                 QStringLiteral("setts=ts=if(gte(N\\,2)\\,TS+%1/TB\\,TS)").arg(kHoleMs / 1000.0),
                 holeMovie()}),
            0);
    }
    void cleanup()
    {
        if (h)
            ZD_Release(&h);
        ZD_SetMainMessageCallBack(nullptr, nullptr);
        qunsetenv("VAZURIDAV_DEVICES");
    }

    // The measurement itself, on files whose sound is known to be on time,
    // 40 ms late, and on time with a hole in its stamps, read both ways.
    void meterReadsAKnownMovie_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("byStampsMs");
        QTest::addColumn<int>("inOrderMs");
        QTest::addColumn<int>("breaks");
        QTest::newRow("on time") << movie(0) << 0 << 0 << 0;
        QTest::newRow("sound 40 ms late") << movie(40) << 40 << 40 << 0;
        QTest::newRow("a hole in the sound's stamps") << holeMovie() << kHoleMs << 0 << 1;
    }
    void meterReadsAKnownMovie()
    {
        QFETCH(QString, name);
        QFETCH(int, byStampsMs);
        QFETCH(int, inOrderMs);
        QFETCH(int, breaks);
        SyncMeter meter;
        zdtest::InOrderReading inOrder;
        std::string error;
        QVERIFY2(zdtest::measureMedia(name.toStdString(), meter, error, 0, 60000, &inOrder),
                 error.c_str());
        const SyncFigures f = meter.figures(), o = inOrder.meter.figures();
        const QByteArray text = QByteArray("by stamps: ") + f.text().c_str() +
                                "; in order: " + o.text().c_str() + "; " + inOrder.text().c_str();
        QVERIFY2(f.pairs() >= 7 && o.pairs() >= 7, text.constData());
        QVERIFY2(qAbs(f.minMs - byStampsMs) <= 1 && qAbs(f.maxMs - byStampsMs) <= 1,
                 text.constData());
        QVERIFY2(qAbs(o.minMs - inOrderMs) <= 1 && qAbs(o.maxMs - inOrderMs) <= 1,
                 text.constData());
        QCOMPARE(inOrder.breaks, breaks);
        if (breaks)
            QVERIFY2(qAbs(inOrder.worstBreakMs - kHoleMs) <= 1, text.constData());
    }

    void soundMeetsPicture_data()
    {
        QTest::addColumn<Way>("way");
        QTest::addColumn<QString>("container");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("split");
        QTest::addColumn<int>("soundLateMs");
        QTest::addColumn<int>("soundClockHz");
        const int hz = 48000;
        QTest::newRow("record mp4") << Way::Record << "mp4" << false << false << 0 << hz;
        QTest::newRow("record ts") << Way::Record << "ts" << false << false << 0 << hz;
        QTest::newRow("record mp4 paused and resumed")
            << Way::Record << "mp4" << true << false << 0 << hz;
        QTest::newRow("record ts paused and resumed")
            << Way::Record << "ts" << true << false << 0 << hz;
        QTest::newRow("record split into parts")
            << Way::Record << "mp4" << false << true << 0 << hz;
        QTest::newRow("record of sound 40 ms late")
            << Way::Record << "mp4" << false << false << 40 << hz;
        QTest::newRow("record, microphone 1 % fast")
            << Way::Record << "mp4" << false << false << 0 << kFastClockHz;
        QTest::newRow("record, microphone 1 % slow")
            << Way::Record << "mp4" << false << false << 0 << kSlowClockHz;
        QTest::newRow("record ts paused, microphone 1 % slow")
            << Way::Record << "ts" << true << false << 0 << kSlowClockHz;
        QTest::newRow("record split, microphone 1 % fast")
            << Way::Record << "mp4" << false << true << 0 << kFastClockHz;
        // As a user streams: to a server with the FLV copy on, and the canvas
        // recorded at the same time.
        QTest::newRow("stream, FLV copy and recording of the canvas")
            << Way::Live << "mp4" << false << false << 0 << hz;
        QTest::newRow("share preview") << Way::Preview << "ts" << false << false << 0 << hz;
        QTest::newRow("OBS sources") << Way::ObsSources << "" << false << false << 0 << hz;
    }
    void soundMeetsPicture()
    {
        QFETCH(Way, way);
        QFETCH(QString, container);
        QFETCH(bool, paused);
        QFETCH(bool, split);
        QFETCH(int, soundLateMs);
        QFETCH(int, soundClockHz);
        ZD_SetMainMessageCallBack(&ReportSink::callback, &sink);
        sink.reset();
        const QString script = dir.filePath("devices.json");
        QFile scriptFile(script);
        const QByteArray text = QByteArray::fromStdString(
            zdtest::syncPairScript(kWidth, kHeight, kFps, soundLateMs, soundClockHz));
        QVERIFY(scriptFile.open(QIODevice::WriteOnly) && scriptFile.write(text) == text.size());
        scriptFile.close();
        qputenv("VAZURIDAV_DEVICES", script.toUtf8());
        switch (way) {
        case Way::Record:
            recordDevice(container, paused, split, soundLateMs, soundClockHz != 48000);
            break;
        case Way::Live:
            stream();
            break;
        case Way::Preview:
            preview();
            break;
        case Way::ObsSources:
            obsSources(script);
            break;
        }
    }

    // A movie played again and again keeps its place: each round begins
    // where the one before ended, so every flash, those that open a round
    // too, lies as far from its beep as the others. A round that began
    // whenever the file had been opened again fell anywhere between two
    // canvas ticks (each round at its own distance from its beeps), and its
    // first picture a tick or two late. A loaded machine that holds the
    // movie's or the canvas's thread moves a single flash, and a round that
    // begins late moves both of its flashes alike: so each flash is judged
    // against the one a second before it, the flashes that open a round
    // apart from those inside one (which are which the recording does not
    // tell), each set by its median: one moved flash, or one round that a
    // stall began late (and the rounds after it alike), fails nothing.
    void loopingMovieHoldsItsPlace()
    {
        ZD_SetMainMessageCallBack(&ReportSink::callback, &sink);
        sink.reset();
        const QString shortMovie = dir.filePath("flashes-2s.mp4");
        QCOMPARE(QProcess::execute("ffmpeg", qArguments(zdtest::flashMovieArguments(
                                                 shortMovie.toStdString(), kWidth, kHeight, kFps,
                                                 kLoopSeconds, 0))),
                 0);
        openCanvasWithMovie(shortMovie);
        if (QTest::currentTestFailed())
            return;
        const QString recording = dir.filePath("loop.mp4");
        QFile::remove(recording);
        QCOMPARE(ZD_StartRecord(h, recording.toUtf8().constData(), 0, 0, 2, 0, 0, 0, 2000000), 1);
        // Six rounds of the movie, and its flash every second.
        letRun(kLoopRounds * kLoopSeconds * 1000 + 500);
        QCOMPARE(ZD_StopRecord(h), 1);
        const Reading r = measure(recording);
        if (!inSync(recording, r, 0, 3 * kLoopRounds / 2))
            return;
        // Sound minus picture by the flash's second of the recording.
        std::map<long, double> bySecond;
        QString offsets;
        for (const auto& o : r.byStamps.offsets) {
            bySecond[std::lround(o.first - r.byStamps.firstSeconds())] = o.second;
            offsets += QStringLiteral(" %1").arg(o.second, 0, 'f', 1);
        }
        // How much closer to its beep each flash lies than the one a second
        // before it, by the second's evenness.
        std::vector<double> stepMs[2];
        for (const auto& [second, offsetMs] : bySecond) {
            const auto before = bySecond.find(second - 1);
            if (before != bySecond.end())
                stepMs[second % 2].push_back(offsetMs - before->second);
        }
        const double evenStepMs = SyncFigures::median(stepMs[0]);
        const double oddStepMs = SyncFigures::median(stepMs[1]);
        const QByteArray text = QStringLiteral("sound minus picture per flash (ms):%1; median step "
                                               "to an even second %2 ms, to an odd one %3 ms")
                                    .arg(offsets)
                                    .arg(evenStepMs, 0, 'f', 1)
                                    .arg(oddStepMs, 0, 'f', 1)
                                    .toUtf8();
        qInfo("%s", text.constData());
        QVERIFY2(stepMs[0].size() + 2 >= kLoopRounds && stepMs[1].size() + 2 >= kLoopRounds,
                 text.constData());
        QVERIFY2(qAbs(evenStepMs) <= kSameTickMs && qAbs(oddStepMs) <= kSameTickMs,
                 text.constData());
    }

private:
    QString movie(int soundLateMs) const
    {
        return dir.filePath(QStringLiteral("flashes-%1.mp4").arg(soundLateMs));
    }
    QString holeMovie() const { return dir.filePath("flashes-hole.mp4"); }

    bool makeMovie(const QString& path, int soundLateMs)
    {
        return QProcess::execute(
                   "ffmpeg", qArguments(zdtest::flashMovieArguments(
                                 path.toStdString(), kWidth, kHeight, kFps, 8, soundLateMs))) == 0;
    }

    void openSyncPair()
    {
        h = initEngine("sync");
        QVERIFY(h);
        DEV_CAPACITY format{};
        format.width = kWidth;
        format.height = kHeight;
        format.fps = kFps;
        QCOMPARE(ZD_OpenDevice(h, 0, &sink, 1, 0, &kCamera, &kMicrophone, &format, 10000000), 1);
    }

    void openCanvasWithMovie(const QString& path)
    {
        h = initEngine("sync-canvas");
        QVERIFY(h);
        QCOMPARE(openCanvas(h, &sink, kWidth, kHeight, kCanvasFps), 1);
        const QString list = dir.filePath("flashes.movie-list");
        QVERIFY(writeList(list, {path}));
        LIVEPIP_PARAMTERS p = record(0, 0, kWidth, kHeight);
        setMovie(p, list, 0, 1);
        QCOMPARE(ZD_AddOverlayDevice(h, "700", 2, &p), 1);
        // Playing once the layer reports a position.
        QVERIFY(zdtest::waitFor([&] {
            SCENE_MOVIE_PARAMS m{};
            int size = sizeof m;
            return ZD_GetOverlayPrivateData(h, "700", &m, &size) == 1 && m.positionMs > 300;
        }));
    }

    // Media of that many seconds goes by: the work under test is real time.
    static void letRun(int ms) { QTest::qWait(ms); }

    // What was read of one way out: by the time stamps, and in order.
    struct Reading {
        SyncFigures byStamps, inOrder;
        int breaks = 0;
        double worstBreakMs = 0;
    };

    static Reading measure(const QString& url, double maxSeconds = 0)
    {
        SyncMeter meter;
        zdtest::InOrderReading inOrder;
        std::string error;
        if (!zdtest::measureMedia(url.toStdString(), meter, error, maxSeconds, 60000, &inOrder))
            qWarning("%s", error.c_str());
        Reading r;
        r.byStamps = meter.figures();
        r.inOrder = inOrder.meter.figures();
        r.breaks = inOrder.breaks;
        r.worstBreakMs = inOrder.worstBreakMs;
        return r;
    }

    // Sound minus picture within the goal around expectedMs.
    static bool inSync(const QString& what, const SyncFigures& f, double expectedMs, int leastPairs,
                       bool clockOff = false)
    {
        const QByteArray text = (what + ": ").toUtf8() + f.text().c_str();
        qInfo("%s", text.constData());
        auto within = [&](double centreMs) {
            return f.medianMs >= centreMs - kGoalMs && f.medianMs <= centreMs + kGoalMs;
        };
        // Sound scripted late must be seen as late: outside the goal.
        const bool clockFollowed = !clockOff || std::abs(f.medianMs - expectedMs) <= kClockGoalMs;
        if (f.pairs() < leastPairs || !within(expectedMs) || (expectedMs != 0 && within(0)) ||
            !clockFollowed) {
            QTest::qFail(text.constData(), __FILE__, __LINE__);
            return false;
        }
        return true;
    }

    // In sync read both ways, and the sound's pieces follow on one another
    // by their stamps, so that no reader places them apart.
    static bool inSync(const QString& what, const Reading& r, double expectedMs, int leastPairs,
                       bool clockOff = false)
    {
        if (!inSync(what + " (by time stamps)", r.byStamps, expectedMs, leastPairs, clockOff) ||
            !inSync(what + " (read in order)", r.inOrder, expectedMs, leastPairs, clockOff))
            return false;
        if (r.breaks > 0) {
            const QByteArray text = QStringLiteral("%1: %2 breaks in the sound's stamps, worst "
                                                   "%3 ms")
                                        .arg(what)
                                        .arg(r.breaks)
                                        .arg(r.worstBreakMs, 0, 'f', 1)
                                        .toUtf8();
            QTest::qFail(text.constData(), __FILE__, __LINE__);
            return false;
        }
        return true;
    }

    // The sound's packets of a recording follow on one another from the
    // first picture on: no hole, no overlap, no late start.
    static bool soundContiguous(const QString& path)
    {
        const mediaprobe::Info info = mediaprobe::probe(path, false);
        QString text = path + QStringLiteral(": sound from %1 s, picture from %2 s")
                                  .arg(info.audioStart)
                                  .arg(info.videoStart);
        for (const auto& hole : info.audioHoles)
            text +=
                QStringLiteral(", %1 samples before packet %2").arg(hole.second).arg(hole.first);
        qInfo("%s", qPrintable(text));
        // The encoder's priming packet may lie before the picture, never after it.
        const bool ok = info.hasAudio && info.audioHoles.isEmpty() &&
                        info.audioStart <= info.videoStart + 1e-3 &&
                        info.audioStart >= info.videoStart - kPrimingSeconds;
        if (!ok)
            QTest::qFail(qPrintable(text), __FILE__, __LINE__);
        return ok;
    }

    void recordDevice(const QString& container, bool paused, bool split, int soundLateMs,
                      bool clockOff)
    {
        openSyncPair();
        if (QTest::currentTestFailed())
            return;
        const QString first = dir.filePath("sync." + container);
        QFile::remove(first);
        QCOMPARE(ZD_StartRecord(h, first.toUtf8().constData(), container == "ts" ? 4 : 0, 0, 2, 0,
                                0, 0, 2000000),
                 1);
        QStringList parts = {first};
        // Each part holds at least two whole flashes with the dark before them.
        letRun(split ? 3100 : 2100);
        if (paused) {
            QCOMPARE(ZD_PauseRecord(h, 1), 1);
            letRun(1300);
            QCOMPARE(ZD_PauseRecord(h, 0), 1);
        }
        if (split) {
            char next[ZD_TEXT_BUFFER_BYTES] = {};
            QVERIFY(ZD_RestartRecord(h, first.toUtf8().constData(), next) > 0);
            parts.append(QString::fromUtf8(next));
        }
        letRun(split ? 3100 : 2100);
        QCOMPARE(ZD_StopRecord(h), 1);
        for (const QString& part : parts) {
            if (!soundContiguous(part) || !inSync(part, measure(part), soundLateMs, 2, clockOff))
                return;
        }
    }

    void stream()
    {
        if (!zdtest::NginxRtmp::available())
            QSKIP("nginx with the RTMP module is not installed (nginx, libnginx-mod-rtmp)");
        openCanvasWithMovie(movie(0));
        if (QTest::currentTestFailed())
            return;
        zdtest::NginxRtmp nginx;
        QVERIFY(nginx.start(dir.filePath("nginx")));
        RTMPSERVERPARAM servers[1] = {server(nginx.url("sync"), &sink)};
        const QString flv = dir.filePath("copy.flv"), recording = dir.filePath("canvas.mp4");
        QFile::remove(flv);
        QFile::remove(recording);
        QCOMPARE(ZD_StartLive(h, servers, 1, kWidth, kHeight, kCanvasFps, 1000000,
                              flv.toUtf8().constData()),
                 1);
        QCOMPARE(ZD_StartRecord(h, recording.toUtf8().constData(), 0, 0, 2, 0, 0, 0, 2000000), 1);
        // A viewer of the stream, for five seconds of it.
        const Reading viewed = measure(nginx.url("sync"), 5.2);
        QCOMPARE(ZD_StopRecord(h), 1);
        QCOMPARE(ZD_StopLive(h), 1);
        if (inSync("the stream", viewed, 0, 4) && inSync(flv, measure(flv), 0, 4) &&
            soundContiguous(recording))
            inSync(recording, measure(recording), 0, 4);
    }

    void preview()
    {
        openSyncPair();
        if (QTest::currentTestFailed())
            return;
        const int port = zdtest::freeLoopbackPort();
        QCOMPARE(ZD_StartDUD_Server(h, port), 1);
        QCOMPARE(ZD_StartDUD_live(h, kWidth, kHeight, kFps, 1000), 1);
        // A player that comes to the running stream.
        letRun(1000);
        const Reading viewed =
            measure(QStringLiteral("http://127.0.0.1:%1/preview").arg(port), 5.2);
        QCOMPARE(ZD_StopDUD_live(h), 1);
        QCOMPARE(ZD_StopDUD_Server(h), 1);
        inSync("/preview", viewed, 0, 4);
    }

    void obsSources(const QString& script)
    {
        QTemporaryDir requests;
        QVERIFY(requests.isValid());
        qputenv("ZD_REQUEST_DIR", requests.path().toUtf8());
        std::signal(SIGPIPE, SIG_IGN);
        sem_unlink(zdrelay::kServerSemaphore);
        QProcess relay;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VAZURIDAV_DEVICES", script);
        env.insert("ZD_REQUEST_DIR", requests.path());
        relay.setProcessEnvironment(env);
        relay.setProcessChannelMode(QProcess::ForwardedChannels);
        relay.start(QString(ZD_TEST_BIN_DIR) + "/vidrelay",
                    {zdtest::kSyncCameraName, requests.filePath("vidrelay.log")});
        QVERIFY(relay.waitForStarted(10000));
        auto stopRelay = qScopeGuard([&] {
            relay.terminate();
            if (!relay.waitForFinished(15000)) {
                relay.kill();
                relay.waitForFinished(5000);
            }
            sem_unlink(zdrelay::kServerSemaphore);
        });
        QVERIFY(zdtest::waitFor([] { return veltranobox::ServerRunning(); }));
        zdtest::ObsTiming sinks(kWidth, kHeight);
        {
            veltranobox::VideoSourceThread video(sinks,
                                                 dir.filePath("no-idle-picture.bmp").toStdString());
            veltranobox::AudioSourceThread audio(sinks);
            QVERIFY(video.start());
            QVERIFY(audio.start());
            letRun(6000);
            video.stop();
            audio.stop();
        }
        inSync("the OBS sources", sinks.figures(), 0, 4);
    }

    QTemporaryDir dir;
    ReportSink sink;
    void* h = nullptr;
};

ZD_TEST_MAIN(TstAvSync, QCoreApplication)
#include "tst_avsync.moc"
