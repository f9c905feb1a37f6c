// The preview host: the renderer pump, the preview rectangle handed to the
// engine, the wait and preview-off covers, and the edge tab.
#include "zdtestmain.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QTimer>
#include <atomic>
#include <dlfcn.h>
#include <memory>

#include "cpublic.h"
#include "globalsettings.h"
#include "myevent.h"
#include "picturebox.h"
#include "qdisablepreviewwidget.h"
#include "qmyplayerbar.h"
#include "qmypushbutton.h"
#include "qshowbarbutton.h"
#include "qwaitwidget.h"
#include "shelltestsupport.h"
#include "stdafx.h"
#include "zdprogramstate.h"

using namespace shelltest;

// The engine's trace leaves the 16 ms pump out, so the pump is counted here:
// this definition takes the program's calls and hands them on to the engine.
namespace
{
// Counts the calls that pass through the ZD_SDL_loop below and keeps the last handle it received.
// Both are atomic so the test can read and reset them while calls arrive.
std::atomic<int> g_pumpCalls{0};
std::atomic<void*> g_pumpHandle{nullptr};
} // namespace

// Defined with C linkage in the test program, so the program's calls resolve here first.
// dlsym(RTLD_NEXT, ...) looks up the next definition in library search order, and the call is
// handed on to it. The lookup runs once, on the first call. If nothing is found, the function
// returns 0 without calling anything.
extern "C" int ZD_SDL_loop(void* handle)
{
    ++g_pumpCalls;
    g_pumpHandle = handle;
    using Pump = int (*)(void*);
    static const Pump engine = reinterpret_cast<Pump>(dlsym(RTLD_NEXT, "ZD_SDL_loop"));
    return engine ? engine(handle) : 0;
}

class TestQMyPlayerBar : public QObject
{
    Q_OBJECT

private:
    // m_host owns the bar through Qt parenting. Resetting it in cleanup destroys the bar, so m_bar
    // is set to null at the same time.
    std::unique_ptr<QWidget> m_host;
    QMyPlayerBar* m_bar = nullptr;

    // Delivers msg to the bar with an lParam of 0. The checks after each call expect the bar to
    // have acted by the time SendMessage returns.
    void post(unsigned long msg, long wParam) { SendMessage(m_bar, msg, wParam, 0, nullptr); }

private slots:
    void initTestCase()
    {
        zdtest::startProgram();
        // The pump and geometry tests compare against hCore, so the engine handle must be set once
        // the program has started.
        QVERIFY(g_Global.hCore);
    }

    void cleanupTestCase() { zdtest::stopProgram(); }

    void init()
    {
        ZDT_ClearTrace();
        ZDT_ClearScript(nullptr);
        // Each test starts in the record interface with the no-device flag set. The waitCover rows
        // override both values.
        g_Global.noDevicePicture = 1;
        g_Global.isRecordInterface = 1;
        m_host = std::make_unique<QWidget>();
        m_host->resize(1000, 700);
        m_bar = new QMyPlayerBar(m_host.get());
        m_bar->setGeometry(0, 35, 700, 600);
        m_host->show();
        // Waits until the host is on screen, so isVisible() checks on the covers mean something.
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    }

    void cleanup()
    {
        m_host.reset();
        m_bar = nullptr;
    }

    void pumpsTheRendererEvery16ms()
    {
        // The pump runs on a precise 16 ms timer of its own.
        bool sixteen = false;
        // Looks only at the bar's direct children for a timer that is active, fires every 16 ms
        // and uses Qt::PreciseTimer.
        for (const QTimer* timer : m_bar->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            sixteen = sixteen || (timer->isActive() && timer->interval() == 16 &&
                                  timer->timerType() == Qt::PreciseTimer);
        QVERIFY(sixteen);
        // Each tick reaches the engine. A busy machine delays ticks and never
        // adds any, so the count is bounded by the time taken, not by a time.
        QElapsedTimer clock;
        clock.start();
        g_pumpCalls = 0;
        // Waits up to 15 s for ten ticks, then checks an upper bound. For example, 10 calls in 170
        // ms gives a bound of 170/16 + 2 = 12, which passes. 10 calls in 100 ms gives a bound of
        // 8, which fails because the pump is running faster than every 16 ms.
        QTRY_VERIFY_WITH_TIMEOUT(g_pumpCalls >= 10, 15000);
        const int calls = g_pumpCalls;
        const qint64 tookMs = clock.elapsed();
        QVERIFY2(calls <= tookMs / 16 + 2,
                 qPrintable(QString("%1 calls in %2 ms").arg(calls).arg(tookMs)));
        // The pump is handed the engine handle that the program holds.
        QCOMPARE(g_pumpHandle.load(), g_Global.hCore);
    }

    void geometryGoesToTheEngine()
    {
        ZDT_ClearTrace();
        m_bar->setGeometry(10, 35, 640, 480);
        QCOMPARE(m_bar->geometry(), QRect(10, 35, 640, 480));
        // Both covers take the bar's rectangle in the same coordinates as the bar. The spare child
        // gets only the size, placed at the origin, and stays hidden.
        QCOMPARE(m_bar->waitWidget()->geometry(), QRect(10, 35, 640, 480));
        QCOMPARE(m_bar->disableWidget()->geometry(), QRect(10, 35, 640, 480));
        QCOMPARE(m_bar->spareChild()->geometry(), QRect(0, 0, 640, 480));
        QVERIFY(m_bar->spareChild()->isHidden());
        QCOMPARE(traceLines("ZD_UpdateVideoSize"),
                 QStringList{"ZD_UpdateVideoSize(x=10,y=35,w=640,h=480)"});

        // An empty size keeps the spare child at the bar's present size.
        m_bar->setGeometry(0, 0, 0, 0);
        QCOMPARE(m_bar->spareChild()->geometry(), QRect(0, 0, 640, 480));

        ZDT_ClearTrace();
        // force_window_rect sends its rectangle to the engine without moving the bar, which keeps
        // the 0,0,0,0 geometry set just before.
        m_bar->force_window_rect(QRect(0, 0, 1919, 1079));
        QCOMPARE(traceLines("ZD_UpdateVideoSize"),
                 QStringList{"ZD_UpdateVideoSize(x=0,y=0,w=1919,h=1079)"});
        QCOMPARE(m_bar->geometry(), QRect(0, 0, 0, 0));
    }

    void noEngineNoGeometryCall()
    {
        void* handle = g_Global.hCore;
        g_Global.hCore = nullptr;
        ZDT_ClearTrace();
        m_bar->setGeometry(1, 2, 300, 200);
        // The handle is restored before the check, so a failing QVERIFY, which returns early,
        // cannot leave the global null for later tests.
        g_Global.hCore = handle;
        QVERIFY(traceLines("ZD_UpdateVideoSize").isEmpty());
    }

    // Loading shows the animation; the opened device takes the cover away,
    // except over the live canvas without any source.
    void waitCover_data()
    {
        // Only the live interface with the no-device flag set keeps the cover after the device
        // opens. In that case the cover shows the no-camera box instead of the animation.
        QTest::addColumn<int>("recordInterface");
        QTest::addColumn<int>("noDevicePicture");
        QTest::addColumn<bool>("noCameraAfterOpen");
        QTest::newRow("record mode, no-device flag set") << 1 << 1 << false;
        QTest::newRow("live mode, no source") << 0 << 1 << true;
        QTest::newRow("live mode with a source") << 0 << 0 << false;
    }

    void waitCover()
    {
        QFETCH(int, recordInterface);
        QFETCH(int, noDevicePicture);
        QFETCH(bool, noCameraAfterOpen);
        g_Global.isRecordInterface = recordInterface;
        g_Global.noDevicePicture = noDevicePicture;
        QWaitWidget* wait = m_bar->waitWidget();
        QCOMPARE(wait->objectName(), QString("waitBar"));

        post(MSG_PREVIEW_LOADING, 0);
        QVERIFY(wait->isVisible());
        QVERIFY(wait->animation());
        QVERIFY(wait->animationBox()->isVisible());
        QVERIFY(!wait->noCameraBox()->isVisible());
        // While loading, the cover lies exactly over the bar.
        QCOMPARE(wait->geometry(), m_bar->geometry());

        post(MSG_DEVICE_OPENED, 0);
        QCOMPARE(wait->isVisible(), noCameraAfterOpen);
        QCOMPARE(m_bar->isWaitShown(), noCameraAfterOpen);
        if (noCameraAfterOpen) {
            QVERIFY(wait->noCameraBox()->isVisible());
            QVERIFY(!wait->animationBox()->isVisible());
        }
    }

    void layerReportsLeaveTheCoverAlone()
    {
        post(MSG_PREVIEW_LOADING, 0);
        // A non-zero wParam on the device messages leaves the cover as it is; only 0 acts. After a
        // close with 0, the cover is back but without the animation.
        post(MSG_DEVICE_OPENED, 7);
        QVERIFY(m_bar->waitWidget()->isVisible());
        post(MSG_DEVICE_OPENED, 0);
        QVERIFY(!m_bar->waitWidget()->isVisible());
        post(MSG_DEVICE_CLOSED, 3);
        QVERIFY(!m_bar->waitWidget()->isVisible());
        post(MSG_DEVICE_CLOSED, 0);
        QVERIFY(m_bar->waitWidget()->isVisible());
        QVERIFY(!m_bar->waitWidget()->animation());
    }

    void noDevicePictureFlag()
    {
        g_Global.isRecordInterface = 0;
        // The message's wParam is written into g_Global.noDevicePicture. Changing the flag does
        // not show the cover by itself.
        post(MSG_NO_DEVICE_PICTURE, 0);
        QCOMPARE(g_Global.noDevicePicture, 0);
        QVERIFY(!m_bar->waitWidget()->isVisible());
        // Set again: the picture shows only at the cover's next showing.
        post(MSG_NO_DEVICE_PICTURE, 1);
        QCOMPARE(g_Global.noDevicePicture, 1);
        QVERIFY(!m_bar->waitWidget()->isVisible());
        post(MSG_DEVICE_LOST, 0);
        QVERIFY(m_bar->waitWidget()->isVisible());
        QVERIFY(m_bar->waitWidget()->noCameraBox()->isVisible());
    }

    // The frozen frame stays on disk after "Enable" until the next message
    // that takes the cover away.
    void frozenFrameLifetime()
    {
        QDisablePreviewWidget* cover = m_bar->disableWidget();
        ZDT_ClearTrace();
        // Showing the cover saves the current frame as a .jpg under the application's tmp
        // directory, through ZD_ScreenShot_bmp with mode -1.
        m_bar->showDisablePreviewWidget(true);
        QVERIFY(cover->isVisible());
        const QString frame = cover->frozenFramePath();
        QVERIFY(frame.endsWith(".jpg"));
        QVERIFY(QFileInfo::exists(frame));
        QCOMPARE(QFileInfo(frame).absolutePath(), CPublic::GetAppDatePath() + "/tmp");
        QCOMPARE(traceLines("ZD_ScreenShot_bmp"),
                 QStringList{"ZD_ScreenShot_bmp(path=" + frame + ",mode=-1)"});
        QCOMPARE(cover->enableButton()->text(), QString("Enable"));

        ZDT_ClearTrace();
        // Enable hides the cover and turns the preview back on, but the frame file stays on disk.
        cover->enableButton()->click();
        QVERIFY(!cover->isVisible());
        QVERIFY(traceLines("ZD_PreviewEnable").contains("ZD_PreviewEnable(enable=1)"));
        QVERIFY(QFileInfo::exists(frame));

        // The next loading message removes the file and clears the stored path.
        post(MSG_PREVIEW_LOADING, 0);
        QVERIFY(!QFileInfo::exists(frame));
        QVERIFY(cover->frozenFramePath().isEmpty());
    }

    void switchOffThenOn()
    {
        QDisablePreviewWidget* cover = m_bar->disableWidget();
        m_bar->showDisablePreviewWidget(true);
        const QString frame = cover->frozenFramePath();
        // Showing with false hides the cover and removes its frame file at once.
        m_bar->showDisablePreviewWidget(false);
        QVERIFY(!cover->isVisible());
        QVERIFY(!QFileInfo::exists(frame));
        m_bar->showDisablePreviewWidget(true);
        // MSG_NO_DEVICE_PICTURE with 1 is one of the messages that take the cover away.
        post(MSG_NO_DEVICE_PICTURE, 1);
        QVERIFY(!cover->isVisible());
    }

    // Every frame file goes: one replaced by a second switch-off, and the
    // last one with the cover when the window closes while it shows.
    void frozenFramesDoNotPileUp()
    {
        QDisablePreviewWidget* cover = m_bar->disableWidget();
        m_bar->showDisablePreviewWidget(true);
        const QString first = cover->frozenFramePath();
        // A second switch-off makes a file with a new path and removes the first one.
        m_bar->showDisablePreviewWidget(true);
        const QString second = cover->frozenFramePath();
        QVERIFY(second != first);
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(QFileInfo::exists(second));
        // Destroying the cover removes the file that is still held.
        delete cover;
        QVERIFY(!QFileInfo::exists(second));
    }

    void edgeTab()
    {
        QMainWindow main;
        main.setGeometry(100, 50, 1000, 700);
        QShowBarButton tab(&main);
        // With -1,-1 the tab uses the window's own position. In the 1000x700 window at 100,50, the
        // 40x80 tab sits at x = 100+1000-50 = 1050 and y = 50+(699-79)/2 = 360.
        tab.resizeAll(-1, -1);
        QCOMPARE(tab.geometry(), QRect(100 + 1000 - 50, 50 + (699 - 79) / 2, 40, 80));
        // With explicit coordinates, these replace the window's position: 300+950 = 1250 and
        // 200+310 = 510.
        tab.resizeAll(300, 200);
        QCOMPARE(tab.geometry(), QRect(300 + 1000 - 50, 200 + (699 - 79) / 2, 40, 80));
        g_Global.isFullScreen = true;
        tab.resizeAll(-1, -1);
        // Full screen uses a larger 80x120 tab: x = 1100-90 = 1010 and y = 50+(699-119)/2 = 340.
        QCOMPARE(tab.geometry(), QRect(100 + 1000 - 90, 50 + (699 - 119) / 2, 80, 120));
        g_Global.isFullScreen = false;

        // Unarmed, the cursor is ignored.
        tab.resizeAll(-1, -1);
        // Not armed, even a cursor on the tab's right edge leaves it hidden.
        tab.onMouseMove(tab.geometry().right(), 300, &main);
        QVERIFY(!tab.isVisible());
        tab.setArmed(true);
        // Once armed, a point one pixel inside the tab's left edge shows the tab, and -1,-1 hides
        // it again.
        tab.onMouseMove(tab.geometry().left() + 1, 300, &main);
        QVERIFY(tab.isVisible());
        tab.onMouseMove(-1, -1, &main);
        QVERIFY(!tab.isVisible());
    }
};

ZD_TEST_MAIN(TestQMyPlayerBar, QApplication)
#include "tst_qmyplayerbar.moc"
