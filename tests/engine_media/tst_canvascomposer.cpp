// One frame of the live canvas from its layers, with the work nobody sees left
// out: a lone picture of the canvas's size goes on without a copy, nothing is
// drawn under a layer that hides the whole canvas, a picture of its layer's
// size is drawn from its own rows. Frames come from a pool and go back to it,
// so whatever is not drawn over shows the pixels of an older frame: every
// case starts from a frame left white, and where no layer hides the canvas,
// or the one that was to hide it cannot be drawn, black must show.
#include "zdlayerhost.h"
#include "zdtestmain.h"

#include "live/canvascomposer.h"

#include <QtTest>

using namespace zd::media;
using zd::live::CanvasComposer;
using zd::live::Placement;

namespace
{

constexpr int kWidth = 64, kHeight = 36;
constexpr int kBlack = 16, kWhite = 235;

// A layer that shows the picture it is given.
class StillLayer : public zd::live::Layer
{
public:
    StillLayer(zdtest::LayerHostStub& host, const char* key)
        : Layer(host, key, 1, zd::live::KindPictures)
    {
    }
    void apply(const Block&, bool) override {}
    AVFramePtr picture(uint64_t& serial) const override
    {
        serial = m_serial;
        return m_picture ? refFrame(m_picture.get()) : nullptr;
    }
    void show(AVFramePtr picture)
    {
        m_picture = std::move(picture);
        ++m_serial;
    }
    void place(int x, int y, int w, int h, int alpha = 100, int z = 0)
    {
        Placement p;
        p.x = x;
        p.y = y;
        p.width = w;
        p.height = h;
        p.alpha = alpha;
        p.z = z;
        setPlacement(p);
    }

private:
    AVFramePtr m_picture;
    uint64_t m_serial = 0;
};

// A picture of luma y and both chroma planes c or, with ramp, one whose
// columns step up from y by 2 each, so that where its pixels land can be read
// back.
AVFramePtr picture(int w, int h, int y, bool ramp = false,
                   AVPixelFormat format = AV_PIX_FMT_YUV420P, int alpha = 255, int c = 128)
{
    AVFramePtr f = makeFrame();
    f->width = w;
    f->height = h;
    f->format = format;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVA420P)
        return f; // a layout only its size counts for here
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
            f->data[0][row * f->linesize[0] + x] = uint8_t(ramp ? y + 2 * x : y);
    for (int p = 1; p <= 2; ++p)
        for (int row = 0; row < h / 2; ++row)
            std::memset(f->data[p] + row * f->linesize[p], c, w / 2);
    if (format == AV_PIX_FMT_YUVA420P)
        for (int row = 0; row < h; ++row)
            std::memset(f->data[3] + row * f->linesize[3], alpha, w);
    return f;
}

int luma(const AVFramePtr& f, int x, int y)
{
    return f->data[0][y * f->linesize[0] + x];
}

int chroma(const AVFramePtr& f, int plane, int x, int y)
{
    return f->data[plane][(y / 2) * f->linesize[plane] + x / 2];
}

} // namespace

class TstCanvasComposer : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        composer = std::make_unique<CanvasComposer>(kWidth, kHeight);
        below = std::make_shared<StillLayer>(host, "1");
        top = std::make_shared<StillLayer>(host, "2");
        // A white (and green-tinted) frame is made and handed back to the
        // pool: the next one is drawn into its buffer.
        top->show(picture(32, 18, kWhite, false, AV_PIX_FMT_YUV420P, 255, 60));
        top->place(0, 0, kWidth, kHeight);
        AVFramePtr white = composer->compose({top}, 0);
        QVERIFY(white);
        QCOMPARE(luma(white, 0, 0), kWhite);
        QCOMPARE(luma(white, kWidth - 1, kHeight - 1), kWhite);
        QCOMPARE(chroma(white, 1, 0, 0), 60);
    }
    void cleanup()
    {
        composer.reset();
        below.reset();
        top.reset();
    }

    // A lone picture of the canvas's size and format is the frame: its
    // pixels, none of the decoder's marks (its picture type would force a key
    // frame on the encoder; its side data), and only while nothing lies over it.
    void aLonePictureOfTheCanvasGoesOnAsItIs_data()
    {
        QTest::addColumn<bool>("layerAbove");
        QTest::newRow("alone") << false;
        QTest::newRow("with a layer above") << true;
    }
    void aLonePictureOfTheCanvasGoesOnAsItIs()
    {
        QFETCH(bool, layerAbove);
        AVFramePtr grey = picture(kWidth, kHeight, 100);
        grey->pict_type = AV_PICTURE_TYPE_I;
        QVERIFY(av_frame_new_side_data(grey.get(), AV_FRAME_DATA_A53_CC, 8));
        const uint8_t* pixels = grey->data[0];
        top->show(std::move(grey));
        top->place(0, 0, kWidth, kHeight, 100, 0);
        auto small = std::make_shared<StillLayer>(host, "3");
        small->show(picture(8, 8, 200));
        small->place(10, 10, 8, 8, 100, 1);
        std::vector<std::shared_ptr<zd::live::Layer>> layers = {top};
        if (layerAbove)
            layers.push_back(small);
        AVFramePtr f = composer->compose(layers, 0);
        QVERIFY(f);
        QCOMPARE(f->data[0] == pixels, !layerAbove);
        QCOMPARE(f->pict_type, AV_PICTURE_TYPE_NONE);
        QCOMPARE(f->nb_side_data, 0);
        QCOMPARE(luma(f, 4, 4), 100);
        QCOMPARE(luma(f, 12, 12), layerAbove ? 200 : 100);
        QCOMPARE(luma(f, kWidth - 1, kHeight - 1), 100);
        QCOMPARE(chroma(f, 1, kWidth - 1, kHeight - 1), 128);
    }

    // Only a layer that hides every pixel of the canvas saves the black
    // ground; near misses leave black where the old frame's white was.
    void blackWhereNoLayerHidesTheCanvas_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("alpha");
        QTest::addColumn<bool>("alphaPicture");
        QTest::addColumn<int>("expectedAtLeft"); // luma at the canvas's left edge
        QTest::newRow("two pixels short at the left") << 2 << 100 << false << kBlack;
        QTest::newRow("alpha 50") << 0 << 50 << false << (kBlack + 100) / 2;
        QTest::newRow("a transparent picture") << 0 << 100 << true << kBlack;
    }
    void blackWhereNoLayerHidesTheCanvas()
    {
        QFETCH(int, x);
        QFETCH(int, alpha);
        QFETCH(bool, alphaPicture);
        QFETCH(int, expectedAtLeft);
        top->show(alphaPicture ? picture(32, 18, 100, false, AV_PIX_FMT_YUVA420P, 0)
                               : picture(32, 18, 100));
        top->place(x, 0, kWidth, kHeight, alpha);
        AVFramePtr f = composer->compose({top}, 0);
        QVERIFY(f);
        QVERIFY2(qAbs(luma(f, 0, 10) - expectedAtLeft) <= 1,
                 qPrintable(QString::number(luma(f, 0, 10))));
        QCOMPARE(chroma(f, 1, 0, 10), 128);
    }

    // The layer that was to hide the canvas cannot be drawn (the scaler does
    // not take its picture): the frame is what lies under it, on black, not
    // the pool's old frame.
    void whatLiesUnderShowsWhenTheCoverCannotBeDrawn()
    {
        AVFramePtr unreadable = makeFrame();
        unreadable->width = kWidth;
        unreadable->height = kHeight;
        unreadable->format = AV_PIX_FMT_UYYVYY411;
        QCOMPARE(av_frame_get_buffer(unreadable.get(), 0), 0);
        top->show(std::move(unreadable));
        top->place(0, 0, kWidth, kHeight, 100, 1);
        below->show(picture(8, 8, 200));
        below->place(20, 10, 8, 8, 100, 0);
        // The first frame finds out, the next knows.
        for (int frame = 0; frame < 2; ++frame) {
            AVFramePtr f = composer->compose({below, top}, 0);
            QVERIFY(f);
            QCOMPARE(luma(f, 0, 0), kBlack);
            QCOMPARE(luma(f, kWidth - 1, kHeight - 1), kBlack);
            QCOMPARE(luma(f, 24, 14), 200);
            QCOMPARE(chroma(f, 2, 0, 0), 128);
        }
    }

    // A picture of its layer's size is drawn from its own rows, only the
    // part that lands on the canvas: here its left 8 columns hang off the
    // canvas, its right end lies within.
    void aPictureOfItsLayersSizeLandsInPlace()
    {
        top->show(picture(40, 20, 20, true));
        top->place(-8, 4, 40, 20);
        AVFramePtr f = composer->compose({top}, 0);
        QVERIFY(f);
        QCOMPARE(luma(f, 0, 4), 20 + 2 * 8);
        QCOMPARE(luma(f, 31, 23), 20 + 2 * 39);
        QCOMPARE(luma(f, 32, 10), kBlack);
        QCOMPARE(luma(f, 10, 3), kBlack);
        QCOMPARE(luma(f, 10, 24), kBlack);
        int rect[4] = {};
        QVERIFY(top->composedRect(rect));
        QCOMPARE(QVector<int>(rect, rect + 4), QVector<int>({0, 4, 32, 20}));
        // The next picture of the same layer is drawn, not the kept one.
        top->show(picture(40, 20, 60, true));
        f = composer->compose({top}, 0);
        QVERIFY(f);
        QCOMPARE(luma(f, 0, 4), 60 + 2 * 8);
    }

    // A 1-bit picture (PBM, XBM) hanging over the canvas's left edge shows
    // its right part there, as any other picture does.
    void aOneBitPictureLandsInPlace()
    {
        AVFramePtr bits = makeFrame();
        bits->width = 32;
        bits->height = 16;
        bits->format = AV_PIX_FMT_MONOWHITE; // 1 is black
        QCOMPARE(av_frame_get_buffer(bits.get(), 0), 0);
        for (int row = 0; row < 16; ++row) {
            uint8_t* line = bits->data[0] + row * bits->linesize[0];
            line[0] = line[1] = 0xFF; // the left half black,
            line[2] = line[3] = 0x00; // the right half white
        }
        top->show(std::move(bits));
        top->place(-16, 0, 32, 16);
        AVFramePtr f = composer->compose({top}, 0);
        QVERIFY(f);
        QVERIFY2(luma(f, 1, 4) > 200, qPrintable(QString::number(luma(f, 1, 4))));
        QVERIFY2(luma(f, 14, 4) > 200, qPrintable(QString::number(luma(f, 14, 4))));
        QCOMPARE(luma(f, 17, 4), kBlack);
    }

private:
    zdtest::LayerHostStub host;
    std::unique_ptr<CanvasComposer> composer;
    std::shared_ptr<StillLayer> below, top;
};

ZD_TEST_MAIN(TstCanvasComposer, QCoreApplication)
#include "tst_canvascomposer.moc"
