/*
 * Computes where the picture lies in the preview area: the whole area when the shape is not kept,
 * otherwise the largest rectangle of the picture's displayed shape, centred, with bars on the
 * other sides.
 */
#include "render/previewlayout.h"

#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

namespace zd::render
{

PreviewRect PreviewLayout::fit(const PreviewRect& area, int pictureWidth, int pictureHeight,
                               AVRational sampleAspect, bool keepAspect)
{
    // The kMaxSide cap keeps area sides small, so the int64 products below stay far from overflow.
    if (area.empty() || area.width > kMaxSide || area.height > kMaxSide || pictureWidth <= 0 ||
        pictureHeight <= 0)
        return PreviewRect{};
    if (!keepAspect)
        return area;
    // The picture's shape as num/den, pixel shape included.
    int64_t num = pictureWidth, den = pictureHeight;
    if (sampleAspect.num > 0 && sampleAspect.den > 0) {
        num *= sampleAspect.num;
        den *= sampleAspect.den;
    }
    // Small enough that the products below cannot overflow.
    int n = 1, d = 1;
    // Reduces num/den to a fraction with both terms at most 2^20, approximating when needed;
    // 1920x1080 with square pixels gives 16/9.
    av_reduce(&n, &d, num, den, 1 << 20);
    if (n <= 0 || d <= 0)
        return area;
    num = n;
    den = d;
    PreviewRect r;
    // Compares area.width/area.height with num/den by cross-multiplying. For an 800x600 area and
    // 16/9: 7200 <= 9600, so width 800 and height (7200+8)/16 = 450, placed at y offset
    // (600-450)/2 = 75.
    if (int64_t(area.width) * den <= int64_t(area.height) * num) {
        // Bars above and below.
        r.width = area.width;
        // Adding half the divisor rounds to the nearest pixel.
        r.height = static_cast<int>((int64_t(area.width) * den + num / 2) / num);
    } else {
        r.height = area.height;
        r.width = static_cast<int>((int64_t(area.height) * num + den / 2) / den);
    }
    // The clamps keep rounding inside the area and never let a non-empty area yield an empty
    // picture.
    if (r.width > area.width)
        r.width = area.width;
    if (r.height > area.height)
        r.height = area.height;
    if (r.width < 1)
        r.width = 1;
    if (r.height < 1)
        r.height = 1;
    r.x = area.x + (area.width - r.width) / 2;
    r.y = area.y + (area.height - r.height) / 2;
    return r;
}

} // namespace zd::render
