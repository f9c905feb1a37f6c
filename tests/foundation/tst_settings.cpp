// setting.ini: every key's default, what a hand-edited file reads as, what is
// written back, and the profile accessors around the settings object.
#include "zdtestmain.h"

#include "cpublic.h"
#include "qmysettingsfile.h"
#include "stdafx.h"
#include "zdtestfiles.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

namespace
{

// One setting.ini key: its section and name, plus closures that read the matching g_Global field
// as text, set it from text, and give its default as text.
struct Key {
    const char* section;
    const char* key;
    // Fields are compared as strings, so int, bool and list fields share one check.
    std::function<QString()> get;
    std::function<void(const QString&)> set;
    // A function, not a value, because some defaults (movies(), englishFile()) depend on the
    // environment at run time.
    std::function<QString()> def;
};

// defValue is stringised with #, so the default is the literal's own spelling, e.g. the text
// 10485760; the setter's QString::toInt gives 0 for text that is not a number.
#define ZD_INT_KEY(section, key, field, defValue)                                                  \
    Key                                                                                            \
    {                                                                                              \
        section, key, [] { return QString::number(g_Global.field); },                              \
            [](const QString& v) { g_Global.field = v.toInt(); },                                  \
            [] { return QStringLiteral(#defValue); }                                               \
    }
// defExpr is evaluated every time def() is called.
#define ZD_STR_KEY(section, key, field, defExpr)                                                   \
    Key                                                                                            \
    {                                                                                              \
        section, key, [] { return g_Global.field; }, [](const QString& v) { g_Global.field = v; }, \
            [] { return QString(defExpr); }                                                        \
    }

QString movies()
{
    // The save-to folders and the FLV folder default to the user's movies folder.
    return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
}

QString englishFile()
{
    return QStringLiteral(ZD_TEST_RESOURCES_DIR "/lang/English.txt");
}

// The 49 keys of setting.ini with their fields and defaults.
const QList<Key>& allKeys()
{
    // Built on first use and kept in this order, which the numbering relies on: counting from 1,
    // RECORD/width is entry 2 and DEVICE-4K30/HDR is entry 49, which is why writtenFile() holds
    // 1002 and 1049. autoname and Save-flv store a bool as 1 or 0, and HW-CAP goes through hwCap's
    // Text and Read.
    static const QList<Key> keys = {
        ZD_STR_KEY("LANG", "lang", langFile, englishFile()),
        ZD_INT_KEY("RECORD", "width", recWidth, 0),
        ZD_INT_KEY("RECORD", "height", recHeight, 0),
        ZD_INT_KEY("RECORD", "fps", recFps, 0),
        ZD_INT_KEY("RECORD", "bitrate", recBitrate, 10485760),
        ZD_INT_KEY("RECORD", "format", recFormat, 0),
        ZD_INT_KEY("RECORD", "vcodec", recVCodec, 0),
        ZD_INT_KEY("RECORD", "vspeed", recVSpeed, 0),
        ZD_STR_KEY("RECORD", "saveto", recSaveTo, movies()),
        Key{"RECORD", "autoname", [] { return QString::number(g_Global.recAutoName ? 1 : 0); },
            [](const QString& v) { g_Global.recAutoName = v.toInt() != 0; },
            [] { return QStringLiteral("1"); }},
        ZD_INT_KEY("RECORD", "hotkey-rec", recHotkeyRec, 2),
        ZD_INT_KEY("RECORD", "hotkey-pau", recHotkeyPause, 3),
        ZD_INT_KEY("RECORD", "bmp-cut-delay", recBmpCutDelay, 2),
        Key{"RECORD", "HW-CAP", [] { return g_Global.hwCap.Text(); },
            [](const QString& v) { g_Global.hwCap.Read(v); },
            [] { return QStringLiteral("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"); }},
        ZD_INT_KEY("RECORD", "SPLITMB", recSplitMB, 0),
        ZD_STR_KEY("PICTURE", "saveto", picSaveTo, movies()),
        ZD_STR_KEY("PICTURE", "ext", picExt, QStringLiteral("png")),
        ZD_INT_KEY("PICTURE", "hotkey-bmp", picHotkey, 4),
        ZD_INT_KEY("PICTURE", "gif-width", gifWidth, 320),
        ZD_INT_KEY("PICTURE", "gif-height", gifHeight, 240),
        ZD_INT_KEY("PICTURE", "gif-keepasr", gifKeepAspect, 1),
        ZD_INT_KEY("PICTURE", "gif-fps", gifFps, 15),
        ZD_INT_KEY("DUD", "enable-server", dudEnableServer, 0),
        ZD_INT_KEY("DUD", "enable-live", dudEnableLive, 1),
        ZD_INT_KEY("DUD", "server-port", dudServerPort, 9875),
        ZD_INT_KEY("DUD", "enc-w", dudEncWidth, 1280),
        ZD_INT_KEY("DUD", "enc-h", dudEncHeight, 720),
        ZD_INT_KEY("DUD", "enc-fps", dudEncFps, 30),
        ZD_INT_KEY("DUD", "enc-bitrate", dudEncBitrate, 3145728),
        ZD_INT_KEY("WND", "MainWnd_X", wndX, 0),
        ZD_INT_KEY("WND", "MainWnd_Y", wndY, 0),
        ZD_INT_KEY("WND", "MainWnd_W", wndW, 0),
        ZD_INT_KEY("WND", "MainWnd_H", wndH, 0),
        ZD_INT_KEY("WND", "AutoHideBarWhenStart", autoHideBarWhenStart, 0),
        ZD_INT_KEY("WND", "AutoFullScreenWhenStart", autoFullScreenWhenStart, 0),
        ZD_INT_KEY("WND", "HideStatusBarWhenHideBar", hideStatusBarWhenHideBar, 0),
        ZD_INT_KEY("WND", "AutoMuteWhenShowFilesDlg", autoMuteWhenShowFilesDlg, 1),
        ZD_INT_KEY("WND", "IsRecordInterface", isRecordInterface, 1),
        ZD_INT_KEY("PREVIEW", "VRENDER2", videoRender, 0),
        ZD_INT_KEY("PREVIEW", "KEEPASR", keepAspect, 1),
        ZD_INT_KEY("PREVIEW", "IgnoreVD", ignoreVD, 1),
        ZD_STR_KEY("PREVIEW", "ARENDER", audioRender, QString()),
        ZD_INT_KEY("LIVE", "WIDTH", liveWidth, 1920),
        ZD_INT_KEY("LIVE", "HEIGHT", liveHeight, 1080),
        ZD_INT_KEY("LIVE", "FPS", liveFps, 30),
        ZD_INT_KEY("LIVE", "bitrate", liveBitrate, 1048576),
        ZD_STR_KEY("LIVE", "FLV-DIR", liveFlvDir, movies()),
        Key{"LIVE", "Save-flv", [] { return QString::number(g_Global.liveSaveFlv ? 1 : 0); },
            [](const QString& v) { g_Global.liveSaveFlv = v.toInt() != 0; },
            [] { return QStringLiteral("1"); }},
        ZD_INT_KEY("DEVICE-4K30", "HDR", hdr4k30, 0),
    };
    return keys;
}

// What every key holds in writtenFile(): none at its default, texts with a
// comma, a blank and a letter outside ASCII.
QString writtenValue(const Key& k, int n)
{
    // Matched on the key name alone, so RECORD and PICTURE saveto both get the comma text and
    // differ only by n.
    const QString key = QString::fromLatin1(k.key);
    if (key == "lang")
        return QStringLiteral(ZD_TEST_RESOURCES_DIR "/lang/English.txt");
    if (key == "autoname" || key == "Save-flv")
        return QStringLiteral("0");
    if (key == "HW-CAP")
        return QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15");
    if (key == "ext")
        return QStringLiteral("jpg");
    if (key == "saveto" || key == "FLV-DIR")
        return QStringLiteral("/home/ana/V\u00eddeos, %1").arg(n);
    if (key == "ARENDER")
        return QStringLiteral("alsa_output.pci-0000_00_1f.3.analog-stereo");
    // Every other key gets 1000 + n, from 1001 to 1049, which matches no default in the table.
    return QString::number(1000 + n);
}

} // namespace

// Each test starts with default GLOBAL_PARAMS and no setting.ini in a temporary folder; whatever a
// test leaves in g_pIni is deleted by cleanup().
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshFileReadsEveryDefault();
    void saveWritesThe49Keys();
    void everyKeyRoundTrips();
    void handWrittenValues_data();
    void handWrittenValues();
    void hwCapText_data();
    void hwCapText();
    void languageFileFallsBackToDefault();
    void accessorsWithoutSettingsObject();
    void accessorsReadAndWrite();
    void saveFailureIsReported();
    void writtenFileReadsEveryField();
    void saveWritesTheTextOfEarlierVersions();

private:
    void openSettings();
    void writeFile(const QByteArray& contents);
    QString m_path;
    // Lives as long as the test object, so every test function's file sits in the same folder.
    QTemporaryDir m_dir;
};

void TestSettings::init()
{
    // Resets every field, so no value set by one test reaches the next.
    g_Global = GLOBAL_PARAMS();
    // Reset each time, because saveFailureIsReported points m_path at a place that cannot hold the
    // file.
    m_path = m_dir.filePath(QStringLiteral("setting.ini"));
    QFile::remove(m_path);
}

void TestSettings::cleanup()
{
    // g_pIni is global; deleting it here also covers a test that stopped at a failed check.
    delete g_pIni;
    g_pIni = nullptr;
}

void TestSettings::openSettings()
{
    // Deleting first lets a test reopen the file to see what was synced, as accessorsReadAndWrite
    // does.
    delete g_pIni;
    g_pIni = new QSettings(m_path, QSettings::IniFormat);
}

void TestSettings::writeFile(const QByteArray& contents)
{
    zdtest::writeFile(m_path, contents);
}

void TestSettings::freshFileReadsEveryDefault()
{
    openSettings();
    ReadSetupConfig();
    // With no file, every field must read as its default; the failure message names the key and
    // the value found.
    for (const Key& k : allKeys())
        QVERIFY2(k.get() == k.def(),
                 qPrintable(QString("%1/%2 = %3").arg(k.section, k.key, k.get())));
    // Fields outside the 49 keys are checked as well.
    QCOMPARE(g_Global.fontName, QStringLiteral("SF Mono"));
    // Run-time fields stay as the program loaded them.
    QCOMPARE(g_Global.noDevicePicture, 1);
    QCOMPARE(g_Global.dudRunning, 0);
}

void TestSettings::saveWritesThe49Keys()
{
    openSettings();
    ReadSetupConfig();
    QVERIFY(SaveSetupConfig());
    // Deleting the QSettings object writes it to disk before the file is read again.
    delete g_pIni;
    g_pIni = nullptr;

    QSettings file(m_path, QSettings::IniFormat);
    QStringList stored = file.allKeys();
    stored.sort();
    QStringList expected;
    for (const Key& k : allKeys())
        expected << QString("%1/%2").arg(k.section, k.key);
    expected.sort();
    QCOMPARE(stored, expected);
    // Sorting both lists compares the key sets whatever their order; the count also guards the
    // table against losing an entry.
    QCOMPARE(stored.size(), 49);
    for (const Key& k : allKeys()) {
        const QVariant value = file.value(QString("%1/%2").arg(k.section, k.key));
        // A fresh save writes every default as text, e.g. RECORD/bitrate as 10485760.
        QCOMPARE(value.toString(), k.def());
    }
}

void TestSettings::everyKeyRoundTrips()
{
    openSettings();
    ReadSetupConfig();
    // Distinct, non-default values in every field.
    int n = 0;
    // n counts from 1 as in writtenValue; the text keys get a path in m_dir with a comma in its
    // name, which must be quoted and read back whole.
    for (const Key& k : allKeys()) {
        ++n;
        const QString key = QString::fromLatin1(k.key);
        if (key == "autoname" || key == "Save-flv")
            k.set("0");
        else if (key == "HW-CAP")
            k.set("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15");
        else if (key == "lang" || key == "saveto" || key == "FLV-DIR" || key == "ext" ||
                 key == "ARENDER")
            k.set(m_dir.filePath(QString("value, with comma %1").arg(n)));
        else
            k.set(QString::number(1000 + n));
    }
    // The language file named must exist to be kept.
    QFile(g_Global.langFile).open(QIODevice::WriteOnly);
    // Captured through get(), so each key is compared in the form its field holds rather than the
    // text passed to set().
    QMap<QString, QString> saved;
    for (const Key& k : allKeys())
        saved[QString("%1/%2").arg(k.section, k.key)] = k.get();
    QVERIFY(SaveSetupConfig());

    // Fields go back to defaults before the read, so a match shows each value came from the file.
    g_Global = GLOBAL_PARAMS();
    openSettings();
    ReadSetupConfig();
    for (const Key& k : allKeys())
        QCOMPARE(k.get(), saved[QString("%1/%2").arg(k.section, k.key)]);
}

void TestSettings::handWrittenValues_data()
{
    // Each row gives the file's text, the key looked up, its value after reading, and what the
    // file holds after a save.
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("writtenBack");

    QTest::newRow("fps not a number reads 0") << QByteArray("[RECORD]\nfps=abc\n") << "RECORD/fps"
                                              << "0"
                                              << "0";
    // autoname is read as toInt() != 0, so 7 reads as true and is written as 1; Save-flv -2 goes
    // the same way.
    QTest::newRow("autoname 7 reads and writes 1")
        << QByteArray("[RECORD]\nautoname=7\n") << "RECORD/autoname"
        << "1"
        << "1";
    QTest::newRow("Save-flv -2 reads 1") << QByteArray("[LIVE]\nSave-flv=-2\n") << "LIVE/Save-flv"
                                         << "1"
                                         << "1";
    // Hand-written without quotes, QSettings hands the value back as a list.
    QTest::newRow("HW-CAP of four numbers, unquoted")
        << QByteArray("[RECORD]\nHW-CAP=1,5,6,7\n") << "RECORD/HW-CAP"
        << "1,5,6,7,9,9,9,9,9,9,9,9,9,9,9"
        << "1,5,6,7,9,9,9,9,9,9,9,9,9,9,9";
    // Four numbers fill slots 0 to 3; slots 4 to 14 keep the 9 stored before the read.
    QTest::newRow("HW-CAP quoted")
        << QByteArray("[RECORD]\nHW-CAP=\"1,5,6,7\"\n") << "RECORD/HW-CAP"
        << "1,5,6,7,9,9,9,9,9,9,9,9,9,9,9"
        << "1,5,6,7,9,9,9,9,9,9,9,9,9,9,9";
    // Parsing stops at the first field that is not a number, so only 1 and 5 are taken.
    QTest::newRow("HW-CAP damaged after two")
        << QByteArray("[RECORD]\nHW-CAP=\"1,5,x,7\"\n") << "RECORD/HW-CAP"
        << "1,5,9,9,9,9,9,9,9,9,9,9,9,9,9"
        << "1,5,9,9,9,9,9,9,9,9,9,9,9,9,9";
    // Unquoted, the comma splits the value into a list, which must still read as one path.
    QTest::newRow("folder with an unquoted comma")
        << QByteArray("[RECORD]\nsaveto=/home/u/a,b\n") << "RECORD/saveto"
        << "/home/u/a,b"
        << "/home/u/a,b";
    // Blanks around the number do not stop it reading as 8080.
    QTest::newRow("port with blanks")
        << QByteArray("[DUD]\nserver-port= 8080 \n") << "DUD/server-port"
        << "8080"
        << "8080";
    // CRLF line ends read the same as LF.
    QTest::newRow("CRLF file") << QByteArray("[LIVE]\r\nWIDTH=1280\r\n") << "LIVE/WIDTH"
                               << "1280"
                               << "1280";
}

void TestSettings::handWrittenValues()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    QFETCH(QString, writtenBack);

    writeFile(contents);
    // Slots that a short HW-CAP text does not reach keep their earlier values.
    for (int i = 0; i < 15; ++i)
        g_Global.hwCap[i] = 9;
    openSettings();
    ReadSetupConfig();
    const Key* key = nullptr;
    // Found by its section/key text; a row naming a key missing from the table fails at the
    // QVERIFY below.
    for (const Key& k : allKeys())
        if (QString("%1/%2").arg(k.section, k.key) == field)
            key = &k;
    QVERIFY(key != nullptr);
    QCOMPARE(key->get(), expected);

    QVERIFY(SaveSetupConfig());
    delete g_pIni;
    g_pIni = nullptr;
    QSettings file(m_path, QSettings::IniFormat);
    // Read back with a fresh QSettings after deleting g_pIni has written the file.
    QCOMPARE(file.value(field).toString(), writtenBack);
}

void TestSettings::hwCapText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("slotsAfter"); // slot 14 first, as stored

    // An empty text zeros every slot, whereas a bad first field leaves all of them untouched, as
    // the row below shows.
    QTest::newRow("empty is all zeros") << ""
                                        << "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
    QTest::newRow("all fifteen") << "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"
                                 << "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15";
    QTest::newRow("sixteenth ignored") << "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16"
                                       << "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15";
    QTest::newRow("first field bad") << "x,1"
                                     << "9,9,9,9,9,9,9,9,9,9,9,9,9,9,9";
    // A blank before a number and a sign are both accepted.
    QTest::newRow("blank before a number, sign") << " -3, +4"
                                                 << "-3,4,9,9,9,9,9,9,9,9,9,9,9,9,9";
    // A blank between a number and its comma ends parsing after that number.
    QTest::newRow("blank before a comma stops") << "1 ,2"
                                                << "1,9,9,9,9,9,9,9,9,9,9,9,9,9,9";
    // A trailing comma takes no further slot.
    QTest::newRow("trailing comma") << "1,2,"
                                    << "1,2,9,9,9,9,9,9,9,9,9,9,9,9,9";
    // Numbers past the int range are clamped to 2147483647 and -2147483648 instead of wrapping.
    QTest::newRow("out of range is clamped") << "99999999999,-99999999999"
                                             << "2147483647,-2147483648,9,9,9,9,9,9,9,9,9,9,9,9,9";
}

void TestSettings::hwCapText()
{
    QFETCH(QString, text);
    QFETCH(QString, slotsAfter);
    taghwgpu cap;
    // Every slot starts at 9, so slots that Read leaves alone show up in Text().
    for (int i = 0; i < 15; ++i)
        cap[i] = 9;
    cap.Read(text);
    QCOMPARE(cap.Text(), slotsAfter);
}

void TestSettings::languageFileFallsBackToDefault()
{
    // A language file that does not exist reads as the English default.
    writeFile("[LANG]\nlang=/nonexistent/Klingon.txt\n");
    openSettings();
    ReadSetupConfig();
    QCOMPARE(g_Global.langFile, englishFile());

    const QString own = m_dir.filePath("Own.txt");
    QFile(own).open(QIODevice::WriteOnly);
    // Written through the profile accessor and read again: a language file that exists is kept.
    QVERIFY(AfxWriteProfileString("LANG", "lang", own));
    ReadSetupConfig();
    QCOMPARE(g_Global.langFile, own);
}

void TestSettings::accessorsWithoutSettingsObject()
{
    // init never opens settings, so reads return the caller's default, writes and SaveSetupConfig
    // give false, and no file appears.
    QVERIFY(g_pIni == nullptr);
    QCOMPARE(AfxGetProfileInt("RECORD", "width", 5), 5);
    QCOMPARE(AfxGetProfileString("Feedback", "name", "someone"), QStringLiteral("someone"));
    QVERIFY(!AfxWriteProfileInt("RECORD", "width", 7));
    QVERIFY(!AfxWriteProfileString("Feedback", "name", "x"));
    QVERIFY(!SaveSetupConfig());
    QVERIFY(!QFile::exists(m_path));
}

void TestSettings::accessorsReadAndWrite()
{
    writeFile("[POPUPAD]\n12=1\n[CONFIG]\nSKIPVERSION=V1.11\n"
              "[Record]\ndefault-video-device-name=Cam\n[RECORD]\nwidth=junk\n");
    openSettings();
    QCOMPARE(AfxGetProfileInt("POPUPAD", "12", 0), 1);
    QCOMPARE(AfxGetProfileInt("POPUPAD", "13", 0), 0);
    // A missing key gives the caller's default.
    QCOMPARE(AfxGetProfileInt("POPUPAD", "13", 4), 4);
    // Present but not a number: 0, not the default.
    QCOMPARE(AfxGetProfileInt("RECORD", "width", 5), 0);
    QCOMPARE(AfxGetProfileString("CONFIG", "SKIPVERSION", ""), QStringLiteral("V1.11"));
    // [Record] and [RECORD] are separate groups, since section names differ by case here.
    QCOMPARE(AfxGetProfileString("Record", "default-video-device-name", ""), QStringLiteral("Cam"));
    // An empty stored value is a value.
    QVERIFY(AfxWriteProfileString("Feedback", "email", ""));
    QCOMPARE(AfxGetProfileString("Feedback", "email", "d"), QString());

    // Device names become section names whatever they hold.
    const QString device = QStringLiteral("USB Video: Cam [HD] / #2 = x");
    QVERIFY(AfxWriteProfileInt(device, "last-width", 1920));
    QVERIFY(AfxWriteProfileString(device, "last-codec-name", "YUY2"));
    // Writes to disk before openSettings replaces the object.
    g_pIni->sync();
    openSettings();
    QCOMPARE(AfxGetProfileInt(device, "last-width", 0), 1920);
    QCOMPARE(AfxGetProfileString(device, "last-codec-name", ""), QStringLiteral("YUY2"));
}

void TestSettings::saveFailureIsReported()
{
    // A folder that is a file cannot hold setting.ini, whoever runs the test.
    const QString notAFolder = m_dir.filePath("not-a-folder");
    QFile(notAFolder).open(QIODevice::WriteOnly);
    m_path = notAFolder + "/setting.ini";
    openSettings();
    ReadSetupConfig();
    // The failed write is reported as false.
    QVERIFY(!SaveSetupConfig());
}

// The file a save of writtenValue() gives, as every earlier version wrote
// it: groups and keys in order, texts with a comma quoted, UTF-8 as it is.
QByteArray writtenFile()
{
    // Groups come in alphabetical order, and keys within a group in byte order, upper case before
    // lower (FLV-DIR before bitrate); a blank line separates the groups.
    QByteArray text = R"([DEVICE-4K30]
HDR=1049

[DUD]
enable-live=1024
enable-server=1023
enc-bitrate=1029
enc-fps=1028
enc-h=1027
enc-w=1026
server-port=1025

[LANG]
lang=@LANG@

[LIVE]
FLV-DIR="/home/ana/Vídeos, 47"
FPS=1045
HEIGHT=1044
Save-flv=0
WIDTH=1043
bitrate=1046

[PICTURE]
ext=jpg
gif-fps=1022
gif-height=1020
gif-keepasr=1021
gif-width=1019
hotkey-bmp=1018
saveto="/home/ana/Vídeos, 16"

[PREVIEW]
ARENDER=alsa_output.pci-0000_00_1f.3.analog-stereo
IgnoreVD=1041
KEEPASR=1040
VRENDER2=1039

[RECORD]
HW-CAP="1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"
SPLITMB=1015
autoname=0
bitrate=1005
bmp-cut-delay=1013
format=1006
fps=1004
height=1003
hotkey-pau=1012
hotkey-rec=1011
saveto="/home/ana/Vídeos, 9"
vcodec=1007
vspeed=1008
width=1002

[WND]
AutoFullScreenWhenStart=1035
AutoHideBarWhenStart=1034
AutoMuteWhenShowFilesDlg=1037
HideStatusBarWhenHideBar=1036
IsRecordInterface=1038
MainWnd_H=1033
MainWnd_W=1032
MainWnd_X=1030
MainWnd_Y=1031
)";
    // The placeholder is replaced by the resources path, which a raw string literal cannot expand.
    return text.replace("@LANG@", QByteArray(ZD_TEST_RESOURCES_DIR "/lang/English.txt"));
}

void TestSettings::writtenFileReadsEveryField()
{
    // Uses the program's own folder and QMySettingsFile::Open rather than m_path, so the file is
    // handled as the program handles it.
    const QString path = CPublic::GetAppDatePath() + QStringLiteral("/setting.ini");
    zdtest::writeFile(path, writtenFile());
    g_pIni = QMySettingsFile::Open(path);
    ReadSetupConfig();
    // n counts from 1 to match writtenValue's numbering.
    int n = 0;
    for (const Key& k : allKeys())
        QVERIFY2(k.get() == writtenValue(k, ++n),
                 qPrintable(QString("%1/%2 = %3").arg(k.section, k.key, k.get())));
    // Saved again unchanged, the file keeps its bytes.
    QVERIFY(SaveSetupConfig());
    // Byte equality shows that quoting, key order, group order and the UTF-8 text all survive an
    // unchanged save.
    QCOMPARE(zdtest::readFile(path), writtenFile());
}

void TestSettings::saveWritesTheTextOfEarlierVersions()
{
    const QString path = CPublic::GetAppDatePath() + QStringLiteral("/setting.ini");
    // Removed first, so the save writes a new file instead of merging into the one the previous
    // test left.
    QFile::remove(path);
    g_pIni = QMySettingsFile::Open(path);
    int n = 0;
    for (const Key& k : allKeys())
        k.set(writtenValue(k, ++n));
    QVERIFY(SaveSetupConfig());
    QCOMPARE(zdtest::readFile(path), writtenFile());
}

ZD_TEST_MAIN(TestSettings, QCoreApplication)
#include "tst_settings.moc"
