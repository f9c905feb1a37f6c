// The settings window: how it shows the stored settings, the parsers, the
// order of OK's checks with their messages, what OK writes and announces,
// Default, the folder choosers and the encoder test button.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <functional>

#include "liveserveraddresshelper.h"
#include "qliveservermanagdlg.h"
#include "qmylang.h"
#include "qsetupwnd.h"
#include "settingstestsupport.h"
#include "zdformchild.h"
#include "zdtestmain.h"

using namespace settingstest;

using zdtest::child;

namespace
{

// Short forms for finding a named child of the window as a combo box, check box or line edit.
QComboBox* cbx(QWidget* w, const char* name)
{
    return child<QComboBox>(w, name);
}
QCheckBox* chk(QWidget* w, const char* name)
{
    return child<QCheckBox>(w, name);
}
QLineEdit* edit(QWidget* w, const char* name)
{
    return child<QLineEdit>(w, name);
}

// The text of a language id, or "<missing>" when there is none, so that a missing text makes
// comparisons fail.
QString englishText(int id)
{
    return getLang(id, QStringLiteral("<missing>"));
}

// A folder under the home folder, created if it does not exist, so OK's folder checks find it.
QString existingFolder(const QString& name)
{
    const QString path = QDir::homePath() + "/" + name;
    QDir().mkpath(path);
    return path;
}

using Edit = std::function<void(QSetupWnd&)>;
using Setup = std::function<void()>;

} // namespace

// Registered as metatypes so data rows can carry lambdas. An Edit changes the window before OK,
// and a Setup changes the stored settings before the window is built.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Setup)

class TestQSetupWnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void str2Bitrate_data();
    void str2Bitrate();
    void bitrateText_data();
    void bitrateText();
    void splitText();
    void resolution_data();
    void resolution();
    void fps_data();
    void fps();
    void saveDir();

    void fillsRecordPage();
    void formatZeroLocksFrameRateWhileFilling();
    void listsWithoutTheStoredEntry();
    void rendererListKeepsEachStoredValuesMeaning_data();
    void rendererListKeepsEachStoredValuesMeaning();
    void fillsOtherPages();
    void languageChoice();
    void everyShownControlHasAText();

    void okRefusesWithTheFirstFailureOnly_data();
    void okRefusesWithTheFirstFailureOnly();
    void okAcceptsEdgeValues_data();
    void okAcceptsEdgeValues();
    void okWritesEverySettingBack();
    void okPostsWhatChanged_data();
    void okPostsWhatChanged();
    void okKeepsStoredValuesOfListsWithoutSelection();
    void hiddenSharePageNeverBlocksOk();
    void flvFolderOnlyWhileSavingFlv();
    void defaultButton();
    void defaultThenCancelChangesNothing();
    void browseButtons();
    void bitrateHintAndFormatRule();
    void helpButtonShowsItsText();
    void serverListButtonRunsTheEditor();
    void encoderTestButton_data();
    void encoderTestButton();

private:
    // Created in init and deleted in cleanup, so each test starts with no recorded boxes and no
    // posted messages.
    MessageBoxScript* m_boxes = nullptr;
    FakeMainWindow* m_main = nullptr;
};

void TestQSetupWnd::init()
{
    // Every test starts from the defaults with the three save folders pointed at existing folders
    // and saved. OK's folder checks therefore pass unless a test changes them.
    startUp();
    g_Global.recSaveTo = existingFolder("rec");
    g_Global.picSaveTo = existingFolder("pic");
    g_Global.liveFlvDir = existingFolder("flv");
    SaveSetupConfig();
    m_boxes = new MessageBoxScript;
    m_main = new FakeMainWindow;
    // Scripted engine results are cleared at both ends of each test, so no script carries over
    // from one test to the next.
    ZDT_ClearScript(nullptr);
}

void TestQSetupWnd::cleanup()
{
    delete m_boxes;
    m_boxes = nullptr;
    delete m_main;
    m_main = nullptr;
    ZDT_ClearScript(nullptr);
}

// ---- Parsers ---------------------------------------------------------------------------------

void TestQSetupWnd::str2Bitrate_data()
{
    // Each row gives a text and the value STR2Bitrate returns for it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    // The units are powers of 1024: 10 × 1048576 = 10485760.
    QTest::newRow("10Mbps") << "10Mbps" << qint64(10485760);
    // 4 × 2^30 = 4294967296 does not fit in 32 bits, so the result has to be 64-bit.
    QTest::newRow("4GB") << "4GB" << qint64(4294967296);
    QTest::newRow("plain") << "500" << qint64(500);
    QTest::newRow("800Kbps") << "800Kbps" << qint64(819200);
    // The case of the unit letter does not matter: 500 × 1024 = 512000.
    QTest::newRow("500kbps") << "500kbps" << qint64(512000);
    // A letter before any digit leaves no number to read, so the result is 0.
    QTest::newRow("letter first does not count") << "m5" << qint64(0);
    // With both m and g present, the value is read in gigabytes: 10 × 2^30.
    QTest::newRow("g wins over m") << "10mg" << qint64(10737418240);
    QTest::newRow("decimal") << "1.5m" << qint64(1572864);
    // 100.1 × 1048576 = 104962457.6, truncated to 104962457.
    QTest::newRow("decimal truncates") << "100.1m" << qint64(104962457);
    // The sign is kept: -1 × 2^30.
    QTest::newRow("negative") << "-1g" << qint64(-1073741824);
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("no split text") << "no split" << qint64(0);
    // 4100 × 1048576 = 4299161600, just above 4G. OK's bitrate check relies on this value below.
    QTest::newRow("several gigabytes") << "4100m" << qint64(4299161600);
    // A count too large for 32 bits is held at INT32_MAX before the unit is applied, giving
    // 2147483647 × 2^30.
    QTest::newRow("int overflow held") << "99999999999g" << (qint64(INT32_MAX) << 30);
    // A number beyond the range of a double is held at the largest qint64.
    QTest::newRow("huge exponent held") << "1e400.g" << std::numeric_limits<qint64>::max();
}

void TestQSetupWnd::str2Bitrate()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QCOMPARE(QSetupWnd::STR2Bitrate(text), value);
}

void TestQSetupWnd::bitrateText_data()
{
    // Each value must show as its text, and that text must read back as the same value.
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("10M") << 10485760 << "10Mbps";
    QTest::newRow("1M") << 1048576 << "1Mbps";
    QTest::newRow("3M") << 3145728 << "3Mbps";
    // 800 × 1024 is a whole number of K and shows as 800Kbps.
    QTest::newRow("800K") << 800 * 1024 << "800Kbps";
    // 1000000 is not a whole multiple of 1024, so it shows in plain bps.
    QTest::newRow("1000000") << 1000000 << "1000000bps";
    // Zero is a whole multiple of every unit and gets the largest one, G.
    QTest::newRow("zero") << 0 << "0Gbps";
    QTest::newRow("1G") << 1073741824 << "1Gbps";
    QTest::newRow("negative") << -1048576 << "-1Mbps";
}

void TestQSetupWnd::bitrateText()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(QSetupWnd::BitrateText(value), text);
    // What a list shows for a stored value reads back as that value.
    QCOMPARE(QSetupWnd::STR2Bitrate(text), qint64(value));
}

void TestQSetupWnd::splitText()
{
    // Split sizes are in MB. 4096 and 2048 are whole G, while 1500 is not and stays in M.
    QCOMPARE(QSetupWnd::SplitText(4096), QString("4G"));
    QCOMPARE(QSetupWnd::SplitText(2048), QString("2G"));
    QCOMPARE(QSetupWnd::SplitText(1500), QString("1500M"));
    // Parsing the text and dividing by 1048576 gives MB again: 4G gives 4096.
    QCOMPARE(QSetupWnd::STR2Bitrate("4G") / 1048576, qint64(4096));
    QCOMPARE(QSetupWnd::STR2Bitrate("4GB") / 1048576, qint64(4096));
}

void TestQSetupWnd::resolution_data()
{
    // Each row gives a text, whether the 0x0 "same to device" size is allowed, whether the text is
    // accepted, and the size it yields.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sameToDeviceAllowed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // 3840x2160 is the largest accepted size and 1x1 the smallest, and the limit applies to each
    // side.
    QTest::newRow("largest") << "3840x2160" << false << true << 3840 << 2160;
    QTest::newRow("smallest") << "1x1" << false << true << 1 << 1;
    QTest::newRow("wider") << "3841x2160" << false << false << 0 << 0;
    QTest::newRow("higher") << "3840x2161" << false << false << 0 << 0;
    // The separator may be an upper- or lower-case x.
    QTest::newRow("upper-case X") << "1920X1080" << false << true << 1920 << 1080;
    QTest::newRow("three parts") << "1920x1080x1" << false << false << 0 << 0;
    QTest::newRow("one part") << "1920" << false << false << 0 << 0;
    QTest::newRow("not a number") << "abcx100" << false << false << 0 << 0;
    QTest::newRow("suffix") << "1280x720p" << false << false << 0 << 0;
    QTest::newRow("negative") << "-1x100" << false << false << 0 << 0;
    // A zero in one side is refused even when 0x0 is allowed. Only the exact 0x0 passes, and only
    // when allowed.
    QTest::newRow("zero width") << "0x720" << true << false << 0 << 0;
    QTest::newRow("0x0 refused") << "0x0" << false << false << 0 << 0;
    QTest::newRow("0x0 as same to device") << "0x0" << true << true << 0 << 0;
    QTest::newRow("empty") << "" << true << false << 0 << 0;
}

void TestQSetupWnd::resolution()
{
    QFETCH(QString, text);
    QFETCH(bool, sameToDeviceAllowed);
    QFETCH(bool, accepted);
    QSetupWnd wnd(nullptr);
    // The value -7 marks untouched outputs: a refused text must leave width and height as they
    // were.
    int w = -7;
    int h = -7;
    QCOMPARE(wnd.getResolution("Page", text, w, h, sameToDeviceAllowed), accepted);
    if (accepted) {
        QFETCH(int, width);
        QFETCH(int, height);
        QCOMPARE(w, width);
        QCOMPARE(h, height);
        QVERIFY(m_boxes->boxes.isEmpty());
    } else {
        QCOMPARE(w, -7);
        QCOMPARE(h, -7);
        // A refusal shows one box of kind 1 with the page name on the first line, followed by the
        // size message.
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(m_boxes->boxes[0].text, "Page\n" + englishText(25012));
        QCOMPARE(m_boxes->boxes[0].kind, 1);
    }
}

void TestQSetupWnd::fps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    // 10 and 60 are the bounds of accepted frame rates, and only a plain number is accepted.
    QTest::newRow("10") << "10" << true;
    QTest::newRow("60") << "60" << true;
    QTest::newRow("9") << "9" << false;
    QTest::newRow("61") << "61" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("text") << "30fps" << false;
}

void TestQSetupWnd::fps()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QSetupWnd wnd(nullptr);
    int fps = -7;
    QCOMPARE(wnd.getFps("Page", text, fps), accepted);
    // An accepted text is stored as its number, and a refused one leaves -7.
    QCOMPARE(fps, accepted ? text.toInt() : -7);
    QCOMPARE(m_boxes->boxes.size(), accepted ? 0 : 1);
    if (!accepted) {
        QCOMPARE(m_boxes->boxes[0].text, "Page\n" + englishText(25013));
        QCOMPARE(m_boxes->boxes[0].kind, 1);
    }
}

void TestQSetupWnd::saveDir()
{
    QSetupWnd wnd(nullptr);
    QString folder = "unchanged";
    // Empty text and a single blank are both refused and leave the folder unchanged. The empty
    // text gets the no-folder message.
    QVERIFY(!wnd.getSaveDir("Page", "", folder));
    QVERIFY(!wnd.getSaveDir("Page", " ", folder));
    QCOMPARE(folder, QString("unchanged"));
    QCOMPARE(m_boxes->boxes.size(), 2);
    QCOMPARE(m_boxes->boxes[0].text, "Page\n" + englishText(25015));
    // One blank is a folder name, and no such folder exists.
    QCOMPARE(m_boxes->boxes[1].text, "Page\n" + getLang(25014, "", " "));
    QCOMPARE(m_boxes->boxes[1].kind, 1);
    const QString existing = existingFolder("some folder");
    // An existing folder is accepted and copied to the output.
    QVERIFY(wnd.getSaveDir("Page", existing, folder));
    QCOMPARE(folder, existing);
}

// ---- Filling ---------------------------------------------------------------------------------

void TestQSetupWnd::fillsRecordPage()
{
    // Stored record settings, set before the window is built because the window takes them at
    // construction.
    g_Global.recWidth = 1600;
    g_Global.recHeight = 900;
    g_Global.recFormat = 1;
    g_Global.recFps = 30;
    g_Global.recBitrate = 3145728;
    g_Global.recSplitMB = 2048;
    g_Global.recHotkeyRec = 5;
    g_Global.recHotkeyPause = 13;
    QSetupWnd wnd(nullptr);
    // A stored size that is no entry still shows in the editable field.
    QCOMPARE(cbx(&wnd, "s3_cbx_size")->currentText(), QString("1600x900"));
    QCOMPARE(cbx(&wnd, "s3_cbx_fps")->currentText(), QString("30"));
    QVERIFY(cbx(&wnd, "s3_cbx_fps")->isEnabled());
    QVERIFY(cbx(&wnd, "s3_cbx_fps")->toolTip().isEmpty());
    QCOMPARE(cbx(&wnd, "s3_cbx_bitrate")->currentText(), QString("3Mbps"));
    QCOMPARE(cbx(&wnd, "s3_cbx_split")->currentText(), QString("2G"));
    QCOMPARE(cbx(&wnd, "s3_cbx_hotrec")->currentText(), QString("F5"));
    // Hot key 5 shows F5, while 13 is beyond the ten keys and shows the first one, F1.
    QCOMPARE(cbx(&wnd, "s3_cbx_hotpau")->currentText(), QString("F1"));
    // F1 to F10: the keys the main window binds.
    for (const char* name : {"s3_cbx_hotrec", "s3_cbx_hotpau", "s4_cbx_hotkey"}) {
        QComboBox* keys = cbx(&wnd, name);
        QCOMPARE(keys->count(), 10);
        QCOMPARE(keys->itemText(0), QString("F1"));
        QCOMPARE(keys->itemText(9), QString("F10"));
        QCOMPARE(keys->maxVisibleItems(), 13);
    }
    // The encoding speed list has ten entries, ending with placebo.
    QCOMPARE(cbx(&wnd, "s3_cbx_speed")->count(), 10);
    QCOMPARE(cbx(&wnd, "s3_cbx_speed")->itemText(9), QString("placebo"));

    // Width 0 shows "same to device", and so does a frame rate with no list entry. A 1500 MB split
    // shows as 1500M.
    g_Global.recWidth = 0;
    g_Global.recFps = 20; // no entry of the frame-rate list
    g_Global.recSplitMB = 1500;
    QSetupWnd second(nullptr);
    QCOMPARE(cbx(&second, "s3_cbx_size")->currentText(), second.sameToDeviceText);
    QCOMPARE(cbx(&second, "s3_cbx_fps")->currentText(), second.sameToDeviceText);
    QCOMPARE(cbx(&second, "s3_cbx_split")->currentText(), QString("1500M"));

    // A split of 0 selects the first entry, the no-split text.
    g_Global.recSplitMB = 0;
    QSetupWnd third(nullptr);
    QCOMPARE(cbx(&third, "s3_cbx_split")->currentIndex(), 0);
    QCOMPARE(cbx(&third, "s3_cbx_split")->currentText(), third.noSplitText);
}

void TestQSetupWnd::formatZeroLocksFrameRateWhileFilling()
{
    // Format 0 makes the frame-rate list show "same to device" and disables it with a tooltip,
    // whatever rate is stored.
    g_Global.recFormat = 0;
    g_Global.recFps = 30;
    QSetupWnd wnd(nullptr);
    QComboBox* fps = cbx(&wnd, "s3_cbx_fps");
    QCOMPARE(fps->currentText(), wnd.sameToDeviceText);
    QVERIFY(!fps->isEnabled());
    QCOMPARE(fps->toolTip(), englishText(27017));
    // The rule follows the format list.
    cbx(&wnd, "s3_cbx_format")->setCurrentIndex(1);
    // Leaving format 0 brings back the stored rate of 30 and enables the list again.
    QCOMPARE(fps->currentText(), QString("30"));
    QVERIFY(fps->isEnabled());
    QVERIFY(fps->toolTip().isEmpty());
    cbx(&wnd, "s3_cbx_format")->setCurrentIndex(0);
    QCOMPARE(fps->currentText(), wnd.sameToDeviceText);
    QVERIFY(!fps->isEnabled());
}

void TestQSetupWnd::rendererListKeepsEachStoredValuesMeaning_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("shown");
    // Each row gives a stored renderer value and the text the list shows. The text is empty when
    // the value has no entry and the list has no selection.
    QTest::newRow("automatic") << 0 << "Auto selection";
    QTest::newRow("another platform's Metal") << 1 << "";
    QTest::newRow("OpenGL, which this engine does not draw with") << 2 << "";
    QTest::newRow("madVR") << 3 << "";
    QTest::newRow("X11") << 4 << "X11";
}

// The list offers what the engine draws with here; a stored value keeps
// naming the renderer it named, and OK without a choice keeps it.
void TestQSetupWnd::rendererListKeepsEachStoredValuesMeaning()
{
    QFETCH(int, stored);
    QFETCH(QString, shown);
    g_Global.videoRender = stored;
    QSetupWnd wnd(nullptr);
    QComboBox* list = cbx(&wnd, "s2_cbx_video");
    QStringList entries;
    QList<int> values;
    for (int i = 0; i < list->count(); ++i) {
        entries << list->itemText(i);
        values << list->itemData(i).toInt();
    }
    // Whatever is stored, the list offers exactly two entries, with values 0 and 4.
    QCOMPARE(entries, QStringList({"Auto selection", "X11"}));
    QCOMPARE(values, QList<int>({0, 4}));
    QCOMPARE(list->currentText(), shown);
    // OK without a new choice keeps the stored value, both in the globals and in setting.ini.
    wnd.onBtnOKClick();
    QCOMPARE(wnd.result(), 1);
    QCOMPARE(g_Global.videoRender, stored);
    QCOMPARE(iniValue("PREVIEW/VRENDER2").toInt(), stored);
}

void TestQSetupWnd::listsWithoutTheStoredEntry()
{
    // Stored values that no entry holds: renderer 3, speed 12, format 9 and codec id 12345.
    g_Global.videoRender = 3; // madVR, which this engine never offers
    g_Global.recVSpeed = 12;
    g_Global.recFormat = 9;
    g_Global.recVCodec = 12345;
    QSetupWnd wnd(nullptr);
    QCOMPARE(cbx(&wnd, "s2_cbx_video")->count(), 2);
    // Values absent from the fixed lists leave them without a selection, index -1.
    QCOMPARE(cbx(&wnd, "s2_cbx_video")->currentIndex(), -1);
    QCOMPARE(cbx(&wnd, "s3_cbx_speed")->currentIndex(), -1);
    QCOMPARE(cbx(&wnd, "s3_cbx_format")->currentIndex(), -1);
    QComboBox* codec = cbx(&wnd, "s3_cbx_codec");
    QVERIFY2(codec->count() > 0, "the engine offers no encoder on this machine");
    // An unknown codec id falls back to the first encoder the engine lists.
    QCOMPARE(codec->currentIndex(), 0);
    // A stored id the engine reports is selected.
    const int lastId = codec->itemData(codec->count() - 1).toInt();
    g_Global.recVCodec = lastId;
    QSetupWnd stored(nullptr);
    QCOMPARE(cbx(&stored, "s3_cbx_codec")->currentIndex(), codec->count() - 1);
    QCOMPARE(cbx(&stored, "s3_cbx_codec")->currentData().toInt(), lastId);

    // An engine that reports no encoder leaves the list empty.
    ZDT_ScriptResult("ZD_GetEncodeH264EngineList", 0);
    QSetupWnd none(nullptr);
    QCOMPARE(cbx(&none, "s3_cbx_codec")->count(), 0);
}

void TestQSetupWnd::fillsOtherPages()
{
    g_Global.picExt = "jpg";
    g_Global.gifWidth = 400;
    g_Global.gifHeight = 300;
    g_Global.gifFps = 12;
    g_Global.picHotkey = 0;
    g_Global.liveWidth = 1600;
    g_Global.liveHeight = 900;
    g_Global.liveFps = 15;
    g_Global.liveSaveFlv = false;
    g_Global.dudServerPort = 0;
    g_Global.audioRender = "USB Speakers";
    QSetupWnd wnd(nullptr);
    QCOMPARE(cbx(&wnd, "s4_cbx_format")->currentText(), QString("JPG"));
    // The GIF lists do not keep an unlisted stored value: 400x300 shows 720x480 and 12 fps shows
    // 20. Picture key 0 shows F1.
    QCOMPARE(cbx(&wnd, "s4_cbx_gifsize")->currentText(), QString("720x480"));
    QCOMPARE(cbx(&wnd, "s4_cbx_giffps")->currentText(), QString("20"));
    QCOMPARE(cbx(&wnd, "s4_cbx_hotkey")->currentText(), QString("F1"));
    QCOMPARE(edit(&wnd, "s4_edit")->text(), g_Global.picSaveTo);
    QCOMPARE(cbx(&wnd, "s5_cbx_size")->currentText(), QString("1600x900"));
    QCOMPARE(cbx(&wnd, "s5_cbx_fps")->currentText(), QString("15"));
    // With FLV saving off, the folder field is disabled but still shows the stored folder.
    QVERIFY(!edit(&wnd, "s5_edit1")->isEnabled());
    QCOMPARE(edit(&wnd, "s5_edit1")->text(), g_Global.liveFlvDir);
    QCOMPARE(edit(&wnd, "s6_edit")->text(), QString("0"));
    // The audio list has one entry, the system default, even though a device name is stored.
    QCOMPARE(cbx(&wnd, "s2_cbx_audio")->count(), 1);
    QCOMPARE(cbx(&wnd, "s2_cbx_audio")->currentText(), QString("system default"));
    QTabWidget* tabs = child<QTabWidget>(&wnd, "tab");
    QCOMPARE(tabs->count(), 6);
    // The share page too, so that the share service can be set up.
    for (int i = 0; i < 6; ++i)
        QVERIFY(tabs->isTabVisible(i));
    QCOMPARE(tabs->currentIndex(), 0);

    g_Global.picExt = "jpeg";
    QSetupWnd second(nullptr);
    // An extension the list does not know, jpeg, shows as PNG.
    QCOMPARE(cbx(&second, "s4_cbx_format")->currentText(), QString("PNG"));
}

void TestQSetupWnd::languageChoice()
{
    QMyLang langs;
    QVERIFY2(!langs.paths().isEmpty(), "no language file in the resources");
    const QString english = langs.paths().first();

    // Matching the stored language path ignores letter case, so the upper-cased path still selects
    // the first entry.
    g_Global.langFile = english.toUpper();
    QSetupWnd upper(nullptr);
    QCOMPARE(cbx(&upper, "s1_cbx_lang")->currentIndex(), 0);
    QCOMPARE(cbx(&upper, "s1_cbx_lang")->currentText(), langs.names().first());

    // No stored language selects the first entry. The list holds one entry for each language name.
    g_Global.langFile = QString();
    QSetupWnd none(nullptr);
    QCOMPARE(cbx(&none, "s1_cbx_lang")->currentIndex(), 0);
    QCOMPARE(cbx(&none, "s1_cbx_lang")->count(), int(langs.names().size()));
}

// Every label, check box and text button of the five shown pages and the
// window's own buttons carry a text.
void TestQSetupWnd::everyShownControlHasAText()
{
    g_Global.langFile = QString(ZD_TEST_RESOURCES_DIR "/lang/English.txt");
    QSetupWnd wnd(nullptr);
    QTabWidget* tabs = child<QTabWidget>(&wnd, "tab");
    QStringList blank;
    for (int i = 0; i < 5; ++i) {
        if (tabs->tabText(i).isEmpty())
            blank << QString("tab %1").arg(i);
        QWidget* page = tabs->widget(i);
        for (QLabel* l : page->findChildren<QLabel*>()) {
            // Hidden labels may be blank, and blank texts count as empty after trimming.
            if (l->text().trimmed().isEmpty() && !l->isHidden())
                blank << l->objectName();
        }
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
            // Help buttons and buttons named ..._btn1 are taken as picture buttons, which need no
            // text.
            const bool pictureButton =
                b->objectName().contains("help") || b->objectName().endsWith("_btn1");
            if (!pictureButton && !b->isHidden() && b->text().trimmed().isEmpty())
                blank << b->objectName();
        }
    }
    for (const char* name : {"btnOK", "btnCancel", "btnDef"}) {
        if (child<QPushButton>(&wnd, name)->text().isEmpty())
            blank << name;
    }
    // On failure the message lists every blank control by name.
    QVERIFY2(blank.isEmpty(), qPrintable(blank.join(", ")));
    QCOMPARE(wnd.windowTitle(), englishText(25005));
}

// ---- OK ------------------------------------------------------------------------------------

void TestQSetupWnd::okRefusesWithTheFirstFailureOnly_data()
{
    QTest::addColumn<Edit>("change");
    QTest::addColumn<QString>("message");
    // Field checks show kind 1 with the page name in front. The key, bitrate, split and encoder
    // checks show kind 0 with no page name.
    QTest::addColumn<int>("kind");
    // A page's message is its page name and a line break, followed by the check's own text.
    const QString rec = englishText(25008) + "\n";
    const QString pic = englishText(25009) + "\n";
    const QString live = englishText(25010) + "\n";

    QTest::newRow("record size") << Edit([](QSetupWnd& w) {
        cbx(&w, "s3_cbx_size")->setCurrentText("5000x100");
    }) << rec + englishText(25012)
                                 << 1;
    // Three fields are wrong, but only the record size is reported: the checks run in order and
    // stop at the first failure.
    QTest::newRow("record size first of several") << Edit([](QSetupWnd& w) {
        cbx(&w, "s3_cbx_size")->setCurrentText("abc");
        cbx(&w, "s5_cbx_size")->setCurrentText("abc");
        edit(&w, "s3_edit")->setText("");
    }) << rec + englishText(25012) << 1;
    QTest::newRow("record folder blank")
        << Edit([](QSetupWnd& w) { edit(&w, "s3_edit")->setText(""); }) << rec + englishText(25015)
        << 1;
    // The missing folder's path is filled into message 25014.
    QTest::newRow("record folder missing")
        << Edit([](QSetupWnd& w) { edit(&w, "s3_edit")->setText("/no/such/folder"); })
        << rec + getLang(25014, "", "/no/such/folder") << 1;
    QTest::newRow("picture folder")
        << Edit([](QSetupWnd& w) { edit(&w, "s4_edit")->setText("/no/such/pictures"); })
        << pic + getLang(25014, "", "/no/such/pictures") << 1;
    QTest::newRow("live size") << Edit([](QSetupWnd& w) {
        cbx(&w, "s5_cbx_size")->setCurrentText("1920x1080p");
    }) << live + englishText(25012)
                               << 1;
    QTest::newRow("live frame rate")
        << Edit([](QSetupWnd& w) { cbx(&w, "s5_cbx_fps")->setCurrentText("61"); })
        << live + englishText(25013) << 1;
    QTest::newRow("flv folder while saving") << Edit([](QSetupWnd& w) {
        chk(&w, "s5_chk_save")->setChecked(true);
        edit(&w, "s5_edit1")->setText("/no/such/flv");
    }) << live + getLang(25014, "", "/no/such/flv")
                                             << 1;
    // The same key for record and pause is refused with its own message.
    QTest::newRow("record and pause key") << Edit([](QSetupWnd& w) {
        cbx(&w, "s3_cbx_hotrec")->setCurrentText("F2");
        cbx(&w, "s3_cbx_hotpau")->setCurrentText("F2");
    }) << englishText(25017) << 0;
    // When all three keys are equal, the picture key's message comes first.
    QTest::newRow("picture key first") << Edit([](QSetupWnd& w) {
        cbx(&w, "s3_cbx_hotrec")->setCurrentText("F2");
        cbx(&w, "s3_cbx_hotpau")->setCurrentText("F2");
        cbx(&w, "s4_cbx_hotkey")->setCurrentText("F2");
    }) << englishText(25018) << 0;
    // F3 is the pause key the defaults give, so F3 for pictures collides with it.
    QTest::newRow("picture key and pause key")
        << Edit([](QSetupWnd& w) { cbx(&w, "s4_cbx_hotkey")->setCurrentText("F3"); })
        << englishText(25018) << 0;
    // The fallback text for message 25019. The page name is put into it.
    const QString bitrate = "The #v1# bitrate setting is invalid.(Please set 1K~100M)";
    // 999 is refused while 1000 is accepted in okAcceptsEdgeValues, so the lower bound is 1000 and
    // not 1024.
    QTest::newRow("record bitrate low")
        << Edit([](QSetupWnd& w) { cbx(&w, "s3_cbx_bitrate")->setCurrentText("999"); })
        << getLang(25019, bitrate, englishText(25008)) << 0;
    // 100.1m parses to 104962457, just above 100m = 104857600.
    QTest::newRow("record bitrate decimal above")
        << Edit([](QSetupWnd& w) { cbx(&w, "s3_cbx_bitrate")->setCurrentText("100.1m"); })
        << getLang(25019, bitrate, englishText(25008)) << 0;
    // 4100m is 4299161600. Cut to 32 bits it would be 4194304, inside the range, so the check must
    // use the 64-bit value.
    QTest::newRow("record bitrate gigabytes")
        << Edit([](QSetupWnd& w) { cbx(&w, "s3_cbx_bitrate")->setCurrentText("4100m"); })
        << getLang(25019, bitrate, englishText(25008)) << 0;
    QTest::newRow("live bitrate") << Edit([](QSetupWnd& w) {
        // A live bitrate of 0 is refused, and the message names the live page.
        cbx(&w, "s5_cbx_bitrate")->setCurrentText("0");
    }) << getLang(25019, bitrate, englishText(25010))
                                  << 0;
    // Splits below 100 MB are refused, while 100m is accepted in okAcceptsEdgeValues.
    QTest::newRow("split below 100M")
        << Edit([](QSetupWnd& w) { cbx(&w, "s3_cbx_split")->setCurrentText("99m"); })
        << englishText(25020) << 0;
    QTest::newRow("split negative")
        << Edit([](QSetupWnd& w) { cbx(&w, "s3_cbx_split")->setCurrentText("-1g"); })
        << englishText(25020) << 0;
    // 2097152g is 2097152 × 1024 MB = 2^31 MB, one more than the largest accepted split of
    // INT32_MAX MB.
    QTest::newRow("split beyond its field")
        << Edit([](QSetupWnd& w) { cbx(&w, "s3_cbx_split")->setCurrentText("2097152g"); })
        << englishText(25020) << 0;
    // Encoder id 2 is refused at 1440 lines. okAcceptsEdgeValues accepts id 1 at 1080 lines, id 3
    // once hwCap[4] is set, and id 4 at any height.
    QTest::newRow("hardware encoder above 1080 lines") << Edit([](QSetupWnd& w) {
        cbx(&w, "s3_cbx_size")->setCurrentText("2560x1440");
        cbx(&w, "s3_cbx_codec")->addItem("hardware", 2);
        cbx(&w, "s3_cbx_codec")->setCurrentIndex(cbx(&w, "s3_cbx_codec")->count() - 1);
    }) << englishText(25022) << 0;
}

void TestQSetupWnd::okRefusesWithTheFirstFailureOnly()
{
    QFETCH(Edit, change);
    QFETCH(QString, message);
    QFETCH(int, kind);
    // Snapshots of the globals and of setting.ini, to show that a refused OK changes neither.
    const GLOBAL_PARAMS before = g_Global;
    const QByteArray iniBefore = iniBytes();
    QSetupWnd wnd(nullptr);
    change(wnd);
    wnd.onBtnOKClick();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].text, message);
    QCOMPARE(m_boxes->boxes[0].kind, kind);
    QCOMPARE(wnd.result(), 0);
    // Nothing written, nothing announced.
    QCOMPARE(iniBytes(), iniBefore);
    QCOMPARE(g_Global.recWidth, before.recWidth);
    QCOMPARE(g_Global.recSaveTo, before.recSaveTo);
    QCOMPARE(g_Global.recHotkeyRec, before.recHotkeyRec);
    QCOMPARE(g_Global.liveWidth, before.liveWidth);
    QCOMPARE(g_Global.recBitrate, before.recBitrate);
    // A refused OK posts nothing to the main window.
    QVERIFY(m_main->delivered().isEmpty());
}

void TestQSetupWnd::okAcceptsEdgeValues_data()
{
    QTest::addColumn<Edit>("change");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("stored");
    // Each row gives a change, a setting.ini key and the value OK must store under it.
    QTest::newRow("largest size") << Edit([](QSetupWnd& w) {
        cbx(&w, "s3_cbx_size")->setCurrentText("3840x2160");
    }) << "RECORD/width" << 3840;
    // The "same to device" entry stores a size of 0x0.
    QTest::newRow("same to device")
        << Edit([](QSetupWnd& w) { cbx(&w, "s3_cbx_size")->setCurrentText(w.sameToDeviceText); })
        << "RECORD/height" << 0;
    QTest::newRow("0x0 typed") << Edit([](QSetupWnd& w) {
        cbx(&w, "s3_cbx_size")->setCurrentText("0x0");
    }) << "RECORD/width" << 0;
    QTest::newRow("bitrate 1000") << Edit([](QSetupWnd& w) {
        cbx(&w, "s3_cbx_bitrate")->setCurrentText("1000");
    }) << "RECORD/bitrate" << 1000;
    QTest::newRow("bitrate 100m") << Edit([](QSetupWnd& w) {
        cbx(&w, "s3_cbx_bitrate")->setCurrentText("100m");
    }) << "RECORD/bitrate" << 104857600;
    QTest::newRow("no split") << Edit([](QSetupWnd& w) {
        cbx(&w, "s3_cbx_split")->setCurrentText(w.noSplitText);
    }) << "RECORD/SPLITMB" << 0;
    QTest::newRow("split 100m") << Edit([](QSetupWnd& w) {
        cbx(&w, "s3_cbx_split")->setCurrentText("100m");
    }) << "RECORD/SPLITMB" << 100;
    QTest::newRow("split 4GB") << Edit([](QSetupWnd& w) {
        cbx(&w, "s3_cbx_split")->setCurrentText("4GB");
    }) << "RECORD/SPLITMB" << 4096;
    // 2147483647m is the largest split accepted, INT32_MAX MB.
    QTest::newRow("split largest")
        << Edit([](QSetupWnd& w) { cbx(&w, "s3_cbx_split")->setCurrentText("2147483647m"); })
        << "RECORD/SPLITMB" << INT32_MAX;
    QTest::newRow("hardware encoder at 1920") << Edit([](QSetupWnd& w) {
        cbx(&w, "s3_cbx_size")->setCurrentText("1920x1080");
        cbx(&w, "s3_cbx_codec")->addItem("hardware", 1);
        cbx(&w, "s3_cbx_codec")->setCurrentIndex(cbx(&w, "s3_cbx_codec")->count() - 1);
    }) << "RECORD/vcodec" << 1;
    QTest::newRow("hardware encoder that passed above 1080") << Edit([](QSetupWnd& w) {
        // hwCap[4] is set after the window is built and before OK, which allows id 3 above 1080
        // lines.
        g_Global.hwCap[4] = 1;
        cbx(&w, "s3_cbx_size")->setCurrentText("2560x1440");
        cbx(&w, "s3_cbx_codec")->addItem("hardware", 3);
        cbx(&w, "s3_cbx_codec")->setCurrentIndex(cbx(&w, "s3_cbx_codec")->count() - 1);
    }) << "RECORD/vcodec" << 3;
    QTest::newRow("encoder 4 above 1080") << Edit([](QSetupWnd& w) {
        cbx(&w, "s3_cbx_size")->setCurrentText("2560x1440");
        cbx(&w, "s3_cbx_codec")->addItem("other", 4);
        cbx(&w, "s3_cbx_codec")->setCurrentIndex(cbx(&w, "s3_cbx_codec")->count() - 1);
    }) << "RECORD/vcodec" << 4;
    // With FLV saving off, the folder is not checked, and Save-flv is stored as 0.
    QTest::newRow("flv folder not checked while not saving") << Edit([](QSetupWnd& w) {
        chk(&w, "s5_chk_save")->setChecked(false);
        edit(&w, "s5_edit1")->setText("/no/such/flv");
    }) << "LIVE/Save-flv" << 0;
}

void TestQSetupWnd::okAcceptsEdgeValues()
{
    QFETCH(Edit, change);
    QFETCH(QString, key);
    QFETCH(int, stored);
    QSetupWnd wnd(nullptr);
    change(wnd);
    wnd.onBtnOKClick();
    QVERIFY2(m_boxes->boxes.isEmpty(),
             qPrintable(m_boxes->boxes.isEmpty() ? QString() : m_boxes->boxes[0].text));
    QCOMPARE(wnd.result(), 1);
    // The value is read from setting.ini through a new QSettings.
    QCOMPARE(iniValue(key).toInt(), stored);
}

void TestQSetupWnd::okWritesEverySettingBack()
{
    const QString rec = existingFolder("new rec");
    const QString pic = existingFolder("new pic");
    const QString flv = existingFolder("new flv");
    // A stored language path that no listed file matches. OK stores the path of the entry shown,
    // the first listed file.
    g_Global.langFile = "/somewhere/else/Other.txt";
    QSetupWnd wnd(nullptr);
    chk(&wnd, "s1_chk_hidebar")->setChecked(true);
    chk(&wnd, "s1_chk_hidestatus")->setChecked(true);
    chk(&wnd, "s1_chk_fullscreen")->setChecked(true);
    chk(&wnd, "s1_chk_mute")->setChecked(false);
    cbx(&wnd, "s2_cbx_video")->setCurrentText("X11");
    chk(&wnd, "s2_chk_keep")->setChecked(false);
    chk(&wnd, "s2_chk_ignore")->setChecked(false);
    // An upper-case X is accepted here as well.
    cbx(&wnd, "s3_cbx_size")->setCurrentText("1280X720");
    cbx(&wnd, "s3_cbx_format")->setCurrentIndex(4);
    cbx(&wnd, "s3_cbx_fps")->setCurrentText("25");
    cbx(&wnd, "s3_cbx_bitrate")->setCurrentText("5Mbps");
    cbx(&wnd, "s3_cbx_speed")->setCurrentIndex(5);
    edit(&wnd, "s3_edit")->setText(rec);
    chk(&wnd, "s3_chk1")->setChecked(false);
    cbx(&wnd, "s3_cbx_hotrec")->setCurrentText("F7");
    cbx(&wnd, "s3_cbx_hotpau")->setCurrentText("F8");
    cbx(&wnd, "s3_cbx_split")->setCurrentText("1GB");
    edit(&wnd, "s4_edit")->setText(pic);
    cbx(&wnd, "s4_cbx_format")->setCurrentText("BMP");
    cbx(&wnd, "s4_cbx_hotkey")->setCurrentText("F9");
    cbx(&wnd, "s4_cbx_gifsize")->setCurrentText("380x240");
    cbx(&wnd, "s4_cbx_giffps")->setCurrentText("10");
    chk(&wnd, "s4_chk_keepasp")->setChecked(false);
    cbx(&wnd, "s5_cbx_size")->setCurrentText("1280x720");
    cbx(&wnd, "s5_cbx_fps")->setCurrentText("25");
    cbx(&wnd, "s5_cbx_bitrate")->setCurrentText("800Kbps");
    chk(&wnd, "s5_chk_save")->setChecked(true);
    edit(&wnd, "s5_edit1")->setText(flv);
    cbx(&wnd, "s6_cbx_size")->setCurrentText("640x480");
    cbx(&wnd, "s6_cbx_fps")->setCurrentText("25");
    cbx(&wnd, "s6_cbx_bitrate")->setCurrentText("2Mbps");
    edit(&wnd, "s6_edit")->setText("8080");
    chk(&wnd, "s6_chk1")->setChecked(true);
    chk(&wnd, "s6_chk2")->setChecked(false);
    wnd.onBtnOKClick();
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(wnd.result(), 1);

    QMyLang langs;
    const GLOBAL_PARAMS& g = g_Global;
    QCOMPARE(g.langFile, langs.paths().first());
    QCOMPARE(g.fontName, QMyLang::getFontName(g.langFile));
    QCOMPARE(g.autoHideBarWhenStart, 1);
    QCOMPARE(g.hideStatusBarWhenHideBar, 1);
    QCOMPARE(g.autoFullScreenWhenStart, 1);
    QCOMPARE(g.autoMuteWhenShowFilesDlg, 0);
    QCOMPARE(g.videoRender, 4);
    // The one audio entry is stored as an empty device name.
    QCOMPARE(g.audioRender, QString());
    QCOMPARE(g.keepAspect, 0);
    QCOMPARE(g.ignoreVD, 0);
    QCOMPARE(g.recWidth, 1280);
    QCOMPARE(g.recHeight, 720);
    QCOMPARE(g.recFps, 25);
    QCOMPARE(g.recFormat, 4);
    QCOMPARE(g.recBitrate, 5242880);
    QCOMPARE(g.recVSpeed, 5);
    QCOMPARE(g.recSaveTo, rec);
    QCOMPARE(g.recAutoName, false);
    QCOMPARE(g.recHotkeyRec, 7);
    QCOMPARE(g.recHotkeyPause, 8);
    QCOMPARE(g.recSplitMB, 1024);
    QCOMPARE(g.picSaveTo, pic);
    // The BMP entry is stored in lower case as bmp.
    QCOMPARE(g.picExt, QString("bmp"));
    QCOMPARE(g.picHotkey, 9);
    QCOMPARE(g.gifWidth, 380);
    QCOMPARE(g.gifHeight, 240);
    QCOMPARE(g.gifFps, 10);
    QCOMPARE(g.gifKeepAspect, 0);
    QCOMPARE(g.liveWidth, 1280);
    QCOMPARE(g.liveHeight, 720);
    QCOMPARE(g.liveFps, 25);
    // 800 × 1024 = 819200, and below 2 × 1048576 = 2097152.
    QCOMPARE(g.liveBitrate, 819200);
    QCOMPARE(g.liveSaveFlv, true);
    QCOMPARE(g.liveFlvDir, flv);
    QCOMPARE(g.dudEncWidth, 640);
    QCOMPARE(g.dudEncHeight, 480);
    QCOMPARE(g.dudEncFps, 25);
    QCOMPARE(g.dudEncBitrate, 2097152);
    QCOMPARE(g.dudServerPort, 8080);
    QCOMPARE(g.dudEnableServer, 1);
    QCOMPARE(g.dudEnableLive, 0);

    // And setting.ini holds them now.
    QCOMPARE(iniValue("LANG/lang").toString(), g.langFile);
    QCOMPARE(iniValue("PREVIEW/VRENDER2").toInt(), 4);
    QCOMPARE(iniValue("PREVIEW/ARENDER").toString(), QString());
    QCOMPARE(iniValue("RECORD/width").toInt(), 1280);
    QCOMPARE(iniValue("RECORD/saveto").toString(), rec);
    QCOMPARE(iniValue("RECORD/SPLITMB").toInt(), 1024);
    QCOMPARE(iniValue("PICTURE/ext").toString(), QString("bmp"));
    QCOMPARE(iniValue("PICTURE/gif-width").toInt(), 380);
    QCOMPARE(iniValue("LIVE/FLV-DIR").toString(), flv);
    QCOMPARE(iniValue("LIVE/bitrate").toInt(), 819200);
    QCOMPARE(iniValue("DUD/server-port").toInt(), 8080);
    QCOMPARE(iniValue("WND/AutoMuteWhenShowFilesDlg").toInt(), 0);
}

void TestQSetupWnd::okPostsWhatChanged_data()
{
    QTest::addColumn<Setup>("stored");
    QTest::addColumn<Edit>("change");
    // The wParam of each posted MSG_SETTINGS_CHANGED message, in order of posting.
    QTest::addColumn<QList<qint64>>("posted");
    const Setup asIs([] {});
    const Edit none([](QSetupWnd&) {});
    const qint64 lang = MSG_LANGUAGE_CHANGED;
    const qint64 preview = MSG_PREVIEW_SETTINGS_CHANGED;
    QTest::newRow("nothing") << asIs << none << QList<qint64>();
    // A new picture key or a change to the virtual-device box posts nothing.
    QTest::newRow("picture hot key")
        << asIs << Edit([](QSetupWnd& w) { cbx(&w, "s4_cbx_hotkey")->setCurrentText("F9"); })
        << QList<qint64>();
    QTest::newRow("ignore virtual devices")
        << asIs << Edit([](QSetupWnd& w) { chk(&w, "s2_chk_ignore")->setChecked(false); })
        << QList<qint64>();
    // The record and pause keys post the language message.
    QTest::newRow("record hot key")
        << asIs << Edit([](QSetupWnd& w) { cbx(&w, "s3_cbx_hotrec")->setCurrentText("F9"); })
        << QList<qint64>{lang};
    QTest::newRow("pause hot key")
        << asIs << Edit([](QSetupWnd& w) { cbx(&w, "s3_cbx_hotpau")->setCurrentText("F9"); })
        << QList<qint64>{lang};
    QTest::newRow("language") << Setup([] { g_Global.langFile = "/elsewhere/Other.txt"; }) << none
                              << QList<qint64>{lang};
    QTest::newRow("keep aspect") << asIs << Edit([](QSetupWnd& w) {
        chk(&w, "s2_chk_keep")->setChecked(false);
    }) << QList<qint64>{preview};
    QTest::newRow("renderer") << asIs << Edit([](QSetupWnd& w) {
        cbx(&w, "s2_cbx_video")->setCurrentText("X11");
    }) << QList<qint64>{preview};
    // A new live frame rate posts the preview message, except when liveBaseWidth is set, as the
    // next row shows.
    QTest::newRow("live frame rate")
        << asIs << Edit([](QSetupWnd& w) { cbx(&w, "s5_cbx_fps")->setCurrentText("25"); })
        << QList<qint64>{preview};
    QTest::newRow("live frame rate under a scene size")
        << Setup([] { g_Global.liveBaseWidth = 1280; })
        << Edit([](QSetupWnd& w) { cbx(&w, "s5_cbx_fps")->setCurrentText("25"); })
        << QList<qint64>();
    // When both kinds change, the language message is posted before the preview message.
    QTest::newRow("hot key and keep aspect") << asIs << Edit([](QSetupWnd& w) {
        chk(&w, "s2_chk_keep")->setChecked(false);
        cbx(&w, "s3_cbx_hotrec")->setCurrentText("F9");
    }) << QList<qint64>{lang, preview};
    QTest::newRow("language and renderer")
        << Setup([] { g_Global.langFile = "/elsewhere/Other.txt"; })
        << Edit([](QSetupWnd& w) { cbx(&w, "s2_cbx_video")->setCurrentText("X11"); })
        << QList<qint64>{lang, preview};
    // A stored audio device replaced by the default counts as a preview change.
    QTest::newRow("stored audio device becomes the default")
        << Setup([] { g_Global.audioRender = "USB Speakers"; }) << none << QList<qint64>{preview};
}

void TestQSetupWnd::okPostsWhatChanged()
{
    QFETCH(Setup, stored);
    QFETCH(Edit, change);
    QFETCH(QList<qint64>, posted);
    // The stored language is the listed one unless the row says otherwise.
    QMyLang langs;
    // Set before stored() runs, so a row's Setup can replace it.
    g_Global.langFile = langs.paths().first();
    stored();
    QSetupWnd wnd(nullptr);
    change(wnd);
    wnd.onBtnOKClick();
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(wnd.result(), 1);
    QList<qint64> got;
    // Every message posted must be MSG_SETTINGS_CHANGED, and only its wParam varies.
    for (const auto& m : m_main->delivered()) {
        QCOMPARE(m.first, uint64_t(MSG_SETTINGS_CHANGED));
        got << m.second;
    }
    QCOMPARE(got, posted);
    // The one audio entry stands for the system default, stored as no name.
    QCOMPARE(g_Global.audioRender, QString());
    QCOMPARE(iniValue("PREVIEW/ARENDER").toString(), QString());
}

void TestQSetupWnd::okKeepsStoredValuesOfListsWithoutSelection()
{
    // Stored values that have no entry in their lists.
    g_Global.videoRender = 3;
    g_Global.recVSpeed = 12;
    g_Global.recFormat = 9;
    QSetupWnd wnd(nullptr);
    wnd.onBtnOKClick();
    QCOMPARE(wnd.result(), 1);
    QCOMPARE(g_Global.videoRender, 3);
    QCOMPARE(g_Global.recVSpeed, 12);
    QCOMPARE(g_Global.recFormat, 9);
    QCOMPARE(iniValue("PREVIEW/VRENDER2").toInt(), 3);
    QCOMPARE(iniValue("RECORD/vspeed").toInt(), 12);
    QCOMPARE(iniValue("RECORD/format").toInt(), 9);
    // Unchanged, so nothing to reopen.
    QVERIFY(m_main->delivered().isEmpty());
}

void TestQSetupWnd::hiddenSharePageNeverBlocksOk()
{
    // Share-encoder values that the other pages' checks would refuse do not stop OK, and they are
    // stored unchanged.
    g_Global.dudEncWidth = 5000;
    g_Global.dudEncHeight = 720;
    g_Global.dudEncFps = 99;
    g_Global.dudEncBitrate = 5;
    QSetupWnd wnd(nullptr);
    wnd.onBtnOKClick();
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(wnd.result(), 1);
    QCOMPARE(g_Global.dudEncWidth, 5000);
    QCOMPARE(g_Global.dudEncHeight, 720);
    QCOMPARE(g_Global.dudEncFps, 99);
    QCOMPARE(g_Global.dudEncBitrate, 5);
    QCOMPARE(iniValue("DUD/enc-fps").toInt(), 99);
}

void TestQSetupWnd::flvFolderOnlyWhileSavingFlv()
{
    const QString stored = g_Global.liveFlvDir;
    QSetupWnd wnd(nullptr);
    QCheckBox* save = chk(&wnd, "s5_chk_save");
    QLineEdit* folder = edit(&wnd, "s5_edit1");
    // FLV saving starts checked, and each click toggles whether the folder field is enabled.
    QVERIFY(save->isChecked());
    save->click();
    QVERIFY(!folder->isEnabled());
    save->click();
    QVERIFY(folder->isEnabled());
    // The third click turns saving off. The bad folder is then neither checked nor stored, and the
    // stored folder stays.
    save->click();
    folder->setText("/no/such/flv");
    wnd.onBtnOKClick();
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(g_Global.liveSaveFlv, false);
    QCOMPARE(g_Global.liveFlvDir, stored);
}

// ---- Default, Cancel, browse ------------------------------------------------------------------

void TestQSetupWnd::defaultButton()
{
    // Non-default values, so that Default visibly changes each of them.
    g_Global.recFormat = 2;
    g_Global.recFps = 30;
    g_Global.recWidth = 1280;
    g_Global.recHeight = 720;
    g_Global.recHotkeyRec = 6;
    g_Global.recHotkeyPause = 7;
    g_Global.picHotkey = 8;
    g_Global.liveSaveFlv = false;
    g_Global.autoMuteWhenShowFilesDlg = 0;
    g_Global.dudServerPort = 1234;
    QSetupWnd wnd(nullptr);
    // Default refills the controls with the default settings.
    child<QPushButton>(&wnd, "btnDef")->click();
    QString langPath;
    QCOMPARE(cbx(&wnd, "s1_cbx_lang")->currentText(), QMyLang::getDefaultName(langPath));
    QVERIFY(chk(&wnd, "s1_chk_mute")->isChecked());
    QCOMPARE(cbx(&wnd, "s3_cbx_size")->currentText(), wnd.sameToDeviceText);
    QCOMPARE(cbx(&wnd, "s3_cbx_fps")->currentText(), wnd.sameToDeviceText);
    QVERIFY(!cbx(&wnd, "s3_cbx_fps")->isEnabled());
    QCOMPARE(cbx(&wnd, "s3_cbx_bitrate")->currentText(), QString("10Mbps"));
    QCOMPARE(cbx(&wnd, "s3_cbx_format")->currentIndex(), 0);
    QCOMPARE(cbx(&wnd, "s3_cbx_hotrec")->currentText(), QString("F2"));
    QCOMPARE(cbx(&wnd, "s3_cbx_hotpau")->currentText(), QString("F3"));
    QCOMPARE(cbx(&wnd, "s4_cbx_hotkey")->currentText(), QString("F4"));
    QCOMPARE(cbx(&wnd, "s4_cbx_gifsize")->currentText(), QString("480x320"));
    QCOMPARE(cbx(&wnd, "s4_cbx_giffps")->currentText(), QString("15"));
    QCOMPARE(edit(&wnd, "s3_edit")->text(), CPublic::GetMyVideoPath());
    QVERIFY(edit(&wnd, "s5_edit1")->isEnabled());
    QCOMPARE(cbx(&wnd, "s6_cbx_bitrate")->currentText(), QString("3Mbps"));
    QCOMPARE(edit(&wnd, "s6_edit")->text(), QString("9875"));
    // Nothing is written before OK.
    QCOMPARE(g_Global.dudServerPort, 1234);
    // Only OK stores the defaults: 480x320, port 9875, 3 × 1048576, size 0, rate 0 and key 2.
    wnd.onBtnOKClick();
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(g_Global.gifWidth, 480);
    QCOMPARE(g_Global.gifHeight, 320);
    QCOMPARE(g_Global.dudServerPort, 9875);
    QCOMPARE(g_Global.dudEncBitrate, 3145728);
    QCOMPARE(g_Global.recWidth, 0);
    QCOMPARE(g_Global.recFps, 0);
    QCOMPARE(g_Global.recHotkeyRec, 2);
    QCOMPARE(g_Global.liveSaveFlv, true);
}

void TestQSetupWnd::defaultThenCancelChangesNothing()
{
    g_Global.recHotkeyRec = 6;
    g_Global.gifWidth = 720;
    g_Global.gifHeight = 400;
    // Saved first, so the comparison below is against the file as written.
    SaveSetupConfig();
    const QByteArray iniBefore = iniBytes();
    QSetupWnd wnd(nullptr);
    child<QPushButton>(&wnd, "btnDef")->click();
    // Cancel after Default writes nothing and posts nothing.
    child<QPushButton>(&wnd, "btnCancel")->click();
    QCOMPARE(wnd.result(), 0);
    QCOMPARE(g_Global.recHotkeyRec, 6);
    QCOMPARE(g_Global.gifWidth, 720);
    QCOMPARE(iniBytes(), iniBefore);
    QVERIFY(m_main->delivered().isEmpty());
}

void TestQSetupWnd::browseButtons()
{
    QList<FileDialogRequest> asked;
    QString answer;
    // Records every chooser request. An empty answer means the chooser was cancelled.
    CPublic::setFileDialogHook([&](FileDialogRequest& r) {
        asked << r;
        if (answer.isEmpty())
            return false;
        r.answer = QStringList{answer};
        return true;
    });
    QSetupWnd wnd(nullptr);
    edit(&wnd, "s3_edit")->setText("typed");
    wnd.onBtnRecSaveBrowse(); // cancelled
    QCOMPARE(edit(&wnd, "s3_edit")->text(), QString("typed"));
    answer = "/chosen/rec";
    wnd.onBtnRecSaveBrowse();
    QCOMPARE(edit(&wnd, "s3_edit")->text(), answer);
    answer = "/chosen/pic";
    wnd.onBtnPictSaveBrowse();
    QCOMPARE(edit(&wnd, "s4_edit")->text(), answer);
    answer = "/chosen/flv";
    wnd.onBtnLiveSaveBrowse();
    QCOMPARE(edit(&wnd, "s5_edit1")->text(), answer);
    CPublic::setFileDialogHook(FileDialogHook());

    // Four requests: the cancelled one plus the three answered ones.
    QCOMPARE(asked.size(), 4);
    for (const FileDialogRequest& r : asked) {
        QCOMPARE(r.kind, FileDialogRequest::ChooseDir);
        QCOMPARE(r.title, englishText(25016));
        QCOMPARE(r.parent, &wnd);
    }
    // The chooser starts in the stored folder, not the field's text.
    QCOMPARE(asked[0].startDir, g_Global.recSaveTo);
    // asked[1] is the second record chooser and also starts in the stored folder.
    QCOMPARE(asked[2].startDir, g_Global.picSaveTo);
    QCOMPARE(asked[3].startDir, g_Global.liveFlvDir);
}

void TestQSetupWnd::bitrateHintAndFormatRule()
{
    QSetupWnd wnd(nullptr);
    QLabel* hint = child<QLabel>(&wnd, "s3_33");
    cbx(&wnd, "s3_cbx_bitrate")->setCurrentText("10Mbps");
    // 4718592000 = 10485760 / 8 × 3600, the bytes written in one hour at 10 Mbps.
    QCOMPARE(hint->text(), getLang(27013, "", getSizeString(4718592000)));
    cbx(&wnd, "s3_cbx_bitrate")->setCurrentText("4100m");
    // At 4100m the size shown must not come out negative.
    QVERIFY2(!hint->text().contains('-'), qPrintable(hint->text()));
}

void TestQSetupWnd::helpButtonShowsItsText()
{
    QSetupWnd wnd(nullptr);
    // Shown so the tooltip can appear.
    wnd.show();
    QPushButton* help = child<QPushButton>(&wnd, "s5_btnhelp");
    // The help button's tag names its page, and the record page's help button is hidden.
    QCOMPARE(help->property("tag").toString(), QString("s5"));
    QVERIFY(child<QPushButton>(&wnd, "s3_btnhelp")->isHidden());
    // Index 4 is the live page, whose controls are named s5.
    child<QTabWidget>(&wnd, "tab")->setCurrentIndex(4);
    emit help->clicked();
    // QTRY_COMPARE waits, because the tooltip appears through the event loop.
    QTRY_COMPARE(QToolTip::text(), englishText(29005));
    QToolTip::hideText();
}

void TestQSetupWnd::serverListButtonRunsTheEditor()
{
    // The server editor needs this global. It is deleted at the end.
    g_Global.pServerList = new QLiveServerAddressHelper;
    QSetupWnd wnd(nullptr);
    QWidget* editorParent = nullptr;
    // A zero-delay timer fires inside the editor's modal loop, started by the click below.
    QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<QLiveServerManagDlg*>(QApplication::activeModalWidget());
        QVERIFY(editor);
        editorParent = editor->parentWidget();
        editor->done(0);
    });
    child<QPushButton>(&wnd, "s5_btn2")->click();
    QCOMPARE(editorParent, &wnd);
    // The editor is gone, and the main window is told to reload the servers.
    QVERIFY(wnd.findChildren<QLiveServerManagDlg*>().isEmpty());
    // Exactly one message is posted: reload servers, with wParam 0.
    QCOMPARE(m_main->delivered(), (QList<QPair<uint64_t, int64_t>>{{MSG_RELOAD_SERVERS, 0}}));
    delete g_Global.pServerList;
    g_Global.pServerList = nullptr;
}

// ---- Encoder test --------------------------------------------------------------------------

void TestQSetupWnd::encoderTestButton_data()
{
    // Each row gives the scripted results of hardware tests 1 and 6, and the box the button must
    // show.
    QTest::addColumn<int>("test1");
    QTest::addColumn<int>("test6");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("kind");
    QTest::newRow("test 1 passes, test 6 fails")
        << 1 << 0 << getLang(27011, "Your GPU encode works fine.") << 1;
    QTest::newRow("test 1 fails") << 0 << 1 << getLang(27018, "Your GPU encode not work.") << 0;
}

void TestQSetupWnd::encoderTestButton()
{
    QFETCH(int, test1);
    QFETCH(int, test6);
    QFETCH(QString, message);
    QFETCH(int, kind);
    ZDT_ScriptResult("ZD_TestHWData.1", test1);
    for (int k = 2; k <= 5; ++k)
        ZDT_ScriptResult(QString("ZD_TestHWData.%1").arg(k).toLatin1().constData(), 0);
    ZDT_ScriptResult("ZD_TestHWData.6", test6);
    // Cleared so the trace holds only this test's engine calls.
    ZDT_ClearTrace();
    QSetupWnd wnd(nullptr);
    QPushButton* button = child<QPushButton>(&wnd, "s3_btntest");
    // The button is hidden, so its slot is called directly.
    QVERIFY(button->isHidden());
    const int codecsBefore = cbx(&wnd, "s3_cbx_codec")->count();
    wnd.onBtnTestGpu();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].text, message);
    QCOMPARE(m_boxes->boxes[0].kind, kind);
    QVERIFY(button->isEnabled());
    // hwCap[0] takes test 1's result, hwCap[13] takes test 6's, and hwCap[14] is set to 1.
    QCOMPARE(g_Global.hwCap[0], test1);
    QCOMPARE(g_Global.hwCap[13], test6);
    QCOMPARE(g_Global.hwCap[14], 1);
    // The engine receives test 1's result three times, followed by 0.
    QVERIFY(engineTrace().contains(QString("ZD_SetHWData(%1,%1,%1,0)\n").arg(test1)));
    // Saved at once, whatever becomes of the window.
    wnd.onBtnCancelClick();
    // Cancel does not undo the hardware results, which are already saved in setting.ini.
    QCOMPARE(iniValue("RECORD/HW-CAP").toString(), g_Global.hwCap.Text());
    // Running the test leaves the codec list as it was.
    QCOMPARE(cbx(&wnd, "s3_cbx_codec")->count(), codecsBefore);
}

ZD_TEST_MAIN(TestQSetupWnd, QApplication)
#include "tst_qsetupwnd.moc"
