// What the preview sounds like, heard where a listener hears it: on a sound
// server of the test's own (PulseAudio with two null sinks on a private
// socket, the second the default), whose sinks are recorded while the engine
// plays. The tone microphone in record mode, a movie's tone in live mode, the
// volume and mute, the output chosen by name, a block that comes late, the
// hot-key sounds, the real-time scheduling of the threads the sound passes
// through, and a device that opens and records without any sound server.
#include "enginetestsupport.h"
#include "livecanvassupport.h"
#include "zdotheruser.h"
#include "zdpulseserver.h"
#include "zdsoundthreads.h"
#include "zdstallwatch.h"
#include "zdtestcamera.h"
#include "zdtestmain.h"
#include "zdunqueuedtime.h"
#include "zdwaitfor.h"

#include <QDir>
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

// The longest the sound's way to the sink may be held up without a gap: the
// delay the engine holds in the server (51 ms at least on the test's sink)
// less a capture block (21 ms) and a tick of its feed (10 ms), which the
// buffer may lack when a block is due. A thread held up for no longer than
// this leaves nothing to hear; the rest of the buffer is kept for the sound
// server's own waits.
constexpr double kBridgedStallS = 0.020;
// A piece of the sink's rendering (the test's null sink renders 15 ms at a
// time): what a gap may be off from the lateness that caused it.
constexpr double kRenderPieceS = 0.02;

// A stall's silence is heard once the server's buffer has played out, and it
// ends within a tick of the feed (10 ms) and a piece of the sink's rendering
// after the stall ended; the recording dates it a piece of the sink's
// rendering early at most (the sink renders a piece at once) and parec's
// latency (20 ms) late. A silent run is laid beside a stall when it begins
// from that piece before the stall to the most the buffer holds (60 ms, the
// delay held, at most) after it: the buffer's own timing, and no wider, so
// that a gap that began before the stall, or a second away from any, is not
// put down to it.
constexpr double kBeforeStallS = kRenderPieceS;
constexpr double kAfterStallS = 0.060;
// The engine drops its buffer only when it holds this much more than it
// should (the machine stalled far beyond the delay held), judged over
// windows of a second: the refill's silence follows such a stall within two.
constexpr double kRefillStallS = 0.150;
constexpr double kRefillWithinS = 2.0;
// A refill's silence: the server waits to hold its start level again (60 ms
// at most), which comes in capture blocks (21 ms) on the feed's tick (10
// ms), heard a piece of the sink's rendering off.
constexpr double kRefillSilenceS = 0.060 + 0.0214 + 0.010 + kRenderPieceS;
// When the server's count of dry runs rose is read this often.
constexpr int kDryRunPollMs = 2;

// When the sound server's count of dry runs rose, read by a thread of the
// test at the sound threads' scheduling: each rise is kept from the last
// reading without it to the first with it, on the steady clock.
class DryRunRises
{
public:
    DryRunRises(void* handle, const zdtest::ThreadScheduling& scheduling)
        : m_handle(handle), m_scheduling(scheduling), m_thread([this] { run(); })
    {
    }
    ~DryRunRises()
    {
        m_stop = true;
        m_thread.join();
    }
    DryRunRises(const DryRunRises&) = delete;
    DryRunRises& operator=(const DryRunRises&) = delete;

    std::vector<zdtest::Stall> rises() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_rises;
    }

private:
    void run()
    {
        if (m_scheduling.realtime()) {
            sched_param param{};
            param.sched_priority = m_scheduling.priority;
            sched_setscheduler(0, m_scheduling.policy | SCHED_RESET_ON_FORK, &param);
        }
        long long seen = -1;
        double seenAtS = zdtest::steadyS();
        while (!m_stop) {
            long long dryRuns = -1;
            const bool read = ZDT_MonitorGaps(m_handle, &dryRuns, nullptr, nullptr, nullptr,
                                              nullptr, nullptr) == 1;
            const double nowS = zdtest::steadyS();
            if (read && seen >= 0 && dryRuns > seen) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_rises.push_back({seenAtS, nowS});
            }
            if (read) {
                seen = dryRuns;
                seenAtS = nowS;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kDryRunPollMs));
        }
    }

    void* const m_handle;
    const zdtest::ThreadScheduling m_scheduling;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<zdtest::Stall> m_rises;
    std::thread m_thread;
};

// What excuses a gap that came with a rise of the server's dry-run count:
// the sound's feed to the server was late, and only a stall of a thread
// scheduled like the feed's can have made it so.
struct FeedFaults {
    std::vector<zdtest::Stall> feedStalls;
    std::vector<zdtest::Stall> dryRises;
};

// Watches, one on each processor, for the stalls the sound can suffer on its
// way to the sink: of threads scheduled like the engine's sound threads, and
// in live mode of normal priority as well, as a movie's sound is read and
// decoded at normal priority, together with when the server ran dry: a gap
// there is the feed's, which no stall of normal priority excuses.
class SoundWayStalls
{
public:
    SoundWayStalls(bool live, void* handle)
    {
        if (zdtest::waitFor([] { return !zdtest::soundThreads().empty(); }, 5000)) {
            const zdtest::ThreadScheduling s = zdtest::schedulingOf(zdtest::soundThreads().front());
            if (s.realtime())
                m_meant = s;
        }
        m_meant.policy = m_meant.realtime() ? m_meant.policy : SCHED_OTHER;
        m_meant.resetOnFork = false;
        m_watches = std::make_unique<zdtest::StallWatches>(m_meant.policy, m_meant.priority);
        if (live) {
            m_normalWatches = std::make_unique<zdtest::StallWatches>(SCHED_OTHER, 0);
            m_dryRises = std::make_unique<DryRunRises>(handle, m_meant);
        }
    }

    // Their stalls; none of the watches that could not run as the sound's
    // threads do: a watch of normal priority beside sound threads of
    // real-time priority is held up where they are not, and would excuse
    // any gap.
    std::vector<zdtest::Stall> stalls() const
    {
        std::vector<zdtest::Stall> all = feedStalls();
        if (m_normalWatches) {
            const std::vector<zdtest::Stall> normal = m_normalWatches->stalls();
            all.insert(all.end(), normal.begin(), normal.end());
        }
        return all;
    }
    // In live mode, what a gap that came with a dry run is judged by; null
    // in record mode, where every stall watched is the feed's.
    const FeedFaults* feedFaults()
    {
        if (!m_dryRises)
            return nullptr;
        m_feedFaults = {feedStalls(), m_dryRises->rises()};
        return &m_feedFaults;
    }
    // Empty where they run as meant.
    QString notScheduled() const
    {
        return m_watches->scheduled()
                   ? QString()
                   : QString(" (the watches could not take %1, the sound threads' scheduling, "
                             "so no stall of theirs excuses a gap)")
                         .arg(QString::fromStdString(m_meant.text()));
    }

private:
    std::vector<zdtest::Stall> feedStalls() const
    {
        return m_watches->scheduled() ? m_watches->stalls() : std::vector<zdtest::Stall>();
    }

    zdtest::ThreadScheduling m_meant;
    std::unique_ptr<zdtest::StallWatches> m_watches;
    std::unique_ptr<zdtest::StallWatches> m_normalWatches;
    std::unique_ptr<DryRunRises> m_dryRises;
    FeedFaults m_feedFaults;
};

// The silent runs of f laid beside the stalls of the sound's way on the
// steady clock (the recording's second 0 is offsetS there). A run is
// excused by a stall long enough to empty the buffer by itself that it
// begins beside (within kBeforeStallS before and kAfterStallS after), and
// outlasts by no more than the buffer's timing, or, as a refill's, by one
// long enough to make the engine drop its buffer that ended shortly before,
// lasting no longer than a refill and the stalls within it; and a refill
// needs such a stall. A run that came with a rise of the server's dry-run
// count is excused only by the stalls of feed, where given. wrong names the
// first run (or the refills) nothing excuses and the stall nearest to it,
// empty when all are excused.
struct Continuity {
    QString wrong;
    double longestStallS = 0.0; // of the stalls that excused a run
    int besideStalls = 0;       // runs that lay beside a stall
};

Continuity continuityBeside(const zdtest::SoundFacts& f, const std::vector<zdtest::Stall>& all,
                            double offsetS, long long restarts, const FeedFaults* feed = nullptr)
{
    Continuity c;
    const auto heardAt = [&](double steadyS) { return steadyS - offsetS - f.firstSoundS; };
    const auto nearest = [&](const std::vector<zdtest::Stall>& stalls, double fromS, double toS) {
        const zdtest::Stall* near = nullptr;
        double distanceS = 0.0;
        for (const zdtest::Stall& stall : stalls) {
            const double d = std::max({0.0, stall.fromS - toS, fromS - stall.toS});
            if (!near || d < distanceS) {
                near = &stall;
                distanceS = d;
            }
        }
        return near ? QString("the nearest stall %1 ms at %2 s")
                          .arg(near->lengthS() * 1000.0)
                          .arg(heardAt(near->fromS))
                    : QString("no stall at all");
    };
    if (std::isnan(offsetS))
        return {"the recording's timing is unknown", 0.0, 0};
    long long refills = restarts;
    const long long refillStalls =
        std::count_if(all.begin(), all.end(),
                      [](const zdtest::Stall& s) { return s.lengthS() >= kRefillStallS; });
    if (restarts > refillStalls)
        c.wrong = QString("%1 refills, but %2 stalls long enough to make one")
                      .arg(restarts)
                      .arg(refillStalls);
    for (const auto& [atS, lengthS] : f.silences) {
        const double fromS = atS + offsetS, toS = fromS + lengthS;
        // The server tells it ran dry as the sink asks for what it lacks,
        // a piece of the sink's rendering and parec's latency before the
        // recording may date the silence.
        const bool dry =
            feed && std::any_of(feed->dryRises.begin(), feed->dryRises.end(), [&](const auto& r) {
                return r.toS >= fromS - kRenderPieceS - 0.020 && r.fromS <= toS + kAfterStallS;
            });
        const std::vector<zdtest::Stall>& stalls = dry ? feed->feedStalls : all;
        const zdtest::Stall* beside = nullptr;
        for (const zdtest::Stall& stall : stalls)
            if (stall.lengthS() >= kBridgedStallS && fromS >= stall.fromS - kBeforeStallS &&
                fromS <= stall.toS + kAfterStallS &&
                (!beside || stall.lengthS() > beside->lengthS()))
                beside = &stall;
        if (beside) {
            ++c.besideStalls;
            c.longestStallS = std::max(c.longestStallS, beside->lengthS());
            if (lengthS > beside->lengthS() + kAfterStallS && c.wrong.isEmpty())
                c.wrong = QString("the silent run of %1 ms at %2 s outlasts the stall of %3 ms "
                                  "beside it")
                              .arg(lengthS * 1000.0)
                              .arg(atS - f.firstSoundS)
                              .arg(beside->lengthS() * 1000.0);
            continue;
        }
        const bool refill =
            refills > 0 && std::any_of(stalls.begin(), stalls.end(), [&](const zdtest::Stall& s) {
                return s.lengthS() >= kRefillStallS && fromS >= s.toS &&
                       fromS <= s.toS + kRefillWithinS;
            });
        if (refill) {
            --refills;
            // Only a stall within it may have held the refill up.
            double withinS = 0.0;
            for (const zdtest::Stall& stall : stalls)
                if (stall.toS >= fromS && stall.fromS <= toS)
                    withinS = std::max(withinS, std::min(stall.toS, toS) - stall.fromS);
            if (lengthS > kRefillSilenceS + withinS && c.wrong.isEmpty())
                c.wrong = QString("the refill's silent run of %1 ms at %2 s lasts longer than a "
                                  "refill (%3 ms) and the stalls within it (%4 ms)")
                              .arg(lengthS * 1000.0)
                              .arg(atS - f.firstSoundS)
                              .arg(kRefillSilenceS * 1000.0)
                              .arg(withinS * 1000.0);
            continue;
        }
        if (c.wrong.isEmpty())
            c.wrong = QString("the silent run of %1 ms at %2 s lies beside no stall of the "
                              "sound's way%3; %4")
                          .arg(lengthS * 1000.0)
                          .arg(atS - f.firstSoundS)
                          .arg(dry ? QString(" at the sound threads' scheduling, and came as the "
                                             "server ran dry")
                                   : QString())
                          .arg(nearest(stalls, fromS, toS));
    }
    return c;
}

QByteArray engineLog(const char* name)
{
    QFile log(QString::fromUtf8(engineDataDir(name)) + "/Log.txt");
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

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
        if (!openPreview(live))
            return;
        SoundWayStalls wayStalls(live, m_handle);
        if (volume != 100)
            QCOMPARE(ZD_AdjustVolume(m_handle, volume), 1);
        // Judged from half a second on: what the server held before the
        // volume was set plays out at the volume before.
        const double fromDefault = m_recording.recordedS() + 0.5,
                     fromNamed = m_named.recordedS() + 0.5;
        const bool onNamed = heardOn == zdtest::kPulseSink;
        zdtest::PulseRecording& heard = onNamed ? m_named : m_recording;
        const zdtest::RecordingTimeline timeline(heard);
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
            // Where nothing on the sound's way was held up for longer than
            // the buffer bridges, nothing may be missing: a feed that runs
            // dry by itself is a fault, however well the engine counts it.
            // So each silent run must lie beside a stall of its time that
            // the buffer could not bridge (a machine that stalled), and last
            // no longer than it, and each refill follow one far beyond the
            // delay held. In record mode, where the engine's own threads
            // carry the sound to the server, every gap has to be one the
            // engine saw the sound server's buffer run dry for, and cost no
            // more than the lateness of the block that came after, give or
            // take a piece of the sink's rendering or the stall beside it: a
            // block handed over in time may still reach the server late, when
            // the feed's thread or the server's waits for a processor after
            // it.
            long long dryRuns = -1, lateUs = -1, restarts = -1, refillUs = -1;
            QCOMPARE(ZDT_MonitorGaps(m_handle, &dryRuns, &lateUs, &restarts, &refillUs, nullptr,
                                     nullptr),
                     1);
            const Continuity beside = continuityBeside(
                f, wayStalls.stalls(), timeline.steadyOf(0.0), restarts, wayStalls.feedFaults());
            const double eachS = std::max(kRenderPieceS, beside.longestStallS);
            const double allowedS = (lateUs + refillUs) / 1e6 + eachS * double(dryRuns + restarts);
            QString gaps;
            for (const auto& [at, length] : f.silences)
                gaps += QString(" %1 ms at %2 s;").arg(length * 1000.0).arg(at - f.firstSoundS);
            const QString seen = QString("silent runs after the first sound:%1 while the server's "
                                         "buffer ran dry %2 times, %3 ms late in all, and "
                                         "refilled %4 times in %5 ms; the longest stall beside "
                                         "a run %6 ms")
                                     .arg(gaps)
                                     .arg(dryRuns)
                                     .arg(lateUs / 1000.0)
                                     .arg(restarts)
                                     .arg(refillUs / 1000.0)
                                     .arg(beside.longestStallS * 1000.0);
            QVERIFY2(beside.wrong.isEmpty(), qPrintable("continuity: " + beside.wrong +
                                                        wayStalls.notScheduled() + "; " + seen));
            // A movie's sound read late leaves its gap in the canvas's mix,
            // before the server, which then does not run dry.
            if (!live)
                QVERIFY2(f.silentRuns <= dryRuns + restarts && f.silentS <= allowedS,
                         qPrintable("continuity: " + seen));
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
        QCOMPARE(openTestCamera(m_handle, &m_sink, 320, 240, 30), 1);
        const SoundWayStalls wayStalls(false, m_handle);
        const zdtest::RecordingTimeline timeline(m_recording);
        long long serverUs = 0;
        QVERIFY2(zdtest::waitFor(
                     [&] {
                         return ZDT_MonitorLatency(m_handle, &serverUs, nullptr) &&
                                serverUs <= 60000;
                     },
                     15000, 200),
                 qPrintable(QString("%1 us in the server's buffer").arg(serverUs)));
        long long dryBefore = 0, lateBefore = 0;
        QCOMPARE(
            ZDT_MonitorGaps(m_handle, &dryBefore, &lateBefore, nullptr, nullptr, nullptr, nullptr),
            1);
        const double heldAtS = m_recording.recordedS();
        constexpr int kHoldMs = 150;
        // The hold is a stall of the test's own on the sound's way.
        const double holdFromS = zdtest::steadyS();
        QCOMPARE(ZDT_HoldMonitorFeed(m_handle, kHoldMs), 1);
        QVERIFY(zdtest::waitFor([&] { return m_recording.recordedS() > heldAtS + 2.5; }));
        long long dryRuns = 0, lateUs = 0, restarts = 0, refillUs = 0;
        QCOMPARE(
            ZDT_MonitorGaps(m_handle, &dryRuns, &lateUs, &restarts, &refillUs, nullptr, nullptr),
            1);
        // The delay of a whole second after the hold is within the bound
        // again, at the latest a second later where the machine is busy.
        const bool delayHeld = zdtest::waitFor(
            [&] { return ZDT_MonitorLatency(m_handle, &serverUs, nullptr) && serverUs <= 60000; },
            1500, 100);
        dryRuns -= dryBefore;
        lateUs -= lateBefore;
        const zdtest::SoundFacts f =
            zdtest::soundFacts(m_recording.samples(), heldAtS - 0.2, heldAtS + 2.5);
        // Each silent run lies beside the hold or a stall of the machine's.
        const std::vector<zdtest::Stall> measured = wayStalls.stalls();
        std::vector<zdtest::Stall> withHold = measured;
        withHold.push_back({holdFromS, holdFromS + kHoldMs / 1000.0});
        const double offsetS = timeline.steadyOf(0.0);
        const Continuity beside = continuityBeside(f, withHold, offsetS, restarts);
        const Continuity besideMeasured = continuityBeside(f, measured, offsetS, restarts);
        const double stalledS = besideMeasured.longestStallS;
        QString gaps;
        for (const auto& [at, length] : f.silences)
            gaps += QString(" %1 ms at %2 s;").arg(length * 1000.0).arg(at - heldAtS);
        const QString seen = QString("silent runs after the hold:%1 %2 ms in all; %3 dry runs, %4 "
                                     "ms late; %5 refills, %6 ms; %7 us in the server's buffer "
                                     "after; the longest stall of the machine's beside a run %8 "
                                     "ms; the hold at %9 s")
                                 .arg(gaps)
                                 .arg(f.silentS * 1000.0)
                                 .arg(dryRuns)
                                 .arg(lateUs / 1000.0)
                                 .arg(restarts)
                                 .arg(refillUs / 1000.0)
                                 .arg(serverUs)
                                 .arg(stalledS * 1000.0)
                                 .arg(holdFromS - offsetS - heldAtS);
        QVERIFY2(beside.wrong.isEmpty(),
                 qPrintable(beside.wrong + wayStalls.notScheduled() + "; " + seen));
        // The block came the hold late, less what the buffer held (60 ms at
        // most), and was heard as a gap of that, give or take a piece of the
        // sink's rendering and what the sink took back (15 ms) to play the
        // block sooner: one gap, never longer than the hold, and no refill.
        // Only where the machine held the sound's way up besides, at that
        // time, may it have been heard in pieces, each up to that stall
        // longer.
        QVERIFY2(dryRuns >= 1 && f.silentRuns >= 1, qPrintable(seen));
        QVERIFY2(lateUs >= (kHoldMs - 60 - 20) * 1000LL, qPrintable(seen));
        constexpr double kTakenBackS = 0.015;
        if (besideMeasured.besideStalls == 0) {
            QVERIFY2(f.silentRuns == 1 && restarts == 0, qPrintable("one gap, no refill: " + seen));
            QVERIFY2(f.silentS <= lateUs / 1e6 + kRenderPieceS &&
                         lateUs / 1e6 <= f.silentS + kRenderPieceS + kTakenBackS &&
                         f.silentS <= kHoldMs / 1000.0,
                     qPrintable("a gap of the lateness: " + seen));
        } else {
            const double slackS = std::max(kRenderPieceS, stalledS) * double(dryRuns + restarts);
            QVERIFY2(f.silentS <= (lateUs + refillUs) / 1e6 + slackS, qPrintable(seen));
            QVERIFY2(lateUs / 1e6 <= f.silentS + slackS + kTakenBackS, qPrintable(seen));
        }
        QVERIFY2(f.lastSoundS > heldAtS + 2.3, qPrintable(seen));
        QVERIFY2(delayHeld, qPrintable(seen));
    }

    // The sound server's notice that it started playing may come a capture
    // block or more after its sink began to play (its main thread waited for
    // a processor). Meanwhile the sound that comes is not taken for sound
    // gone stale in a server still waiting: a flush would cut what is being
    // heard, and a listener hear the tone jump. Nothing is dropped, and
    // whatever the engine drops is counted.
    void startedBeforeItsNoticeCame()
    {
        QCOMPARE(ZDT_DelayMonitorStartNotice(m_handle, 120), 1);
        QCOMPARE(ZDT_DelayMonitorStartNotice(m_handle, 501), 0);
        const double fromS = m_recording.recordedS();
        QCOMPARE(openTestCamera(m_handle, &m_sink, 320, 240, 30), 1);
        const SoundWayStalls wayStalls(false, m_handle);
        const zdtest::RecordingTimeline timeline(m_recording);
        constexpr double kJudgedS = 1.5;
        zdtest::SoundFacts first;
        QVERIFY2(heardFor(kJudgedS, fromS, first), "nothing heard");
        long long dryRuns = -1, lateUs = -1, restarts = -1, refillUs = -1, flushes = -1;
        QCOMPARE(
            ZDT_MonitorGaps(m_handle, &dryRuns, &lateUs, &restarts, &refillUs, &flushes, nullptr),
            1);
        const zdtest::SoundFacts f = zdtest::soundFacts(m_recording.samples(), first.firstSoundS,
                                                        first.firstSoundS + kJudgedS);
        const Continuity beside =
            continuityBeside(f, wayStalls.stalls(), timeline.steadyOf(0.0), restarts);
        const QString seen = QString("%1 seams in the tone, %2 silent runs; %3 flushes before "
                                     "the start, %4 restarts, %5 dry runs")
                                 .arg(f.seams)
                                 .arg(f.silentRuns)
                                 .arg(flushes)
                                 .arg(restarts)
                                 .arg(dryRuns);
        // A flush is heard as a jump of the tone without a silent run; only
        // where the server ran dry may the sound after have jumped.
        QVERIFY2(f.seams <= dryRuns, qPrintable(seen));
        QVERIFY2(restarts == 0, qPrintable(seen));
        QVERIFY2(beside.wrong.isEmpty(),
                 qPrintable(beside.wrong + wayStalls.notScheduled() + "; " + seen));
    }

    // A sink that nobody listened to rendered far ahead, and leaves a stream
    // that comes then waiting for up to seconds before it plays (a null sink
    // takes back only what its latency holds). The preview opened then, in
    // the order the application opens it, plays from its usual delay
    // whenever the sink starts: its buffer is not dropped and filled again a
    // second later, which is heard as a gap at every opening.
    void openingOnASinkThatStartsLate()
    {
        // Nobody listens: the sinks render far ahead. Recorded again from
        // half a second before the opening, as a listener starts a recorder
        // and then the program.
        m_recording.stop();
        m_named.stop();
        QTest::qWait(300);
        QVERIFY(m_recording.start(m_dir.filePath("late-sink").toStdString(),
                                  zdtest::kPulseDefaultSink));
        const zdtest::RecordingTimeline timeline(m_recording);
        QTest::qWait(500);
        QCOMPARE(ZD_SetAudioRenderDevices(m_handle, ""), 1);
        // The test camera and its tone microphone: the machine's own
        // devices are not listed in a test.
        QCOMPARE(zdtest::openFirstListed(m_handle, &m_sink, 640, 360, 30), 1);
        const SoundWayStalls wayStalls(false, m_handle);
        QCOMPARE(ZD_AdjustVolume(m_handle, 100), 1);
        // Past the end of the first second the server played, which is when
        // the delay is first judged.
        constexpr double kJudgedS = 2.5;
        zdtest::SoundFacts first;
        QVERIFY2(heardFor(kJudgedS, 0.0, first), "nothing heard");
        long long dryRuns = -1, lateUs = -1, restarts = -1, refillUs = -1, flushes = -1,
                  playingFlushes = -1;
        QCOMPARE(ZDT_MonitorGaps(m_handle, &dryRuns, &lateUs, &restarts, &refillUs, &flushes,
                                 &playingFlushes),
                 1);
        // The sink did start late: the server held its start level while
        // newer sound came, which then took the place of what it held.
        // Otherwise this opening is one like any other, and judges nothing.
        QVERIFY2(flushes > 0, "the sink started as soon as the server held its start level");
        const zdtest::SoundFacts f = zdtest::soundFacts(m_recording.samples(), first.firstSoundS,
                                                        first.firstSoundS + kJudgedS);
        // Only a machine that stalled far beyond the delay held may have
        // made the buffer worth dropping, and each silent run must lie
        // beside a stall the buffer could not bridge. A drop of the stale
        // sound that found the sink just started is no such refill: the
        // sink's start, which nobody times, fell between the server's answer
        // that it had played nothing and the drop.
        const Continuity beside = continuityBeside(f, wayStalls.stalls(), timeline.steadyOf(0.0),
                                                   restarts - playingFlushes);
        QString gaps;
        for (const auto& [at, length] : f.silences)
            gaps += QString(" %1 ms at %2 s;").arg(length * 1000.0).arg(at - f.firstSoundS);
        const QString seen = QString("silent runs after the first sound:%1 while the server's "
                                     "buffer ran dry %2 times and was refilled %3 times in %4 ms "
                                     "(%5 of them as its sink started)")
                                 .arg(gaps)
                                 .arg(dryRuns)
                                 .arg(restarts)
                                 .arg(refillUs / 1000.0)
                                 .arg(playingFlushes);
        QVERIFY2(beside.wrong.isEmpty(),
                 qPrintable(beside.wrong + wayStalls.notScheduled() + "; " + seen));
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

    // The threads the preview's sound passes through (the microphone's
    // capture, or the canvas's mix in live mode, and the stream to the sound
    // server) run with real-time scheduling where the system grants it, so
    // that a busy machine does not hold them off; all else (pictures, the
    // recording's encoders, a movie's decoding, the hot-key sounds) keeps its
    // priority. Where the system refuses it, they run as before, and the log
    // says so once. The test is told apart by what this process may do
    // itself: one that may take real-time scheduling (root in CI) must see it
    // granted.
    void soundThreadsRunRealTime_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("record mode") << false;
        QTest::newRow("live mode") << true;
    }

    void soundThreadsRunRealTime()
    {
        QFETCH(bool, live);
        if (live && QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg is not installed: no movie to play");
        if (!openPreview(live))
            return;
        const QString path = m_dir.filePath(live ? "canvas.mp4" : "camera.mp4");
        QCOMPARE(
            ZD_StartRecord(m_handle, path.toUtf8().constData(), 0, 0, 2, 320, 240, 30, 1000000), 1);
        QCOMPARE(ZD_play_system_sound(0), 1);
        // The sound's capture or mix, and the stream once it plays, each
        // counted once its scheduling is settled (through rtkit, once rtkit
        // has answered, which may come after the first sound).
        QVERIFY(waitForLevel([](double rms) { return rms > 0.01; }));
        zdtest::waitFor([] { return zdtest::soundThreads().size() >= 2; }, 5000);
        const std::vector<pid_t> sound = zdtest::soundThreads();
        QVERIFY2(sound.size() == 2, qPrintable(QString("%1 sound threads").arg(sound.size())));
        QString scheduling;
        bool realtime = true;
        for (const pid_t tid : sound) {
            const zdtest::ThreadScheduling s = zdtest::schedulingOf(tid);
            scheduling += QString::fromStdString(s.text()) + "; ";
            realtime = realtime && s.realtime();
        }
        const QByteArray log = engineLog("sound");
        if (!realtime) {
            QVERIFY2(!zdtest::mayTakeRealTime(),
                     qPrintable("this process may take real-time scheduling, yet its sound "
                                "threads run at " +
                                scheduling));
            // Once for the process, however many threads and openings
            // asked (every test before this one opened the device).
            QCOMPARE(log.count("real-time scheduling for the preview's sound was refused"), 1);
            QCOMPARE(ZD_StopRecord(m_handle), 1);
            QSKIP("real-time scheduling is refused here (not root, neither CAP_SYS_NICE nor an "
                  "RLIMIT_RTPRIO that allows it, and no rtkit that grants it): only the log line "
                  "was checked");
        }
        for (const pid_t tid : sound) {
            const zdtest::ThreadScheduling s = zdtest::schedulingOf(tid);
            QVERIFY2(s.policy == SCHED_RR && s.priority > 0 && s.priority < 20 && s.resetOnFork,
                     qPrintable(scheduling));
        }
        QCOMPARE(log.count("the preview's sound threads run at real-time priority"), 1);
        QCOMPARE(log.count("real-time scheduling for the preview's sound was refused"), 0);
        int others = 0;
        for (const auto& [tid, name] : zdtest::processThreads()) {
            if (std::find(sound.begin(), sound.end(), tid) != sound.end())
                continue;
            const zdtest::ThreadScheduling s = zdtest::schedulingOf(tid);
            if (s.policy < 0)
                continue; // gone meanwhile
            ++others;
            QVERIFY2(s.policy == SCHED_OTHER,
                     qPrintable(QString("thread %1 (%2): %3")
                                    .arg(tid)
                                    .arg(QString::fromStdString(name))
                                    .arg(QString::fromStdString(s.text()))));
        }
        // Pictures, the encoders and the report queue at least.
        QVERIFY2(others >= 4, qPrintable(QString::number(others)));
        QCOMPARE(ZD_StopRecord(m_handle), 1);
    }

    // An ordinary user's sound threads (nobody's, in a mount namespace of the
    // test's own) get real-time scheduling through rtkit where it runs and
    // grants it (on a system bus of the namespace's own, with a polkit rule
    // that grants it, as a desktop does for the user of its session), and
    // where there is no rtkit they run at normal priority as before, and the
    // log says so once, with why, however many threads and openings asked.
    // An rtkit that answered too late once, as on a loaded machine where
    // polkit, which it asks, is held up, is asked again at a later opening.
    void soundThreadsOfAnOrdinaryUser_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("openings");
        QTest::addColumn<QStringList>("logged");
        const QString realtime = "SCHED_RR 4 (reset on fork)";
        const QString granted =
            "the preview's sound threads run at real-time priority 4 (SCHED_RR, through rtkit)";
        const QString refused = "real-time scheduling for the preview's sound was refused "
                                "(directly: Operation not permitted; rtkit: ";
        QTest::newRow("through rtkit")
            << "rtkit" << QStringList{realtime, realtime} << QStringList{granted};
        QTest::newRow("without rtkit")
            << "none" << QStringList{"SCHED_OTHER", "SCHED_OTHER"} << QStringList{refused};
        QTest::newRow("rtkit late at first")
            << "late" << QStringList{"SCHED_OTHER", realtime}
            << QStringList{refused + "no answer within 1000 ms)", granted};
    }

    void soundThreadsOfAnOrdinaryUser()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, openings);
        QFETCH(QStringList, logged);
        const bool rtkit = mode != "none";
        zdtest::OtherUser user;
        QString why;
        if (!zdtest::otherUser(user, why))
            QSKIP(qPrintable(why));
        for (const char* program : {"unshare", "dbus-daemon", "dbus-send"})
            if (QStandardPaths::findExecutable(program).isEmpty())
                QSKIP("unshare or D-Bus's programs are not installed");
        if (rtkit && (!QFile::exists("/usr/libexec/rtkit-daemon") ||
                      !QFile::exists("/usr/lib/polkit-1/polkitd") ||
                      !QFile::exists("/etc/polkit-1/rules.d")))
            QSKIP("rtkit or polkitd is not installed");
        QProcess helper;
        helper.start("unshare", {"-m", "--propagation", "private",
                                 QStringLiteral(ZD_TEST_BIN_DIR "/engine_soundpriority"), mode,
                                 QString::number(user.uid), QString::number(user.gid)});
        // "late" waits for the time the engine holds off before asking again.
        QVERIFY(helper.waitForFinished(120000));
        const QString out = QString::fromUtf8(helper.readAllStandardOutput());
        const QString said = out + QString::fromUtf8(helper.readAllStandardError());
        QVERIFY2(helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0,
                 qPrintable(said));
        for (int i = 0; i < openings.size(); ++i)
            QVERIFY2(out.contains(QString("opening %1: %2\n").arg(i).arg(openings[i])),
                     qPrintable(said));
        const QStringList log = out.split('\n').filter(QRegularExpression("^log: "));
        QVERIFY2(log.size() == logged.size(), qPrintable(said));
        for (int i = 0; i < logged.size(); ++i)
            QVERIFY2(log[i].contains(logged[i]), qPrintable(said));
    }

    // A system bus that is stuck (a daemon that stopped: it takes the
    // connection and never answers, or its backlog is full and it takes
    // none) costs a sound thread that asks rtkit for real-time scheduling no
    // more than the second the request is bounded by, where libdbus's own
    // calls wait 25 s for the bus's first answer, or for good; meanwhile the
    // sound plays, and it holds neither the device's close nor the next
    // opening, which comes before rtkit is asked again, and the log says why
    // once. Run with the right to real-time scheduling given up, as an
    // ordinary user has none, and on this test's sound server, so that
    // libpulse's loop asks as well.
    void rtkitOnAStuckBus_data()
    {
        QTest::addColumn<QString>("bus");
        QTest::addColumn<QString>("why");
        QTest::newRow("takes the connection, never answers") << "silent"
                                                             << "no answer within 1000 ms";
        QTest::newRow("takes no connection") << "full"
                                             << "the system bus took no connection within 1000 ms";
    }

    void rtkitOnAStuckBus()
    {
        QFETCH(QString, bus);
        QFETCH(QString, why);
        const QString dir = m_dir.filePath(bus);
        QVERIFY(QDir().mkpath(dir));
        // The helper plays on this test's sound server, on the default sink.
        const zdtest::RecordingTimeline timeline(m_recording);
        QProcess helper;
        helper.start(QStringLiteral(ZD_TEST_BIN_DIR "/engine_soundpriority"), {bus, dir});
        QVERIFY(helper.waitForFinished(60000));
        const QString out = QString::fromUtf8(helper.readAllStandardOutput());
        const QString said = out + QString::fromUtf8(helper.readAllStandardError());
        QVERIFY2(helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0,
                 qPrintable(said));
        // What the threads concerned could not run for is left out; what
        // remains is the wait for rtkit, and the work of opening and of the
        // sound server's first answer.
        const int slackMs = 300 * zdtest::timeScale;
        const QRegularExpression opening("opening (\\d): (\\d+) ms to the answer, (\\d+) ms to "
                                         "close; (.*); opened at ([0-9.]+) s, the sound's threads "
                                         "kept from running (\\d+) ms\n");
        int openings = 0;
        for (auto m = opening.globalMatch(out); m.hasNext(); ++openings) {
            const QRegularExpressionMatch o = m.next();
            const int boundMs = (o.captured(1) == "0" ? 1000 : 0) + slackMs;
            QVERIFY2(o.captured(2).toInt() <= boundMs && o.captured(3).toInt() <= slackMs,
                     qPrintable(QString("%1 ms at most to the answer, %2 to close: %3")
                                    .arg(boundMs)
                                    .arg(slackMs)
                                    .arg(said)));
            QVERIFY2(o.captured(4) == "SCHED_OTHER, SCHED_OTHER", qPrintable(said));
            // Meanwhile the sound plays: neither its capture nor libpulse's
            // loop waits for rtkit (some 80 ms from the opening to the
            // first sound on a quiet machine).
            if (o.captured(1) != "0")
                continue;
            const double openedS = o.captured(5).toDouble() - timeline.steadyOf(0.0);
            const zdtest::SoundFacts heard = zdtest::soundFacts(m_recording.samples(), openedS);
            const double soundMs = (heard.firstSoundS - openedS) * 1000.0 - o.captured(6).toInt();
            const QString first =
                heard.firstSoundS < 0
                    ? QString("no sound after the opening")
                    : QString("the first sound %1 ms after the opening").arg(soundMs);
            QVERIFY2(heard.firstSoundS >= 0 && soundMs < 500 * zdtest::timeScale,
                     qPrintable(first + ": " + said));
        }
        QVERIFY2(openings == 2, qPrintable(said));
        const QStringList log = out.split('\n').filter(QRegularExpression("^log: "));
        QVERIFY2(log.size() == 1 && log.first().contains("refused (directly: Operation not "
                                                         "permitted; rtkit: " +
                                                         why + ")"),
                 qPrintable(said));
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
        QCOMPARE(engineLog("sound").count("no sound server (Connection refused)"), 1);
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
    // Waits until judgedS of sound was recorded after the first sound heard
    // from fromS on; first then holds what was heard from fromS.
    bool heardFor(double judgedS, double fromS, zdtest::SoundFacts& first)
    {
        return zdtest::waitFor(
            [&] {
                first = zdtest::soundFacts(m_recording.samples(), fromS);
                return first.firstSoundS >= 0 &&
                       m_recording.recordedS() > first.firstSoundS + judgedS;
            },
            15000);
    }

    // The canvas with a movie of a 440 Hz tone in live mode, else the test
    // camera with its tone microphone; false when it failed.
    bool openPreview(bool live)
    {
        if (live)
            openMovieCanvas();
        else
            [&] { QCOMPARE(openTestCamera(m_handle, &m_sink, 320, 240, 30), 1); }();
        return !QTest::currentTestFailed();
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
