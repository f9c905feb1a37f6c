// The record panel against the engine's scripted and virtual devices: the
// device lists and the remembered choice, opening with the remembered format,
// open failures, a device lost during a recording and its return, the record
// button's checks, pictures, GIFs and the engine's device messages.
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLCDNumber>
#include <QLabel>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTimer>

#include <cstring>

#include "capturetestsupport.h"
#include "qdevicesetupwnd.h"
#include "qfilesmanagerdlg.h"
#include "qmyfileshelper.h"
#include "qmypushbutton.h"
#include "qmyrecordbar.h"
#include "qnvidiacardneed.h"
#include "qsetupwnd.h"
#include "zdscopedlanguage.h"
#include "zdtestmain.h"

using namespace capturetest;

namespace
{

// The engine's device list for every test here: one camera of kind 0, two boxes of kind 3 with the
// same name whose paths differ only in the last digit, and one kind-2 audio input. The panel must
// tell the two boxes apart by path. The tests expect a virtual "Test Pattern Camera" and "Test
// Tone Microphone" to be listed after these entries.
const char* kDeviceScript = R"({"devices": [
  {"name": "Cam Zero", "path": "usb-VID_1111&PID_0001-1", "kind": 0,
   "formats": [{"width": 1280, "height": 720, "fps": 30, "fourcc": "YUY2", "codec": "YUY2"}]},
  {"name": "Veltrano Box HDMI", "path": "usb-VID_2222&PID_0002-1", "kind": 3,
   "formats": [{"width": 1920, "height": 1080, "fps": 60, "fourcc": "NV12", "codec": "NV12"}]},
  {"name": "Veltrano Box HDMI", "path": "usb-VID_2222&PID_0002-2", "kind": 3,
   "formats": [{"width": 1920, "height": 1080, "fps": 60, "fourcc": "NV12", "codec": "NV12"}]},
  {"name": "Line In", "path": "alsa-line-in", "kind": 2}
]})";

// A kind-3 box that one test adds while the program runs. Its first format is 3840x2160@30 and its
// second is 1920x1080@60, so a trace ending in "fmt=1920x1080@60)" shows that the panel passed
// over the first. The path must match the one given to ZDT_RemoveDevice at that test's end.
const char* kBox4k30 = R"({"name": "4K Box", "path": "usb-VID_048D&PID_9310-7", "kind": 3,
   "formats": [{"width": 3840, "height": 2160, "fps": 30, "fourcc": "P010", "codec": "P010"},
               {"width": 1920, "height": 1080, "fps": 60, "fourcc": "YUY2", "codec": "YUY2"}]})";

// Collects a combo's item texts in display order so a whole list can be compared at once. A combo
// with no items gives an empty list.
QStringList comboTexts(QComboBox* combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// Forgets the remembered video device and each per-device section the tests write to. A panel
// built afterwards therefore starts from its own default choice and from no saved audio choice or
// format.
void clearDefaults()
{
    g_pIni->remove("Record/default-video-device-name");
    g_pIni->remove("Record/default-video-device-path");
    // Each section is named after a device as it appears in the list: per-device keys such as
    // audio-device-name and last-width are stored under the device's name.
    for (const char* section : {"Cam Zero", "Veltrano Box HDMI", "Test Pattern Camera", "4K Box"})
        g_pIni->remove(section);
}

} // namespace

// Each test builds its own main window through makeBar and removes it in cleanup. The engine, its
// scripts and its trace persist across tests, so init and cleanup reset them.
class TestQMyRecordBar : public QObject
{
    Q_OBJECT

    ZDHelperGUI* m_win = nullptr;
    // Records the messages the main window receives. It is created as the window's child, and
    // cleanup deletes it before the window.
    MessageSpy* m_spy = nullptr;
    // The window's record panel. It is only valid while m_win exists, and it is reset to null
    // together with m_win.
    QMyRecordBar* m_bar = nullptr;
    // Records each message box the code shows. It answers every box with `answer`, which init sets
    // to 1 and some tests change.
    MessageBoxScript m_boxes;

    // A main window as the program makes it; its record panel lists the
    // devices at once and opens one 300 ms after it is shown.
    void makeBar(bool show)
    {
        // With this flag set, recordPanel() returns the record bar that the cast below expects.
        g_Global.isRecordInterface = 1;
        m_win = new ZDHelperGUI(nullptr);
        // The spy is parented to the window, so it receives the same engine messages from the time
        // the window exists.
        m_spy = new MessageSpy(m_win);
        m_bar = qobject_cast<QMyRecordBar*>(m_win->recordPanel());
        QVERIFY(m_bar);
        // Tests that pass false can select a device before the first showing, so that only the
        // first showing opens it.
        if (show)
            m_win->show();
    }

    // Shows the window and waits for its panel's first showing to be over.
    // An open seen earlier is no sign of it: a pick made while the window is
    // up opens at once, and the first showing still opens after it.
    void showAndOpen()
    {
        m_win->show();
        // The wait is on the panel's own state, not on an ZD_OpenDevice trace, for the reason
        // given above.
        QTRY_VERIFY_WITH_TIMEOUT(firstShowingsOver(m_win), 15000);
        QVERIFY(!traceLines("ZD_OpenDevice(").isEmpty());
        // Engine reports from the open, such as the opened message, are handed to the window
        // before the test checks anything.
        deliverReports();
    }

private slots:
    void initTestCase()
    {
        // The device script is written to the sandbox and named in VAZURIDAV_DEVICES before
        // startProgram runs. The engine's device list at start therefore holds the entries of
        // kDeviceScript.
        const QString script = zdtest::sandbox().path() + "/devices.json";
        writeFile(script, kDeviceScript);
        qputenv("VAZURIDAV_DEVICES", script.toLocal8Bit());
        zdtest::startProgram();
        // Engine messages go to the program's callback, as they do in the program. Without this,
        // none of the panel's MSG_ handlers would be reached from engine reports.
        ZD_SetMainMessageCallBack(zd_message_callback, nullptr);
    }

    void cleanupTestCase()
    {
        // The engine goes first, as in the program: its report thread may
        // still address the main window until it is released.
        zdtest::stopProgram();
    }

    void init()
    {
        // Results scripted by one test, such as a failing ZD_OpenDevice, must not carry into the
        // next.
        ZDT_ClearScript(nullptr);
        ZDT_ClearTrace();
        clearDefaults();
        // These globals are changed by the tests below, including through ReadSetupConfig. Each
        // test therefore starts from no HDR, no encoder capability slots, automatic file names,
        // the user's video folder and PNG pictures.
        g_Global.deviceHDR = 0;
        g_Global.hwCap = {};
        g_Global.recAutoName = true;
        g_Global.recSaveTo = CPublic::GetMyVideoPath();
        g_Global.picSaveTo = CPublic::GetMyVideoPath();
        g_Global.picExt = "png";
        g_Global.recVCodec = 0;
        g_Global.recHeight = 0;
        m_boxes.clear();
        // By default, each box is answered with 1, as if the user agreed.
        m_boxes.answer = 1;
    }

    void cleanup()
    {
        // A recording left running by a failed test is stopped while the window and the engine
        // still exist.
        if (m_win)
            m_win->StopRecord();
        ZDT_ClearScript(nullptr);
        // An empty hook lets file dialogs behave normally again after recordButtonTarget.
        CPublic::setFileDialogHook({});
        quietEngine();
        // The spy is deleted before the window that owns it. m_bar goes out of use with the window
        // and is set to null, because it points into the window.
        delete m_spy;
        m_spy = nullptr;
        delete m_win;
        m_win = nullptr;
        m_bar = nullptr;
        // Arrivals and removals of the next test go nowhere until its window
        // listens.
        ZD_StartUSBDeviceListen(g_Global.hCore, nullptr);
    }

    void listsByKindAndPicksTheFirst()
    {
        // The window is built but not shown, so the check below sees only what construction does.
        makeBar(false);
        QCOMPARE(comboTexts(m_bar->videoCombo),
                 QStringList({"Cam Zero", "Veltrano Box HDMI", "Veltrano Box HDMI",
                              "Test Pattern Camera"}));
        QCOMPARE(comboTexts(m_bar->audioCombo),
                 QStringList({"Auto", "Line In", "Test Tone Microphone"}));
        // "Auto" has the data value -1, which is never the index of a real audio device.
        QCOMPARE(m_bar->audioCombo->itemData(0).toInt(), -1);
        QCOMPARE(m_bar->videoCombo->currentIndex(), 0);
        QVERIFY(m_bar->audioCombo->isEnabled());
        // Building the panel lists the devices but opens none.
        QVERIFY(traceLines("ZD_OpenDevice(").isEmpty());
        // With devices present, the panel does not fall back to the no-device picture.
        QCOMPARE(g_Global.noDevicePicture, 0);
    }

    void rememberedDeviceByItsPlace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("audioEnabled");
        // The two identical boxes differ only by path, so the remembered path alone must decide
        // between index 1 and index 2. For either box the audio combo is locked on "Auto".
        QTest::newRow("second of two identical boxes") << "Veltrano Box HDMI"
                                                       << "usb-VID_2222&PID_0002-2" << 2 << false;
        QTest::newRow("first of two identical boxes") << "Veltrano Box HDMI"
                                                      << "usb-VID_2222&PID_0002-1" << 1 << false;
        // A known name with an unknown path must not select a box. The first entry, Cam Zero,
        // stays selected with audio free.
        QTest::newRow("name matches, path differs") << "Cam Zero"
                                                    << "usb-elsewhere" << 0 << true;
        // The virtual camera is remembered by its fixed path and lands at index 3, after the three
        // scripted video devices.
        QTest::newRow("virtual camera") << "Test Pattern Camera"
                                        << "VIRTUAL_TEST_PATTERN_CAMERA" << 3 << true;
    }
    void rememberedDeviceByItsPlace()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(int, current);
        QFETCH(bool, audioEnabled);
        // The choice is written before the panel is built, because the panel reads it while
        // listing devices.
        AfxWriteProfileString("Record", "default-video-device-name", name);
        AfxWriteProfileString("Record", "default-video-device-path", path);
        makeBar(false);
        QCOMPARE(m_bar->videoCombo->currentIndex(), current);
        QCOMPARE(m_bar->audioCombo->isEnabled(), audioEnabled);
        // A locked audio combo must also have been reset to "Auto", not just greyed out on an
        // earlier choice.
        if (!audioEnabled)
            QCOMPARE(m_bar->audioCombo->currentIndex(), 0);
    }

    void audioChoiceRememberedPerVideoDevice()
    {
        // The audio choice is stored in the Cam Zero section, so it applies only while that video
        // device is chosen.
        AfxWriteProfileString("Cam Zero", "audio-device-name", "Line In");
        makeBar(true);
        // The stored audio choice is already applied when the panel is built, before any open.
        QCOMPARE(m_bar->audioCombo->currentText(), QString("Line In"));
        showAndOpen();
        // The trace records what the panel asked the engine to open, in the form
        // "video=<name>,audio=<name>".
        QVERIFY2(traceLines("ZD_OpenDevice(").last().contains("video=Cam Zero,audio=Line In"),
                 qPrintable(traceLines("ZD_OpenDevice(").last()));
        // Choosing "Auto" stores an empty choice and reopens with a zeroed
        // audio record.
        ZDT_ClearTrace();
        m_bar->audioCombo->setCurrentIndex(0);
        // The default "x" is used so that an empty result proves an empty value was stored, rather
        // than the key being absent.
        QCOMPARE(AfxGetProfileString("Cam Zero", "audio-device-name", "x"), QString());
        QCOMPARE(traceLines("ZD_OpenDevice(").size(), 1);
        // Choosing "Auto" reopens exactly once, with an empty audio name.
        QVERIFY(traceLines("ZD_OpenDevice(").first().contains("audio=,"));
        // A box with its own audio forces "Auto" and locks it; another
        // device unlocks it again.
        m_bar->videoCombo->setCurrentIndex(2);
        QVERIFY(!m_bar->audioCombo->isEnabled());
        QCOMPARE(m_bar->audioCombo->currentIndex(), 0);
        m_bar->videoCombo->setCurrentIndex(0);
        QVERIFY(m_bar->audioCombo->isEnabled());
    }

    void openRemembersTheDevice()
    {
        makeBar(true);
        // Selecting a device on a shown window opens it immediately and makes it the remembered
        // device.
        m_bar->videoCombo->setCurrentIndex(2);
        deliverReports();
        QCOMPARE(AfxGetProfileString("Record", "default-video-device-path", ""),
                 QString("usb-VID_2222&PID_0002-2"));
        // The engine's opened message fills the device lines and publishes
        // the size.
        QCOMPARE(g_Global.devWidth, 1920);
        QCOMPARE(g_Global.devHeight, 1080);
        QCOMPARE(g_Global.devFps, 60);
        // The format line combines the codec with the size and rate from the script: NV12, 1920,
        // 1080 and 60 give "NV12: 1920x1080@60fps".
        QCOMPARE(m_bar->formatLine->text(), QString("NV12: 1920x1080@60fps"));
        QVERIFY(!m_bar->descriptionLine->text().isEmpty());
        // The window is destroyed here, within the test, so the next makeBar reads only what the
        // first window wrote to the settings.
        quietEngine();
        delete m_spy;
        delete m_win;
        m_spy = nullptr;
        m_win = nullptr;
        // The next run selects that same box, not its twin.
        makeBar(false);
        // Index 2 rather than 1 shows that the path was remembered, not only the shared name.
        QCOMPARE(m_bar->videoCombo->currentIndex(), 2);
    }

    void hidingBeforeTheFirstShowingOpensNothing()
    {
        // The window is shown, but the panel's first open is 300 ms away.
        makeBar(true);
        ZDT_ClearTrace();
        m_bar->showx(true);
        QTest::qWait(100);
        m_bar->showx(false);
        // The total wait of 600 ms runs past the 300 ms open. Hiding after 100 ms must have
        // cancelled that open.
        QTest::qWait(500);
        QVERIFY(traceLines("ZD_OpenDevice(").isEmpty());
    }

    void rememberedFormat_data()
    {
        QTest::addColumn<int>("videoIndex");
        QTest::addColumn<QString>("section");
        QTest::addColumn<int>("savedWidth");
        QTest::addColumn<QString>("expected");
        // With no saved format, the open carries an empty "fmt=" and the engine picks the format.
        QTest::newRow("nothing saved") << 0 << "Cam Zero" << 0 << "fmt=)";
        QTest::newRow("saved format") << 0 << "Cam Zero" << 1280 << "fmt=1280x720@30)";
    }
    void rememberedFormat()
    {
        QFETCH(int, videoIndex);
        QFETCH(QString, section);
        QFETCH(int, savedWidth);
        QFETCH(QString, expected);
        if (savedWidth) {
            // A full saved format is the last width, height, fps, codec value and codec name in
            // the device's section. The trace shows it back as "fmt=1280x720@30".
            AfxWriteProfileInt(section, "last-width", savedWidth);
            AfxWriteProfileInt(section, "last-height", 720);
            AfxWriteProfileInt(section, "last-fps", 30);
            AfxWriteProfileInt(section, "last-codec", 0x32595559);
            AfxWriteProfileString(section, "last-codec-name", "YUY2");
        }
        makeBar(true);
        m_bar->videoCombo->setCurrentIndex(videoIndex);
        showAndOpen();
        // The last open is the one checked, since earlier opens may be traced too.
        QVERIFY2(traceLines("ZD_OpenDevice(").last().endsWith(expected),
                 qPrintable(traceLines("ZD_OpenDevice(").last()));
    }

    void box4k30OpensAt1080p60WithItsHdrSetting()
    {
        // The box is added to the engine's live list, and its arrival is delivered before the
        // panel is built, so the box is listed.
        QVERIFY(ZDT_AddDevice(g_Global.hCore, kBox4k30) == 1);
        deliverReports();
        // Both the 4K30 HDR setting and an HDR device state are on, so the open must switch the
        // box's HDR flag and clear the HDR state.
        g_Global.hdr4k30 = 1;
        g_Global.deviceHDR = 1;
        // Chosen before the window shows, so that only the first showing
        // opens it.
        makeBar(false);
        m_bar->videoCombo->setCurrentIndex(m_bar->videoCombo->findText("4K Box"));
        showAndOpen();
        QVERIFY(traceLines("ZD_OpenDevice(").last().endsWith("fmt=1920x1080@60)"));
        QCOMPARE(traceLines("ZD_4k30_hdr_getset_hdrflag(").size(), 1);
        QVERIFY(traceLines("ZD_4k30_hdr_getset_hdrflag(").first().contains("set=1,flag=1"));
        // After the flag is set to 1, the device is no longer taken as HDR for this open.
        QCOMPARE(g_Global.deviceHDR, 0);
        // The box is removed again, so that it is not in the device list for later tests.
        QVERIFY(ZDT_RemoveDevice(g_Global.hCore, "usb-VID_048D&PID_9310-7") == 1);
        deliverReports();
    }

    void openFailures_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");
        // Each row has the scripted ZD_OpenDevice result, the answer given to the box, and a piece
        // of the box's text. An empty text means that no box is expected, as for -9.
        QTest::newRow("no device") << -1 << 1 << "No found capture device Cam Zero";
        // The answer 0 declines the question that the camera-permission box asks.
        QTest::newRow("camera denied, no") << -2 << 0 << "permission to access the camera";
        QTest::newRow("preview failed") << -3 << 1 << "Open device failed. Start preview failed";
        QTest::newRow("microphone denied") << -4 << 1 << "permission to open the audio device";
        QTest::newRow("other") << -9 << 1 << "";
    }
    void openFailures()
    {
        QFETCH(int, result);
        QFETCH(int, answer);
        QFETCH(QString, message);
        ZDT_ScriptResult("ZD_OpenDevice", result);
        m_boxes.answer = answer;
        makeBar(true);
        // Only the log written by this open is searched, since earlier tests left their own lines.
        const QString logBefore = logText();
        showAndOpen();
        QCOMPARE(m_boxes.boxes.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QVERIFY2(m_boxes.boxes.first().text.contains(message),
                     qPrintable(m_boxes.boxes.first().text));
        QVERIFY(logText()
                    .mid(logBefore.size())
                    .contains(QString("ZD_OpenDevice failed.(Cam Zero)(%1)").arg(result)));
        // Each failure is reported to error tracking exactly once.
        QCOMPARE(traceLines("GA_TrackError(").size(), 1);
    }

    void deviceLostDuringARecordingKeepsTheFile()
    {
        makeBar(true);
        showAndOpen();
        // A scripted result of 1 makes ZD_StartRecord succeed, so StartRecord returns 1.
        ZDT_ScriptResult("ZD_StartRecord", 1);
        QCOMPARE(m_win->StartRecord(), 1);
        // From here the engine reports a recording in progress, so the loss is handled as a loss
        // during a recording.
        ZDT_ScriptResult("ZD_CheckState.recording", 1);
        const QString file = m_win->recordKeeper()->filePath();
        // The file is given 2048 bytes, so there is a real file for the catalog to list and for
        // the check that it still exists.
        writeFile(file, QByteArray(2048, 'r'));
        // The catalog count before the removal is saved, so that exactly one new entry can be
        // proven.
        const int before = int(g_Global.pFilesCatalog->files.size());
        ZDT_ClearTrace();

        // Cam Zero is the device the panel opened, since no other device was remembered. Removing
        // it is the lost-device case.
        QVERIFY(ZDT_RemoveDevice(g_Global.hCore, "usb-VID_1111&PID_0001-1") == 1);
        deliverReports();
        QCOMPARE(int(g_Global.pFilesCatalog->files.size()), before + 1);
        QCOMPARE(FileItemPath(g_Global.pFilesCatalog->files.last()), file);
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(traceLines("ZD_StopRecord(").size(), 1);
        QCOMPARE(traceLines("ZD_CloseDevice(").size(), 1);
        // The window is told of the loss exactly once.
        QCOMPARE(m_spy->of(MSG_DEVICE_LOST).size(), 1);
        QCOMPARE(m_bar->videoCombo->findText("Cam Zero"), -1);
        // A lost device makes the list reload open what is there now.
        QCOMPARE(traceLines("ZD_OpenDevice(").size(), 1);
        QVERIFY(traceLines("ZD_OpenDevice(").first().contains("video=Veltrano Box HDMI"));
        // A successful reopen of another device clears the lost flag.
        QCOMPARE(m_bar->deviceLost, uint8_t(0));
        ZDT_ClearScript("ZD_CheckState.recording");

        // The box comes back: it is listed again, and the open device stays.
        ZDT_ClearTrace();
        QVERIFY(ZDT_AddDevice(g_Global.hCore,
                              R"({"name": "Cam Zero", "path": "usb-VID_1111&PID_0001-1",
                                  "kind": 0})") == 1);
        deliverReports();
        QVERIFY(m_bar->videoCombo->findText("Cam Zero") >= 0);
        // An arrival while a device is open updates the list but opens nothing.
        QVERIFY(traceLines("ZD_OpenDevice(").isEmpty());
    }

    void lostDeviceWithNothingElseOpensWhenOneArrives()
    {
        // Cam Zero is remembered, so it is the device that is open when it is removed.
        AfxWriteProfileString("Record", "default-video-device-name", "Cam Zero");
        AfxWriteProfileString("Record", "default-video-device-path", "usb-VID_1111&PID_0001-1");
        makeBar(true);
        showAndOpen();
        // Every other video device refuses to open, so the lost flag stays.
        ZDT_ScriptResult("ZD_OpenDevice", -3);
        // Each failure box from the refused opens is answered with 1.
        m_boxes.answer = 1;
        QVERIFY(ZDT_RemoveDevice(g_Global.hCore, "usb-VID_1111&PID_0001-1") == 1);
        deliverReports();
        QCOMPARE(m_bar->deviceLost, uint8_t(1));
        ZDT_ClearScript("ZD_OpenDevice");
        ZDT_ClearTrace();
        QVERIFY(ZDT_AddDevice(g_Global.hCore,
                              R"({"name": "Cam Zero", "path": "usb-VID_1111&PID_0001-1",
                                  "kind": 0})") == 1);
        deliverReports();
        // Now that opens succeed again, the device's return is what triggers the single open.
        QCOMPARE(traceLines("ZD_OpenDevice(").size(), 1);
        QCOMPARE(m_bar->deviceLost, uint8_t(0));
    }

    void lostDeviceFinishesARecordingTheEngineGaveUp()
    {
        // The window is not shown, so nothing opens. The engine only reports what the scripts
        // below say.
        makeBar(false);
        ZDT_ScriptResult("ZD_StartRecord", 1);
        QCOMPARE(m_win->StartRecord(), 1);
        writeFile(m_win->recordKeeper()->filePath(), "x");
        // The engine already reports neither device nor recording.
        ZDT_ScriptResult("ZD_CheckState.open", 0);
        ZDT_ScriptResult("ZD_CheckState.recording", 0);
        const int before = int(g_Global.pFilesCatalog->files.size());
        // DeviceLost is called directly instead of through a removal. The recording must be
        // finished even though the engine no longer reports one.
        m_bar->DeviceLost();
        // The panel's clock has stopped, and the file was added to the catalog.
        QVERIFY(!m_win->recordKeeper()->clock()->isActive());
        QCOMPARE(int(g_Global.pFilesCatalog->files.size()), before + 1);
    }

    // A settings file without a DUD section means the settings' defaults:
    // the share server gets the preview at 1280x720@30, 3 Mbit/s.
    void shareLivePictureFollowsTheSettings_data()
    {
        QTest::addColumn<int>("running");
        QTest::addColumn<int>("enableLive");
        QTest::addColumn<QString>("call");
        // A preview is shared only while the server runs and live sharing is enabled. The default
        // settings then give 1280x720 at 30 fps and 3072 kbps.
        QTest::newRow("sharing, defaults") << 1 << 1 << "size=1280x720,fps=30,kbps=3072";
        QTest::newRow("server stopped") << 0 << 1 << "";
        QTest::newRow("live turned off") << 1 << 0 << "";
    }
    void shareLivePictureFollowsTheSettings()
    {
        QFETCH(int, running);
        QFETCH(int, enableLive);
        QFETCH(QString, call);
        // Without the DUD section, ReadSetupConfig fills the share settings with their defaults.
        // The values set by earlier tests are therefore not reused.
        g_pIni->remove("DUD");
        // The whole global state is saved first, so that dudEnableLive can be restored.
        const GLOBAL_PARAMS saved = g_Global;
        ReadSetupConfig();
        // init() runs again after the reload, putting back the fields that it sets.
        init();
        g_Global.dudRunning = running;
        g_Global.dudEnableLive = enableLive;
        // The live start is scripted to succeed, so no failure box comes up and the box list below
        // stays empty.
        ZDT_ScriptResult("ZD_StartDUD_live", 1);
        makeBar(true);
        showAndOpen();
        // The calls are copied before the flags are reset. The server flag is cleared before any
        // comparison that could end the test.
        const QStringList calls = traceLines("ZD_StartDUD_live(");
        g_Global.dudRunning = 0;
        g_Global.dudEnableLive = saved.dudEnableLive;
        QCOMPARE(m_boxes.texts(), QStringList());
        QCOMPARE(calls.size(), call.isEmpty() ? 0 : 1);
        if (!call.isEmpty())
            QVERIFY2(calls.first().contains(call), qPrintable(calls.first()));
    }

    void removalOfAnotherDeviceStopsNothing()
    {
        // A kind-1 device is added, and the count check below shows it appears in the video list.
        QVERIFY(ZDT_AddDevice(g_Global.hCore, R"({"name": "Spare", "path": "usb-spare",
                                                  "kind": 1})") == 1);
        deliverReports();
        makeBar(true);
        showAndOpen();
        // The count is taken with the spare listed.
        const int count = m_bar->videoCombo->count();
        ZDT_ClearTrace();
        QVERIFY(ZDT_RemoveDevice(g_Global.hCore, "usb-spare") == 1);
        deliverReports();
        QVERIFY(traceLines("ZD_CloseDevice(").isEmpty());
        // The removed device leaves the list, while the open device stays open and nothing is
        // marked lost.
        QCOMPARE(m_bar->videoCombo->count(), count - 1);
        QCOMPARE(m_bar->deviceLost, uint8_t(0));
    }

    void filesWindowMutesAndGivesTheButtonBack()
    {
        // With this setting, opening the files window mutes the panel.
        g_Global.autoMuteWhenShowFilesDlg = 1;
        makeBar(true);
        showAndOpen();
        QVERIFY(!m_bar->muted);
        ZDT_ClearTrace();
        // The click opens the files manager and returns, so the checks below run while the window
        // is still open.
        m_bar->btnFilesClick();
        QFilesManagerDlg* window = QFilesManagerDlg::openInstance();
        QVERIFY(window);
        // The window belongs to the panel, which also disables its files button while the window
        // is open.
        QCOMPARE(window->parentWidget(), static_cast<QWidget*>(m_bar));
        QVERIFY(!m_bar->btnFiles->isEnabled());
        QCOMPARE(m_bar->mutedForFiles, uint8_t(1));
        QVERIFY(m_bar->muted);
        // The mute is made through ZD_AdjustVolume with -255.
        QVERIFY(traceLines("ZD_AdjustVolume(").last().contains("-255"));
        // The hot key while it is open raises the same window.
        SendMessage(m_bar, MSG_HOTKEY_COMMAND, CMD_OPEN_FILES_MANAGER, 0, nullptr);
        QCOMPARE(QFilesManagerDlg::openInstance(), window);
        window->close();
        // The window closes on its own schedule, so the test waits until the panel sees that no
        // instance remains.
        QTRY_VERIFY(!QFilesManagerDlg::openInstance());
        QVERIFY(m_bar->btnFiles->isEnabled());
        QVERIFY(!m_bar->muted);
        // The flag records that this window did the muting, so closing it may unmute.
        QCOMPARE(m_bar->mutedForFiles, uint8_t(0));

        // Opened while muted already: closing it leaves the sound off.
        m_bar->Mute_Audio();
        m_bar->btnFilesClick();
        QCOMPARE(m_bar->mutedForFiles, uint8_t(0));
        QFilesManagerDlg::openInstance()->close();
        QTRY_VERIFY(!QFilesManagerDlg::openInstance());
        QVERIFY(m_bar->muted);
        // The setting is put back, since init does not reset it.
        g_Global.autoMuteWhenShowFilesDlg = 0;
    }

    void deviceSetupReopensWithTheChosenFormat()
    {
        AfxWriteProfileString("Record", "default-video-device-name", "Cam Zero");
        AfxWriteProfileString("Record", "default-video-device-path", "usb-VID_1111&PID_0001-1");
        makeBar(true);
        showAndOpen();
        QCOMPARE(m_bar->videoCombo->currentText(), QString("Cam Zero"));
        ZDT_ClearTrace();
        // btnVideoDevSetupClick runs the setup window's modal loop. This timer fires inside that
        // loop and acts on the window once it is the active modal widget.
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<QDeviceSetupWnd*>(QApplication::activeModalWidget())) {
                d->curCapacity.width = 1280;
                d->curCapacity.height = 720;
                d->curCapacity.fps = 30;
                d->curCapacity.fourcc = 0x32595559;
                std::strcpy(d->curCapacity.codecName, "YUY2");
                // Accepting with a format set makes the panel save that format and reopen with it.
                d->done(1);
            }
        });
        poll.start(10);
        m_bar->btnVideoDevSetupClick();
        // The chosen format is saved in the device's own section, under the same keys that
        // rememberedFormat writes.
        QCOMPARE(AfxGetProfileInt("Cam Zero", "last-width", 0), 1280);
        QCOMPARE(AfxGetProfileString("Cam Zero", "last-codec-name", ""), QString("YUY2"));
        QCOMPARE(traceLines("ZD_OpenDevice(").size(), 1);
        QVERIFY(traceLines("ZD_OpenDevice(").first().endsWith("fmt=1280x720@30)"));

        // Cancelled: nothing reopens, the saved filters are put back.
        disconnect(&poll, nullptr, nullptr, nullptr);
        connect(&poll, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<QDeviceSetupWnd*>(QApplication::activeModalWidget()))
                d->done(0);
        });
        ZDT_ClearTrace();
        m_bar->btnVideoDevSetupClick();
        QVERIFY(traceLines("ZD_OpenDevice(").isEmpty());
        // On cancel, the saved filters are put back through exactly one ZD_DeleteFilter call.
        QCOMPARE(traceLines("ZD_DeleteFilter(").size(), 1);
    }

    // The panel's settings button opens the settings window modally over the
    // main window, on its first page, and leaves nothing behind.
    void settingsButtonOpensTheSettingsWindow()
    {
        makeBar(false);
        QWidget* parentSeen = nullptr;
        QString pageSeen;
        QTimer poll;
        // The window is inspected from inside its modal loop, the same way as the device setup
        // window.
        connect(&poll, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<QSetupWnd*>(QApplication::activeModalWidget())) {
                parentSeen = d->parentWidget();
                pageSeen = d->findChild<QTabWidget*>("tab")->currentWidget()->objectName();
                // Rejecting ends the modal loop, so the click below returns.
                d->reject();
            }
        });
        poll.start(10);
        m_bar->btnSetup->click();
        QCOMPARE(parentSeen, static_cast<QWidget*>(m_win));
        QCOMPARE(pageSeen, QString("wd_general"));
        // No settings window remains as a child of the main window after the click returns.
        QVERIFY(m_win->findChildren<QSetupWnd*>().isEmpty());
    }

    void twoPicturesInOneSecondGetTwoFiles()
    {
        const QString first = getPictPathName(".png");
        const QString second = getPictPathName(".png");
        // Two names asked for within one second must still differ.
        QVERIFY(first != second);
        QVERIFY(first.startsWith(g_Global.picSaveTo + "/Pic"));
        // Names already on disk (a file, a link to nothing) are skipped: put at
        // the first two names of a second not handed out yet, then asked for
        // within that second.
        const auto baseAt = [](const QDateTime& t) {
            return g_Global.picSaveTo + "/Pic" + t.toString("yyyyMMddHHmmss");
        };
        QString base, got;
        bool inThatSecond = false;
        for (int attempt = 0; attempt < 5 && !inThatSecond; ++attempt) {
            // The next second is chosen because no name has been handed out for it yet. The check
            // below then shows the panel skipped the names prepared for that second.
            base = baseAt(QDateTime::currentDateTime().addSecs(1));
            writeFile(base + ".png", "p");
            // The link points at a file that does not exist, so it is a dangling link that must
            // still count as a used name.
            QVERIFY(QFile::link(base + "-gone.png", base + "_2.png"));
            // The timestamps have a fixed width and share one prefix, so comparing the strings
            // orders them by time.
            QTRY_VERIFY_WITH_TIMEOUT(baseAt(QDateTime::currentDateTime()) >= base, 2000);
            // Here the base name and base_2 are taken, so the next free name is base_3.
            got = getPictPathName(".png");
            QFile::remove(base + ".png");
            QFile::remove(base + "_2.png");
            // A loaded machine may have let the second go by meanwhile.
            inThatSecond = got.startsWith(base);
        }
        // At most five tries are made. If no try landed within its second, this comparison fails.
        QCOMPARE(got, base + "_3.png");
    }

    void pictureSavedIsListed()
    {
        makeBar(true);
        showAndOpen();
        const QString path = g_Global.picSaveTo + "/Pic-listed.png";
        writeFile(path, QByteArray(100, 'p'));
        const int before = int(g_Global.pFilesCatalog->files.size());
        // The saved picture's path travels as the report's text, in both the lParam and the
        // pointer, as the flags say.
        ZDT_InjectReport(g_Global.hCore, nullptr, MSG_PICTURE_SAVED, 0, 0,
                         path.toUtf8().constData(), ZDT_TEXT_IN_LPARAM | ZDT_TEXT_IN_PTR);
        deliverReports();
        // The report alone adds the picture to the file catalog, as the last entry.
        QCOMPARE(int(g_Global.pFilesCatalog->files.size()), before + 1);
        QCOMPARE(FileItemPath(g_Global.pFilesCatalog->files.last()), path);
    }

    void gifProgressAndEnd()
    {
        makeBar(false);
        // The path is set directly, so no real GIF capture is needed. The file exists, so it can
        // be listed.
        m_bar->gifPath = g_Global.picSaveTo + "/Pic-anim.gif";
        writeFile(m_bar->gifPath, "GIF89a");
        SendMessage(m_bar, MSG_GIF_STATE, 2, 999, nullptr);
        // During a capture, lParam appears as whole seconds with the fraction dropped: 999 shows 0
        // and 1500 shows 1.
        QCOMPARE(m_bar->btnGif->text(), QString("0"));
        SendMessage(m_bar, MSG_GIF_STATE, 2, 1500, nullptr);
        QCOMPARE(m_bar->btnGif->text(), QString("1"));
        const int before = int(g_Global.pFilesCatalog->files.size());
        SendMessage(m_bar, MSG_GIF_STATE, 1, 0, nullptr);
        QCOMPARE(m_bar->btnGif->text(), QString());
        // The end report clears the button's text and lists the GIF once.
        QCOMPARE(int(g_Global.pFilesCatalog->files.size()), before + 1);
        // A second end report lists nothing more.
        SendMessage(m_bar, MSG_GIF_STATE, 1, 0, nullptr);
        QCOMPARE(int(g_Global.pFilesCatalog->files.size()), before + 1);
    }

    void recordButtonChecks_data()
    {
        QTest::addColumn<int>("hdr");
        QTest::addColumn<int>("vcodec");
        QTest::addColumn<int>("recHeight");
        QTest::addColumn<int>("devHeight");
        QTest::addColumn<int>("slotSet");
        QTest::addColumn<int>("previewing");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("starts");
        // The slot columns pick one entry of g_Global.hwCap to set, and -1 sets none. The height
        // checked is recHeight, or the device height when recHeight is 0, as the rows show:
        // "vcodec 1 at 1081" has recHeight 0 and device height 1081.
        QTest::newRow("hdr without the encoder test: silent")
            << 1 << 0 << 0 << 1080 << -1 << 1 << "" << false;
        // Slot 13 is the HDR encoder row. The test also sets slot 14 for it, and with both set no
        // encoder test dialog appears.
        QTest::newRow("hdr with the encoder") << 1 << 0 << 0 << 1080 << 13 << 1 << "" << true;
        QTest::newRow("vcodec 0 untested") << 0 << 0 << 0 << 2160 << -1 << 1 << "" << true;
        QTest::newRow("vcodec 4 untested") << 0 << 4 << 0 << 2160 << -1 << 1 << "" << true;
        // Slot 3 is set but the 1080 case needs slot 0, so the start is refused with the
        // invalid-encoder box.
        QTest::newRow("vcodec 1 at 1080 needs slot 0")
            << 0 << 1 << 0 << 1080 << 3 << 1 << "The encoder of recording mp4 is invalid" << false;
        QTest::newRow("vcodec 1 at 1081 uses slot 3")
            << 0 << 1 << 0 << 1081 << 3 << 1 << "" << true;
        QTest::newRow("vcodec 2 at 1080") << 0 << 2 << 1080 << 2160 << 1 << 1 << "" << true;
        QTest::newRow("vcodec 3 above 1080") << 0 << 3 << 1440 << 0 << 5 << 1 << "" << true;
        QTest::newRow("vcodec 5 at 2160 needs slot 9")
            << 0 << 5 << 2160 << 0 << 6 << 1 << "The encoder of recording mp4 is invalid" << false;
        // Without a preview, the first check refuses before any encoder rule is applied.
        QTest::newRow("no preview")
            << 0 << 0 << 0 << 1080 << -1 << 0 << "Please open capture device firstly." << false;
    }
    void recordButtonChecks()
    {
        QFETCH(int, hdr);
        QFETCH(int, vcodec);
        QFETCH(int, recHeight);
        QFETCH(int, devHeight);
        QFETCH(int, slotSet);
        QFETCH(int, previewing);
        QFETCH(QString, message);
        QFETCH(bool, starts);
        makeBar(false);
        g_Global.deviceHDR = hdr;
        g_Global.recVCodec = vcodec;
        g_Global.recHeight = recHeight;
        g_Global.devHeight = devHeight;
        // Only the slot chosen by the row is marked, since init has cleared the others.
        if (slotSet >= 0)
            g_Global.hwCap[slotSet] = 1;
        if (slotSet == 13)
            g_Global.hwCap[14] = 1;
        ZDT_ScriptResult("ZD_CheckState.previewing", previewing);
        ZDT_ScriptResult("ZD_StartRecord", 1);
        // The encoder test dialog, should it come up, is closed by its
        // window's close button: no test was made.
        bool encoderDialog = false;
        QTimer poll;
        // The encoder test dialog is modal. It is closed from inside its loop as if by the close
        // button, so that no test is run.
        connect(&poll, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<qNvidiaCardNeed*>(QApplication::activeModalWidget())) {
                encoderDialog = true;
                d->done(0);
            }
        });
        poll.start(10);
        m_bar->btnRecordStartClick();
        poll.stop();
        // The dialog comes up exactly when HDR is on and the HDR encoder slots are not set.
        QCOMPARE(encoderDialog, hdr != 0 && slotSet != 13);
        QCOMPARE(traceLines("ZD_StartRecord(").size(), starts ? 1 : 0);
        if (message.isEmpty()) {
            // When no refusal is expected, boxes may appear only if the recording starts, for
            // example the warning about low free space.
            QVERIFY2(m_boxes.boxes.isEmpty() || starts, qPrintable(m_boxes.texts().join("|")));
        } else {
            QCOMPARE(m_boxes.boxes.size(), 1);
            QVERIFY(m_boxes.boxes.first().text.startsWith(message));
        }
        // Whatever the outcome, the record button is usable again afterwards.
        QVERIFY(m_bar->btnRecord->isEnabled());
    }

    void recordButtonTarget()
    {
        makeBar(false);
        ZDT_ScriptResult("ZD_CheckState.previewing", 1);
        ZDT_ScriptResult("ZD_StartRecord", 1);
        // Automatic naming is off, so the panel must ask for a file through the file dialog hook.
        g_Global.recAutoName = false;
        // With format 4, the dialog filter offers only .ts files.
        g_Global.recFormat = 4;
        QString filter;
        const QString chosen = CPublic::GetMyVideoPath() + "/Chosen.ts";
        bool accept = false;
        // The hook records the filter and always proposes the chosen path. It accepts only when
        // `accept` is true.
        CPublic::setFileDialogHook([&](FileDialogRequest& r) {
            filter = r.filter;
            r.answer = QStringList{chosen};
            return accept;
        });
        // Cancelled: nothing starts and the button is usable again.
        m_bar->btnRecordStartClick();
        QCOMPARE(filter, QString("Media files(*.ts)"));
        QVERIFY(traceLines("ZD_StartRecord(").isEmpty());
        QVERIFY(m_bar->btnRecord->isEnabled());
        QVERIFY(m_boxes.boxes.isEmpty());

        // Accepted: the free space is asked of the folder the file goes to.
        accept = true;
        m_boxes.answer = 1;
        m_bar->btnRecordStartClick();
        const QStorageInfo volume(CPublic::GetMyVideoPath());
        // The warning box is expected only when the video folder's volume has fewer than
        // 1048576000 free bytes. Its answer, 1, lets the start continue.
        const bool low = volume.bytesFree() < 1048576000;
        QCOMPARE(m_boxes.boxes.size(), low ? 1 : 0);
        QCOMPARE(traceLines("ZD_StartRecord(").size(), 1);
        // The engine is asked to record to the file picked in the dialog.
        QVERIFY(traceLines("ZD_StartRecord(").first().contains("Chosen.ts"));
        // The recording is stopped here, so that cleanup does not have to stop it.
        m_win->StopRecord();
    }

    void invalidSavePath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("makeFile");
        const QString root = zdtest::sandbox().path();
        // Each row gives a save folder that cannot take the recording. makeFile puts a plain file
        // at that path first.
        QTest::newRow("folder and its parent missing") << root + "/missing/folder" << false;
        // Its parent could take a file of the folder's name, which once let
        // the path test pass and the start fail with a bare number.
        QTest::newRow("folder missing, parent there") << root + "/gone" << false;
        QTest::newRow("a file where the folder should be") << root + "/plainfile" << true;
    }

    // A save folder that cannot take the recording is refused before the
    // engine is asked, with advice that applies on this platform.
    void invalidSavePath()
    {
        QFETCH(QString, folder);
        QFETCH(bool, makeFile);
        makeBar(false);
        ZDT_ScriptResult("ZD_CheckState.previewing", 1);
        // A start would succeed if it were reached. Only the path check can stop it.
        ZDT_ScriptResult("ZD_StartRecord", 1);
        if (makeFile) {
            // Opening for writing creates an empty file where the folder should be.
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        g_Global.recSaveTo = folder;
        m_bar->btnRecordStartClick();
        QCOMPARE(m_boxes.boxes.size(), 1);
        QCOMPARE(m_boxes.boxes.first().text,
                 "The saving path " + folder +
                     " is invalid.\nPlease check that the folder exists, that you may write to "
                     "it, and that its disk is neither full nor read-only.");
        QVERIFY(traceLines("ZD_StartRecord(").isEmpty());
        QVERIFY(m_bar->btnRecord->isEnabled());
        // The test left nothing where the folder should be.
        QCOMPARE(QFileInfo::exists(folder), makeFile);
        QFile::remove(folder);
    }

    void startFailureIsShown()
    {
        makeBar(false);
        ZDT_ScriptResult("ZD_CheckState.previewing", 1);
        // The engine refuses with -3, and that code appears in the box text.
        ZDT_ScriptResult("ZD_StartRecord", -3);
        m_bar->btnRecordStartClick();
        QCOMPARE(m_boxes.boxes.size(), 1);
        QCOMPARE(m_boxes.boxes.first().text,
                 QString("Start recored failed (-3).\nMaybe the video encoder is not supported, "
                         "you can switch to H264(software) encoder and try again."));
    }

    void recordButtonStopsARunningRecordingWithoutAQuestion()
    {
        makeBar(true);
        ZDT_ScriptResult("ZD_StartRecord", 1);
        QCOMPARE(m_win->StartRecord(), 1);
        writeFile(m_win->recordKeeper()->filePath(), "x");
        // Five seconds in: past the guard of the user's first seconds.
        const qint64 fiveIn = m_win->recordKeeper()->startedAt() + 5;
        m_win->recordKeeper()->setClock([fiveIn] { return fiveIn; });
        ZDT_ScriptResult("ZD_CheckState.recording", 1);
        // With the recording reported, the pause button appears, which the check below needs.
        deliverReports();
        QVERIFY(!m_bar->btnPause->isHidden());
        SendMessage(m_bar, MSG_HOTKEY_COMMAND, CMD_RECORD_START_STOP, 0, nullptr);
        QVERIFY(m_boxes.boxes.isEmpty());
        QVERIFY(!m_win->recordKeeper()->clock()->isActive());
        QVERIFY(m_bar->btnPause->isHidden());
        // After the stop, the button's text shows the record hot key again.
        QCOMPARE(m_bar->btnRecord->text(), QString("Record(F%1)").arg(g_Global.recHotkeyRec));
    }

    void pausedClockBlinks()
    {
        makeBar(true);
        // State 0 makes the elapsed time display visible.
        SendMessage(m_bar, MSG_RECORD_STATE, 0, 0, nullptr);
        QVERIFY(m_bar->elapsedDisplay->isVisible());
        // Each tick sends a time report with state 2 and grabs what the display then shows.
        auto tick = [this] {
            SendMessage(m_bar, MSG_RECORD_STATE, 2, 3725, nullptr);
            return m_bar->elapsedDisplay->grab().toImage();
        };
        // A display with an empty string gives the blank image that the ticks are compared
        // against.
        m_bar->elapsedDisplay->display(QString());
        const QImage blank = m_bar->elapsedDisplay->grab().toImage();
        // Not paused: every tick shows the time.
        const QImage time = tick();
        QVERIFY(time != blank);
        QCOMPARE(tick(), time);
        QCOMPARE(tick(), time);
        // Paused: time and blank take turns.
        m_bar->paused = 1;
        QList<QImage> seen;
        for (int i = 0; i < 4; ++i)
            seen << tick();
        QVERIFY(seen[0] != seen[1]);
        QCOMPARE(seen[2], seen[0]);
        QCOMPARE(seen[3], seen[1]);
        // Whichever phase comes first, one of each pair is blank and the other shows the time.
        QVERIFY(seen[0] == blank || seen[1] == blank);
        QVERIFY(seen[0] == time || seen[1] == time);
        // Hot key 4098 while not recording pauses nothing.
        ZDT_ClearTrace();
        SendMessage(m_bar, MSG_HOTKEY_COMMAND, CMD_RECORD_PAUSE, 0, nullptr);
        QVERIFY(traceLines("ZD_PauseRecord(").isEmpty());
    }

    void audioNot48kHz()
    {
        makeBar(false);
        // A wParam of 1 reports a 48 kHz device and shows nothing. A wParam of 0 brings up the
        // box.
        SendMessage(m_bar, MSG_AUDIO_NOT_48KHZ, 1, 0, nullptr);
        QVERIFY(m_boxes.boxes.isEmpty());
        SendMessage(m_bar, MSG_AUDIO_NOT_48KHZ, 0, 0, nullptr);
        QCOMPARE(m_boxes.boxes.size(), 1);
        QVERIFY(m_boxes.boxes.first().text.startsWith("This audio capture device does not record"));
    }

    // What the user is told to do is done on this system, the same whether
    // the shipped English file is in force or the program's own text is.
    void adviceTexts_data()
    {
        const QString sound = "This audio capture device does not record at 48 kHz, so its sound "
                              "is converted to 48 kHz as it is recorded, which can lower its "
                              "quality a little. The device itself offers no 48 kHz, so no sound "
                              "setting of the system changes this: for the best sound, choose an "
                              "audio capture device that records at 48 kHz.";
        const QString camera =
            "The program does not have permission to access the camera. This user may not open "
            "the camera device: please ask the administrator to add this user to the video group "
            "(then log in again) or to give this user access in the device's permissions. Do you "
            "want to visit the FAQ?";
        const QString english = ZD_TEST_RESOURCES_DIR "/lang/English.txt";
        // The ScopedLanguage for each row uses either the shipped English file or no file at all,
        // and the box text must be the same in both cases.
        QTest::addColumn<QString>("language");  // empty: the program's own text
        QTest::addColumn<bool>("cameraDenied"); // else: sound not at 48 kHz
        QTest::addColumn<QString>("text");
        QTest::newRow("sound, own text") << QString() << false << sound;
        QTest::newRow("sound, English file") << english << false << sound;
        QTest::newRow("camera, own text") << QString() << true << camera;
        QTest::newRow("camera, English file") << english << true << camera;
    }
    void adviceTexts()
    {
        QFETCH(QString, language);
        QFETCH(bool, cameraDenied);
        QFETCH(QString, text);
        const zdtest::ScopedLanguage scoped(language);
        if (cameraDenied) {
            ZDT_ScriptResult("ZD_OpenDevice", ZD_OPEN_CAMERA_DENIED);
            // The camera box asks a question, which the answer 0 declines.
            m_boxes.answer = 0;
            makeBar(true);
            showAndOpen();
        } else {
            makeBar(false);
            SendMessage(m_bar, MSG_AUDIO_NOT_48KHZ, 0, 0, nullptr);
        }
        QCOMPARE(m_boxes.boxes.size(), 1);
        QCOMPARE(m_boxes.boxes.first().text, text);
    }

    void previewFailures_data()
    {
        QTest::addColumn<int>("wParam");
        QTest::addColumn<int>("lParam");
        QTest::addColumn<QString>("message");
        // Only wParam 0 with lParam 1 or 4 shows a box. Other lParam values, or any other wParam,
        // show nothing.
        QTest::newRow("1") << 0 << 1 << "Start preview failed.(Maybe the device is using).";
        QTest::newRow("4") << 0 << 4 << "Invalid device.";
        QTest::newRow("0") << 0 << 0 << "";
        QTest::newRow("5") << 0 << 5 << "";
        QTest::newRow("other wParam") << 1 << 1 << "";
    }
    void previewFailures()
    {
        QFETCH(int, wParam);
        QFETCH(int, lParam);
        QFETCH(QString, message);
        makeBar(false);
        SendMessage(m_bar, MSG_PREVIEW_FAILED, wParam, lParam, nullptr);
        QCOMPARE(m_boxes.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    void previewErrorCode()
    {
        makeBar(false);
        // Code 2 has its own text, while code 6 uses language entry 20. Both codes are also sent
        // to error tracking.
        SendMessage(m_bar, MSG_PREVIEW_ERROR_CODE, 0, 2, nullptr);
        SendMessage(m_bar, MSG_PREVIEW_ERROR_CODE, 0, 6, nullptr);
        QCOMPARE(m_boxes.boxes.size(), 2);
        QCOMPARE(m_boxes.boxes.at(0).text,
                 QString("Start preview failed. (The device is used by another program.)"));
        QCOMPARE(m_boxes.boxes.at(1).text, getLang(20, QString()));
        QCOMPARE(traceLines("GA_TrackError(").size(), 2);
        // A text that exists only in English, under the key of those.
        const zdtest::ScopedLanguage language(QByteArrayList{"L-001=English only: #v1#"});
        SendMessage(m_bar, MSG_PREVIEW_ERROR_CODE, 0, 2, nullptr);
        QCOMPARE(m_boxes.boxes.size(), 3);
        QCOMPARE(m_boxes.boxes.at(2).text,
                 QString("English only: The device is used by another program."));
    }

    void hdrTurnsSdr()
    {
        makeBar(true);
        showAndOpen();
        // During a recording: HDR on changes only the flag; SDR ends it.
        ZDT_ScriptResult("ZD_StartRecord", 1);
        QCOMPARE(m_win->StartRecord(), 1);
        writeFile(m_win->recordKeeper()->filePath(), "x");
        ZDT_ScriptResult("ZD_CheckState.recording", 1);
        // HDR turning on during a recording only sets the flag, and the clock keeps running.
        SendMessage(m_bar, MSG_HDR_STATE, 0, 1, nullptr);
        QCOMPARE(g_Global.deviceHDR, 1);
        QVERIFY(m_win->recordKeeper()->clock()->isActive());
        // HDR turning off ends the recording.
        SendMessage(m_bar, MSG_HDR_STATE, 0, 0, nullptr);
        QVERIFY(!m_win->recordKeeper()->clock()->isActive());
        ZDT_ClearScript("ZD_CheckState.recording");
        // Previewing only: SDR switches the 4K30 HDR setting off and reopens.
        g_Global.hdr4k30 = 1;
        ZDT_ClearTrace();
        // Without a recording, SDR clears the 4K30 HDR setting and reopens the device exactly
        // once.
        SendMessage(m_bar, MSG_HDR_STATE, 0, 0, nullptr);
        QCOMPARE(g_Global.hdr4k30, 0);
        QCOMPARE(traceLines("ZD_OpenDevice(").size(), 1);
    }
};

// The test runs under GlobalApplication, where the share dialog's tests use a plain QApplication.
ZD_TEST_MAIN(TestQMyRecordBar, GlobalApplication)
#include "tst_qmyrecordbar.moc"
