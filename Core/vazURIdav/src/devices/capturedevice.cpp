/*
 * Shared helpers for capture devices. The first two read the fixed-size name fields as strings;
 * physicalDevice reduces a USB path to "USB#<ids>#<serial or port>", the same for every device
 * that physical device provides. pickOfferedFormat is the format choice that open implementations
 * share.
 */
#include "devices/capturedevice.h"

#include "core/text.h"

#include <cctype>

namespace zd::devices
{

std::string CaptureDevice::nameText() const
{
    return boundedText(name().name, sizeof name().name);
}

std::string CaptureDevice::pathText() const
{
    return boundedText(name().path, sizeof name().path);
}

std::string CaptureDevice::physicalDevice() const
{
    const std::string path = pathText();
    char separator = 0;
    // Example: "usb-VID_abcd&PID_12ef-SN1-x" gives "USB#VID_ABCD&PID_12EF#SN1".
    if (path.compare(0, 8, "USB#VID_") == 0)
        separator = '#';
    else if (path.compare(0, 8, "usb-VID_") == 0)
        separator = '-';
    else
        return {};
    // The ids, then the serial (or the port), up to the next separator.
    const size_t idsEnd = path.find(separator, 4);
    // The "&PID_" must lie inside the ids part; otherwise the path names no device.
    if (idsEnd == std::string::npos || path.find("&PID_", 4) >= idsEnd)
        return {};
    // Without a further separator, the serial runs to the end of the path.
    const size_t serialEnd = path.find(separator, idsEnd + 1);
    std::string ids = path.substr(4, idsEnd - 4);
    for (char& c : ids)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "USB#" + ids + "#" +
           path.substr(idsEnd + 1,
                       serialEnd == std::string::npos ? std::string::npos : serialEnd - idsEnd - 1);
}

namespace
{

bool offersRate(const DEV_CAPACITY& format, int fps)
{
    // Both zero matches through fps; the choices count only for a positive rate, so their zero
    // entries never match.
    return fps == format.fps ||
           (fps > 0 && (fps == format.fpsChoices[0] || fps == format.fpsChoices[1]));
}

} // namespace

bool pickOfferedFormat(const std::vector<DEV_CAPACITY>& offered, const DEV_CAPACITY* asked,
                       DEV_CAPACITY& chosen)
{
    if (offered.empty())
        return false;
    // An asked format with zero width or height falls through to the first offered format.
    if (asked && asked->width > 0 && asked->height > 0) {
        for (const DEV_CAPACITY& f : offered) {
            if (f.width != asked->width || f.height != asked->height)
                continue;
            if (asked->fourcc != 0 && asked->fourcc != f.fourcc)
                continue;
            if (asked->fps > 0 && !offersRate(f, asked->fps))
                continue;
            chosen = f;
            // The asked rate replaces fps, so a 30 fps format whose choices include 15 is
            // delivered at 15 when 15 was asked.
            if (asked->fps > 0)
                chosen.fps = asked->fps;
            return true;
        }
    }
    chosen = offered.front();
    return true;
}

} // namespace zd::devices
