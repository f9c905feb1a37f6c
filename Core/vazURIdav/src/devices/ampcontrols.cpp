/*
 * Keeps a device's ProcAmp values in memory with no hardware behind them. cameraDefaults builds a
 * starting set of ten items from fixed ranges, and apply copies the wanted value and automatic
 * flag of each item, clamping the value to the range held.
 */
#include "devices/ampcontrols.h"

namespace zd::devices
{

VIDEOAMPVALUE AmpControls::cameraDefaults()
{
    static const int ranges[10][3] = {
        {-64, 64, 0},   {0, 100, 50}, {-180, 180, 0},     {0, 100, 64}, {0, 100, 50},
        {72, 500, 100}, {0, 1, 1},    {2800, 6500, 4600}, {0, 2, 1},    {0, 100, 0}};
    VIDEOAMPVALUE v{};
    // Each of the ten items starts at its default value, in manual mode.
    for (int i = 0; i < 10; ++i) {
        v.items[i].minimum = ranges[i][0];
        v.items[i].maximum = ranges[i][1];
        v.items[i].defaultValue = ranges[i][2];
        v.items[i].value = ranges[i][2];
        v.items[i].automatic = 0;
    }
    return v;
}

void AmpControls::apply(const VIDEOAMPVALUE& wanted)
{
    for (int i = 0; i < 10; ++i) {
        VIDEOAMPITEM& item = m_values.items[i];
        int32_t value = wanted.items[i].value;
        // An item whose maximum lies below its minimum is not clamped; otherwise, with range
        // 0..100, 150 becomes 100 and -5 becomes 0.
        if (item.maximum >= item.minimum) {
            if (value < item.minimum)
                value = item.minimum;
            if (value > item.maximum)
                value = item.maximum;
        }
        item.value = value;
        // Any nonzero automatic is stored as 1.
        item.automatic = wanted.items[i].automatic ? 1 : 0;
    }
}

} // namespace zd::devices
