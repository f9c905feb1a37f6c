/*
 * Validates and decodes the raw records the application passes for a layer: its numeric key, its
 * placement fields as selected by a mask, and the kind block of each layer kind. Every kind-block
 * reader first copies its fixed record out of the bytes, then checks each range it uses. It writes
 * its output only when all checks pass. checkKindBlock runs the matching reader into a throwaway
 * value, and mergePlacement applies readPlacement's mask rules to an existing placement.
 */
#include "live/layerparams.h"

#include "core/text.h"

#include <climits>
#include <cstring>

namespace zd::live
{

namespace
{

bool within(long long v, long long low, long long high)
{
    return v >= low && v <= high;
}

template <typename Record> bool copyRecord(const uint8_t* block, size_t size, Record& out)
{
    // A null block, or one shorter than the record, is refused. The record is copied with memcpy,
    // so the bytes need no particular alignment.
    if (!block || size < sizeof(Record))
        return false;
    std::memcpy(&out, block, sizeof(Record));
    return true;
}

template <size_t N> std::string field(const char (&text)[N])
{
    // Text is read only up to the array's size, so a field without a terminator does not run past
    // the record.
    return boundedText(text, N);
}

} // namespace

bool parseLayerKey(const char* key, std::string& text, unsigned long& number)
{
    const std::string k = boundedText(key, 16);
    // A key is 1 to 10 decimal digits with no leading zero; for example "42" gives number 42,
    // while "042", "0", "" and "12a" are refused.
    if (k.empty() || k.size() > 10 || k[0] == '0')
        return false;
    unsigned long long value = 0;
    for (char c : k) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // Ten digits can exceed INT_MAX, as 2147483648 does, and such a key is refused. An unsigned
    // long long cannot overflow on ten digits.
    if (value == 0 || value > INT_MAX)
        return false;
    text = k;
    number = static_cast<unsigned long>(value);
    return true;
}

bool readPlacement(const LIVEPIP_PARAMTERS& r, int mask, Placement& out)
{
    LIVEPIP_PARAMTERS p;
    std::memcpy(&p, &r, sizeof p);
    // A mask of -1, as add passes, has every bit set, so every group is checked and read.
    if (mask & MaskRect) {
        if (!within(p.x, -kMaxCoordinate, kMaxCoordinate) ||
            !within(p.y, -kMaxCoordinate, kMaxCoordinate) || !within(p.width, 0, kMaxCoordinate) ||
            !within(p.height, 0, kMaxCoordinate))
            return false;
        out.x = p.x;
        out.y = p.y;
        out.width = p.width;
        out.height = p.height;
    }
    if (mask & MaskLook) {
        if (!within(p.alpha, 0, 100))
            return false;
        out.alpha = p.alpha;
    }
    // z and enabled belong to the look group but also have bits of their own, so either bit brings
    // them in; alpha comes only with the look bit.
    if (mask & (MaskLook | MaskZOrder)) {
        if (!within(p.z, 0, kMaxZOrder))
            return false;
        out.z = p.z;
    }
    if (mask & (MaskLook | MaskEnabled))
        out.enabled = p.enabled != 0;
    if (mask & MaskVolume) {
        if (!within(p.volume, 0, 100))
            return false;
        out.volume = p.volume;
    }
    return true;
}

Placement mergePlacement(const Placement& current, const Placement& in, int mask)
{
    // Only the groups whose bits are set come from in; for example MaskZOrder alone changes z and
    // keeps rect, alpha, enabled and volume.
    Placement m = current;
    if (mask & MaskRect) {
        m.x = in.x;
        m.y = in.y;
        m.width = in.width;
        m.height = in.height;
    }
    if (mask & MaskLook)
        m.alpha = in.alpha;
    if (mask & (MaskLook | MaskZOrder))
        m.z = in.z;
    if (mask & (MaskLook | MaskEnabled))
        m.enabled = in.enabled;
    if (mask & MaskVolume)
        m.volume = in.volume;
    return m;
}

bool readDeviceBlock(const uint8_t* block, size_t size, int kind, DeviceBlock& out)
{
    SCENE_DEVICE_PARAMS p;
    if (!copyRecord(block, size, p))
        return false;
    DeviceBlock d;
    copyText(d.device.name, sizeof d.device.name, field(p.device.name));
    copyText(d.device.path, sizeof d.device.path, field(p.device.path));
    d.device.kind = p.device.kind;
    // The device must be named by its name or its path; a block with both empty is refused.
    if (d.device.name[0] == '\0' && d.device.path[0] == '\0')
        return false;
    const bool audioDevice = p.device.kind == ZD_DEVICE_KIND_AUDIO;
    // The device kind must agree with the layer kind: an audio device only for an audio layer, and
    // a non-audio device only for any other kind.
    if (audioDevice != (kind == KindAudioDevice))
        return false;
    // A width of 0 means the device's default format and skips every format check.
    d.defaultFormat = p.format.width == 0;
    if (!d.defaultFormat) {
        const DEV_CAPACITY& f = p.format;
        if (!within(f.width, 16, 8192) || !within(f.height, 16, 8192) || !within(f.fps, 0, 240) ||
            !within(f.fpsChoices[0], 0, 240) || !within(f.fpsChoices[1], 0, 240))
            return false;
        d.format = f;
        // The codec name is copied again through its bounded read, so what is kept stays within
        // its field.
        copyText(d.format.codecName, sizeof d.format.codecName, field(f.codecName));
    }
    // autoAudio must be exactly 0 or 1; any other value refuses the whole block.
    if (!within(p.autoAudio, 0, 1))
        return false;
    d.autoAudio = p.autoAudio == 1;
    out = d;
    return true;
}

bool readMovieBlock(const uint8_t* block, size_t size, MovieBlock& out)
{
    SCENE_MOVIE_PARAMS p;
    if (!copyRecord(block, size, p))
        return false;
    // Command 0 passes alongside the named commands; any other value is refused.
    switch (p.command) {
    case 0:
    case ZD_MOVIE_CMD_PLAY_AT:
    case ZD_MOVIE_CMD_SEEK:
    case ZD_MOVIE_CMD_PAUSE:
    case ZD_MOVIE_CMD_APPLY:
    case ZD_MOVIE_CMD_APPLY_RELOAD:
        break;
    default:
        return false;
    }
    if (!within(p.loopMode, 0, 1))
        return false;
    // Any position of the list: the layer plays only one its list has.
    if (p.command == ZD_MOVIE_CMD_PLAY_AT && p.currentIndex < 0)
        return false;
    // Only PLAY_AT needs an index and only SEEK a position; the other commands leave both
    // unchecked.
    if (p.command == ZD_MOVIE_CMD_SEEK && p.positionMs < 0)
        return false;
    MovieBlock m;
    m.command = p.command;
    m.listPath = field(p.listPath);
    m.currentPath = field(p.currentPath);
    m.currentIndex = p.currentIndex;
    m.positionMs = p.positionMs;
    m.playState = p.playState;
    m.loopMode = p.loopMode;
    out = m;
    return true;
}

bool readPictureBlock(const uint8_t* block, size_t size, PictureBlock& out)
{
    SCENE_PICTURE_PARAMS p;
    if (!copyRecord(block, size, p))
        return false;
    // Picture blocks accept command 0, APPLY and APPLY_RELOAD only.
    if (p.command != 0 && p.command != ZD_PICTURE_CMD_APPLY &&
        p.command != ZD_PICTURE_CMD_APPLY_RELOAD)
        return false;
    if (!within(p.order, 0, 1) || !within(p.delaySecs, 0, kMaxDelaySecs))
        return false;
    PictureBlock b;
    b.command = p.command;
    b.listPath = field(p.listPath);
    b.order = p.order;
    b.delaySecs = p.delaySecs;
    out = b;
    return true;
}

bool readTextBlock(const uint8_t* block, size_t size, TextBlock& out)
{
    SCENE_TEXT_PARAMS p;
    if (!copyRecord(block, size, p))
        return false;
    // Size 0 is accepted. Colour keeps only its low 24 bits, so 0xFF123456 becomes 0x123456.
    if (!within(p.size, 0, kMaxTextSize))
        return false;
    TextBlock t;
    t.text = field(p.text);
    t.font = field(p.font);
    t.size = p.size;
    t.bold = p.bold != 0;
    t.italic = p.italic != 0;
    t.colour = p.colour & 0xFFFFFFu;
    out = t;
    return true;
}

bool checkKindBlock(int kind, const uint8_t* block, size_t size)
{
    // Any kind not listed is refused, which is how add rejects an unknown kind.
    switch (kind) {
    case KindVideoDevice:
    case KindAudioDevice: {
        DeviceBlock d;
        return readDeviceBlock(block, size, kind, d);
    }
    case KindPictures: {
        PictureBlock p;
        return readPictureBlock(block, size, p);
    }
    case KindMovie: {
        MovieBlock m;
        return readMovieBlock(block, size, m);
    }
    case KindText: {
        TextBlock t;
        return readTextBlock(block, size, t);
    }
    default:
        return false;
    }
}

} // namespace zd::live
