// The recorder's audio encoder keeps a microphone whose clock runs off on the
// capture clock. A simulated sound card takes its samples at clockHz of real
// time, labelled 48 kHz, and stamps each block with the real time of its
// first sample; the world it hears beeps at every whole second of real time.
// What the encoder writes is decoded again and every beep must lie within
// 10 ms of its second, from the first to the last, as it would against the
// pictures of a recording. No real time passes: minutes of sound take
// seconds.
#include "zdsyncmeter.h"
#include "zdtestmain.h"

#include "core/samplerate.h"
#include "media/audioencoder.h"

#include <QtTest>

#include <cmath>
#include <random>

using namespace zd::media;

namespace
{

constexpr int kBlock = 1024;
constexpr double kBeepSeconds = 0.1;
constexpr double kGoalMs = 10;

// Decodes the encoder's packets into the meter, each at its own time.
class Listener
{
public:
    explicit Listener(zdtest::SyncMeter& meter) : m_meter(meter)
    {
        const AVCodec* dec = avcodec_find_decoder(AV_CODEC_ID_AAC);
        m_ctx.reset(avcodec_alloc_context3(dec));
        m_ctx->sample_rate = zd::kSampleRate;
        av_channel_layout_default(&m_ctx->ch_layout, 2);
        m_ctx->pkt_timebase = AVRational{1, zd::kSampleRate};
        m_ok = avcodec_open2(m_ctx.get(), dec, nullptr) >= 0;
    }
    bool ok() const { return m_ok; }
    int take(AVPacket* packet)
    {
        if (avcodec_send_packet(m_ctx.get(), packet) < 0)
            return -1;
        AVFramePtr frame = makeFrame();
        while (avcodec_receive_frame(m_ctx.get(), frame.get()) >= 0) {
            std::vector<float> mixed(static_cast<size_t>(frame->nb_samples));
            const float* left = reinterpret_cast<const float*>(frame->extended_data[0]);
            std::copy(left, left + frame->nb_samples, mixed.begin());
            m_meter.sound(double(frame->pts) / zd::kSampleRate, mixed.data(), frame->nb_samples, 1,
                          zd::kSampleRate);
            av_frame_unref(frame.get());
        }
        return 0;
    }

private:
    zdtest::SyncMeter& m_meter;
    AVCodecContextPtr m_ctx;
    bool m_ok = false;
};

} // namespace

class TestAudioEncoder : public QObject
{
    Q_OBJECT
private slots:
    void soundKeepsToTheCaptureClock_data()
    {
        QTest::addColumn<int>("clockHz");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("jitterMs");
        QTest::newRow("on time") << 48000 << 60 << 0;
        QTest::newRow("1 % fast") << 48480 << 60 << 0;
        QTest::newRow("1 % slow") << 47520 << 60 << 0;
        QTest::newRow("1 % slow, stamps 3 ms off at random") << 47520 << 60 << 3;
        QTest::newRow("0.1 % fast, ten minutes") << 48048 << 600 << 0;
    }
    void soundKeepsToTheCaptureClock()
    {
        QFETCH(int, clockHz);
        QFETCH(int, seconds);
        QFETCH(int, jitterMs);
        zdtest::SyncMeter meter;
        Listener listener(meter);
        QVERIFY(listener.ok());
        AudioEncoder encoder;
        QCOMPARE(encoder.open(AudioCodec::Aac, false), 0);
        const PacketHandler out = [&](AVPacket* p) { return listener.take(p); };
        std::mt19937 random(7);
        std::uniform_int_distribution<int> jitter(-jitterMs * zd::kSampleRate / 1000,
                                                  jitterMs * zd::kSampleRate / 1000);
        const int64_t blocks = int64_t(seconds) * clockHz / kBlock;
        for (int64_t b = 0; b < blocks; ++b) {
            AVFramePtr frame = makeFrame();
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = zd::kSampleRate;
            frame->nb_samples = kBlock;
            av_channel_layout_default(&frame->ch_layout, 2);
            QVERIFY(av_frame_get_buffer(frame.get(), 0) >= 0);
            const int64_t first = b * kBlock;
            for (int i = 0; i < kBlock; ++i) {
                const double t = double(first + i) / clockHz; // real time it was taken
                const double inSecond = t - std::floor(t);
                const float v = inSecond < kBeepSeconds
                                    ? 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000 * t))
                                    : 0.0f;
                for (int c = 0; c < 2; ++c)
                    reinterpret_cast<float*>(frame->extended_data[c])[i] = v;
            }
            const int64_t position =
                first * zd::kSampleRate / clockHz + (jitterMs && b ? jitter(random) : 0);
            QCOMPARE(encoder.push(frame.get(), position, out), 0);
        }
        QCOMPARE(encoder.flush(out), 0);
        // The pictures flash at every whole second.
        for (int f = 0; f < seconds * 30; ++f)
            meter.picture(f / 30.0, f % 30 < 3 ? 255 : 0);

        const zdtest::SyncFigures figures = meter.figures();
        qInfo("%s", figures.text().c_str());
        QVERIFY2(figures.pairs() >= seconds - 2, figures.text().c_str());
        QVERIFY2(figures.minMs >= -kGoalMs && figures.maxMs <= kGoalMs, figures.text().c_str());
    }
};

ZD_TEST_MAIN(TestAudioEncoder, QCoreApplication)
#include "tst_audioencoder.moc"
