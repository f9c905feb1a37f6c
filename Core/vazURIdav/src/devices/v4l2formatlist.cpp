/*
 * Turns a driver's format, size and interval enumerations into the application's list of
 * capacities. build walks the pixel formats in driver order and keeps those found in kFormats. For
 * each, sizesOf gives the sizes from largest area down and ratesOf gives the rates from highest
 * down. Discrete entries are taken as given, while a stepwise or continuous range is sampled at
 * the common sizes and rates that fit it. Each enumeration loop is capped by a kMax bound, and
 * preferred and the two pixelFormat lookups work on the results.
 */
#include "devices/v4l2formatlist.h"

#include "core/text.h"

#include <algorithm>
#include <cstring>

namespace zd::devices
{

namespace
{

// The fields are driver code, shown code, buffer layout, jpeg and swapChroma. YV12 reuses the I420
// layout with swapChroma set, and both JPEG codes show as MJPG and have no raw layout;
// pixelFormatShown takes the first match, so MJPG maps to the MJPEG entry.
const V4l2PixelFormat kFormats[] = {
    {V4L2_PIX_FMT_YUYV, fourccFromText("YUY2"), AV_PIX_FMT_YUYV422, false, false},
    {V4L2_PIX_FMT_UYVY, fourccFromText("UYVY"), AV_PIX_FMT_UYVY422, false, false},
    {V4L2_PIX_FMT_NV12, fourccFromText("NV12"), AV_PIX_FMT_NV12, false, false},
    {V4L2_PIX_FMT_YUV420, fourccFromText("I420"), AV_PIX_FMT_YUV420P, false, false},
    {V4L2_PIX_FMT_YVU420, fourccFromText("YV12"), AV_PIX_FMT_YUV420P, false, true},
    {V4L2_PIX_FMT_P010, fourccFromText("P010"), AV_PIX_FMT_P010LE, false, false},
    {V4L2_PIX_FMT_RGB24, fourccFromText("RGB3"), AV_PIX_FMT_RGB24, false, false},
    {V4L2_PIX_FMT_BGR24, fourccFromText("BGR3"), AV_PIX_FMT_BGR24, false, false},
    {V4L2_PIX_FMT_GREY, fourccFromText("GREY"), AV_PIX_FMT_GRAY8, false, false},
    {V4L2_PIX_FMT_MJPEG, fourccFromText("MJPG"), AV_PIX_FMT_NONE, true, false},
    {V4L2_PIX_FMT_JPEG, fourccFromText("MJPG"), AV_PIX_FMT_NONE, true, false},
};

// Sizes offered from a driver that gives a range instead of a list.
const struct {
    uint32_t w, h;
} kCommonSizes[] = {{3840, 2160}, {2560, 1440}, {1920, 1080}, {1600, 1200},
                    {1280, 960},  {1280, 720},  {1024, 768},  {800, 600},
                    {640, 480},   {640, 360},   {352, 288},   {320, 240}};
// Rates offered from a driver that gives a range of intervals.
const int kCommonRates[] = {120, 60, 50, 30, 25, 20, 15, 10, 5};
// A rate assumed when the driver does not list its intervals.
constexpr int kUnlistedRate = 30;
// Discrete sizes above this on either side are dropped, and range maxima are clamped to it.
constexpr uint32_t kMaxDimension = 16384;

// True when value lies in min..max on the step grid from min. For example, with min 160 and step
// 16, 640 fits because 480 % 16 is 0, while 650 does not; a step of 0 or 1 allows any value.
bool fitsStep(uint32_t value, uint32_t min, uint32_t max, uint32_t step)
{
    if (value < min || value > max)
        return false;
    return step <= 1 || (value - min) % step == 0;
}

std::vector<std::pair<uint32_t, uint32_t>> sizesOf(V4l2Query& query, uint32_t pixelformat)
{
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    for (uint32_t i = 0; i < V4l2FormatList::kMaxSizes; ++i) {
        v4l2_frmsizeenum s{};
        s.index = i;
        s.pixel_format = pixelformat;
        // Enumeration stops at the first index the driver rejects, or after kMaxSizes.
        if (!query.enumFrameSize(s))
            break;
        if (s.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            if (s.discrete.width > 0 && s.discrete.height > 0 &&
                s.discrete.width <= kMaxDimension && s.discrete.height <= kMaxDimension)
                sizes.emplace_back(s.discrete.width, s.discrete.height);
            continue;
        }
        // Stepwise and continuous ranges come as one entry.
        const v4l2_frmsize_stepwise& r = s.stepwise;
        // A continuous range allows any size, so its step is taken as 1.
        const uint32_t stepW = s.type == V4L2_FRMSIZE_TYPE_CONTINUOUS ? 1 : r.step_width;
        const uint32_t stepH = s.type == V4L2_FRMSIZE_TYPE_CONTINUOUS ? 1 : r.step_height;
        for (const auto& c : kCommonSizes) {
            if (fitsStep(c.w, r.min_width, r.max_width, stepW) &&
                fitsStep(c.h, r.min_height, r.max_height, stepH))
                sizes.emplace_back(c.w, c.h);
        }
        const uint32_t maxW = std::min(r.max_width, kMaxDimension);
        const uint32_t maxH = std::min(r.max_height, kMaxDimension);
        // The range maximum is added as well when it lies on the grid after clamping; for example,
        // min 0, step 8 and max 4096x3072 add 4096x3072.
        if (maxW > 0 && maxH > 0 && fitsStep(maxW, r.min_width, r.max_width, stepW) &&
            fitsStep(maxH, r.min_height, r.max_height, stepH))
            sizes.emplace_back(maxW, maxH);
        // A range is the driver's only entry, so the loop ends here.
        break;
    }
    // A stable sort by area, largest first; unique then drops duplicates that sit next to each
    // other, such as a common size that is also the range maximum.
    std::stable_sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) {
        return uint64_t(a.first) * a.second > uint64_t(b.first) * b.second;
    });
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

std::vector<int> ratesOf(V4l2Query& query, uint32_t pixelformat, uint32_t w, uint32_t h)
{
    std::vector<int> rates;
    for (uint32_t i = 0; i < V4l2FormatList::kMaxIntervals; ++i) {
        v4l2_frmivalenum f{};
        f.index = i;
        f.pixel_format = pixelformat;
        f.width = w;
        f.height = h;
        if (!query.enumFrameInterval(f))
            break;
        if (f.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            const int fps = V4l2FormatList::fpsOf(f.discrete.numerator, f.discrete.denominator);
            if (fps > 0)
                rates.push_back(fps);
            continue;
        }
        // The shortest interval is the highest rate.
        const int most =
            V4l2FormatList::fpsOf(f.stepwise.min.numerator, f.stepwise.min.denominator);
        const int least =
            V4l2FormatList::fpsOf(f.stepwise.max.numerator, f.stepwise.max.denominator);
        if (most <= 0)
            break;
        for (int rate : kCommonRates) {
            if (rate <= most && rate >= std::max(least, 1))
                rates.push_back(rate);
        }
        // When no common rate fits, such as a range of 1/7 to 1/6 (most 7, least 6), the highest
        // rate alone is offered.
        if (rates.empty())
            rates.push_back(most);
        break;
    }
    std::sort(rates.begin(), rates.end(), std::greater<int>());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    // With no usable interval from the driver, 30 is assumed, so rates always has an entry.
    if (rates.empty())
        rates.push_back(kUnlistedRate);
    return rates;
}

} // namespace

int V4l2FormatList::fpsOf(uint32_t numerator, uint32_t denominator)
{
    if (numerator == 0 || denominator == 0)
        return 0;
    // Divides denominator by numerator and rounds: 1001/30000 gives (30000 + 500) / 1001 = 30.
    // Results outside 1..1000 count as unusable.
    const uint64_t fps = (uint64_t(denominator) + numerator / 2) / numerator;
    return fps >= 1 && fps <= 1000 ? static_cast<int>(fps) : 0;
}

bool V4l2FormatList::pixelFormat(uint32_t v4l2, V4l2PixelFormat& out)
{
    for (const V4l2PixelFormat& f : kFormats) {
        if (f.v4l2 == v4l2) {
            out = f;
            return true;
        }
    }
    return false;
}

bool V4l2FormatList::pixelFormatShown(uint32_t shown, V4l2PixelFormat& out)
{
    for (const V4l2PixelFormat& f : kFormats) {
        if (f.shown == shown) {
            out = f;
            return true;
        }
    }
    return false;
}

std::vector<DEV_CAPACITY> V4l2FormatList::build(V4l2Query& query)
{
    std::vector<DEV_CAPACITY> out;
    std::vector<uint32_t> seen;
    // Stops at ZD_MAX_CAPACITIES entries in all, so formats late in the driver's order can be cut
    // off.
    for (uint32_t i = 0; i < kMaxPixelFormats && out.size() < ZD_MAX_CAPACITIES; ++i) {
        v4l2_fmtdesc desc{};
        desc.index = i;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (!query.enumFormat(desc))
            break;
        V4l2PixelFormat pf;
        if (!pixelFormat(desc.pixelformat, pf))
            continue;
        // MJPG and JPEG drivers both show as "MJPG": list the first only.
        if (std::find(seen.begin(), seen.end(), pf.shown) != seen.end())
            continue;
        seen.push_back(pf.shown);
        for (const auto& size : sizesOf(query, desc.pixelformat)) {
            if (out.size() >= ZD_MAX_CAPACITIES)
                break;
            const std::vector<int> rates =
                ratesOf(query, desc.pixelformat, size.first, size.second);
            DEV_CAPACITY c{};
            c.width = static_cast<int32_t>(size.first);
            c.height = static_cast<int32_t>(size.second);
            // ratesOf returns at least one rate; the second and third go to fpsChoices, with 0
            // where absent.
            c.fps = rates[0];
            c.fourcc = pf.shown;
            copyText(c.codecName, sizeof c.codecName, fourccText(pf.shown));
            c.fpsChoices[0] = rates.size() > 1 ? rates[1] : 0;
            c.fpsChoices[1] = rates.size() > 2 ? rates[2] : 0;
            out.push_back(c);
        }
    }
    return out;
}

bool V4l2FormatList::preferred(const std::vector<DEV_CAPACITY>& formats, DEV_CAPACITY& out)
{
    const DEV_CAPACITY* best = nullptr;
    // a is better when only it reaches 25 fps, else when it has the larger area, else the higher
    // rate. For example, 1920x1080 at 15 loses to 1280x720 at 30, which loses to 1920x1080 at 30.
    auto better = [](const DEV_CAPACITY& a, const DEV_CAPACITY& b) {
        const bool smoothA = a.fps >= 25, smoothB = b.fps >= 25;
        if (smoothA != smoothB)
            return smoothA;
        const int64_t areaA = int64_t(a.width) * a.height, areaB = int64_t(b.width) * b.height;
        if (areaA != areaB)
            return areaA > areaB;
        return a.fps > b.fps; // on a tie the earlier (uncompressed first) stays
    };
    for (const DEV_CAPACITY& f : formats) {
        // Only a strictly better entry replaces best, so the first of equals stays.
        if (!best || better(f, *best))
            best = &f;
    }
    if (!best)
        return false;
    out = *best;
    return true;
}

} // namespace zd::devices
