// The main window: the hub's forwarding order and its own messages, the
// close question, the encoder failure texts, the stored geometry, full screen
// (with the screen it falls back to) and the right bar's slide.
#include "zdtestmain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <memory>

#include "cpublic.h"
#include "globalsettings.h"
#include "myevent.h"
#include "qmyplayerbar.h"
#include "qmypushbutton.h"
#include "qmyrightbar.h"
#include "qmystatusbar.h"
#include "qmytitlebar.h"
#include "qshowbarbutton.h"
#include "shelltestsupport.h"
#include "stdafx.h"
#include "zdhelpergui.h"
#include "zdmessageboxes.h"
#include "zdprogramstate.h"

using namespace shelltest;

// Computed at namespace scope rather than in initTestCase, so the call runs during static
// initialisation, ahead of the test's own setup. initTestCase fails at once if it returned false.
static const bool s_screens = useTwoOffscreenScreens();

namespace
{
// Returns the first screen whose name matches exactly, or null when none does. fullScreenScreen
// dereferences the result for "A" and "B" without a check, so both names must be among
// QGuiApplication::screens().
QScreen* screenNamed(const QString& name)
{
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->name() == name)
            return s;
    }
    return nullptr;
}
} // namespace

class TestZDHelperGUI : public QObject
{
    Q_OBJECT

private:
    zdtest::MessageBoxScript m_boxes;
    // The engine's trace as each box came up.
    QStringList m_traceAtBox;

    // The window has no parent and is owned by the returned pointer, so it is destroyed at the end
    // of the test's scope; cleanup then checks that AfxGetMainWindow is null again. Failing to
    // become active is tolerated here on purpose; cursorBlanking, which needs an active window,
    // checks that itself.
    std::unique_ptr<ZDHelperGUI> makeWindow(bool show = true)
    {
        auto window = std::make_unique<ZDHelperGUI>(nullptr);
        if (show) {
            window->show();
            window->activateWindow();
            // The result is ignored so that a platform that never activates the window does not
            // fail every test at this point.
            [[maybe_unused]] bool active = QTest::qWaitForWindowActive(window.get());
        }
        return window;
    }

private slots:
    void initTestCase()
    {
        // A false here means the two-screen setup did not take, and the screen tests below would
        // be meaningless.
        QVERIFY(s_screens);
        // fullScreenScreen relies on exactly the two screens named "A" and "B".
        QCOMPARE(QGuiApplication::screens().size(), 2);
        zdtest::startProgram();
        QVERIFY(g_Global.hCore);
    }

    void cleanupTestCase() { zdtest::stopProgram(); }

    // Every test starts from the same globals: record interface, no full screen, no stored place
    // and none of the start options. A test that needs other values sets them before it calls
    // makeWindow.
    void init()
    {
        m_boxes.clear();
        // With answer 1 a question box is accepted by default; closeQuestion overrides it per row.
        m_boxes.answer = 1;
        m_traceAtBox.clear();
        // Snapshots the engine trace at the moment a box appears. encoderFailure compares this
        // snapshot with the later trace to prove which engine calls came before the box and which
        // came after.
        m_boxes.whenShown = [this](const zdtest::ShownBox&) { m_traceAtBox << engineTrace(); };
        ZDT_ClearScript(nullptr);
        ZDT_ClearTrace();
        g_Global.isRecordInterface = 1;
        g_Global.isFullScreen = false;
        // All four at zero is the "never stored" case, which makes the window take its default
        // size centred on the primary screen.
        g_Global.wndX = g_Global.wndY = g_Global.wndW = g_Global.wndH = 0;
        g_Global.autoHideBarWhenStart = 0;
        g_Global.autoFullScreenWhenStart = 0;
        g_Global.hideStatusBarWhenHideBar = 0;
    }

    void cleanup()
    {
        ZDT_ClearScript(nullptr);
        // Each test's window must be gone by now; a window that outlived its test would still be
        // registered as the main window.
        QVERIFY(!AfxGetMainWindow());
    }

    void hubForwardsBeforeOwnHandling_data()
    {
        QTest::addColumn<int>("recordInterface");
        QTest::newRow("record interface") << 1;
        QTest::newRow("live interface") << 0;
    }

    // Every message reaches the preview host, the status bar and the panel of
    // the current interface, in that order, before the window acts on it.
    void hubForwardsBeforeOwnHandling()
    {
        // A value of 1 selects the record panel as the one expected to receive the message; 0
        // selects the live panel.
        QFETCH(int, recordInterface);
        g_Global.isRecordInterface = recordInterface;
        auto window = makeWindow();
        QCOMPARE(AfxGetMainWindow(), window.get());
        QStringList order;
        // All four spies append "name:message" to the same list, and the box hook overrides the
        // one set in init. The position of each entry in that list therefore gives the global
        // order of delivery.
        MessageSpy player(window->playerBar(), "player", &order);
        MessageSpy status(window->myStatusBar(), "status", &order);
        MessageSpy record(window->recordPanel(), "record", &order);
        MessageSpy live(window->livePanel(), "live", &order);
        m_boxes.whenShown = [&order](const zdtest::ShownBox&) { order << "box"; };

        // The message is posted, not sent, so delivery happens on a later event-loop pass; QTRY
        // waits until the box shows it was handled.
        PostMessage(nullptr, MSG_CAMERA_PERMISSION_DENIED, 0, 0, nullptr);
        QTRY_VERIFY(order.contains("box"));
        const QString panel = recordInterface ? "record" : "live";
        const QString denied = ":" + QString::number(MSG_CAMERA_PERMISSION_DENIED);
        const QStringList expected = {"player" + denied, "status" + denied, panel + denied, "box"};
        QStringList seen;
        // Other messages may also reach the spies while the window runs, so only the
        // permission-denied deliveries and the box are kept. With the record interface the
        // expected result is player:N, status:N, record:N, box.
        for (const QString& step : std::as_const(order)) {
            if (step.endsWith(denied) || step == "box")
                seen << step;
        }
        QCOMPARE(seen, expected);
    }

    void ownMessages()
    {
        auto window = makeWindow();
        MessageSpy mainSpy(window.get(), "main");

        // The message is sent synchronously, so the box has already been shown and recorded when
        // SendMessage returns. Kind 1 separates this box from the kind-0 encoder failures and the
        // kind-2 close question.
        SendMessage(nullptr, MSG_MICROPHONE_PERMISSION_DENIED, 0, 0, nullptr);
        QCOMPARE(m_boxes.boxes.size(), 1);
        QVERIFY(m_boxes.boxes[0].text.contains("microphone"));
        QCOMPARE(m_boxes.boxes[0].kind, 1);

        // A settings change is passed on as its own message for a later pass.
        SendMessage(nullptr, MSG_SETTINGS_CHANGED, long(MSG_PREVIEW_SETTINGS_CHANGED), 7, nullptr);
        // The settings change is reposted as MSG_PREVIEW_SETTINGS_CHANGED. Its wParam becomes 0
        // and the lParam 7 is carried over unchanged, which the two comparisons below confirm.
        QTRY_COMPARE(mainSpy.of(MSG_PREVIEW_SETTINGS_CHANGED).size(), 1);
        QCOMPARE(mainSpy.of(MSG_PREVIEW_SETTINGS_CHANGED)[0].wParam, 0);
        QCOMPARE(mainSpy.of(MSG_PREVIEW_SETTINGS_CHANGED)[0].lParam, 7);

        // A new language: the window's texts follow, then the message goes on.
        QTemporaryDir dir;
        // A minimal language file: a [STRING] section with keys L11014 and L11015, which the
        // window maps to the tooltips of its record and live buttons.
        QFile lang(dir.filePath("Deutsch.txt"));
        QVERIFY(lang.open(QIODevice::WriteOnly));
        lang.write("[STRING]\nL11014=Aufnahme\nL11015=Livestream\n");
        lang.close();
        const QString previousLanguage = g_Global.langFile;
        g_Global.langFile = lang.fileName();
        // Before the change the built-in English text is in place, so the later comparisons can
        // only pass if the window reloaded its texts.
        QCOMPARE(window->recordButton()->toolTip(), QString("Record"));
        SendMessage(nullptr, MSG_SETTINGS_CHANGED, long(MSG_LANGUAGE_CHANGED), 0, nullptr);
        QCOMPARE(window->recordButton()->toolTip(), QString("Aufnahme"));
        QCOMPARE(window->liveButton()->toolTip(), QString("Livestream"));
        QTRY_COMPARE(mainSpy.of(MSG_LANGUAGE_CHANGED).size(), 1);
        // Restores the language so that later tests see the English texts again.
        g_Global.langFile = previousLanguage;
        // Still only the microphone box: neither settings change showed a box of its own.
        QCOMPARE(m_boxes.boxes.size(), 1);
    }

    // Each row gives the failure message, the code sent as lParam, the expected box text, the
    // engine stop call expected before the box (empty means none is checked) and the key counted
    // afterwards.
    void encoderFailure_data()
    {
        QTest::addColumn<int>("msg");
        QTest::addColumn<qlonglong>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stopCall");
        QTest::addColumn<QString>("errorKey");

        // Codes 1 to 6 each have a text of their own; any other code falls back to "unknown error
        // N". Code 1 alone uses a two-line text with advice on the encoder.
        const QString mp4 = "ZD_StopRecord()";
        QTest::newRow("record 1") << int(MSG_RECORD_FAILED) << 1LL
                                  << "Encoding MP4 failed because the encoder is too slow.\n"
                                     "(Please reduce the resolution, frame rate, or use the GPU "
                                     "accelerated encoder in the setup page."
                                  << mp4 << "record_failed";
        QTest::newRow("record 2") << int(MSG_RECORD_FAILED) << 2LL
                                  << "Encoding MP4 failed. (copy video frame error)" << mp4
                                  << "record_failed";
        QTest::newRow("record 3") << int(MSG_RECORD_FAILED) << 3LL
                                  << "Encoding MP4 failed. (No enough memory)" << mp4
                                  << "record_failed";
        QTest::newRow("record 4") << int(MSG_RECORD_FAILED) << 4LL
                                  << "Encoding MP4 failed. (Video queue full)" << mp4
                                  << "record_failed";
        QTest::newRow("record 5") << int(MSG_RECORD_FAILED) << 5LL
                                  << "Encoding MP4 failed. (no enough free space in disk)" << mp4
                                  << "record_failed";
        QTest::newRow("record 6") << int(MSG_RECORD_FAILED) << 6LL
                                  << "Encoding MP4 failed. (encoding frame error)" << mp4
                                  << "record_failed";
        QTest::newRow("record 9") << int(MSG_RECORD_FAILED) << 9LL
                                  << "Encoding MP4 failed. (unknown error 9)" << mp4
                                  << "record_failed";
        QTest::newRow("record 0") << int(MSG_RECORD_FAILED) << 0LL
                                  << "Encoding MP4 failed. (unknown error 0)" << mp4
                                  << "record_failed";
        // lParam -1 is shown as 4294967295, so the code is formatted as an unsigned 32-bit value
        // rather than a signed one.
        QTest::newRow("record -1 unsigned")
            << int(MSG_RECORD_FAILED) << -1LL << "Encoding MP4 failed. (unknown error 4294967295)"
            << mp4 << "record_failed";
        // No stop call is checked for the live stream; only the box text and the error count are
        // verified.
        QTest::newRow("live 4") << int(MSG_LIVE_FAILED) << 4LL
                                << "Encoding live stream failed. (Video queue full)" << QString()
                                << "live_failed";
        QTest::newRow("live 7") << int(MSG_LIVE_FAILED) << 7LL
                                << "Encoding live stream failed. (unknown error 7)" << QString()
                                << "live_failed";
        QTest::newRow("DUD 5") << int(MSG_DUD_FAILED) << 5LL
                               << "Encoding DUD failed. (no enough free space in disk)"
                               << "ZD_StopDUD_live()"
                               << "dud_failed";
        QTest::newRow("DUD 1") << int(MSG_DUD_FAILED) << 1LL
                               << "Encoding DUD failed because the encoder is too slow.\n"
                                  "(Please reduce the resolution, frame rate, or use the GPU "
                                  "accelerated encoder in the setup page."
                               << "ZD_StopDUD_live()"
                               << "dud_failed";
    }

    // The stream concerned is stopped first, then the box shows the text,
    // then the error is counted.
    void encoderFailure()
    {
        QFETCH(int, msg);
        QFETCH(qlonglong, code);
        QFETCH(QString, text);
        QFETCH(QString, stopCall);
        QFETCH(QString, errorKey);
        auto window = makeWindow();
        // Only the record rows start a recording. With ZD_StartRecord scripted to return 1,
        // StartRecord succeeds and a recording is running for the failure handling to stop.
        if (msg == int(MSG_RECORD_FAILED)) {
            // A stop finishes a recording that runs; with none it does nothing.
            ZDT_ScriptResult("ZD_StartRecord", 1);
            QCOMPARE(window->StartRecord(), 1);
        }
        // Clears the start-up trace so that the snapshot taken when the box shows contains only
        // what the failure handling did.
        ZDT_ClearTrace();

        // The code rides in lParam. Posting means the handling runs on a later pass, so the box
        // count is awaited with QTRY.
        PostMessage(nullptr, unsigned(msg), 0, code, nullptr);
        QTRY_COMPARE(m_boxes.boxes.size(), 1);
        QCOMPARE(m_boxes.boxes[0].text, text);
        QCOMPARE(m_boxes.boxes[0].kind, 0);
        const QString counted = "GA_TrackError(key=" + errorKey + ")";
        if (!stopCall.isEmpty())
            QVERIFY2(m_traceAtBox[0].contains(stopCall), qPrintable(m_traceAtBox[0]));
        // The error count is absent when the box appears but present afterwards, so it is recorded
        // only after the box has been dismissed.
        QVERIFY(!m_traceAtBox[0].contains(counted));
        QVERIFY(engineTrace().contains(counted));
    }

    // flag names the ZD_CheckState query that is scripted to report 1. "previewing" is a state
    // that does not trigger the question, and the session rows use closeWithoutQuestion instead of
    // close.
    void closeQuestion_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("bySession");
        QTest::newRow("idle") << QString() << 0 << false << true << false;
        QTest::newRow("recording, no") << "recording" << 0 << true << false << false;
        QTest::newRow("recording, yes") << "recording" << 1 << true << true << false;
        QTest::newRow("gif, no") << "gif" << 0 << true << false << false;
        QTest::newRow("live, yes") << "living" << 1 << true << true << false;
        QTest::newRow("previewing only") << "previewing" << 0 << false << true << false;
        // The session ends the program: nobody is asked.
        QTest::newRow("recording, session") << "recording" << 0 << false << true << true;
        QTest::newRow("live, session") << "living" << 0 << false << true << true;
    }

    // Closing asks first while anything records; a refused close changes
    // nothing, an accepted one stores the window's place.
    void closeQuestion()
    {
        QFETCH(QString, flag);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        QFETCH(bool, bySession);
        auto window = makeWindow();
        window->move(300, 200);
        // Waits for the move to land, because an accepted close stores whatever position the
        // window has at that moment.
        QTRY_COMPARE(window->pos(), QPoint(300, 200));
        if (!flag.isEmpty())
            ZDT_ScriptResult(QByteArray("ZD_CheckState." + flag.toLatin1()).constData(), 1);
        m_boxes.answer = answer;

        if (bySession) {
            // This is the path taken when the session ends the program. It closes without a box
            // even while recording, which the session rows check through asked being false.
            window->closeWithoutQuestion();
        } else {
            const bool result = window->close();
            // close returns false when the user answers 0 to the question, and the window then
            // stays visible.
            QCOMPARE(result, closed);
        }
        QCOMPARE(m_boxes.boxes.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(m_boxes.boxes[0].text,
                     QString("There are still some recording tasks running, are "
                             "you sure to exit the program ?"));
            // Kind 2 marks the yes/no question, distinct from the kinds used by the other boxes.
            QCOMPARE(m_boxes.boxes[0].kind, 2);
        }
        QCOMPARE(window->isVisible(), !closed);
        if (closed) {
            // On the offscreen platform there is no frame, so the stored place equals pos(), here
            // (300, 200), and the stored size equals the window size.
            QCOMPARE(g_Global.wndX, 300);
            QCOMPARE(g_Global.wndY, 200);
            QCOMPARE(g_Global.wndW, window->width());
            QCOMPARE(g_Global.wndH, window->height());
            // Every child was closed, the panels with them.
            QVERIFY(window->rightBar()->isHidden());
            QVERIFY(window->recordPanel()->isHidden());
        } else {
            // A refused close stores nothing, so the zero that init wrote is still there.
            QCOMPARE(g_Global.wndW, 0);
        }
    }

    // A stored place is used only when x and y are both above 0, the width is between 1 and 1919
    // and the height is below 1080. So 1919 by 1079 passes, while exactly 1920 or 1080, or a zero
    // x, y or width, falls back to the default.
    void storedGeometry_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<bool>("used");
        QTest::newRow("inside the screen") << QRect(100, 80, 1000, 700) << true;
        QTest::newRow("x 0") << QRect(0, 80, 1000, 700) << false;
        QTest::newRow("y 0") << QRect(100, 0, 1000, 700) << false;
        QTest::newRow("negative x") << QRect(-5, 80, 1000, 700) << false;
        QTest::newRow("width of the screen") << QRect(100, 80, 1920, 700) << false;
        QTest::newRow("height of the screen") << QRect(100, 80, 1000, 1080) << false;
        QTest::newRow("one short of the screen") << QRect(10, 10, 1919, 1079) << true;
        QTest::newRow("zero width") << QRect(100, 80, 0, 700) << false;
        QTest::newRow("never stored") << QRect(0, 0, 0, 0) << false;
    }

    // A usable stored place comes back where the frame was; anything else
    // gives the default size centred on the primary screen.
    void storedGeometry()
    {
        QFETCH(QRect, stored);
        QFETCH(bool, used);
        g_Global.wndX = stored.x();
        g_Global.wndY = stored.y();
        g_Global.wndW = stored.width();
        g_Global.wndH = stored.height();
        auto window = makeWindow();
        if (used) {
            QCOMPARE(window->size(), stored.size());
            QCOMPARE(window->pos(), stored.topLeft());
        } else {
            // The menu bar inside the window comes on top of the 670 rows
            // the window's content is laid out in.
            QCOMPARE(window->size(), QSize(1100, 670 + window->menuBar()->height()));
            const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
            // A tolerance of 2 pixels covers rounding when the leftover space is split between the
            // two sides.
            QVERIFY(qAbs(window->geometry().center().x() - area.center().x()) <= 2);
            QVERIFY(qAbs(window->geometry().center().y() - area.center().y()) <= 2);
        }
    }

    // Three open/close cycles in a row must leave the stored rectangle exactly as it began, so
    // each close stores precisely what the next start restores, with no drift.
    void storedPlaceSurvivesRestarts()
    {
        g_Global.wndX = 200;
        g_Global.wndY = 150;
        g_Global.wndW = 1000;
        g_Global.wndH = 700;
        for (int run = 0; run < 3; ++run) {
            auto window = makeWindow();
            QVERIFY(window->close());
        }
        QCOMPARE(QRect(g_Global.wndX, g_Global.wndY, g_Global.wndW, g_Global.wndH),
                 QRect(200, 150, 1000, 700));
    }

    // A setting.ini that cannot be read as settings is kept aside, like the
    // working scene, and the program starts from its defaults and says so;
    // a hand-edited file with a stray line is read and kept.
    void unreadableSettingsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("keptAside");
        // A fixed seed and linear congruential steps give the same 4000 bytes on every run; each
        // byte is taken from bits 16 to 23 of the state.
        QByteArray garbage;
        quint32 x = 12345;
        for (int i = 0; i < 4000; ++i) {
            x = x * 1103515245u + 12345u;
            garbage.append(char((x >> 16) & 0xFF));
        }
        QTest::newRow("binary bytes") << garbage << true;
        // Valid lines in front of the binary bytes do not rescue the file: it is still kept aside,
        // and the bitrate falls back to the default rather than 777.
        QTest::newRow("values, then binary bytes")
            << QByteArray("[RECORD]\nbitrate=777\n") + garbage << true;
        // A comment, a line without "=" and a UTF-8 byte order mark are all tolerated, so the
        // value 777 is read and the file is left in place.
        QTest::newRow("a comment and a line without =")
            << QByteArray("; mine\n[RECORD]\nbitrate=777\nlonely\n") << false;
        QTest::newRow("UTF-8 byte order mark")
            << QByteArray("\xEF\xBB\xBF[RECORD]\nbitrate=777\n") << false;
    }
    void unreadableSettingsKeptAside()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, keptAside);
        const QString path = CPublic::GetAppDatePath() + "/setting.ini";
        const QString aside = path + ".damaged";
        // The program is stopped so that the next startProgram reads the file written below.
        // Removing any leftover aside file lets the existence check further down reflect this row
        // only.
        zdtest::stopProgram();
        QFile::remove(aside);
        {
            // The inner scope closes the file before the program starts and reads it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        zdtest::startProgram();
        // SettingsKeptAside reports the path of the aside file when one was made, and an empty
        // string otherwise.
        QCOMPARE(SettingsKeptAside(), keptAside ? aside : QString());
        // 10485760 is the bitrate the program falls back to when the file is kept aside.
        QCOMPARE(g_Global.recBitrate, keptAside ? 10485760 : 777);
        {
            auto window = makeWindow();
            const QString told = "The settings could not be read. They were kept as " + aside +
                                 "; the program starts from its default settings.";
            // The box comes up while the window is being built, and only when the settings were
            // kept aside; it uses the error kind.
            QCOMPARE(m_boxes.boxes.size(), keptAside ? 1 : 0);
            if (keptAside) {
                QCOMPARE(m_boxes.boxes.first().text, told);
                QCOMPARE(m_boxes.boxes.first().kind, int(MSGBOX_ERROR));
            }
            QVERIFY(window->close());
        }
        QCOMPARE(QFileInfo::exists(aside), keptAside);
        if (keptAside) {
            QFile kept(aside);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            // The aside file holds the original bytes unchanged.
            QCOMPARE(kept.readAll(), bytes);
        }
        // Settings are kept again from here on.
        g_Global.gifFps = 12;
        // After a fallback, saving works again and writes both the new gif fps and the default
        // bitrate to setting.ini.
        QVERIFY(SaveSetupConfig());
        const QSettings written(path, QSettings::IniFormat);
        QCOMPARE(written.value("PICTURE/gif-fps").toInt(), 12);
        QCOMPARE(written.value("RECORD/bitrate").toInt(), keptAside ? 10485760 : 777);
        // Removes both files so later rows and tests start without a settings file.
        QFile::remove(aside);
        QFile::remove(path);
    }

    void fullScreenRoundTrip_data()
    {
        QTest::addColumn<bool>("rightBar");
        QTest::addColumn<bool>("statusBar");
        QTest::newRow("both shown") << true << true;
        QTest::newRow("right bar hidden") << false << true;
        QTest::newRow("both hidden") << false << false;
    }

    void fullScreenRoundTrip()
    {
        QFETCH(bool, rightBar);
        QFETCH(bool, statusBar);
        g_Global.wndX = 100;
        g_Global.wndY = 80;
        g_Global.wndW = 1000;
        g_Global.wndH = 700;
        // With hideStatusBarWhenHideBar set to 1, hiding the right bar also hides the status bar,
        // which produces the "both hidden" row.
        g_Global.hideStatusBarWhenHideBar = statusBar ? 0 : 1;
        auto window = makeWindow();
        // The bar is hidden before the window and preview rectangles are recorded, so the way back
        // from full screen must restore the layout without the bar.
        if (!rightBar)
            window->HideBar(window.get());
        const QRect windowRect = window->geometry();
        const QRect previewRect = window->playerBar()->geometry();
        // Clears the trace so the ZD_UpdateVideoSize line found below can only have come from
        // entering full screen.
        ZDT_ClearTrace();

        window->onFullScreen();
        QVERIFY(window->isFullScreenMode());
        QVERIFY(g_Global.isFullScreen);
        // Full screen covers the screen minus one pixel in each direction: 1919 by 1079 on the
        // primary screen this check expects. The preview fills the whole of it, with every bar
        // hidden.
        QCOMPARE(window->geometry(), QRect(0, 0, 1919, 1079));
        QCOMPARE(window->playerBar()->geometry(), QRect(0, 0, 1919, 1079));
        QVERIFY(window->rightBar()->isHidden());
        QVERIFY(window->myStatusBar()->isHidden());
        QVERIFY(window->titleBar()->isHidden());
        QVERIFY(window->topMenuBar()->isHidden());
        QVERIFY(engineTrace().contains("ZD_UpdateVideoSize(x=0,y=0,w=1919,h=1079)"));

        window->onFullScreen();
        QVERIFY(!window->isFullScreenMode());
        QVERIFY(!g_Global.isFullScreen);
        // A second onFullScreen toggles back, restoring the exact window and preview rectangles
        // and the visibility the bars had before.
        QCOMPARE(window->geometry(), windowRect);
        QCOMPARE(window->playerBar()->geometry(), previewRect);
        QCOMPARE(window->rightBar()->isHidden(), !rightBar);
        QCOMPARE(window->myStatusBar()->isHidden(), !statusBar);
        QVERIFY(!window->titleBar()->isHidden());
        QVERIFY(!window->topMenuBar()->isHidden());
        // Leaving full screen always restores the arrow cursor, even if the cursor had been
        // blanked while in full screen.
        QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
    }

    void fullScreenScreen_data()
    {
        // The window is first placed at "before" and then moved so its corner lies at "corner".
        // Full screen should take the screen under the corner, or, when no screen lies there, the
        // screen the window was on before.
        QTest::addColumn<QPoint>("before");
        QTest::addColumn<QPoint>("corner");
        QTest::addColumn<QString>("screen");
        QTest::newRow("corner on the primary screen")
            << QPoint(100, 100) << QPoint(300, 200) << "A";
        QTest::newRow("corner on the second screen")
            << QPoint(2000, 50) << QPoint(2100, 100) << "B";
        // Below the second screen, where no screen lies: the window's own.
        QTest::newRow("corner off every screen, window on B")
            << QPoint(2000, 50) << QPoint(2050, 1050) << "B";
        QTest::newRow("corner far off every screen, window on A")
            << QPoint(100, 100) << QPoint(-4000, -4000) << "A";
    }

    void fullScreenScreen()
    {
        QFETCH(QPoint, before);
        QFETCH(QPoint, corner);
        QFETCH(QString, screen);
        auto window = makeWindow();
        // The first move is awaited so the window is known to be on the "before" screen. The
        // second move is only processed, without waiting, so the window's own screen stays the one
        // it left.
        window->move(before);
        QTRY_COMPARE(window->pos(), before);
        window->move(corner);
        QCoreApplication::processEvents();
        // For the off-screen rows this confirms that no screen lies under the new position, so it
        // is the fallback that chooses the screen.
        if (corner.x() > 3200 || corner.y() > 1024 || corner.x() < 0)
            QVERIFY(!QGuiApplication::screenAt(window->pos()));

        window->onFullScreen();
        // The chosen screen's rectangle minus one pixel in width and height. On B this starts at
        // B's own origin, not at 0,0, while the preview inside the window starts at 0,0.
        const QRect area = screenNamed(screen)->geometry();
        QCOMPARE(window->geometry(),
                 QRect(area.x(), area.y(), area.width() - 1, area.height() - 1));
        QCOMPARE(window->playerBar()->geometry(), QRect(0, 0, area.width() - 1, area.height() - 1));
        window->onFullScreen();
        QVERIFY(!window->isFullScreenMode());
    }

    // In full screen the cursor goes at the fourth quiet second and comes
    // back at the first tick after a move over the active window.
    void cursorBlanking()
    {
        auto window = makeWindow();
        // Blanking is tied to the active window, so the test stops here if activation failed.
        QVERIFY(window->isActiveWindow());
        // timer_normal is called directly as the periodic tick. Outside full screen a tick leaves
        // the arrow cursor in place.
        window->timer_normal();
        QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
        window->onFullScreen();
        // The first mouse report in full screen starts the count of quiet ticks.
        window->onMouseDown(1, 10, 10, 10, 10);
        for (int tick = 1; tick <= 3; ++tick) {
            window->timer_normal();
            QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
        }
        // The fourth quiet tick blanks the cursor, and further quiet ticks keep it blank.
        window->timer_normal();
        QCOMPARE(window->cursor().shape(), Qt::BlankCursor);
        window->timer_normal();
        QCOMPARE(window->cursor().shape(), Qt::BlankCursor);
        // The position differs from the last report (12 against 10), so it counts as a move, and
        // the next tick brings the arrow back.
        window->onMouseDown(1, 12, 10, 12, 10);
        window->timer_normal();
        QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
        // Leaves full screen so the window is back in normal mode before it is destroyed.
        window->onFullScreen();
    }

    // The bar brought back (or put away) with its tab while in full screen
    // stays as it now stands when full screen ends, laid out beside the
    // preview, with its tab only while it is away.
    void barChangedInFullScreen_data()
    {
        QTest::addColumn<bool>("hiddenAtStart");
        QTest::addColumn<bool>("shownInFullScreen");
        QTest::newRow("hidden at start, brought back") << true << true;
        QTest::newRow("shown at start, put away") << false << false;
    }
    void barChangedInFullScreen()
    {
        QFETCH(bool, hiddenAtStart);
        QFETCH(bool, shownInFullScreen);
        // autoFullScreenWhenStart makes the window start in full screen. hideStatusBarWhenHideBar
        // ties the status bar to the right bar, so both are checked against the same expectation.
        g_Global.autoHideBarWhenStart = hiddenAtStart ? 1 : 0;
        g_Global.hideStatusBarWhenHideBar = 1;
        g_Global.autoFullScreenWhenStart = 1;
        auto window = makeWindow();
        QVERIFY(window->isFullScreenMode());
        if (shownInFullScreen)
            window->ShowBar(window->showBarButton());
        else
            window->HideBar(window->showBarButton());
        window->onFullScreen();
        QVERIFY(!window->isFullScreenMode());
        // Lets the layout settle after leaving full screen before any geometry is read.
        QCoreApplication::processEvents();
        QCOMPARE(window->rightBar()->isHidden(), !shownInFullScreen);
        QCOMPARE(window->myStatusBar()->isHidden(), !shownInFullScreen);
        QCOMPARE(window->showBarButton()->isArmed(), !shownInFullScreen);
        const QRect preview = window->playerBar()->geometry();
        if (shownInFullScreen) {
            const QRect bar = window->rightBar()->geometry();
            // The bar starts on the pixel just right of the preview and reaches the window's last
            // column, so the two share the width with no gap.
            QCOMPARE(preview.right() + 1, bar.left());
            QCOMPARE(bar.right(), window->width() - 1);
            QVERIFY(bar.height() > 0);
        } else {
            QCOMPARE(preview.width(), window->width());
        }
    }

    void rightBarSlide_data()
    {
        QTest::addColumn<int>("statusGoesToo");
        QTest::newRow("status bar stays") << 0;
        QTest::newRow("status bar goes too") << 1;
    }

    void rightBarSlide()
    {
        QFETCH(int, statusGoesToo);
        g_Global.hideStatusBarWhenHideBar = statusGoesToo;
        auto window = makeWindow();
        const int W = window->width();
        const int previewWidth = window->playerBar()->width();
        // With the bar shown, the preview is 300 pixels narrower than the window.
        QCOMPARE(previewWidth, W - 300);

        QElapsedTimer clock;
        clock.start();
        window->HideBar(nullptr);
        // The animation object exists only while the slide runs, so it is set right after HideBar
        // and null once the bar has finished moving.
        QVERIFY(window->barAnimation());
        QTRY_VERIFY(window->rightBar()->isHidden());
        // The slide takes at least 250 ms before the bar is hidden.
        QVERIFY(clock.elapsed() >= 250);
        QTRY_VERIFY(!window->barAnimation());
        QCOMPARE(window->playerBar()->width(), W);
        // The status bar goes only when hideStatusBarWhenHideBar is 1. Either way the preview
        // widens to the full window and the tab is armed.
        QCOMPARE(window->myStatusBar()->isHidden(), bool(statusGoesToo));
        QVERIFY(window->showBarButton()->isArmed());

        // The edge tab shows while the cursor is right of its left edge.
        QShowBarButton* tab = window->showBarButton();
        // The tab is visible only while the cursor's x lies strictly right of the tab's left edge:
        // left plus 5 shows it, left exactly hides it.
        tab->onMouseMove(tab->geometry().left() + 5, 0, window.get());
        QVERIFY(tab->isVisible());
        tab->onMouseMove(tab->geometry().left(), 0, window.get());
        QVERIFY(!tab->isVisible());

        window->ShowBar(nullptr);
        QTRY_VERIFY(!window->barAnimation());
        QVERIFY(!window->rightBar()->isHidden());
        // ShowBar brings the status bar back in both rows, even in the row where hiding the bar
        // left it shown.
        QVERIFY(!window->myStatusBar()->isHidden());
        QCOMPARE(window->playerBar()->width(), previewWidth);
        QVERIFY(!window->showBarButton()->isArmed());
        // Once the bar is back the tab is disarmed and stays hidden.
        QVERIFY(!tab->isVisible());
    }

    void startOptions()
    {
        // With all three start options set the window starts in full screen. Leaving full screen
        // then shows the state the start options asked for: bar and status bar away, tab armed and
        // preview at full width.
        g_Global.autoHideBarWhenStart = 1;
        g_Global.hideStatusBarWhenHideBar = 1;
        g_Global.autoFullScreenWhenStart = 1;
        auto window = makeWindow();
        QVERIFY(window->isFullScreenMode());
        window->onFullScreen();
        QVERIFY(window->rightBar()->isHidden());
        QVERIFY(window->myStatusBar()->isHidden());
        QVERIFY(window->showBarButton()->isArmed());
        QCOMPARE(window->playerBar()->geometry().width(), window->width());
    }

    void modeSwitch_data()
    {
        QTest::addColumn<int>("stored");
        QTest::newRow("starts in record mode") << 1;
        QTest::newRow("starts in live mode") << 0;
    }

    // The stored interface is entered while the window is built and the
    // switch is announced by a posted 63754; the buttons then switch it.
    void modeSwitch()
    {
        QFETCH(int, stored);
        g_Global.isRecordInterface = stored;
        // The window is not shown, which proves that the interface is chosen while the window is
        // being built and not on show.
        auto window = makeWindow(false);
        MessageSpy spy(window.get(), "main");
        QCOMPARE(window->recordPanel()->isHidden(), stored == 0);
        QCOMPARE(window->livePanel()->isHidden(), stored == 1);
        QCOMPARE(window->recordButton()->isEnabled(), stored == 0);
        QCOMPARE(window->liveButton()->isEnabled(), stored == 1);
        // Nothing has reached the spy yet, so the switch message is posted and is not delivered
        // during construction.
        QVERIFY(spy.seen.isEmpty());
        QTRY_COMPARE(spy.of(MSG_MODE_SWITCHED).size(), 1);
        // wParam is 0 when the window enters record mode and 1 when it enters live mode.
        QCOMPARE(spy.of(MSG_MODE_SWITCHED)[0].wParam, stored ? 0 : 1);
        // The entered screen is also tracked, keyed "record" or "live".
        QVERIFY(traceLines("GA_TrackScreen")
                    .contains(stored ? "GA_TrackScreen(key=record)" : "GA_TrackScreen(key=live)"));

        window->show();
        QCoreApplication::processEvents();
        // Only the button of the mode that is not current is enabled, so clicking it switches the
        // mode and then disables that button.
        QMyPushButton* other = stored ? window->liveButton() : window->recordButton();
        other->click();
        QCOMPARE(g_Global.isRecordInterface, stored ? 0 : 1);
        QTRY_COMPARE(spy.of(MSG_MODE_SWITCHED).size(), 2);
        QCOMPARE(spy.of(MSG_MODE_SWITCHED)[1].wParam, stored ? 1 : 0);
        // The live label in the status bar shows only in live mode; after switching into record
        // mode it is hidden.
        QCOMPARE(window->myStatusBar()->liveLabel()->isHidden(), stored == 0);
        QVERIFY(!other->isEnabled());
        QCOMPARE(window->recordPanel()->isHidden(), stored == 1);
    }

    void playWindowFollowsTheMainWindow()
    {
        // The play window is the player bar of the existing main window. It is null before any
        // window exists and null again once the window has been destroyed.
        QVERIFY(!AfxGetPlayWindow());
        auto window = makeWindow(false);
        QCOMPARE(AfxGetPlayWindow(), window->playerBar());
        window.reset();
        QVERIFY(!AfxGetPlayWindow());
    }
};

ZD_TEST_MAIN(TestZDHelperGUI, QApplication)
#include "tst_zdhelpergui.moc"
