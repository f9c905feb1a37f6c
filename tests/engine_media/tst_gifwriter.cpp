// Animated GIFs of the test-pattern camera, read back with FFmpeg's decoder.
#include "mediaprobe.h"
#include "virtualrig.h"
#include "zdtestmain.h"
#include "zdwaitfor.h"

#include "media/gifwriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

using namespace zd::media;

// Hands the GIF the camera's pictures of its first spanUs and no more, and
// counts the GIF frames they make at the GIF's rate: one per frame time
// that a picture falls in (the nearest), however long the GIF's thread
// takes with them.
struct GivenPictures : FrameSink {
    GivenPictures(std::shared_ptr<GifWriter> gif, int fps, int64_t spanUs)
        : m_gif(std::move(gif)), m_fps(fps), m_spanUs(spanUs)
    {
    }
    void pushVideo(const AVFrame* frame) override
    {
        if (frame->pts == AV_NOPTS_VALUE)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_firstUs == AV_NOPTS_VALUE)
            m_firstUs = frame->pts;
        if (frame->pts - m_firstUs > m_spanUs) {
            m_all = true;
            return;
        }
        m_gif->pushVideo(frame);
        m_frameTimes.insert(std::llround(double(frame->pts - m_firstUs) * m_fps / 1e6));
    }
    void pushAudio(const AVFrame*) override {}
    bool all()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_all;
    }
    int gifFrames()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_frameTimes.size());
    }

private:
    const std::shared_ptr<GifWriter> m_gif;
    const int m_fps;
    const int64_t m_spanUs;
    std::mutex m_mutex;
    int64_t m_firstUs = AV_NOPTS_VALUE;
    bool m_all = false;
    std::set<int64_t> m_frameTimes;
};

class TestGifWriter : public QObject
{
    Q_OBJECT
private slots:
    void gifHasManyFramesAtAskedSize_data();
    void gifHasManyFramesAtAskedSize();
    void everyPictureGivenIsInTheFile_data();
    void everyPictureGivenIsInTheFile();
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
    std::shared_ptr<GivenPictures> given;
    auto gif = std::make_shared<GifWriter>([&](int state, int64_t ms) {
        std::lock_guard<std::mutex> lock(mutex);
        states.emplace_back(state, ms);
    });
    {
        VirtualRig rig(sourceWidth, sourceHeight, 30, false);
        QVERIFY(gif->start(path.toStdString(), 320, 240, keepAspect, 10));
        QVERIFY(gif->running());
        // 1.3 s of the camera's pictures, however long a loaded machine
        // takes to deliver or encode them.
        given = std::make_shared<GivenPictures>(gif, 10, 1300000);
        rig.pipeline.attach(given);
        const bool delivered = zdtest::waitFor([&] { return given->all(); }, 15000);
        rig.pipeline.detach(given.get());
        gif->stop();
        QVERIFY(delivered);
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
    // Every picture the GIF's rate took of them, about 14 at 10 a second.
    QCOMPARE(info.videoFrames, given->gifFrames());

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

// Pictures given faster than the GIF's thread encodes them, as a capture
// thread that was held hands on what it caught meanwhile: each is in the
// file while they fit the backlog; past it the GIF ends, with the first of
// them and no gap, and its owner is asked to stop.
void TestGifWriter::everyPictureGivenIsInTheFile_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<bool>("stopAsked");
    const int backlog = 10 * GifWriter::kBacklogSeconds;
    QTest::newRow("within the backlog") << backlog - 2 << false;
    QTest::newRow("past the backlog") << backlog * 3 << true;
}

void TestGifWriter::everyPictureGivenIsInTheFile()
{
    QFETCH(int, pictures);
    QFETCH(bool, stopAsked);
    const QString path = m_dir.filePath(QString("burst%1.gif").arg(pictures));
    std::atomic<bool> stopRequested{false};
    GifWriter gif([&](int state, int64_t) {
        if (state == GifWriter::StopRequest)
            stopRequested = true;
    });
    QVERIFY(gif.start(path.toStdString(), 64, 48, false, 10));
    AVFramePtr picture = makeFrame();
    QVERIFY(picture);
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = 64;
    picture->height = 48;
    QVERIFY(av_frame_get_buffer(picture.get(), 0) == 0);
    for (int i = 0; i < pictures; ++i) {
        QVERIFY(av_frame_make_writable(picture.get()) == 0);
        // Each picture its own shades, so that none repeats the one before.
        for (int y = 0; y < 48; ++y)
            std::memset(picture->data[0] + y * picture->linesize[0], (i * 7 + y) % 220 + 16, 64);
        for (int plane = 1; plane < 3; ++plane)
            std::memset(picture->data[plane], 128, size_t(picture->linesize[plane]) * 24);
        picture->pts = int64_t(i) * 100000;
        gif.pushVideo(picture.get());
    }
    gif.stop();
    const mediaprobe::Info info = mediaprobe::probe(path, false);
    QVERIFY(info.opened);
    QCOMPARE(stopRequested.load(), stopAsked);
    if (stopAsked)
        QVERIFY2(info.videoFrames >= 10 * GifWriter::kBacklogSeconds && info.videoFrames < pictures,
                 qPrintable(QString::number(info.videoFrames)));
    else
        QCOMPARE(info.videoFrames, pictures);
    // A tenth of a second each, one after the other: none left out between.
    QCOMPARE(qRound(info.duration * 10), info.videoFrames);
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
