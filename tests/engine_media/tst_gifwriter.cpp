// Animated GIFs of the test-pattern camera, read back with FFmpeg's decoder.
#include "mediaprobe.h"
#include "virtualrig.h"
#include "zdtestmain.h"
#include "zdwaitfor.h"

#include "media/gifwriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <mutex>

using namespace zd::media;

// How much of the camera's time the pictures handed on span.
struct PictureClock : FrameSink {
    void pushVideo(const AVFrame* frame) override
    {
        if (frame->pts == AV_NOPTS_VALUE)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_firstUs == AV_NOPTS_VALUE)
            m_firstUs = frame->pts;
        m_lastUs = frame->pts;
    }
    void pushAudio(const AVFrame*) override {}
    int64_t spanUs()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_firstUs == AV_NOPTS_VALUE ? 0 : m_lastUs - m_firstUs;
    }

private:
    std::mutex m_mutex;
    int64_t m_firstUs = AV_NOPTS_VALUE;
    int64_t m_lastUs = AV_NOPTS_VALUE;
};

class TestGifWriter : public QObject
{
    Q_OBJECT
private slots:
    void gifHasManyFramesAtAskedSize_data();
    void gifHasManyFramesAtAskedSize();
    void refusesUnusableArguments();

private:
    QTemporaryDir m_dir;
};

void TestGifWriter::gifHasManyFramesAtAskedSize_data()
{
    QTest::addColumn<int>("sourceWidth");
    QTest::addColumn<int>("sourceHeight");
    QTest::addColumn<bool>("keepAspect");
    QTest::addColumn<int>("gifWidth");
    QTest::addColumn<int>("gifHeight");
    QTest::newRow("4:3 into 320x240") << 640 << 480 << true << 320 << 240;
    QTest::newRow("16:9 kept inside 320x240") << 640 << 360 << true << 320 << 180;
    QTest::newRow("16:9 stretched") << 640 << 360 << false << 320 << 240;
}

void TestGifWriter::gifHasManyFramesAtAskedSize()
{
    QFETCH(int, sourceWidth);
    QFETCH(int, sourceHeight);
    QFETCH(bool, keepAspect);
    QFETCH(int, gifWidth);
    QFETCH(int, gifHeight);
    const QString path = m_dir.filePath(QString("g%1%2.gif").arg(sourceHeight).arg(keepAspect));
    std::mutex mutex;
    std::vector<std::pair<int, int64_t>> states;
    auto gif = std::make_shared<GifWriter>([&](int state, int64_t ms) {
        std::lock_guard<std::mutex> lock(mutex);
        states.emplace_back(state, ms);
    });
    {
        VirtualRig rig(sourceWidth, sourceHeight, 30, false);
        QVERIFY(gif->start(path.toStdString(), 320, 240, keepAspect, 10));
        QVERIFY(gif->running());
        rig.pipeline.attach(gif);
        // 1.3 s of the camera's pictures, however long a loaded machine
        // takes to deliver them; attached after the GIF, so that it sees
        // no picture the GIF did not.
        auto clock = std::make_shared<PictureClock>();
        rig.pipeline.attach(clock);
        const bool delivered = zdtest::waitFor([&] { return clock->spanUs() >= 1300000; }, 15000);
        gif->stop();
        rig.pipeline.detach(clock.get());
        rig.pipeline.detach(gif.get());
        QVERIFY2(delivered, qPrintable(QString("%1 us of pictures").arg(clock->spanUs())));
    }
    QVERIFY(!gif->running());
    QVERIFY(!QFile::exists(path + ".part"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.read(6), QByteArray("GIF89a"));

    const mediaprobe::Info info = mediaprobe::probe(path, false);
    QVERIFY(info.opened);
    QCOMPARE(info.width, gifWidth);
    QCOMPARE(info.height, gifHeight);
    // About 13 pictures at 10 a second.
    QVERIFY2(info.videoFrames >= 10 && info.videoFrames <= 15,
             qPrintable(QString::number(info.videoFrames)));

    std::lock_guard<std::mutex> lock(mutex);
    QVERIFY(states.size() >= 3);
    QCOMPARE(states.front().first, int(GifWriter::Started));
    QCOMPARE(states.back().first, int(GifWriter::Ended));
    // The time reports count up in whole seconds: 0 s, then 1 s.
    std::vector<int64_t> progress;
    for (const auto& s : states)
        if (s.first == GifWriter::Progress)
            progress.push_back(s.second / 1000);
    QCOMPARE(progress, (std::vector<int64_t>{0, 1}));
}

void TestGifWriter::refusesUnusableArguments()
{
    GifWriter gif(nullptr);
    QVERIFY(!gif.start("", 320, 240, true, 10));
    QVERIFY(!gif.start(m_dir.filePath("x.gif").toStdString(), 0, 240, true, 10));
    QVERIFY(!gif.start(m_dir.filePath("x.gif").toStdString(), 320, 240, true, 0));
    QVERIFY(!gif.running());
}

ZD_TEST_MAIN(TestGifWriter, QCoreApplication)
#include "tst_gifwriter.moc"
