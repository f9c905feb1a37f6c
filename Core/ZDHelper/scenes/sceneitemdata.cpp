/*
 * Holds one scene layer's state and converts it to and from the scene-file record and the engine's
 * packed copy. The record constructor converts every field from little-endian, maps the per-mille
 * place to pixels on the current live canvas, and remembers the per-mille values, the canvas and
 * the rectangle they gave. GetSaveData reuses those values while rect and the canvas are
 * unchanged, and otherwise recomputes them with CanvasToPerMille. UpdatePip copies the shown
 * rectangle, the state and the kind block into pip, so it must run again after a change for pip to
 * follow. Fixed text fields go through SceneFieldText and SceneSetFieldText in local 8-bit
 * encoding.
 */
#include "sceneitemdata.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

#include "stdafx.h"

namespace
{

// Process-wide numbers of the default names, one per kind, never reset.
int g_kindCounter[SCENE_KIND_COUNT] = {1, 1, 1, 1, 1};

// Toward zero; the mappings divide only by sizes above 0, so value is finite.
int TruncToInt(double value)
{
    // Clamping before the cast keeps an out-of-range double from overflowing int; 3e9 becomes
    // 2147483647.
    return static_cast<int>(qBound(-2147483648.0, value, 2147483647.0));
}

} // namespace

QString SceneFieldText(const char* field, int size)
{
    // memchr rather than strlen, so a field filled to its last byte without a NUL is read as size
    // bytes and never past its end.
    const void* nul = std::memchr(field, 0, size_t(size));
    const int n = nul ? int(static_cast<const char*>(nul) - field) : size;
    return QString::fromLocal8Bit(field, n);
}

bool SceneSetFieldText(char* field, int size, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    // The >= test leaves room for the terminator, so a 256-byte field takes at most 255 bytes; an
    // embedded NUL is refused because reading back would stop there.
    if (bytes.size() >= size || bytes.contains('\0'))
        return false;
    // Zeroing first means no bytes of an older, longer text remain after the new terminator.
    std::memset(field, 0, size_t(size));
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
    return true;
}

SceneItemData::SceneItemData(QWidget* ownerWidget) : owner(ownerWidget) {}

SceneItemData::SceneItemData(QWidget* ownerWidget, const SceneItemData_Save& record)
    : owner(ownerWidget)
{
    int W = 0, H = 0, fps = 0;
    // The canvas size is read once and used both for the pixel rectangle and for sceneCanvas, so
    // GetSaveData can later tell whether the canvas changed.
    GetLiveBaseWidthHeightFps(W, H, fps);
    type = qFromLittleEndian(record.type);
    enabled = qFromLittleEndian(record.enabled) != 0;
    locked = qFromLittleEndian(record.locked) != 0;
    alpha = qFromLittleEndian(record.alpha);
    zOrder = qFromLittleEndian(record.zOrder);
    volume = qFromLittleEndian(record.volume);
    rect = SceneCoords::PerMilleToCanvas(qFromLittleEndian(record.x), qFromLittleEndian(record.y),
                                         qFromLittleEndian(record.w), qFromLittleEndian(record.h),
                                         W, H);
    keepAspect = qFromLittleEndian(record.keepAspect) != 0;
    sourceWidth = qFromLittleEndian(record.sourceWidth);
    sourceHeight = qFromLittleEndian(record.sourceHeight);
    uuid = SceneFieldText(record.uuid, sizeof record.uuid);
    name = SceneFieldText(record.name, sizeof record.name);
    std::memcpy(params, record.params, sizeof params);
    fromScene = true;
    scenePerMille[0] = qFromLittleEndian(record.x);
    scenePerMille[1] = qFromLittleEndian(record.y);
    scenePerMille[2] = qFromLittleEndian(record.w);
    scenePerMille[3] = qFromLittleEndian(record.h);
    sceneCanvas = QSize(W, H);
    // Any later move or resize of rect makes it differ from sceneRect, which ends the reuse of the
    // stored per-mille values.
    sceneRect = rect;
}

SceneItemData::~SceneItemData() = default;

QString SceneItemData::NewKey(const QSet<QString>& usedKeys)
{
    // The first try takes the low 15 bits of getTickCount; 0 or a key already in use falls back to
    // random draws in 1..32767.
    int value = getTickCount() & 0x7FFF;
    // 32767 keys and far fewer layers: a free one is always found.
    for (int attempt = 0; attempt < 100000; ++attempt) {
        const QString key = QString::number(value);
        if (value != 0 && !usedKeys.contains(key))
            return key;
        value = int(QRandomGenerator::global()->bounded(1, 0x8000));
    }
    return QString::number(value);
}

void SceneItemData::InitDefaultData(int kind, const QSet<QString>& usedKeys)
{
    int W = 0, H = 0, fps = 0;
    GetLiveBaseWidthHeightFps(W, H, fps);
    uuid = NewKey(usedKeys);
    // A new layer covers the top-left quarter of the canvas; on 1920 x 1080 it runs from (0,0) to
    // (959,539).
    rect = QRect(QPoint(0, 0), QPoint(W / 2 - 1, H / 2 - 1));
    type = kind;
    alpha = 100;
    volume = 100;
    enabled = true;
    keepAspect = true;
    // An unknown kind uses kind 0's counter so the index stays inside the array, but the switch
    // gives it no name or block defaults.
    const int index = (kind >= 0 && kind < SCENE_KIND_COUNT) ? kind : 0;
    // Post-increment, so the first camera layer is Camera-1, and the numbers keep rising for the
    // whole process even after layers are removed.
    const int number = g_kindCounter[index]++;
    switch (kind) {
    case SCENE_KIND_CAMERA:
        name = QString("Camera-%1").arg(number);
        std::memset(params, 0, 1376);
        break;
    case SCENE_KIND_PICTURES:
        name = QString("Pictures-%1").arg(number);
        std::memset(params, 0, 1552);
        pictureParams()->delaySecs = 3;
        break;
    case SCENE_KIND_MOVIE:
        name = QString("Movie-%1").arg(number);
        std::memset(params, 0, 1560);
        break;
    case SCENE_KIND_AUDIO:
        name = QString("Audio-%1").arg(number);
        // Audio layers have no place on the canvas, so their rectangle is null.
        rect = QRect();
        std::memset(params, 0, 1284);
        break;
    case SCENE_KIND_TEXT:
        name = QString("Text-%1").arg(number);
        std::memset(params, 0, 336);
        textParams()->size = 96;
        std::strcpy(textParams()->font, "Tahoma");
        break;
    default:
        break;
    }
}

void SceneItemData::GetSaveData(SceneItemData_Save* record, int baseWidth, int baseHeight) const
{
    // A zero on either side replaces both sides with the live canvas size.
    if (baseWidth == 0 || baseHeight == 0) {
        int fps = 0;
        GetLiveBaseWidthHeightFps(baseWidth, baseHeight, fps);
    }
    // Zeroing the whole record first writes every byte not set below, including the tails of the
    // text fields, as zero.
    std::memset(record, 0, sizeof *record);
    int32_t x = 0, y = 0, w = 0, h = 0;
    // The stored values are reused only while rect is the loaded rectangle and the base is the
    // canvas it was loaded on; 334 on a 640-pixel canvas loads to pixel 213, which would map back
    // to only 333.
    if (fromScene && rect == sceneRect && sceneCanvas == QSize(baseWidth, baseHeight)) {
        x = scenePerMille[0];
        y = scenePerMille[1];
        w = scenePerMille[2];
        h = scenePerMille[3];
    } else {
        SceneCoords::CanvasToPerMille(rect, baseWidth, baseHeight, x, y, w, h);
    }
    record->type = qToLittleEndian<int32_t>(type);
    record->enabled = qToLittleEndian<int32_t>(enabled ? 1 : 0);
    record->locked = qToLittleEndian<int32_t>(locked ? 1 : 0);
    record->alpha = qToLittleEndian<int32_t>(alpha);
    record->zOrder = qToLittleEndian<int32_t>(zOrder);
    record->volume = qToLittleEndian<int32_t>(volume);
    record->x = qToLittleEndian(x);
    record->y = qToLittleEndian(y);
    record->w = qToLittleEndian(w);
    record->h = qToLittleEndian(h);
    record->keepAspect = qToLittleEndian<int32_t>(keepAspect ? 1 : 0);
    record->sourceWidth = qToLittleEndian<int32_t>(sourceWidth);
    record->sourceHeight = qToLittleEndian<int32_t>(sourceHeight);
    // A text too long for its field leaves the field zeroed.
    SceneSetFieldText(record->uuid, sizeof record->uuid, uuid);
    SceneSetFieldText(record->name, sizeof record->name, name);
    std::memcpy(record->params, params, sizeof params);
}

QString SceneItemData::getCapturerName() const
{
    if (type != SCENE_KIND_CAMERA && type != SCENE_KIND_AUDIO)
        return QString();
    // The device name is read from the first 256 bytes of the kind block, up to its first NUL.
    return SceneFieldText(reinterpret_cast<const char*>(params), 256);
}

QRect SceneItemData::shownRect() const
{
    if (!keepAspect)
        return rect;
    int W = 0, H = 0, fps = 0;
    GetLiveBaseWidthHeightFps(W, H, fps);
    // A rectangle that has the ratio already, up to what per mille can
    // shift its sides, is taken as it is: fitting it again would only
    // shave pixels off.
    if (SceneCoords::FitsAspect(rect, sourceWidth, sourceHeight, W, H))
        return rect;
    return SceneCoords::FitAspect(rect, sourceWidth, sourceHeight);
}

void SceneItemData::UpdatePip()
{
    std::memset(&pip, 0, sizeof pip);
    const QRect shown = shownRect();
    pip.x = shown.left();
    pip.y = shown.top();
    // QRect's right and bottom are inclusive, so left 0 and right 959 give a width of 960.
    pip.width = shown.right() - shown.left() + 1;
    pip.height = shown.bottom() - shown.top() + 1;
    pip.alpha = alpha;
    pip.enabled = enabled ? 1 : 0;
    pip.z = zOrder;
    pip.owner = uint64_t(reinterpret_cast<uintptr_t>(owner));
    pip.volume = volume;
    std::memcpy(pip.kindBlock, params, sizeof params);
}

QString SceneItemData::listFilePath() const
{
    if (type != SCENE_KIND_MOVIE && type != SCENE_KIND_PICTURES)
        return QString();
    return SceneFieldText(reinterpret_cast<const char*>(params) + SCENE_LIST_PATH_OFFSET,
                          SCENE_LIST_PATH_BYTES);
}

bool SceneItemData::setListFilePath(const QString& path)
{
    // Writes into the kind block whatever the type is; a path of 256 or more local 8-bit bytes is
    // refused and the old path stays.
    return SceneSetFieldText(reinterpret_cast<char*>(params) + SCENE_LIST_PATH_OFFSET,
                             SCENE_LIST_PATH_BYTES, path);
}

// ---- Mappings ----------------------------------------------------------------

void SceneCoords::CanvasToPerMille(const QRect& r, int baseW, int baseH, int32_t& x, int32_t& y,
                                   int32_t& w, int32_t& h)
{
    if (baseW <= 0 || baseH <= 0) {
        x = y = w = h = 0;
        return;
    }
    // The inclusive width is computed in 64 bits, so right - left + 1 cannot overflow int.
    const int64_t width = int64_t(r.right()) - r.left() + 1;
    const int64_t height = int64_t(r.bottom()) - r.top() + 1;
    // Width 960 on a 1920 base gives exactly 500, while 961 gives 500.52 and is rounded up to 501;
    // a left of -5 gives -5000/1920, which truncates to -2, the ceiling of -2.6.
    auto perMille = [](int64_t pixels, int64_t base) {
        const int64_t scaled = pixels * 1000;
        // Toward positive infinity; a negative value (a layer partly off the
        // canvas) rounds the same way.
        return int32_t(scaled >= 0 ? (scaled + base - 1) / base : scaled / base);
    };
    x = perMille(r.left(), baseW);
    y = perMille(r.top(), baseH);
    w = perMille(width, baseW);
    h = perMille(height, baseH);
}

QRect SceneCoords::PerMilleToCanvas(int32_t x, int32_t y, int32_t w, int32_t h, int W, int H)
{
    // Truncating 64-bit division; right is left plus the truncated width, so x 500 and w 500 on
    // 1920 give 960..1919.
    const int left = int(int64_t(x) * W / 1000);
    const int top = int(int64_t(y) * H / 1000);
    const int right = left + int(int64_t(w) * W / 1000) - 1;
    const int bottom = top + int(int64_t(h) * H / 1000) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect SceneCoords::CanvasToWindow(const QRect& r, int W, int H, int Ww, int Wh)
{
    if (W <= 0 || H <= 0 || Ww <= 0 || Wh <= 0)
        return QRect();
    const double width = double(r.right()) - r.left() + 1;
    const double height = double(r.bottom()) - r.top() + 1;
    // Both edges are scaled from canvas positions, so layers that touch on the canvas still touch
    // in the preview; a 1920 canvas shown at 960 maps 0..959 to 0..479.
    const int left = TruncToInt(r.left() / double(W) * Ww);
    const int top = TruncToInt(r.top() / double(H) * Wh);
    const int right = TruncToInt((r.left() + width) / W * Ww) - 1;
    const int bottom = TruncToInt((r.top() + height) / H * Wh) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect SceneCoords::WindowToCanvas(const QRect& r, int W, int H, int Ww, int Wh)
{
    if (W <= 0 || H <= 0 || Ww <= 0 || Wh <= 0)
        return QRect();
    const double width = double(r.right()) - r.left() + 1;
    const double height = double(r.bottom()) - r.top() + 1;
    const int left = TruncToInt(r.left() / double(Ww) * W);
    const int top = TruncToInt(r.top() / double(Wh) * H);
    // Here the size is scaled and added to left; 0..479 on a 960 preview maps back to 0..959 on
    // 1920.
    const int right = left + TruncToInt(width / Ww * W) - 1;
    const int bottom = top + TruncToInt(height / Wh * H) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect SceneCoords::FitAspect(const QRect& r, int sw, int sh)
{
    if (sw <= 0 || sh <= 0)
        return r;
    // The ratio is passed as a double, so 1280 x 720 gives about 1.778.
    return GetNewRectByAspecrate(r, double(sw) / double(sh));
}

bool SceneCoords::FitsAspect(const QRect& r, int sw, int sh, int W, int H)
{
    if (r.isEmpty() || sw <= 0 || sh <= 0)
        return true;
    // One per-mille step of the canvas, rounded up, on each side; an error
    // in the height of a wide source moves its width by the ratio as much.
    const int64_t slackX = qMax(W, 0) / 1000 + 1;
    const int64_t slackY = qMax(H, 0) / 1000 + 1;
    // off is the cross-multiplied difference, zero for an exact ratio; 961 x 540 with a 1920 x
    // 1080 source on a 1920 x 1080 canvas gives off 1080 against a slack of 2*1080 + 2*1920 =
    // 6000, so it fits.
    const int64_t off = int64_t(r.width()) * sh - int64_t(r.height()) * sw;
    return qAbs(off) <= slackX * sh + slackY * sw;
}
