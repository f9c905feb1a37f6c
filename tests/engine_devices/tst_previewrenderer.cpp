// The preview renderer: where the picture goes in the preview rectangle, and
// real pixels drawn into a real X window (on a private Xvfb), with black bars
// when the picture keeps its shape; windows that are no windows or vanish
// never harm the process.
#include "render/previewlayout.h"
#include "render/previewrenderer.h"
#include "zdtestmain.h"
#include "zdxdisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <memory>

using namespace zd;

namespace
{

// Deleter for a unique_ptr of AVFrame: av_frame_free needs the address of a pointer, so it is
// given the address of the parameter copy. This frees the frame and its buffers when the owner
// leaves scope.
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// A picture whose left half is red and right half blue (limited-range YUV).
FramePtr redBlueFrame(int width, int height)
{
    FramePtr f(av_frame_alloc());
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    // Alignment 0 lets libavutil choose it, so linesize can be larger than the width. The loops
    // below therefore step rows by linesize. On failure the frame is freed by the deleter and the
    // caller gets null.
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    // Luma: columns below width / 2 take one value and the rest another. For width 160 that is
    // columns 0..79 against 80..159.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            f->data[0][y * f->linesize[0] + x] = x < width / 2 ? 81 : 41;
    }
    // 4:2:0 chroma planes are half size, rounded up so an odd width or height still covers its
    // last column or row. The split at width / 4 lines up with the luma split; for width 160 the
    // 80 chroma columns split at 40.
    for (int y = 0; y < (height + 1) / 2; ++y) {
        for (int x = 0; x < (width + 1) / 2; ++x) {
            const bool left = x < width / 4;
            f->data[1][y * f->linesize[1] + x] = left ? 90 : 240;
            f->data[2][y * f->linesize[2] + x] = left ? 240 : 110;
        }
    }
    return f;
}

enum Colour { Black, Red, Blue, Other };

// Reads red from bits 16-23, green from bits 8-15 and blue from bits 0-7. The wide thresholds let
// colour conversion and scaling round a little and still land in one class. Blended edge pixels
// fall into Other.
Colour classify(unsigned long pixel)
{
    const int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
    if (r < 20 && g < 20 && b < 20)
        return Black;
    if (r > 200 && g < 60 && b < 60)
        return Red;
    if (b > 200 && r < 60 && g < 60)
        return Blue;
    return Other;
}

} // namespace

// The private X server, the test's own connection to it and the current parent and child windows
// are fields, so every test function uses the same server.
class TstPreviewRenderer : public QObject
{
    Q_OBJECT

private slots:
    // Runs once for the class. Without a private X server every test here is skipped rather than
    // failed.
    void initTestCase()
    {
        QString why;
        if (!xvfb.start(&why))
            QSKIP(qPrintable("No private X server for the preview tests: " + why));
        display = xvfb.connection();
        QVERIFY(display);
    }
    void cleanupTestCase() { xvfb.stop(); }
    // The renderer finds the server through DISPLAY. badWindowsAreHarmless unsets it, so it is set
    // again before each test.
    void init() { qputenv("DISPLAY", xvfb.display()); }
    // Destroying a window also destroys its subwindows, so only the parent is destroyed. XSync
    // makes the server finish this before the next test makes new windows.
    void cleanup()
    {
        if (parent) {
            XDestroyWindow(display, parent);
            XSync(display, False);
        }
        parent = child = 0;
    }

    // Worked cases. With 640x480 in 400x150 the height limits, so the width is 150 * 4 / 3 = 200
    // and x = 10 + (400 - 200) / 2 = 110; a pixel shape of 0/1 is read as square. With 1280x720 in
    // 400x400 the height is 225 and y = 87.5 truncates to 87. A sliver keeps at least 1 pixel,
    // centred at 299. Wide pixels give 720 * 16 / 11 ≈ 1047 by 576, so the height is 440 in 800.
    void layout_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("pixelShape");
        QTest::addColumn<bool>("keepAspect");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("same shape") << QRect(0, 0, 640, 360) << QSize(1920, 1080) << QSize(1, 1)
                                    << true << QRect(0, 0, 640, 360);
        QTest::newRow("bars left and right") << QRect(10, 20, 400, 150) << QSize(640, 480)
                                             << QSize(0, 1) << true << QRect(110, 20, 200, 150);
        QTest::newRow("bars above and below") << QRect(0, 0, 400, 400) << QSize(1280, 720)
                                              << QSize(1, 1) << true << QRect(0, 87, 400, 225);
        QTest::newRow("stretched") << QRect(5, 5, 400, 150) << QSize(640, 480) << QSize(1, 1)
                                   << false << QRect(5, 5, 400, 150);
        QTest::newRow("wide pixels") << QRect(0, 0, 800, 600) << QSize(720, 576) << QSize(16, 11)
                                     << true << QRect(0, 80, 800, 440);
        QTest::newRow("sliver") << QRect(0, 0, 1, 600) << QSize(1920, 1080) << QSize(1, 1) << true
                                << QRect(0, 299, 1, 1);
        QTest::newRow("absurd pixel shape")
            << QRect(0, 0, 800, 600) << QSize(1920, 1080) << QSize(2147483647, 1) << true
            << QRect(0, 299, 800, 1);
        QTest::newRow("empty area")
            << QRect(0, 0, 0, 600) << QSize(640, 480) << QSize(1, 1) << true << QRect(0, 0, 0, 0);
        QTest::newRow("too large") << QRect(0, 0, 20000, 600) << QSize(640, 480) << QSize(1, 1)
                                   << true << QRect(0, 0, 0, 0);
        QTest::newRow("no picture")
            << QRect(0, 0, 640, 480) << QSize(0, 480) << QSize(1, 1) << true << QRect(0, 0, 0, 0);
    }
    // The Qt types are only carriers: the area becomes a PreviewRect and the pixel shape becomes
    // an AVRational.
    void layout()
    {
        QFETCH(QRect, area);
        QFETCH(QSize, picture);
        QFETCH(QSize, pixelShape);
        QFETCH(bool, keepAspect);
        QFETCH(QRect, expected);
        const render::PreviewRect r = render::PreviewLayout::fit(
            {area.x(), area.y(), area.width(), area.height()}, picture.width(), picture.height(),
            AVRational{pixelShape.width(), pixelShape.height()}, keepAspect);
        QCOMPARE(QRect(r.x, r.y, r.width, r.height), expected);
    }

    // The rectangle comes in the parent's coordinates; the picture keeps its
    // shape with black bars, or fills the rectangle.
    void drawsRealPixels_data()
    {
        QTest::addColumn<bool>("keepAspect");
        QTest::newRow("keep aspect") << true;
        QTest::newRow("stretch") << false;
    }
    // When stretched, the 160-wide picture fills all 320 columns, so red covers 0..159 and blue
    // 160..319. Samples on row 60 sit in the middle of the 120 rows.
    void drawsRealPixels()
    {
        QFETCH(bool, keepAspect);
        makeWindows(320, 120);
        FramePtr frame = redBlueFrame(160, 120);
        QVERIFY(frame);
        render::PreviewRenderer renderer;
        renderer.setArea(20, 10, 320, 120);
        renderer.attach(child, keepAspect);
        // The second argument numbers the picture. draw returns true only when it actually drew.
        QVERIFY(renderer.draw(frame.get(), 1));

        // Picture 4:3 in a 8:3 rectangle: 160 wide, centred at 80..240.
        const QList<Colour> row = sampleRow({5, 40, 100, 200, 300, 315}, 60);
        if (keepAspect)
            QCOMPARE(row, (QList<Colour>{Black, Black, Red, Blue, Black, Black}));
        else
            QCOMPARE(row, (QList<Colour>{Red, Red, Red, Blue, Blue, Blue}));
    }

    // A picture is drawn when it is new, when the rectangle changes or when
    // the preview is switched back on; not 60 times a second for nothing.
    void drawsOnlyWhatIsNew()
    {
        // Every call below uses the same frame. Only the picture number, the area and the on/off
        // switch decide whether it is drawn.
        makeWindows(320, 240);
        FramePtr frame = redBlueFrame(320, 240);
        render::PreviewRenderer renderer;
        renderer.attach(child, true);
        QVERIFY(!renderer.draw(frame.get(), 1)); // no rectangle yet
        renderer.setArea(20, 10, 320, 240);
        QVERIFY(renderer.draw(frame.get(), 1));
        // Same number and same area as the last draw, so it is not drawn again.
        QVERIFY(!renderer.draw(frame.get(), 1));
        QVERIFY(renderer.draw(frame.get(), 2));
        renderer.setArea(20, 10, 160, 120);
        // Picture 2 was already drawn, but the new rectangle forces a redraw.
        QVERIFY(renderer.draw(frame.get(), 2));
        renderer.setEnabled(false);
        QVERIFY(!renderer.draw(frame.get(), 3));
        renderer.setEnabled(true);
        // Picture 3 was never drawn while the preview was off, so switching back on draws it.
        QVERIFY(renderer.draw(frame.get(), 3));
        QVERIFY(!renderer.draw(nullptr, 4));
        renderer.detach();
        QVERIFY(!renderer.draw(frame.get(), 5));
    }

    // Ids that are no windows (as under Qt's offscreen platform), the root
    // window, no X display at all, and a window destroyed between two
    // pictures: nothing is drawn and the process lives on.
    void badWindowsAreHarmless()
    {
        // Each id must fail twice. The second picture number checks that one failed draw is not
        // followed by a successful one on the same bad window.
        FramePtr frame = redBlueFrame(64, 48);
        for (unsigned long id : {0x1ul, 0x7ffffffful, 0x3e00001ul,
                                 static_cast<unsigned long>(DefaultRootWindow(display))}) {
            render::PreviewRenderer renderer;
            renderer.setArea(0, 0, 64, 48);
            renderer.attach(id, true);
            QVERIFY(!renderer.draw(frame.get(), 1));
            QVERIFY(!renderer.draw(frame.get(), 2));
        }

        makeWindows(64, 48);
        {
            render::PreviewRenderer renderer;
            renderer.setArea(20, 10, 64, 48);
            renderer.attach(child, true);
            QVERIFY(renderer.draw(frame.get(), 1));
            // The window goes away under an attached renderer. XSync makes sure the server has
            // destroyed it before the next draw. Zeroing child stops the fields from naming a
            // window that no longer exists.
            XDestroyWindow(display, child);
            XSync(display, False);
            child = 0;
            QVERIFY(!renderer.draw(frame.get(), 2));
            QVERIFY(!renderer.draw(frame.get(), 3));
        }

        // The windows are real, but the renderer now has no DISPLAY to reach a server. init
        // restores DISPLAY for the next test.
        qunsetenv("DISPLAY");
        makeWindows(64, 48);
        render::PreviewRenderer renderer;
        renderer.setArea(20, 10, 64, 48);
        renderer.attach(child, true);
        QVERIFY(!renderer.draw(frame.get(), 1));
    }

private:
    // Clears any earlier pair first, so a test that calls this twice, such as
    // badWindowsAreHarmless, does not leave windows behind.
    void makeWindows(int width, int height)
    {
        cleanup();
        xvfb.makeWindows(width, height, &parent, &child);
    }

    // Reads one 1x1 image of the child window per x on row y. If XGetImage fails, the sample
    // becomes Other, so the comparison fails instead of the test crashing. Each image is freed
    // after reading.
    QList<Colour> sampleRow(const QList<int>& xs, int y)
    {
        QList<Colour> colours;
        for (int x : xs) {
            XImage* image = XGetImage(display, child, x, y, 1, 1, AllPlanes, ZPixmap);
            colours << (image ? classify(XGetPixel(image, 0, 0)) : Other);
            if (image)
                XDestroyImage(image);
        }
        return colours;
    }

    zdtest::XvfbDisplay xvfb;
    Display* display = nullptr;
    Window parent = 0;
    Window child = 0;
};

ZD_TEST_MAIN(TstPreviewRenderer, QCoreApplication)
#include "tst_previewrenderer.moc"
