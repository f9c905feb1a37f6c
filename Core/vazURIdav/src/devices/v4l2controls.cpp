/*
 * Maps the ten VIDEOAMPVALUE items onto V4L2 controls by index into kMappings, each item with an
 * optional automatic switch. read fills items from each control's range and current value. write
 * sets the automatic switch first and then the manual value. Both skip items whose control is
 * missing, disabled or of a type not handled, and values are clamped and snapped to the control's
 * step.
 */
#include "devices/v4l2controls.h"

#include <cstdint>

namespace zd::devices
{

namespace
{

// Zero in either field means no such control, which query refuses.
struct Mapping {
    uint32_t control;
    uint32_t automatic;
};

// In the order of VIDEOAMPVALUE's items.
const Mapping kMappings[10] = {
    {V4L2_CID_BRIGHTNESS, V4L2_CID_AUTOBRIGHTNESS},
    {V4L2_CID_CONTRAST, 0},
    {V4L2_CID_HUE, V4L2_CID_HUE_AUTO},
    {V4L2_CID_SATURATION, 0},
    {V4L2_CID_SHARPNESS, 0},
    {V4L2_CID_GAMMA, 0},
    {0, 0}, // colour enable
    {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE},
    {V4L2_CID_BACKLIGHT_COMPENSATION, 0},
    {V4L2_CID_GAIN, V4L2_CID_AUTOGAIN},
};

bool usable(const v4l2_queryctrl& q)
{
    if (q.flags & V4L2_CTRL_FLAG_DISABLED)
        return false;
    return q.type == V4L2_CTRL_TYPE_INTEGER || q.type == V4L2_CTRL_TYPE_BOOLEAN ||
           q.type == V4L2_CTRL_TYPE_MENU || q.type == V4L2_CTRL_TYPE_INTEGER_MENU;
}

bool query(V4l2Query& q, uint32_t id, v4l2_queryctrl& out)
{
    if (id == 0)
        return false;
    out = v4l2_queryctrl{};
    out.id = id;
    // Also refused when the driver answers for a different id, or when the range is empty (maximum
    // below minimum).
    return q.queryControl(out) && out.id == id && usable(out) && out.maximum >= out.minimum;
}

int32_t held(int32_t value, const v4l2_queryctrl& q)
{
    // Worked in 64 bits, so value minus minimum cannot overflow.
    int64_t v = value;
    if (v < q.minimum)
        v = q.minimum;
    if (v > q.maximum)
        v = q.maximum;
    if (q.step > 1) {
        // Rounds to the nearest step from minimum: with minimum 0 and step 10, 14 gives 10 and 15
        // gives 20; with maximum 95, 98 clamps to 95, rounds to 100 and steps back to 90.
        const int64_t steps = (v - q.minimum + q.step / 2) / q.step;
        v = q.minimum + steps * q.step;
        if (v > q.maximum)
            v -= q.step;
    }
    return static_cast<int32_t>(v);
}

bool setControl(V4l2Query& q, uint32_t id, int32_t value)
{
    v4l2_control c{};
    c.id = id;
    c.value = value;
    return q.setControl(c);
}

} // namespace

bool V4l2Controls::read(V4l2Query& q, VIDEOAMPVALUE& out)
{
    // Items without a usable control stay zeroed; the result is false only when no item has one.
    out = VIDEOAMPVALUE{};
    bool any = false;
    for (int i = 0; i < 10; ++i) {
        v4l2_queryctrl info;
        if (!query(q, kMappings[i].control, info))
            continue;
        VIDEOAMPITEM& item = out.items[i];
        item.minimum = info.minimum;
        item.maximum = info.maximum;
        item.defaultValue = held(info.default_value, info);
        v4l2_control c{};
        c.id = info.id;
        // A failed read reports the default value.
        item.value = q.getControl(c) ? held(c.value, info) : item.defaultValue;
        v4l2_queryctrl autoInfo;
        if (query(q, kMappings[i].automatic, autoInfo)) {
            v4l2_control a{};
            a.id = autoInfo.id;
            // Automatic is 1 only when the switch reads nonzero; a failed read gives 0.
            item.automatic = q.getControl(a) && a.value != 0 ? 1 : 0;
        }
        any = true;
    }
    return any;
}

int V4l2Controls::write(V4l2Query& q, const VIDEOAMPVALUE& wanted, VIDEOAMPVALUE* known)
{
    int refused = 0;
    for (int i = 0; i < 10; ++i) {
        v4l2_queryctrl info;
        if (!query(q, kMappings[i].control, info))
            continue;
        const VIDEOAMPITEM& want = wanted.items[i];
        const bool wantAuto = want.automatic != 0;
        v4l2_queryctrl autoInfo;
        // A read-only switch counts as no switch, so the manual value gets written.
        const bool hasAuto = query(q, kMappings[i].automatic, autoInfo) &&
                             !(autoInfo.flags & V4L2_CTRL_FLAG_READ_ONLY);
        // The automatic switch first: a manual value is refused while it is on.
        const bool autoSwitched =
            hasAuto && (!known || (known->items[i].automatic != 0) != wantAuto);
        if (autoSwitched) {
            if (!setControl(q, autoInfo.id, wantAuto ? 1 : 0))
                ++refused;
            else if (known)
                known->items[i].automatic = wantAuto ? 1 : 0;
        }
        // While automatic mode is on, the manual value is not written.
        if (hasAuto && wantAuto)
            continue;
        if (info.flags & V4L2_CTRL_FLAG_READ_ONLY)
            continue;
        const int32_t value = held(want.value, info);
        // After automatic mode the device's value is its own, whatever was kept.
        if (known && !autoSwitched && known->items[i].value == value)
            continue;
        // known changes only on accepted writes, so a refused value is tried again on the next
        // call; the result counts refusals.
        if (!setControl(q, info.id, value))
            ++refused;
        else if (known)
            known->items[i].value = value;
    }
    return refused;
}

} // namespace zd::devices
