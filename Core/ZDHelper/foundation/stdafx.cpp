/*
 * Holds the program's globals, the service-address builders, the HW-CAP text codec, the profile
 * accessors and the table-driven load and save of setting.ini. Every accessor locks g_iniLock and
 * answers with its default or false while g_pIni is null, so g_pIni must be set before
 * ReadSetupConfig runs or g_Global gets only defaults. ReadSetupConfig and SaveSetupConfig walk
 * kSetupKeys once each and let std::visit choose the accessor from the field's type. The save then
 * pushes the values to disk, through QMySettingsFile::Save when g_pIni is one and a plain sync
 * otherwise.
 */
#include "stdafx.h"

#include "cpublic.h"
#include "qmylang.h"
#include "qmysettingsfile.h"
#include "vazURIdav.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QVariant>

#include <iterator>
#include <limits>
#include <variant>

GLOBAL_PARAMS g_Global;
QSettings* g_pIni = nullptr;
// Recursive because ReadSetupConfig and SaveSetupConfig hold it across their whole table while
// each accessor they call locks it again on the same thread.
QRecursiveMutex g_iniLock;
double g_dpi_percent = 1.0;
QStringList g_valid_captures;

// RECORD/vspeed picks one of these ten names by its index, 0 to 9.
const char* const enc_preset[10] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                    "medium",    "slow",      "slower",   "veryslow", "placebo"};

namespace
{

QString ServiceUrl(const char* envName, const char* path)
{
    QString base = qEnvironmentVariable(envName).trimmed();
    if (base.isEmpty())
        return QString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1String(path);
}

// Section "RECORD" and key "width" give "/RECORD/width", the one key form that every reader and
// writer here uses.
QString ProfileKey(const QString& section, const QString& key)
{
    return QLatin1Char('/') + section + QLatin1Char('/') + key;
}

// A value with an unquoted comma, as a hand-edited file may hold
// ("HW-CAP=1,5,6,7"), comes back from QSettings as a list; its text is the
// list joined again.
QString VariantText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

} // namespace

QString URL_CHECK_UPGRADE()
{
    return ServiceUrl(URL_VERSION_SERVICE_ENV, URL_CHECK_UPGRADE_PATH);
}

QString URL_NEWVER()
{
    return ServiceUrl(URL_FILE_SERVER_ENV, URL_NEWVER_PATH);
}

// ---- HW-CAP ------------------------------------------------------------------

void taghwgpu::Read(const QString& text)
{
    // The bytes are scanned with pointers bounded by end, so a text without a terminator or with a
    // short last field stops cleanly.
    const QByteArray bytes =
        (text.isEmpty() ? QStringLiteral("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0") : text).toLocal8Bit();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    // Field 0 goes to slot 14 and field k to slot k-1. For "1,5,6,7", slot 14 is 1 and slots 0, 1,
    // 2 are 5, 6, 7. Field 4 finds no comma and returns, so slots 3 to 13 keep the values they
    // held before.
    for (int field = 0; field < 15; ++field) {
        if (field > 0) {
            if (p >= end || *p != ',')
                return;
            ++p;
        }
        // A decimal integer as scanf's %d takes it: blanks, a sign, digits.
        while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
            ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-')) {
            negative = *p == '-';
            ++p;
        }
        // A field with no digit after its blanks and sign ends the scan there.
        if (p >= end || *p < '0' || *p > '9')
            return;
        int64_t value = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            // Digits stop adding once the value passes 2147483648, so it stays far inside int64.
            // "99999999999" then clamps to 2147483647, and "-2147483648" negates to exactly the
            // int32 minimum.
            if (value <= int64_t(std::numeric_limits<int32_t>::max()) + 1)
                value = value * 10 + (*p - '0');
            ++p;
        }
        value = negative ? -value : value;
        value = qBound<int64_t>(int64_t(std::numeric_limits<int32_t>::min()), value,
                                int64_t(std::numeric_limits<int32_t>::max()));
        slot[field == 0 ? 14 : field - 1] = static_cast<int32_t>(value);
    }
}

// Writes slot 14 first and the rest in Read's order, so Read(Text()) gives back the same 15 slots.
QString taghwgpu::Text() const
{
    QString text = QString::number(slot[14]);
    for (int i = 0; i < 14; ++i)
        text += QLatin1Char(',') + QString::number(slot[i]);
    return text;
}

// ---- Profile accessors ---------------------------------------------------------

QString AfxGetProfileString(const QString& section, const QString& key, const QString& def)
{
    // The lock is taken before the null test, so g_pIni cannot be deleted between the test and its
    // use.
    QMutexLocker lock(&g_iniLock);
    if (g_pIni == nullptr)
        return def;
    const QString path = ProfileKey(section, key);
    // Only a missing key gives def. A key that is present but empty reads as an empty text here,
    // and as 0 in AfxGetProfileInt.
    if (!g_pIni->contains(path))
        return def;
    return VariantText(g_pIni->value(path));
}

int AfxGetProfileInt(const QString& section, const QString& key, int def)
{
    QMutexLocker lock(&g_iniLock);
    if (g_pIni == nullptr)
        return def;
    const QString path = ProfileKey(section, key);
    if (!g_pIni->contains(path))
        return def;
    // A value that is not a number reads as 0, not as the default.
    return VariantText(g_pIni->value(path)).trimmed().toInt();
}

bool AfxWriteProfileString(const QString& section, const QString& key, const QString& value)
{
    QMutexLocker lock(&g_iniLock);
    if (g_pIni == nullptr)
        return false;
    // This changes only the settings object. When g_pIni is a QMySettingsFile, the stored file
    // changes only at its next Save.
    g_pIni->setValue(ProfileKey(section, key), value);
    return true;
}

bool AfxWriteProfileInt(const QString& section, const QString& key, int value)
{
    QMutexLocker lock(&g_iniLock);
    if (g_pIni == nullptr)
        return false;
    g_pIni->setValue(ProfileKey(section, key), value);
    return true;
}

// ---- setting.ini ---------------------------------------------------------------

namespace
{

// A field of g_Global that setting.ini keeps: a number, a switch (stored as
// 0 or 1), a text, or the hardware-encoder test results.
using SetupField = std::variant<int32_t GLOBAL_PARAMS::*, bool GLOBAL_PARAMS::*,
                                QString GLOBAL_PARAMS::*, taghwgpu GLOBAL_PARAMS::*>;

// One key of setting.ini: where it is, the field it fills, and what the
// field takes when the file lacks the key.
struct SetupKey {
    const char* section;
    const char* key;
    SetupField field;
    int number;       // a number's or a switch's default
    const char* text; // a text's default; null for the user's videos folder
};

// The text member is unused for a number. It is "" here, so only Folder leaves it null.
constexpr SetupKey Number(const char* section, const char* key, int32_t GLOBAL_PARAMS::*field,
                          int def)
{
    return {section, key, field, def, ""};
}

constexpr SetupKey Switch(const char* section, const char* key, bool GLOBAL_PARAMS::*field,
                          bool def)
{
    // A switch keeps its default as 0 or 1 because it is read back through AfxGetProfileInt.
    return {section, key, field, def ? 1 : 0, ""};
}

constexpr SetupKey Text(const char* section, const char* key, QString GLOBAL_PARAMS::*field,
                        const char* def)
{
    return {section, key, field, 0, def};
}

constexpr SetupKey Folder(const char* section, const char* key, QString GLOBAL_PARAMS::*field)
{
    // A null text makes ReadSetupConfig use the user's videos folder, which is looked up at read
    // time.
    return {section, key, field, 0, nullptr};
}

using G = GLOBAL_PARAMS;

// Every key ReadSetupConfig reads and SaveSetupConfig writes. The names and
// defaults are those of every earlier version: files they wrote read the
// same.
constexpr SetupKey kSetupKeys[] = {
    Text("LANG", "lang", &G::langFile, ""),

    Number("RECORD", "width", &G::recWidth, 0),
    Number("RECORD", "height", &G::recHeight, 0),
    Number("RECORD", "fps", &G::recFps, 0),
    Number("RECORD", "bitrate", &G::recBitrate, 10485760),
    Number("RECORD", "format", &G::recFormat, 0),
    Number("RECORD", "vcodec", &G::recVCodec, 0),
    Number("RECORD", "vspeed", &G::recVSpeed, 0),
    Folder("RECORD", "saveto", &G::recSaveTo),
    Switch("RECORD", "autoname", &G::recAutoName, true),
    Number("RECORD", "hotkey-rec", &G::recHotkeyRec, 2),
    Number("RECORD", "hotkey-pau", &G::recHotkeyPause, 3),
    Number("RECORD", "bmp-cut-delay", &G::recBmpCutDelay, 2),
    // An empty text reads as fifteen zeros.
    {"RECORD", "HW-CAP", &G::hwCap, 0, ""},
    Number("RECORD", "SPLITMB", &G::recSplitMB, 0),

    Folder("PICTURE", "saveto", &G::picSaveTo),
    Text("PICTURE", "ext", &G::picExt, "png"),
    Number("PICTURE", "hotkey-bmp", &G::picHotkey, 4),
    Number("PICTURE", "gif-width", &G::gifWidth, 320),
    Number("PICTURE", "gif-height", &G::gifHeight, 240),
    Number("PICTURE", "gif-keepasr", &G::gifKeepAspect, 1),
    Number("PICTURE", "gif-fps", &G::gifFps, 15),

    Number("DUD", "enable-server", &G::dudEnableServer, 0),
    Number("DUD", "enable-live", &G::dudEnableLive, 1),
    Number("DUD", "server-port", &G::dudServerPort, 9875),
    Number("DUD", "enc-w", &G::dudEncWidth, 1280),
    Number("DUD", "enc-h", &G::dudEncHeight, 720),
    Number("DUD", "enc-fps", &G::dudEncFps, 30),
    Number("DUD", "enc-bitrate", &G::dudEncBitrate, 3145728),

    Number("WND", "MainWnd_X", &G::wndX, 0),
    Number("WND", "MainWnd_Y", &G::wndY, 0),
    Number("WND", "MainWnd_W", &G::wndW, 0),
    Number("WND", "MainWnd_H", &G::wndH, 0),
    Number("WND", "AutoHideBarWhenStart", &G::autoHideBarWhenStart, 0),
    Number("WND", "AutoFullScreenWhenStart", &G::autoFullScreenWhenStart, 0),
    Number("WND", "HideStatusBarWhenHideBar", &G::hideStatusBarWhenHideBar, 0),
    Number("WND", "AutoMuteWhenShowFilesDlg", &G::autoMuteWhenShowFilesDlg, 1),
    Number("WND", "IsRecordInterface", &G::isRecordInterface, 1),

    Number("PREVIEW", "VRENDER2", &G::videoRender, 0),
    Number("PREVIEW", "KEEPASR", &G::keepAspect, 1),
    Number("PREVIEW", "IgnoreVD", &G::ignoreVD, 1),
    Text("PREVIEW", "ARENDER", &G::audioRender, ""),

    Number("LIVE", "WIDTH", &G::liveWidth, 1920),
    Number("LIVE", "HEIGHT", &G::liveHeight, 1080),
    Number("LIVE", "FPS", &G::liveFps, 30),
    Number("LIVE", "bitrate", &G::liveBitrate, 1048576),
    Folder("LIVE", "FLV-DIR", &G::liveFlvDir),
    Switch("LIVE", "Save-flv", &G::liveSaveFlv, true),

    Number("DEVICE-4K30", "HDR", &G::hdr4k30, 0),
};
// Adding or removing a key means changing this count and the 49 named in stdafx.h.
static_assert(std::size(kSetupKeys) == 49, "setting.ini keeps 49 keys");

// std::visit over one lambda for each kind of field.
template <class... Ways> struct Each : Ways... {
    using Ways::operator()...;
};
// Lets Each{...} take its base types from the lambdas written inside the braces.
template <class... Ways> Each(Ways...) -> Each<Ways...>;

} // namespace

void ReadSetupConfig()
{
    // Holding the lock across all 49 reads means g_pIni cannot be swapped halfway through, and the
    // accessors lock it again inside.
    QMutexLocker lock(&g_iniLock);
    GLOBAL_PARAMS& g = g_Global;
    // Looked up once before the loop and shared by the three Folder keys.
    const QString movies = CPublic::GetMyVideoPath();
    for (const SetupKey& k : kSetupKeys) {
        const QString section = QLatin1String(k.section);
        const QString key = QLatin1String(k.key);
        const QString text = k.text ? QString::fromLatin1(k.text) : movies;
        std::visit(
            Each{
                [&](int32_t G::*field) { g.*field = AfxGetProfileInt(section, key, k.number); },
                [&](bool G::*field) { g.*field = AfxGetProfileInt(section, key, k.number) != 0; },
                [&](QString G::*field) { g.*field = AfxGetProfileString(section, key, text); },
                [&](taghwgpu G::*field) {
                    (g.*field).Read(AfxGetProfileString(section, key, text));
                },
            },
            k.field);
    }

    // A language file that no longer exists falls back to the default name. The font is then
    // looked up from whichever file was kept, so these two steps must stay in this order.
    if (g.langFile.isEmpty() || !QFileInfo::exists(g.langFile))
        QMyLang::getDefaultName(g.langFile);
    g.fontName = QMyLang::getFontName(g.langFile);
}

bool SaveSetupConfig()
{
    QMutexLocker lock(&g_iniLock);
    // Without a settings object nothing is written and nothing is logged.
    if (g_pIni == nullptr)
        return false;
    const GLOBAL_PARAMS& g = g_Global;
    for (const SetupKey& k : kSetupKeys) {
        const QString section = QLatin1String(k.section);
        const QString key = QLatin1String(k.key);
        std::visit(
            Each{
                [&](int32_t G::*field) { AfxWriteProfileInt(section, key, g.*field); },
                [&](bool G::*field) { AfxWriteProfileInt(section, key, g.*field ? 1 : 0); },
                [&](QString G::*field) { AfxWriteProfileString(section, key, g.*field); },
                [&](taghwgpu G::*field) { AfxWriteProfileString(section, key, (g.*field).Text()); },
            },
            k.field);
    }

    // A failure is logged and reported instead of being left for a later,
    // silent write; the settings file judges the save by this save alone.
    bool saved = false;
    QString name = g_pIni->fileName();
    // A QMySettingsFile judges its own save by what its work copy holds and then writes the stored
    // file. A plain QSettings is judged only by its status after sync.
    if (auto* file = dynamic_cast<QMySettingsFile*>(g_pIni)) {
        saved = file->Save();
        // The failure log names the stored file rather than the temporary work copy whose name
        // fileName gives.
        name = file->storedPath();
    } else {
        g_pIni->sync();
        saved = g_pIni->status() == QSettings::NoError;
    }
    if (!saved)
        AddLog(ZD_LOG_ERROR, QStringLiteral("Save setting.ini failed: ") + name);
    return saved;
}

// ---- Log -----------------------------------------------------------------------

void AddLog(int level, const QString& text)
{
    // The text is passed as the argument of "%s", so a '%' in it is printed as it stands.
    // Characters outside Latin-1 are replaced by toLatin1.
    ZD_Log(level, "%s", text.toLatin1().constData());
}
