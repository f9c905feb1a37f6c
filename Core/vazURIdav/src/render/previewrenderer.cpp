/*
 * Draws the newest frame into the preview rectangle of a native X window. Any thread may change
 * the settings, which share one mutex with draw(); the setters only record values and raise
 * m_changed. draw() first brings the X11Target in line with the requested window, drains its
 * events, and renders only when the window was exposed, a setting changed or the frame serial is
 * new. render() lays out the picture, clears bars when needed, scales the frame straight into the
 * target's image and puts it.
 */
#include "render/previewrenderer.h"

#include "core/log.h"
#include "media/rgbscaler.h"

#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace zd::render
{

PreviewRenderer::PreviewRenderer() = default;

PreviewRenderer::~PreviewRenderer()
{
    // sws_freeContext accepts null, so a renderer that never scaled is destroyed without trouble.
    sws_freeContext(m_sws);
}

void PreviewRenderer::attach(uint64_t window, bool keepAspect)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_window = window;
    m_keepAspect = keepAspect;
    // Raising m_changed makes the next draw render even when the frame serial is unchanged.
    m_changed = true;
}

void PreviewRenderer::detach()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_window = 0;
    m_changed = true;
}

void PreviewRenderer::setArea(int x, int y, int width, int height)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    PreviewRect area{x, y, width, height};
    // Only a real change forces a render, so calls that repeat the same rectangle cost nothing.
    if (area != m_area) {
        m_area = area;
        m_changed = true;
    }
}

void PreviewRenderer::setEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (enabled != m_enabled) {
        m_enabled = enabled;
        m_changed = true;
    }
}

bool PreviewRenderer::draw(const AVFrame* frame, uint64_t serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A different window id drops the old target and all drawing state; zeroing m_drawnSerial and
    // m_drawnPicture makes the first frame on the new window draw in full.
    if (m_window != m_attachedWindow) {
        m_target.detach();
        m_attachedWindow = m_window;
        m_attachTried = false;
        m_drawnSerial = 0;
        m_drawnPicture = PreviewRect{};
    }
    if (m_window == 0)
        return false;
    if (!m_target.attached()) {
        // One try per window: a bad id stays bad.
        if (m_attachTried || !m_target.attach(m_window)) {
            m_attachTried = true;
            return false;
        }
        m_attachTried = true;
        m_changed = true;
    }
    // Events are drained before the checks below, even when nothing will be drawn. pollEvents may
    // let a destroyed window go, hence the second attached() test.
    const bool exposed = m_target.pollEvents();
    if (!m_target.attached() || !m_enabled || !frame || !m_target.viewable())
        return false;
    if (!exposed && !m_changed && serial == m_drawnSerial)
        return false;
    const bool drawn = render(frame);
    // On failure m_changed and m_drawnSerial stay as they were, so the next call tries again.
    if (drawn) {
        m_drawnSerial = serial;
        m_changed = false;
    }
    return drawn;
}

bool PreviewRenderer::render(const AVFrame* frame)
{
    if (m_area.empty() || m_area.width > PreviewLayout::kMaxSide ||
        m_area.height > PreviewLayout::kMaxSide || frame->width <= 0 || frame->height <= 0)
        return false;
    // The rectangle comes in the parent's coordinates.
    PreviewRect local = m_area;
    // The target's x and y are the window's place in its parent. Subtracting them moves the area
    // into window coordinates: an area at (100,50) in a window at (80,40) becomes (20,10).
    local.x -= m_target.x();
    local.y -= m_target.y();
    // The image covers exactly the area, so the layout is computed relative to the image's own
    // origin.
    const PreviewRect inImage{0, 0, local.width, local.height};
    const PreviewRect picture = PreviewLayout::fit(inImage, frame->width, frame->height,
                                                   frame->sample_aspect_ratio, m_keepAspect);
    if (picture.empty())
        return false;

    int stride = 0;
    bool fresh = false;
    uint8_t* pixels = m_target.image(local.width, local.height, stride, fresh);
    if (!pixels)
        return false;
    const AVPixelFormat outFormat = m_target.pixelFormat();
    const AVPixFmtDescriptor* outDesc = av_pix_fmt_desc_get(outFormat);
    if (!outDesc)
        return false;
    // From the padded pixel size: 4 bytes for BGR0 or BGRA, 2 for RGB565.
    const int bytesPerPixel = av_get_padded_bits_per_pixel(outDesc) / 8;
    // A freshly made image is already black. A reused one is cleared only when the picture's
    // rectangle differs from last time, since the old picture would otherwise stay in the bars.
    if (!fresh && picture != m_drawnPicture) {
        // The picture moved: what it leaves uncovered becomes bar again.
        std::memset(pixels, 0, size_t(stride) * size_t(local.height));
    }
    m_drawnPicture = picture;

    // Its result replaces m_sws and is null when this frame cannot be converted to picture's size
    // and the target's format.
    m_sws = media::rgbScaler(m_sws, frame, picture.width, picture.height, outFormat, SWS_BILINEAR);
    if (!m_sws) {
        // The error is logged once per renderer; later frames fail quietly.
        if (!m_toldUnscalable) {
            Log::write(ZD_LOG_ERROR, "vazURIdav: pictures of format %d cannot be shown.",
                       frame->format);
            m_toldUnscalable = true;
        }
        return false;
    }
    // The output formats are packed, so only one plane is written. It starts at the picture's
    // top-left corner: y rows of stride bytes plus x pixels of bytesPerPixel.
    uint8_t* dst[4] = {pixels + size_t(picture.y) * size_t(stride) +
                           size_t(picture.x) * size_t(bytesPerPixel),
                       nullptr, nullptr, nullptr};
    int dstStride[4] = {stride, 0, 0, 0};
    sws_scale(m_sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    // The image goes to local, the area's corner in window coordinates.
    return m_target.put(local.x, local.y);
}

} // namespace zd::render
