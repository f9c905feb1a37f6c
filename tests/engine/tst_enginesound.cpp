// What the preview sounds like, heard where a listener hears it: on a sound
// server of the test's own (PulseAudio with two null sinks on a private
// socket, the second the default), whose sinks are recorded while the engine
// plays. The tone microphone in record mode, a movie's tone in live mode, the
// volume and mute, the output chosen by name, the hot-key sounds, and a
// device that opens and records without any sound server.
#include "enginetestsupport.h"
#include "livecanvassupport.h"
#include "zdpulseserver.h"
#include "zdstallwatch.h"
#include "zdtestmain.h"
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
// Milliseconds a call took on this thread, less the time the thread stood
// ready to run while the processors served others (the kernel's count, from
// /proc): what is left is the call's own work and its waits, which a busy
// machine does not stretch. Without that count, the whole time.
template <typename Call> qint64 unqueuedMs(Call call)
{
    const auto queuedNs = [] {
        QFile f(QStringLiteral("/proc/thread-self/schedstat"));
        const QList<QByteArray> fields =
            f.open(QIODevice::ReadOnly) ? f.readAll().split(' ') : QList<QByteArray>();
        return fields.size() >= 2 ? fields.at(1).toLongLong() : qint64(-1);
    };
    const qint64 queuedBefore = queuedNs();
    QElapsedTimer wall;
    wall.start();
    call();
    const qint64 wallNs = wall.nsecsElapsed();
    const qint64 queuedAfter = queuedNs();
    const qint64 queued =
        queuedBefore >= 0 && queuedAfter >= queuedBefore ? queuedAfter - queuedBefore : 0;
    return std::max<qint64>(wallNs - queued, 0) / 1000000;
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
        const double fromDefault = seconds(m_recording) + 0.5, fromNamed = seconds(m_named) + 0.5;
        const bool onNamed = heardOn == zdtest::kPulseSink;
        zdtest::PulseRecording& heard = onNamed ? m_named : m_recording;
        const double from = onNamed ? fromNamed : fromDefault;
        constexpr double kJudgedS = 2.0;

        if (heardOn.isEmpty()) {
            QVERIFY(zdtest::waitFor(
                [&] {
                    return seconds(m_recording) > fromDefault + kJudgedS &&
                           seconds(m_named) > fromNamed + kJudgedS;
                },
                10000));
        } else {
            // Sound first comes once the device and the server's buffer
            // have started, a few seconds at most on a loaded machine.
            QVERIFY2(zdtest::waitFor(
                         [&] {
                             const zdtest::SoundFacts f = zdtest::soundFacts(heard.samples(), from);
                             return f.firstSoundS >= 0 && seconds(heard) > f.firstSoundS + kJudgedS;
                         },
                         10000),
                     "nothing heard on " + heardOn);
            const zdtest::SoundFacts first = zdtest::soundFacts(heard.samples(), from);
            const zdtest::SoundFacts f = zdtest::soundFacts(heard.samples(), first.firstSoundS,
                                                            first.firstSoundS + kJudgedS);
            QVERIFY2(
                qAbs(f.pitchHz - 440.0) < 4.4,
                qPrintable(QString("pitch %1 Hz from %2 periods").arg(f.pitchHz).arg(f.periods)));
            // A gap is the code's unless the process itself was kept from
            // running that long (one busy loop per core and more); a thread
            // that works, as capture does, or the sound server, may wait
            // longer for its turn than the watching one. A buffer that runs
            // dry again and again (the server waiting to refill each time)
            // loses a tenth of the sound and more beyond that.
            const double allowedS = stalls.worstS() + 0.025;
            double unexplainedS = 0.0;
            QString gaps;
            for (const auto& [at, length] : f.silences) {
                unexplainedS += std::max(0.0, length - allowedS);
                gaps += QString(" %1 ms at %2 s;").arg(length * 1000.0).arg(at - f.firstSoundS);
            }
            QVERIFY2(unexplainedS < 0.1 * kJudgedS,
                     qPrintable(QString("continuity: silent runs after the first sound (the "
                                        "process's worst stall %1 ms):%2")
                                    .arg(stalls.worstS() * 1000.0)
                                    .arg(gaps)));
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
        // The server's buffer is kept small: 60 ms at most while it never
        // ran dry; on a busy machine a block that came late adds its
        // lateness for a few seconds.
        long long serverUs = 0, sampleUs = 0;
        QVERIFY2(zdtest::waitFor(
                     [&] {
                         return ZDT_MonitorLatency(m_handle, &serverUs, &sampleUs) &&
                                serverUs > 0 && serverUs <= 60000 + 150000;
                     },
                     10000, 200),
                 qPrintable(QString::number(serverUs)));
        QVERIFY2(sampleUs >= serverUs && sampleUs < serverUs + 150000,
                 qPrintable(QString::number(sampleUs)));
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
        // the length of the sound, whatever else the machine runs.
        int played = 0;
        const qint64 held = unqueuedMs([&] { played = ZD_play_system_sound(kind); });
        QCOMPARE(played, 1);
        QVERIFY2(held < 100, qPrintable(QString("%1 ms").arg(held)));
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
    static double seconds(const zdtest::PulseRecording& recording)
    {
        return double(recording.samples().size()) / 2 / zdtest::kPulseRate;
    }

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
