// The frame pool gives a picture's memory out again only once every reference
// to it has gone, and the hand-over from a thread that read the picture to the
// thread that draws the next one into that memory is one ThreadSanitizer
// sees, although only libavutil's own count of references orders the two.
#include "zdtestmain.h"

#include "media/avholders.h"
#include "media/framepool.h"

#include <QtTest>

extern "C" {
#include <libavutil/imgutils.h>
}

#include <cstring>
#include <thread>
#include <vector>

using namespace zd::media;

class TestFramePool : public QObject
{
    Q_OBJECT

private slots:
    void memoryComesBackOnlyWhenEveryReferenceIsGone()
    {
        FramePool pool;
        AVFramePtr first = pool.get(64, 48, AV_PIX_FMT_YUV420P);
        QVERIFY(first);
        const uint8_t* memory = first->data[0];
        AVFramePtr kept(av_frame_clone(first.get()));
        QVERIFY(kept);
        first.reset();
        AVFramePtr second = pool.get(64, 48, AV_PIX_FMT_YUV420P);
        QVERIFY(second);
        QVERIFY(second->data[0] != memory);
        kept.reset();
        AVFramePtr third = pool.get(64, 48, AV_PIX_FMT_YUV420P);
        QVERIFY(third);
        QCOMPARE(third->data[0], memory);
        QVERIFY(av_frame_is_writable(third.get()));
    }

    // As in a recording: the encoder copies the picture in the recorder's
    // thread and lets its reference go; the capture thread, which held the
    // newest picture, lets the last one go and draws the next picture into
    // the same memory. Nothing but the reference count tells the capture
    // thread that the copy is done, so under ThreadSanitizer a hand-over it
    // cannot see is reported as a race, which ends the program.
    void handOverFromAReadingThread()
    {
        constexpr int kWidth = 320;
        constexpr int kHeight = 240;
        FramePool pool;
        AVFramePtr picture = pool.get(kWidth, kHeight, AV_PIX_FMT_YUV420P);
        QVERIFY(picture);
        const size_t bytes = size_t(picture->linesize[0]) * kHeight;
        std::memset(picture->data[0], 0x10, bytes);
        const uint8_t* memory = picture->data[0];
        AVFramePtr forReader(av_frame_clone(picture.get()));
        QVERIFY(forReader);
        std::vector<uint8_t> copy(bytes);
        // Copied by libavutil, as FFmpeg copies a picture: a read made inside
        // a library is reported as well, unless a suppression names it.
        std::thread reader([&copy, frame = std::move(forReader)]() mutable {
            av_image_copy_plane(copy.data(), frame->linesize[0], frame->data[0], frame->linesize[0],
                                frame->linesize[0], kHeight);
            frame.reset();
        });
        const bool readerDone =
            QTest::qWaitFor([&] { return av_buffer_get_ref_count(picture->buf[0]) == 1; }, 10000);
        if (!readerDone) {
            reader.join();
            QFAIL("the reading thread kept its reference");
        }
        picture.reset();
        AVFramePtr next = pool.get(kWidth, kHeight, AV_PIX_FMT_YUV420P);
        QVERIFY(next);
        QCOMPARE(next->data[0], memory);
        std::memset(next->data[0], 0xEB, bytes);
        reader.join();
        QCOMPARE(int(copy.front()), 0x10);
        QCOMPARE(int(copy.back()), 0x10);
    }
};

ZD_TEST_MAIN(TestFramePool, QCoreApplication)
#include "tst_framepool.moc"
