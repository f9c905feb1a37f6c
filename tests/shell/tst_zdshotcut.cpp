// Hot keys and the preview context menu: which key becomes which command (a
// posted 404), the full-screen and Escape keys, and the menu's entries and
// actions.
#include "zdtestmain.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <memory>

#include "globalsettings.h"
#include "myevent.h"
#include "qdisablepreviewwidget.h"
#include "qmyplayerbar.h"
#include "qsetupwnd.h"
#include "shelltestsupport.h"
#include "stdafx.h"
#include "zdhelpergui.h"
#include "zdmessageboxes.h"
#include "zdprogramstate.h"
#include "zdshotcut.h"

using namespace shelltest;

// Each test function gets a freshly shown ZDHelperGUI with known hotkeys; it presses keys or calls
// menu entries on it, and takeCommands then drains both the message spy and the trace, so each
// check sees only what that function caused.
class TestZDShotCut : public QObject
{
    Q_OBJECT

private:
    // Every box answered OK.
    zdtest::MessageBoxScript m_boxes;
    // Built in init and destroyed in cleanup, so no window state such as full screen carries over
    // from one test function to the next.
    std::unique_ptr<ZDHelperGUI> m_window;
    // Attached to the window under the name "main"; it is created after the window and released
    // before it.
    std::unique_ptr<MessageSpy> m_spy;

    // The commands posted since the last call, with the sounds played.
    QStringList takeCommands()
    {
        // Hotkey commands are posted, not sent, so pending events must be processed first;
        // otherwise a key click's command could be missed here and show up in the next function
        // instead.
        QCoreApplication::processEvents();
        QStringList out;
        // Command numbers come first, then sound trace lines, so expected lists such as {"4097",
        // "ZD_play_system_sound(kind=0)"} depend on this order.
        for (const SeenMessage& m : m_spy->of(MSG_HOTKEY_COMMAND))
            out << QString::number(m.wParam);
        for (const QString& line : traceLines("ZD_play_system_sound"))
            out << line;
        // Clearing both the spy and the trace makes each call report only what happened since the
        // previous call.
        m_spy->seen.clear();
        ZDT_ClearTrace();
        return out;
    }

    // Idle means ZD_CheckState reports nothing open and nothing recording; its other outputs are
    // passed as null and not read.
    static bool engineIdle()
    {
        int open = 0;
        int recording = 0;
        ZD_CheckState(g_Global.hCore, &open, nullptr, &recording, nullptr, nullptr);
        return open == 0 && recording == 0;
    }

private slots:
    void initTestCase()
    {
        zdtest::startProgram();
        // Every later function relies on this engine handle through the window, so the whole case
        // stops here if startup failed.
        QVERIFY(g_Global.hCore);
    }

    void cleanupTestCase() { zdtest::stopProgram(); }

    void init()
    {
        // Defaults for every function: record on F2, pause on F3, picture on F4. The menu texts
        // "Start Record (F2)" and "Capture picture(F4)" expected below depend on these.
        g_Global.recHotkeyRec = 2;
        g_Global.recHotkeyPause = 3;
        g_Global.picHotkey = 4;
        g_Global.isRecordInterface = 1;
        m_window = std::make_unique<ZDHelperGUI>(nullptr);
        m_window->show();
        m_window->activateWindow();
        // Key clicks are checked against the active window, so the test waits for activation
        // before anything is pressed.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_spy = std::make_unique<MessageSpy>(m_window.get(), "main");
        QCoreApplication::processEvents();
        // Drops whatever the window posted or played while starting, so the first check of a
        // function sees only its own input.
        takeCommands();
    }

    // The window opens the remembered camera by itself, and a record key
    // pressed here records on it for real: closed as the user closes it, the
    // window stops what it started, so that the next function finds the
    // engine idle rather than a recording it did not start.
    void cleanup()
    {
        // Results scripted by the finished function are dropped first, so that closing the window
        // and the idle check below see the engine's real state rather than a scripted one.
        ZDT_ClearScript(nullptr);
        // The spy goes before the window it watches.
        m_spy.reset();
        m_window->close();
        m_window.reset();
        // Stopping a recording can take time, so idleness is polled for up to 60 seconds instead
        // of being checked once.
        QTRY_VERIFY_WITH_TIMEOUT(engineIdle(), 60000);
    }

    void keysInIdOrder()
    {
        // The keys are ordered by id: F1 to F10 at positions 0 to 9, Escape at 10, and the
        // platform's full-screen key last, which must not be empty.
        const QList<QKeySequence> keys = ZDShotCut::boundKeys();
        QCOMPARE(keys.size(), 12);
        QCOMPARE(keys[0], QKeySequence(Qt::Key_F1));
        QCOMPARE(keys[9], QKeySequence(Qt::Key_F10));
        QCOMPARE(keys[10], QKeySequence(Qt::Key_Escape));
        QCOMPARE(keys[11], ZDHelperGUI::fullScreenKey());
        QVERIFY(!keys[11].isEmpty());
    }

    // Each row sets the three hotkey numbers and names the key clicked, with the commands and
    // sounds expected from that click.
    void hotKeyMap_data()
    {
        QTest::addColumn<int>("rec");
        QTest::addColumn<int>("pause");
        QTest::addColumn<int>("picture");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("expected");

        const QStringList record = {"4097", "ZD_play_system_sound(kind=0)"};
        const QStringList pause = {"4098", "ZD_play_system_sound(kind=1)"};
        const QStringList picture = {"4099", "ZD_play_system_sound(kind=2)"};
        QTest::newRow("F2 records") << 2 << 3 << 4 << int(Qt::Key_F2) << record;
        QTest::newRow("F3 pauses") << 2 << 3 << 4 << int(Qt::Key_F3) << pause;
        QTest::newRow("F4 takes a picture") << 2 << 3 << 4 << int(Qt::Key_F4) << picture;
        QTest::newRow("F1 unset") << 2 << 3 << 4 << int(Qt::Key_F1) << QStringList();
        QTest::newRow("F10 set") << 2 << 10 << 4 << int(Qt::Key_F10) << pause;
        // Numbers below 1 fall back to F1: a record number of 0 or a pause number of -7 both fire
        // on F1.
        QTest::newRow("0 acts as F1") << 0 << 3 << 4 << int(Qt::Key_F1) << record;
        QTest::newRow("negative acts as F1") << 2 << -7 << 4 << int(Qt::Key_F1) << pause;
        // Numbers above 10 bind nothing: 11 reaches neither F11 nor Escape, and 12 leaves F12
        // unbound.
        QTest::newRow("11 is not F11") << 11 << 3 << 4 << int(Qt::Key_F11) << QStringList();
        QTest::newRow("11 is not Escape") << 11 << 3 << 4 << int(Qt::Key_Escape) << QStringList();
        QTest::newRow("12 is never bound") << 2 << 12 << 4 << int(Qt::Key_F12) << QStringList();
        // On a shared key, record is chosen first, then pause, then picture: all three on 5
        // records, while pause and picture both on 6 pauses.
        QTest::newRow("record wins a shared key") << 5 << 5 << 5 << int(Qt::Key_F5) << record;
        QTest::newRow("pause wins over picture") << 2 << 6 << 6 << int(Qt::Key_F6) << pause;
    }

    void hotKeyMap()
    {
        QFETCH(int, rec);
        QFETCH(int, pause);
        QFETCH(int, picture);
        QFETCH(int, key);
        QFETCH(QStringList, expected);
        // The window was built in init with the defaults, so these rows pass only if the numbers
        // are read when a key arrives.
        g_Global.recHotkeyRec = rec;
        g_Global.recHotkeyPause = pause;
        g_Global.picHotkey = picture;
        // Worked out before the click, so the check below expects full screen only on a platform
        // whose full-screen key is the key clicked here.
        const bool fullScreenKey = QKeySequence(key) == ZDHelperGUI::fullScreenKey();

        QTest::keyClick(m_window.get(), Qt::Key(key));
        QCOMPARE(takeCommands(), expected);
        // Only the platform's full-screen key changes the window here.
        QCOMPARE(m_window->isFullScreenMode(), fullScreenKey);
    }

    void fullScreenAndEscape()
    {
        const QKeySequence fs = ZDHelperGUI::fullScreenKey();
        // Escape outside full screen changes nothing.
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QVERIFY(!m_window->isFullScreenMode());

        // The full-screen key toggles: a second press returns to normal, and Escape also leaves
        // full screen.
        QTest::keySequence(m_window.get(), fs);
        QVERIFY(m_window->isFullScreenMode());
        QTest::keySequence(m_window.get(), fs);
        QVERIFY(!m_window->isFullScreenMode());

        QTest::keySequence(m_window.get(), fs);
        QVERIFY(m_window->isFullScreenMode());
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QVERIFY(!m_window->isFullScreenMode());
        // None of these key presses posts a command or plays a sound.
        QVERIFY(takeCommands().isEmpty());
    }

    void rightMenuEntries_data()
    {
        QTest::addColumn<bool>("previewing");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QStringList>("texts");
        // The full-screen entry shows the platform's key in native text, so its expected text is
        // built at run time.
        const QString fs =
            "Full Screen(" + ZDHelperGUI::fullScreenKey().toString(QKeySequence::NativeText) + ")";
        QTest::newRow("no preview")
            << false << false
            << QStringList{"Open preview",  fs,     "Start Record (F2)", "Capture picture(F4)",
                           "Files manager", "Setup"};
        QTest::newRow("previewing")
            << true << false
            << QStringList{"Open preview",  fs,     "Start Record (F2)", "Capture picture(F4)",
                           "Files manager", "Setup"};
        // Only recording changes an entry text: "Start Record" turns into "Stop Record", still on
        // F2.
        QTest::newRow("recording")
            << true << true
            << QStringList{"Open preview",  fs,     "Stop Record (F2)", "Capture picture(F4)",
                           "Files manager", "Setup"};
    }

    // Preview, full screen and record need a running preview; picture,
    // files and settings are always offered.
    void rightMenuEntries()
    {
        QFETCH(bool, previewing);
        QFETCH(bool, recording);
        QFETCH(QStringList, texts);
        // Both flags set either way: the window may have opened the
        // remembered camera by itself by now.
        ZDT_ScriptResult("ZD_CheckState.previewing", previewing ? 1 : 0);
        ZDT_ScriptResult("ZD_CheckState.recording", recording ? 1 : 0);
        // Scripting preview as off keeps the first entry "Open preview" in every row;
        // rightMenuFollowsTheSwitches scripts 1 to get "Close preview".
        ZDT_ScriptResult("ZD_PreviewEnable", 0);

        // The caller owns the returned menu; the unique_ptr deletes it.
        std::unique_ptr<QMenu> menu(m_window->createRightMenu());
        QStringList seen;
        QList<int> data;
        QList<bool> enabled;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            seen << a->text();
            data << a->data().toInt();
            enabled << a->isEnabled();
        }
        QCOMPARE(seen, texts);
        // Entry data in menu order: 6 preview, 1 full screen, 2 record, 3 picture, 4 files, 5
        // setup; menu_right chooses its action by these numbers.
        QCOMPARE(data, (QList<int>{6, 1, 2, 3, 4, 5}));
        QCOMPARE(enabled, (QList<bool>{previewing, previewing, previewing, true, true, true}));
        // A separator follows every entry.
        QCOMPARE(menu->actions().size(), 12);
    }

    void rightMenuFollowsTheSwitches()
    {
        ZDT_ScriptResult("ZD_PreviewEnable", 1);
        g_Global.recHotkeyRec = 7;
        m_window->onFullScreen();
        // The menu is built after these changes, so its texts show the state at creation:
        // "Restore" in full screen and F7 for record.
        std::unique_ptr<QMenu> menu(m_window->createRightMenu());
        const QList<QAction*> actions = menu->actions();
        // Indices 0, 2 and 4 skip the separators that follow each entry.
        QCOMPARE(actions[0]->text(), QString("Close preview"));
        QCOMPARE(actions[2]->text(), QString("Restore"));
        QCOMPARE(actions[4]->text(), QString("Start Record (F7)"));
        // The second call toggles the window back out of full screen.
        m_window->onFullScreen();
    }

    void rightMenuActions_data()
    {
        QTest::addColumn<int>("data");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("record") << 2 << QStringList{"4097"};
        QTest::newRow("picture") << 3 << QStringList{"4099"};
        QTest::newRow("files") << 4 << QStringList{"4100"};
        // An unknown number posts nothing; 1, 5 and 6 are covered elsewhere because they change
        // the window rather than post a command.
        QTest::newRow("unknown") << 9 << QStringList();
    }

    void rightMenuActions()
    {
        QFETCH(int, data);
        QFETCH(QStringList, expected);
        // An action that belongs to no menu is enough to drive menu_right; only its data is set.
        QAction action;
        action.setData(data);
        m_window->menu_right(&action);
        QCOMPARE(takeCommands(), expected);
    }

    // "Setup" runs the settings window modally over the main window and
    // leaves nothing behind.
    void setupEntryRunsTheSettingsWindow()
    {
        QAction action;
        action.setData(5);
        QWidget* parent = nullptr;
        bool wasSettingsWindow = false;
        // The settings window runs modally, so menu_right returns only once it is closed; this
        // zero timer fires inside that modal loop, notes the widget and its parent, and rejects
        // it. If no modal widget appears, the flags stay unset and the checks below fail.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            wasSettingsWindow = qobject_cast<QSetupWnd*>(modal) != nullptr;
            if (modal) {
                parent = modal->parentWidget();
                static_cast<QDialog*>(modal)->reject();
            }
        });
        m_window->menu_right(&action);
        QVERIFY(wasSettingsWindow);
        QCOMPARE(parent, m_window.get());
        // A rejected settings window must not stay behind as a child of the main window.
        QVERIFY(m_window->findChildren<QSetupWnd*>().isEmpty());
        QVERIFY(takeCommands().isEmpty());
    }

    // Switching the preview off freezes the last frame under the cover;
    // switching it on takes the cover away.
    void previewSwitch()
    {
        QAction action;
        action.setData(6);
        // The same cover object is checked after both switches.
        QDisablePreviewWidget* cover = m_window->playerBar()->disableWidget();
        // Cleared so that first() below finds the screenshot taken by this switch.
        ZDT_ClearTrace();

        m_window->menu_right(&action);
        QVERIFY(traceLines("ZD_PreviewEnable").contains("ZD_PreviewEnable(enable=0)"));
        QVERIFY(cover->isVisible());
        QVERIFY(!cover->frozenFramePath().isEmpty());
        QVERIFY(traceLines("ZD_ScreenShot_bmp").first().endsWith(",mode=-1)"));
        // The cover matches the player bar's geometry, so it hides the whole preview area.
        QCOMPARE(cover->geometry(), m_window->playerBar()->geometry());

        ZDT_ClearTrace();
        // The same entry again switches the preview back on, since data 6 toggles it.
        m_window->menu_right(&action);
        QVERIFY(traceLines("ZD_PreviewEnable").contains("ZD_PreviewEnable(enable=1)"));
        QVERIFY(!cover->isVisible());
    }
};

// The window and the settings dialog are widgets, so the test runs under a QApplication.
ZD_TEST_MAIN(TestZDShotCut, QApplication)
#include "tst_zdshotcut.moc"
