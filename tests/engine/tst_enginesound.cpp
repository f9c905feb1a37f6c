// What the preview sounds like, heard where a listener hears it: on a sound
// server of the test's own (PulseAudio with two null sinks on a private
// socket, the second the default), whose sinks are recorded while the engine
// plays. The tone microphone in record mode, a movie's tone in live mode, the
// volume and mute, the output chosen by name, a block that comes late, the
// hot-key sounds, and a device that opens and records without any sound
// server.
#include "enginetestsupport.h"
#include "livecanvassupport.h"
#include "zdpulseserver.h"
#include "zdstallwatch.h"
#include "zdtestmain.h"
#include "zdunqueuedtime.h"
#include "zdwaitfor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace livetest;

namespace
{
// The tone microphone's 440 Hz at about -18 dBFS.
constexpr double kToneRms = 0.12 / 1.41421356;

// The sound of a recording, decoded by the ffmpeg program to mono floats.
double recordingRms(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", path, "-vn", "-ac", "1", "-ar", "48000", "-f",
                            "f32le", "-"});
    if (!ffmpeg.waitForFinished(20000))
        return -1.0;
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    const auto* samples = reinterpret_cast<const float*>(bytes.constData());
    const qsizetype n = bytes.size() / qsizetype(sizeof(float));
    double sum = 0.0;
    for (qsizetype i = 0; i < n; ++i)
        sum += double(samples[i]) * samples[i];
    return n > 0 ? std::sqrt(sum / double(n)) : -1.0;
}

} // namespace

class TstEngineSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const char* why = zdtest::pulseToolsMissing())
            QSKIP(why);
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.start(m_dir.filePath("pulse").toStdString(), true));
    }

    void init()
    {
        m_sink.reset();
        ZD_SetMainMessageCallBack(&ReportSink::callback, &m_sink);
        m_handle = initEngine("sound");
        QVERIFY(m_handle);
        const QString name =
            m_dir.filePath(QTest::currentTestFunction()) + "-" + QString::number(++m_rows);
        QVERIFY(m_recording.start(name.toStdString(), zdtest::kPulseDefaultSink));
        QVERIFY(m_named.start((name + "-named").toStdString(), zdtest::kPulseSink));
        QVERIFY(m_recording.waitRecording());
        QVERIFY(m_named.waitRecording());
    }

    void cleanup()
    {
        m_recording.stop();
        m_named.stop();
        ZD_Release(&m_handle);
        ZD_SetMainMessageCallBack(nullptr, nullptr);
        QCOMPARE(ZDT_EngineThreadCount(), 0);
    }

    // Each case judged from the first sound heard: that it came, on which
    // sink, its pitch (from the spacing of zero crossings within sound),
    // whether it then went on without gaps, and its level, each apart so that
    // a failure says which broke.
    void previewIsHeard_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("volume");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("heardOn"); // empty: on neither sink
        QTest::addColumn<double>("level");
        QTest::addColumn<bool>("delay");
        const QByteArray byDefault(zdtest::kPulseDefaultSink), named(zdtest::kPulseSink);
        QTest::newRow("record mode")
            << false << 100 << QByteArray() << byDefault << kToneRms << true;
        // ffmpeg's sine is at 1/8 of full scale.
        // The canvas mixes the movie's mono tone into both channels at -3 dB.
        QTest::newRow("live mode")
            << true << 100 << QByteArray() << byDefault << 0.125 / 2 << false;
        QTest::newRow("volume 30")
            << false << 30 << QByteArray() << byDefault << kToneRms * 0.027 << false;
        QTest::newRow("muted") << false << -255 << QByteArray() << QByteArray() << 0.0 << false;
        QTest::newRow("output by name") << false << 100 << named << named << kToneRms << false;
        QTest::newRow("system default")
            << false << 100 << QByteArray("system default") << byDefault << kToneRms << false;
        QTest::newRow("unknown output falls back to the default")
            << false << 100 << QByteArray("no-such-output") << byDefault << kToneRms << false;
    }

    void previewIsHeard()
    {
        QFETCH(bool, live);
        QFETCH(int, volume);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, heardOn);
        QFETCH(double, level);
        QFETCH(bool, delay);
        const zdtest::StallWatch stalls;
        if (!output.isEmpty())
            QCOMPARE(ZD_SetAudioRenderDevices(m_handle, output.constData()), 1);
        if (live && QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg is not installed: no movie to play");
        if (live)
            openMovieCanvas();
        else
            QCOMPARE(openTestCamera(m_handle, &m_sink, 320, 240, 30), 1);
        if (QTest::currentTestFailed())
            return;
        if (volume != 100)
            QCOMPARE(ZD_AdjustVolume(m_handle, volume), 1);
        // Judged from half a second on: what the server held before the
        // volume was set plays out at the volume before.
        const double fromDefault = m_recording.recordedS() + 0.5,
                     fromNamed = m_named.recordedS() + 0.5;
        const bool onNamed = heardOn == zdtest::kPulseSink;
        zdtest::PulseRecording& heard = onNamed ? m_named : m_recording;
        const double from = onNamed ? fromNamed : fromDefault;
        constexpr double kJudgedS = 2.0;

        if (heardOn.isEmpty()) {
            QVERIFY(zdtest::waitFor(
                [&] {
                    return m_recording.recordedS() > fromDefault + kJudgedS &&
                           m_named.recordedS() > fromNamed + kJudgedS;
                },
                10000));
        } else {
            // Sound first comes once the device and the server's buffer
            // have started, a few seconds at most on a loaded machine.
            QVERIFY2(zdtest::waitFor(
                         [&] {
                             const zdtest::SoundFacts f = zdtest::soundFacts(heard.samples(), from);
                             return f.firstSoundS >= 0 &&
                                    heard.recordedS() > f.firstSoundS + kJudgedS;
                         },
                         10000),
                     "nothing heard on " + heardOn);
            const zdtest::SoundFacts first = zdtest::soundFacts(heard.samples(), from);
            const zdtest::SoundFacts f = zdtest::soundFacts(heard.samples(), first.firstSoundS,
                                                            first.firstSoundS + kJudgedS);
            QVERIFY2(
                qAbs(f.pitchHz - 440.0) < 4.4,
                qPrintable(QString("pitch %1 Hz from %2 periods").arg(f.pitchHz).arg(f.periods)));
            // Every gap has to be one the engine saw the sound server's
            // buffer run dry for, and cost no more than the lateness of the
            // block that came after, give or take a piece of the sink's
            // rendering (the test's null sink renders 15 ms at a time) or,
            // where the machine is busy, the longest this process was kept
            // from running: a block handed over in time may still reach the
            // server late, when the feed's thread or the server's waits for
            // a processor after it. Only a buffer dropped after a stall far
            // beyond the delay held waits to refill. Gaps that no dry run
            // explains, or longer than the lateness behind them, fail.
            long long dryRuns = -1, lateUs = -1, restarts = -1, refillUs = -1;
            QCOMPARE(ZDT_MonitorGaps(m_handle, &dryRuns, &lateUs, &restarts, &refillUs), 1);
            constexpr double kRenderPieceS = 0.02;
            const double eachS = std::max(kRenderPieceS, stalls.worstS());
            const double allowedS = (lateUs + refillUs) / 1e6 + eachS * double(dryRuns + restarts);
            QString gaps;
            for (const auto& [at, length] : f.silences)
                gaps += QString(" %1 ms at %2 s;").arg(length * 1000.0).arg(at - f.firstSoundS);
            QVERIFY2(f.silentRuns <= dryRuns + restarts && f.silentS <= allowedS,
                     qPrintable(QString("continuity: silent runs after the first sound:%1 while "
                                        "the server's buffer ran dry %2 times, %3 ms late in "
                                        "all, and refilled %4 times in %5 ms; the process's "
                                        "worst stall %6 ms")
                                    .arg(gaps)
                                    .arg(dryRuns)
                                    .arg(lateUs / 1000.0)
                                    .arg(restarts)
                                    .arg(refillUs / 1000.0)
                                    .arg(stalls.worstS() * 1000.0)));
            QVERIFY2(qAbs(f.soundRms - level) < level * 0.05,
                     qPrintable(QString("level %1, not %2").arg(f.soundRms).arg(level)));
        }
        // Nothing on the other sink (or on either, muted).
        if (heardOn != zdtest::kPulseDefaultSink)
            QVERIFY2(zdtest::soundFacts(m_recording.samples(), fromDefault).firstSoundS < 0,
                     "heard on the default sink");
        if (heardOn != zdtest::kPulseSink)
            QVERIFY2(zdtest::soundFacts(m_named.samples(), fromNamed).firstSoundS < 0,
                     "heard on the named sink");

        if (!delay)
            return;
        // The delay in the server's buffer is held within 20 to 60 ms (the
        // test's null sink keeps 15 ms, so the least held, a capture block, a
        // tick, that and 5 ms, is 51 ms), whatever the machine runs: a late
        // block skips what was due while it was missing instead of adding its
        // lateness. From capture to playing comes at most a capture block and
        // a feed tick more, and what this process was kept from running.
        long long serverUs = 0, sampleUs = 0;
        QVERIFY2(zdtest::waitFor(
                     [&] {
                         return ZDT_MonitorLatency(m_handle, &serverUs, &sampleUs) &&
                                serverUs >= 20000 && serverUs <= 60000;
                     },
                     15000, 200),
                 qPrintable(QString("%1 us in the server's buffer").arg(serverUs)));
        const long long sampleBoundUs =
            serverUs + 21333 + 10000 + 20000 + static_cast<long long>(stalls.worstS() * 1e6);
        QVERIFY2(sampleUs >= serverUs && sampleUs < sampleBoundUs,
                 qPrintable(QString("%1 us from capture, %2 us in the server's buffer")
                                .arg(sampleUs)
                                .arg(serverUs)));
    }

    // A block that comes late (the feed held up for longer than the server's
    // buffer lasts, as when its thread waits for a processor) costs its
    // lateness once, as silence, and no more: the server does not wait to
    // refill before it plays on, and the delay held does not grow by the
    // lateness, which a server that refilled, or a block written where the
    // server plays, would add for many seconds.
    void lateBlockCostsOnlyItsLateness()
    {
        const zdtest::StallWatch stalls;
        QCOMPARE(openTestCamera(m_handle, &m_sink, 320, 240, 30), 1);
        long long serverUs = 0;
        QVERIFY2(zdtest::waitFor(
                     [&] {
                         return ZDT_MonitorLatency(m_handle, &serverUs, nullptr) &&
                                serverUs <= 60000;
                     },
                     15000, 200),
                 qPrintable(QString("%1 us in the server's buffer").arg(serverUs)));
        long long dryBefore = 0, lateBefore = 0;
        QCOMPARE(ZDT_MonitorGaps(m_handle, &dryBefore, &lateBefore, nullptr, nullptr), 1);
        const double heldAtS = m_recording.recordedS();
        constexpr int kHoldMs = 150;
        QCOMPARE(ZDT_HoldMonitorFeed(m_handle, kHoldMs), 1);
        QVERIFY(zdtest::waitFor([&] { return m_recording.recordedS() > heldAtS + 2.5; }));
        long long dryRuns = 0, lateUs = 0, restarts = 0, refillUs = 0;
        QCOMPARE(ZDT_MonitorGaps(m_handle, &dryRuns, &lateUs, &restarts, &refillUs), 1);
        // The delay of a whole second after the hold is within the bound
        // again, at the latest a second later where the machine is busy.
        const bool delayHeld = zdtest::waitFor(
            [&] { return ZDT_MonitorLatency(m_handle, &serverUs, nullptr) && serverUs <= 60000; },
            1500, 100);
        dryRuns -= dryBefore;
        lateUs -= lateBefore;
        const zdtest::SoundFacts f =
            zdtest::soundFacts(m_recording.samples(), heldAtS - 0.2, heldAtS + 2.5);
        const QString seen = QString("%1 silent runs, %2 ms in all; %3 dry runs, %4 ms late; %5 "
                                     "refills, %6 ms; %7 us in the server's buffer after; the "
                                     "process's worst stall %8 ms")
                                 .arg(f.silentRuns)
                                 .arg(f.silentS * 1000.0)
                                 .arg(dryRuns)
                                 .arg(lateUs / 1000.0)
                                 .arg(restarts)
                                 .arg(refillUs / 1000.0)
                                 .arg(serverUs)
                                 .arg(stalls.worstS() * 1000.0);
        // The block came the hold late, less what the buffer held (60 ms at
        // most), and was heard as a gap of that, give or take a piece of the
        // sink's rendering or a stall of this process each time the buffer
        // ran dry, and what the sink took back to play the block sooner.
        QVERIFY2(dryRuns >= 1 && f.silentRuns >= 1, qPrintable(seen));
        QVERIFY2(lateUs >= (kHoldMs - 60 - 20) * 1000LL, qPrintable(seen));
        const double eachS = std::max(0.02, stalls.worstS());
        const double slackS = eachS * double(dryRuns + restarts);
        QVERIFY2(f.silentS <= (lateUs + refillUs) / 1e6 + slackS, qPrintable(seen));
        QVERIFY2(lateUs / 1e6 <= f.silentS + slackS + 0.015, qPrintable(seen));
        QVERIFY2(f.lastSoundS > heldAtS + 2.3, qPrintable(seen));
        QVERIFY2(delayHeld, qPrintable(seen));
    }

    // The volume acts on what is heard only: a recording made while muted
    // keeps the tone at full level.
    void volumeAndMuteChangeWhatIsHeardOnly()
    {
        QCOMPARE(openTestCamera(m_handle, &m_sink, 320, 240, 30), 1);
        QVERIFY(waitForLevel([](double rms) { return rms > kToneRms * 0.8; }));

        QCOMPARE(ZD_AdjustVolume(m_handle, 30), 1);
        QVERIFY2(waitForLevel([](double rms) { return rms > 0 && rms < kToneRms * 0.1; }),
                 qPrintable(QString::number(m_recording.lastRms())));
        // Not silence: a listener still hears it, softly.
        QVERIFY(m_recording.lastRms() > kToneRms * 0.01);

        QCOMPARE(ZD_AdjustVolume(m_handle, -255), 1);
        QVERIFY2(waitForLevel([](double rms) { return rms >= 0 && rms < 1e-4; }),
                 qPrintable(QString::number(m_recording.lastRms())));
        const QString path = m_dir.filePath("muted.mp4");
        QCOMPARE(
            ZD_StartRecord(m_handle, path.toUtf8().constData(), 0, 0, 2, 320, 240, 30, 1000000), 1);
        QTest::qWait(1500);
        QVERIFY(m_recording.lastRms() >= 0 && m_recording.lastRms() < 1e-4);
        QCOMPARE(ZD_StopRecord(m_handle), 1);
        QVERIFY(zdtest::waitFor([&] { return QFile(path).size() > 0; }));

        // Unmuted: back to the volume before the mute (30), then to full.
        QCOMPARE(ZD_AdjustVolume(m_handle, 255), 1);
        QVERIFY(
            waitForLevel([](double rms) { return rms > kToneRms * 0.01 && rms < kToneRms * 0.1; }));
        QCOMPARE(ZD_AdjustVolume(m_handle, 100), 1);
        QVERIFY(waitForLevel([](double rms) { return rms > kToneRms * 0.8; }));
        QCOMPARE(ZD_AdjustVolume(m_handle, 101), 0);

        const double recorded = recordingRms(path);
        QVERIFY2(recorded > kToneRms * 0.7, qPrintable(QString::number(recorded)));
    }

    void hotKeySoundsArrive_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("record") << 0;
        QTest::newRow("pause") << 1;
        QTest::newRow("picture") << 2;
    }

    void hotKeySoundsArrive()
    {
        QFETCH(int, kind);
        // Silence first (the sound of the row before has ended).
        QVERIFY(zdtest::waitFor(
            [&] { return m_recording.lastRms(0.25) >= 0 && m_recording.lastRms(0.25) < 1e-4; },
            5000));
        // Played on the sound server's own time: the call holds nobody up for
        // the length of the sound, whatever else the machine runs. Widened
        // where the sanitizer slows every thread, yet still below the
        // shortest sound (150 ms), which a call that played it would last.
        int played = 0;
        const qint64 held = zdtest::unqueuedMs([&] { played = ZD_play_system_sound(kind); });
        QCOMPARE(played, 1);
        const qint64 boundMs = std::min<qint64>(100 * zdtest::timeScale, 140);
        QVERIFY2(held < boundMs, qPrintable(QString("%1 ms").arg(held)));
        QVERIFY(zdtest::waitFor([&] { return peakOfLast(0.5) > 0.1; }, 5000));
        QCOMPARE(ZD_play_system_sound(3), 0);
        QCOMPARE(ZD_play_system_sound(-1), 0);
    }

    void withoutServerTheDeviceOpensAndRecords()
    {
        m_recording.stop();
        const QByteArray kept = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:" + m_dir.filePath("no-server").toUtf8());
        QElapsedTimer opening;
        opening.start();
        QCOMPARE(openTestCamera(m_handle, &m_sink, 320, 240, 30), 1);
        QVERIFY(opening.elapsed() < 2000);
        QCOMPARE(ZD_AdjustVolume(m_handle, 50), 1);
        QCOMPARE(ZD_play_system_sound(0), 1);
        const QString path = m_dir.filePath("silent.mp4");
        QCOMPARE(
            ZD_StartRecord(m_handle, path.toUtf8().constData(), 0, 0, 2, 320, 240, 30, 1000000), 1);
        QTest::qWait(1500);
        QCOMPARE(ZD_StopRecord(m_handle), 1);
        QVERIFY(zdtest::waitFor([&] { return QFile(path).size() > 0; }));
        QVERIFY(recordingRms(path) > kToneRms * 0.7);
        QCOMPARE(ZDT_MonitorLatency(m_handle, nullptr, nullptr), 0);
        // Told once in the log, never as a report.
        QFile log(QString::fromUtf8(engineDataDir("sound")) + "/Log.txt");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll().count("no sound server (Connection refused)"), 1);
        m_sink.drain(m_handle);
        QVERIFY(m_sink.ofMessage(ZD_MSG_PREVIEW_ERROR_CODE).isEmpty());

        // A server that comes later is heard from the next opening on.
        qputenv("PULSE_SERVER", kept);
        QCOMPARE(ZD_AdjustVolume(m_handle, 100), 1);
        QVERIFY(m_recording.start(m_dir.filePath("later.raw").toStdString(),
                                  zdtest::kPulseDefaultSink));
        QCOMPARE(openTestCamera(m_handle, &m_sink, 320, 240, 30), 1);
        QVERIFY2(waitForLevel([](double rms) { return rms > kToneRms * 0.8; }),
                 qPrintable(QString::number(m_recording.lastRms())));
    }

private:
    // The canvas in live mode with a movie of a 440 Hz tone.
    void openMovieCanvas()
    {
        const QString movie = m_dir.filePath("tone.mp4");
        QCOMPARE(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                              "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i",
                                              "sine=frequency=440:sample_rate=48000", "-t", "8",
                                              "-c:v", "mpeg4", "-c:a", "aac", "-shortest", movie}),
                 0);
        const QString list = m_dir.filePath("tone.movie-list");
        QVERIFY(writeList(list, {movie}));
        QCOMPARE(openCanvas(m_handle, &m_sink, 320, 180, 30), 1);
        LIVEPIP_PARAMTERS p = record(0, 0, 160, 120);
        setMovie(p, list, 0, 1);
        QCOMPARE(ZD_AddOverlayDevice(m_handle, "700", 2, &p), 1);
    }

    double peakOfLast(double seconds) const
    {
        const std::vector<float> heard = m_recording.samples();
        const size_t n = std::min(heard.size(), size_t(seconds * zdtest::kPulseRate) * 2);
        float peak = 0.0f;
        for (size_t i = heard.size() - n; i < heard.size(); ++i)
            peak = std::max(peak, std::fabs(heard[i]));
        return peak;
    }

    // Holds once the last 0.4 s heard pass, within a few seconds.
    template <typename Cond> bool waitForLevel(Cond cond)
    {
        return zdtest::waitFor([&] { return cond(m_recording.lastRms()); }, 5000, 50);
    }

    QTemporaryDir m_dir;
    zdtest::PulseServer m_server;
    zdtest::PulseRecording m_recording; // the default sink
    zdtest::PulseRecording m_named;     // the other one, chosen by its name
    int m_rows = 0;
    ReportSink m_sink;
    void* m_handle = nullptr;
};

ZD_TEST_MAIN(TstEngineSound, QCoreApplication)
#include "tst_enginesound.moc"
