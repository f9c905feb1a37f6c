// The live panel with the real engine against local nginx-rtmp servers:
// Start Live streams the canvas to both ticked servers, the network window
// shows their figures growing, a server that dies is named while the other
// goes on and is fed again once it is back, and Stop Live ends the stream; a
// server's failure box is judged by the servers' state when it is answered,
// and stands once however often the server goes meanwhile.
#include <QApplication>
#include <QFileInfo>
#include <QLCDNumber>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include "capturetestsupport.h"
#include "liveinfo.h"
#include "liveserveraddresshelper.h"
#include "qlivestateshowwnd.h"
#include "qmylivebar.h"
#include "qmylivesensebar.h"
#include "qmypushbutton.h"
#include "zdnginxrtmp.h"
#include "zdtestmain.h"

using namespace capturetest;

namespace
{

// What ffprobe, as a player would, finds in the server's stream: the codec
// names of its streams, empty when it cannot read it.
QStringList probeCodecs(const QString& url)
{
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    if (ffprobe.isEmpty())
        return {};
    QProcess probe;
    probe.start(ffprobe, {"-v", "error", "-rw_timeout", "15000000", "-show_entries",
                          "stream=codec_name", "-of", "csv=p=0", url});
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        probe.waitForFinished();
        return {};
    }
    return QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// How long a report of a server lost, and a server back on its port until
// the engine streams to it again (the engine waits up to 10 s between
// tries), may take on a busy machine.
constexpr int kLostMs = 30000;
constexpr int kBackMs = 35000;

// About a second of the stream (the canvas of these tests makes some 65 kB a
// second), well above what a server writes when a stream is published (its
// header, metadata and first key picture): pictures keep reaching it.
constexpr qint64 kPicturesBytes = 60000;

bool fileGrows(const QString& path, int timeoutMs)
{
    const qint64 from = QFileInfo(path).size();
    return QTest::qWaitFor([&] { return QFileInfo(path).size() > from + kPicturesBytes; },
                           timeoutMs);
}

// The first server of the stream connected, as the engine has it.
bool firstServerConnected()
{
    const std::vector<RTMPSERVERPARAM> servers = ReadLiveServers(g_Global.hCore);
    return !servers.empty() && servers.front().connected != 0;
}

SERVER_ADDRITEM entry(const QString& name, int port, const QString& key)
{
    SERVER_ADDRITEM e;
    e.name = name;
    e.address = QStringLiteral("rtmp://127.0.0.1:%1/live").arg(port);
    e.key = key;
    e.enabled = true;
    return e;
}

} // namespace

class TestLiveEndToEnd : public QObject
{
    Q_OBJECT

    MessageBoxScript m_boxes;

    // The main window in live mode with its canvas previewing, the servers
    // in the list and ticked.
    void openLivePanel(const QList<SERVER_ADDRITEM>& servers, std::unique_ptr<ZDHelperGUI>& window)
    {
        QLiveServerAddressHelper* list = g_Global.pServerList;
        qDeleteAll(list->servers);
        list->servers.clear();
        for (const SERVER_ADDRITEM& e : servers)
            list->servers << new SERVER_ADDRITEM(e);
        g_Global.liveWidth = 640;
        g_Global.liveHeight = 360;
        g_Global.liveFps = 30;
        g_Global.liveBitrate = 800000;
        g_Global.liveSaveFlv = false;
        AfxWriteProfileInt("LIVE", "WIDTH", 640);
        AfxWriteProfileInt("LIVE", "HEIGHT", 360);
        AfxWriteProfileInt("LIVE", "FPS", 30);

        g_Global.isRecordInterface = 0;
        window = std::make_unique<ZDHelperGUI>(nullptr);
        QMyLiveBar* bar = window->liveBar();
        window->show();
        // The canvas opens, with the test camera as its default layer.
        QTRY_VERIFY_WITH_TIMEOUT(bar->senseBar->rowCount() == 1, 15000);
        int previewing = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            (ZD_CheckState(g_Global.hCore, nullptr, &previewing, nullptr, nullptr, nullptr),
             previewing != 0),
            15000);
    }

    // The panel idle and the engine not streaming; then the window goes.
    void closeIdlePanel(std::unique_ptr<ZDHelperGUI>& window)
    {
        QCOMPARE(window->liveBar()->btnLive->text(), QString("Start Live"));
        int living = 1;
        ZD_CheckState(g_Global.hCore, nullptr, nullptr, nullptr, nullptr, &living);
        QCOMPARE(living, 0);
        quietEngine();
        window.reset();
        g_Global.isRecordInterface = 1;
    }

private slots:
    void initTestCase()
    {
        if (!zdtest::NginxRtmp::available())
            QSKIP("nginx with the RTMP module is not installed");
        zdtest::startProgram();
        ZD_SetMainMessageCallBack(zd_message_callback, nullptr);
    }

    void cleanupTestCase() { zdtest::stopProgram(); }

    void startLiveToTwoServersAndStop()
    {
        QTemporaryDir dir;
        zdtest::NginxRtmp first;
        zdtest::NginxRtmp second;
        QVERIFY(first.start(dir.path() + "/first"));
        QVERIFY(second.start(dir.path() + "/second"));
        std::unique_ptr<ZDHelperGUI> window;
        openLivePanel({entry("First", first.port(), "one"), entry("Second", second.port(), "two")},
                      window);
        if (QTest::currentTestFailed())
            return;
        QMyLiveBar* bar = window->liveBar();

        bar->btnLive->click();
        QVERIFY2(g_Global.liveRunning, qPrintable(m_boxes.texts().join("|")));
        QCOMPARE(bar->btnLive->text(), QString("Stop Live"));
        QVERIFY(!bar->liveClock->isHidden());

        // Both servers hold the stream as a player reads it.
        for (const QString& url : {first.url("one"), second.url("two")}) {
            const QStringList codecs = probeCodecs(url);
            QVERIFY2(codecs.contains("h264"), qPrintable(url + ": " + codecs.join(",")));
        }

        // The network window: one row per server, connected, bytes growing.
        bar->ShowLiveInfoWnd();
        QLiveStateShowWnd* wnd = bar->infoWnd;
        QVERIFY(wnd);
        QCOMPARE(wnd->model->rowCount(), 2);
        QCOMPARE(wnd->model->item(0, 0)->text(), QString("First"));
        QCOMPARE(wnd->model->item(1, 0)->text(), QString("Second"));
        QCOMPARE(wnd->model->item(1, 1)->text(), QString("Yes"));
        const std::vector<RTMPSERVERPARAM> before = ReadLiveServers(g_Global.hCore);
        QCOMPARE(int(before.size()), 2);
        const QString shownBefore = wnd->model->item(0, 4)->text();
        QTRY_VERIFY_WITH_TIMEOUT(wnd->model->item(0, 4)->text() != shownBefore, 15000);

        // The second server dies: it is named, the first goes on.
        m_boxes.clear();
        second.kill();
        QTRY_VERIFY_WITH_TIMEOUT(!m_boxes.boxes.isEmpty(), 30000);
        QCOMPARE(m_boxes.boxes.first().text, QString("Connect to server Second failed."));
        QVERIFY(g_Global.liveRunning);
        QTRY_VERIFY_WITH_TIMEOUT(wnd->model->item(1, 1)->text() == "No", 15000);
        QVERIFY(probeCodecs(first.url("one")).contains("h264"));

        // It comes back on its port: the window shows it connected again, a
        // player reads it, and the user was told of the loss only once.
        QVERIFY(second.start(dir.path() + "/second", second.port()));
        QTRY_VERIFY_WITH_TIMEOUT(wnd->model->item(1, 1)->text() == "Yes", 35000);
        QVERIFY(probeCodecs(second.url("two")).contains("h264"));
        QCOMPARE(m_boxes.boxes.size(), 1);
        QVERIFY(g_Global.liveRunning);

        // Stop Live.
        bar->btnLive->click();
        QVERIFY(!g_Global.liveRunning);
        closeIdlePanel(window);
    }

    // The failure box is modal: while it stands the engine tries the server
    // again, and more reports reach the panel. Answered once the stream
    // flows to the server again, the stream goes on; answered while the
    // server is away, it ends. However often the server went before the
    // answer, one box said so.
    void failureBoxJudgedWhenAnswered_data()
    {
        QTest::addColumn<int>("outages");
        QTest::addColumn<bool>("backWhenAnswered");
        QTest::newRow("answered once the stream flows again") << 1 << true;
        QTest::newRow("gone twice, answered once it flows again") << 2 << true;
        QTest::newRow("answered while the server is away") << 1 << false;
        QTest::newRow("gone twice, answered while it is away again") << 2 << false;
    }
    void failureBoxJudgedWhenAnswered()
    {
        QFETCH(int, outages);
        QFETCH(bool, backWhenAnswered);
        QTemporaryDir dir;
        const QString folder = dir.path() + "/local";
        zdtest::NginxRtmp server;
        server.recordStreams(true);
        QVERIFY(server.start(folder));
        const QString recorded = server.recordedFile("live");
        std::unique_ptr<ZDHelperGUI> window;
        openLivePanel({entry("Local", server.port(), "live")}, window);
        if (QTest::currentTestFailed())
            return;
        QMyLiveBar* bar = window->liveBar();
        MessageSpy reports(bar);
        const auto statusReports = [&] { return reports.of(MSG_LIVE_SERVER_STATUS).size(); };

        bar->btnLive->click();
        QVERIFY(g_Global.liveRunning);
        QTRY_VERIFY_WITH_TIMEOUT(firstServerConnected(), kBackMs);
        QVERIFY(fileGrows(recorded, kBackMs));

        // What the user does while the box stands: the server goes and comes
        // back as the row says, each change seen by the panel before the
        // next; then the box is answered.
        m_boxes.clear();
        QString whileShown;
        bool answered = false;
        m_boxes.whenShown = [&](const zdtest::ShownBox&) {
            if (m_boxes.boxes.size() > 1) {
                whileShown = QStringLiteral("a second box over the first");
                return;
            }
            for (int outage = 1; outage <= outages && whileShown.isEmpty(); ++outage) {
                if (outage > 1) {
                    const qsizetype seen = statusReports();
                    server.stop();
                    if (!QTest::qWaitFor([&] { return statusReports() > seen; }, kLostMs))
                        whileShown = QStringLiteral("outage %1 not reported").arg(outage);
                }
                if (!whileShown.isEmpty() || (outage == outages && !backWhenAnswered))
                    break;
                const qsizetype seen = statusReports();
                if (!server.start(folder, server.port()))
                    whileShown = QStringLiteral("the server did not start again");
                else if (!QTest::qWaitFor(
                             [&] { return statusReports() > seen && firstServerConnected(); },
                             kBackMs))
                    whileShown = QStringLiteral("not connected after outage %1").arg(outage);
                else if (!fileGrows(recorded, kBackMs))
                    whileShown = QStringLiteral("no pictures after outage %1").arg(outage);
            }
            answered = true;
        };
        const auto noHook = qScopeGuard([&] { m_boxes.whenShown = nullptr; });
        server.stop();
        QTRY_VERIFY_WITH_TIMEOUT(answered, kLostMs);
        QVERIFY2(whileShown.isEmpty(), qPrintable(whileShown));
        QCOMPARE(m_boxes.texts(), QStringList({"Connect to server Local failed."}));

        int living = 0;
        ZD_CheckState(g_Global.hCore, nullptr, nullptr, nullptr, nullptr, &living);
        if (backWhenAnswered) {
            QVERIFY(g_Global.liveRunning);
            QCOMPARE(living, 1);
            QVERIFY(firstServerConnected());
            QVERIFY2(fileGrows(recorded, kBackMs), "the stream stopped reaching the server");
            QCOMPARE(m_boxes.boxes.size(), 1);
            bar->btnLive->click();
        } else {
            QVERIFY(!g_Global.liveRunning);
            QCOMPARE(living, 0);
        }
        closeIdlePanel(window);
    }

    // The start returns before the servers have settled; once the only
    // server has failed, it is named and the panel is idle again.
    void aStartToNoServerEndsIdle()
    {
        std::unique_ptr<ZDHelperGUI> window;
        openLivePanel({entry("Nobody", zdtest::freeLoopbackPort(), "x")}, window);
        if (QTest::currentTestFailed())
            return;
        QMyLiveBar* bar = window->liveBar();
        m_boxes.clear();
        bar->btnLive->click();
        QVERIFY(g_Global.liveRunning);
        QTRY_VERIFY_WITH_TIMEOUT(!g_Global.liveRunning, 15000);
        QCOMPARE(m_boxes.boxes.size(), 1);
        QCOMPARE(m_boxes.boxes.first().text, QString("Connect to server Nobody failed."));
        closeIdlePanel(window);
    }
};

ZD_TEST_MAIN(TestLiveEndToEnd, GlobalApplication)
#include "tst_liveendtoend.moc"
