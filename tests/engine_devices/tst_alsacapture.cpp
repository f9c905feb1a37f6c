// The ALSA capture thread, on ALSA's own "null" device (silence, on every
// machine with alsa-lib): 48 kHz stereo 16-bit frames with rising times;
// opening errors map to the application's results.
#include "devices/alsacapture.h"
#include "vazURIdav.h"
#include "zdtestmain.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
}

using namespace zd;

namespace
{

class Collector : public devices::FrameReceiver
{
public:
    void videoFrame(const AVFrame*) override { pictures++; }
    void audioFrame(const AVFrame* f) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (f->format != AV_SAMPLE_FMT_S16 || f->sample_rate != 48000 ||
            f->ch_layout.nb_channels != 2 || f->nb_samples <= 0)
            bad++;
        pts.push_back(f->pts);
    }
    void captureFailed(int code) override { failures.push_back(code); }

    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return pts.size();
    }

    std::mutex mutex;
    std::vector<int64_t> pts;
    std::vector<int> failures;
    std::atomic<int> pictures{0};
    int bad = 0;
};

} // namespace

class TstAlsaCapture : public QObject
{
    Q_OBJECT

private slots:
    void capturesFromTheNullDevice()
    {
        // ALSA's own configuration, which its library cannot be without,
        // defines the null device: one that does not open is a fault.
        devices::AlsaCapture capture("null", "ALSA null");
        QCOMPARE(capture.open(), 1);
        Collector c;
        const int64_t started = av_gettime_relative();
        capture.start(c);
        QTRY_VERIFY_WITH_TIMEOUT(c.count() >= 3, 15000);
        capture.stop();
        const int64_t stopped = av_gettime_relative();
        std::vector<int64_t> pts;
        int bad = 0;
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            pts = c.pts;
            bad = c.bad;
        }
        QCOMPARE(bad, 0);
        QVERIFY(c.failures.empty());
        QCOMPARE(c.pictures.load(), 0);
        for (size_t i = 1; i < pts.size(); ++i)
            QVERIFY(pts[i] >= pts[i - 1]);
        QVERIFY(pts.front() > started - 1000000);
        // The null device keeps no clock; its sound still comes no faster
        // than it lasts (a wake-up's worth ahead at most), or the capture
        // thread, at real-time priority, would never wait.
        const int64_t deliveredUs =
            int64_t(pts.size()) * devices::AlsaCapture::kBlockFrames * 1000000 / 48000;
        QVERIFY2(deliveredUs <= stopped - started + 200000,
                 qPrintable(QString("%1 ms of sound in %2 ms")
                                .arg(deliveredUs / 1000)
                                .arg((stopped - started) / 1000)));
        // Nothing after the stop: a thread still capturing would deliver again
        // within the time the first blocks took to come.
        QTest::qWait(int(std::clamp<int64_t>((stopped - started) / 1000, 100, 3000)));
        QCOMPARE(c.count(), pts.size());
    }

    void openResults()
    {
        QCOMPARE(devices::AlsaCapture::openResultOf(-EACCES), ZD_OPEN_MICROPHONE_DENIED);
        QCOMPARE(devices::AlsaCapture::openResultOf(-EPERM), ZD_OPEN_MICROPHONE_DENIED);
        QCOMPARE(devices::AlsaCapture::openResultOf(-ENOENT), ZD_OPEN_NO_DEVICE);
        QCOMPARE(devices::AlsaCapture::openResultOf(-ENODEV), ZD_OPEN_NO_DEVICE);
        QCOMPARE(devices::AlsaCapture::openResultOf(-EBUSY), ZD_OPEN_PREVIEW_FAILED);
        devices::AlsaCapture missing("plughw:CARD=NoSuchCard,DEV=0", "Missing");
        const int r = missing.open();
        QVERIFY2(r == ZD_OPEN_NO_DEVICE || r == ZD_OPEN_PREVIEW_FAILED,
                 qPrintable(QString::number(r)));
        Collector c;
        missing.start(c); // nothing to start
        missing.stop();
    }
};

ZD_TEST_MAIN(TstAlsaCapture, QCoreApplication)
#include "tst_alsacapture.moc"
