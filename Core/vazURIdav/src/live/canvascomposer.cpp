#include "live/canvascomposer.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace zd::live
{

namespace
{

bool hasAlpha(int format)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
}

int evenDown(int v)
{
    return v & ~1;
}

void fillBlack(AVFrame* f)
{
    for (int y = 0; y < f->height; ++y)
        std::memset(f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0], 16, f->width);
    for (int p = 1; p <= 2; ++p) {
        for (int y = 0; y < f->height / 2; ++y)
            std::memset(f->data[p] + static_cast<ptrdiff_t>(y) * f->linesize[p], 128, f->width / 2);
    }
}

// Mixes src over dst (weight 0..256) for one row.
inline void blendRow(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int alphaStep, int n,
                     int layerWeight)
{
    for (int i = 0; i < n; ++i) {
        const int a = alpha ? (alpha[i * alphaStep] * layerWeight + 127) / 255 : layerWeight;
        dst[i] = static_cast<uint8_t>(dst[i] + (((src[i] - dst[i]) * a) >> 8));
    }
}

// The picture in whole bytes a pixel (YUV420P), at its own size: one of less
// than a byte a pixel (1-bit PBM and XBM pictures) is cut by FFmpeg on the
// right and at the bottom only.
media::AVFramePtr inWholeBytes(const AVFrame* picture)
{
    media::AVFramePtr out = media::makeFrame();
    if (!out)
        return nullptr;
    out->width = picture->width;
    out->height = picture->height;
    out->format = AV_PIX_FMT_YUV420P;
    if (av_frame_get_buffer(out.get(), 0) < 0)
        return nullptr;
    media::SwsContextPtr sws(sws_getContext(
        picture->width, picture->height, static_cast<AVPixelFormat>(picture->format), out->width,
        out->height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr));
    if (!sws || sws_scale(sws.get(), picture->data, picture->linesize, 0, picture->height,
                          out->data, out->linesize) <= 0)
        return nullptr;
    return out;
}

} // namespace

struct CanvasComposer::Cache {
    uint64_t serial = 0;
    bool valid = false;
    // The scaler refused pictures of the size and format below for the
    // rectangle below: a picture of the same kind is not tried again (and
    // logged again) every frame.
    bool failed = false;
    int srcW = 0, srcH = 0, srcFormat = -1;
    int vx = 0, vy = 0, vw = 0, vh = 0;
    media::SwsContextPtr sws;
    media::AVFramePtr scaled;
    bool alpha = false;
};

CanvasComposer::CanvasComposer(int width, int height) : m_width(width), m_height(height) {}

CanvasComposer::~CanvasComposer() = default;

media::AVFramePtr CanvasComposer::compose(std::vector<std::shared_ptr<Layer>> layers, int64_t atUs)
{
    // The GUI thread moves layers while this runs: each placement is read
    // once, and the frame is sorted and drawn from that copy, as a sort
    // whose keys change under it may step outside the list.
    struct Placed {
        Layer* layer;
        Placement placement;
        media::AVFramePtr picture;
        uint64_t serial = 0;
    };
    std::vector<Placed> placed;
    placed.reserve(layers.size());
    for (const auto& layer : layers)
        placed.push_back({layer.get(), layer->placement(), nullptr, 0});
    // The lowest z first; equal z in the order the layers were added.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.placement.z < b.placement.z;
    });
    // What lies under the highest layer that hides the whole canvas is not
    // seen: neither the black ground nor those layers are drawn.
    size_t from = 0;
    bool covered = false;
    for (size_t i = 0; i < placed.size(); ++i) {
        Placed& p = placed[i];
        p.picture = p.layer->pictureAt(atUs, p.serial);
        const Placement& q = p.placement;
        if (p.picture && p.picture->width > 0 && p.picture->height > 0 && q.enabled &&
            q.alpha >= 100 && !hasAlpha(p.picture->format) && evenDown(q.x) <= 0 &&
            evenDown(q.y) <= 0 && evenDown(q.x) + evenDown(q.width) >= m_width &&
            evenDown(q.y) + evenDown(q.height) >= m_height) {
            from = i;
            covered = true;
        }
    }
    std::map<const Layer*, std::unique_ptr<Cache>> kept;
    auto draw = [&](AVFrame* canvas, const Placed& p) {
        auto it = m_caches.find(p.layer);
        std::unique_ptr<Cache> cache;
        if (it != m_caches.end() && it->second) {
            cache = std::move(it->second);
        } else {
            cache = std::make_unique<Cache>();
        }
        const bool drawn = drawLayer(canvas, *p.layer, p.placement, p.picture, p.serial, *cache);
        kept[p.layer] = std::move(cache);
        return drawn;
    };
    media::AVFramePtr canvas;
    if (covered && from + 1 == placed.size()) {
        // One picture alone makes the frame: a picture of the canvas's own
        // size and format goes on as it is.
        const Placed& p = placed[from];
        const AVFrame* pic = p.picture.get();
        if (pic->width == m_width && pic->height == m_height && pic->format == AV_PIX_FMT_YUV420P &&
            evenDown(p.placement.width) == m_width && evenDown(p.placement.height) == m_height) {
            canvas = passThrough(pic);
            if (canvas)
                p.layer->setComposedRect(0, 0, m_width, m_height);
        }
    }
    if (!canvas) {
        canvas = m_pool.get(m_width, m_height, AV_PIX_FMT_YUV420P);
        if (!canvas)
            return nullptr;
        if (!covered)
            fillBlack(canvas.get());
        for (size_t i = covered ? from : 0; i < placed.size(); ++i) {
            if (!draw(canvas.get(), placed[i]) && covered && i == from) {
                // The layer that was to hide the canvas could not be drawn:
                // what lies under it shows, on black, and no pixels of a
                // frame the pool handed back go out.
                fillBlack(canvas.get());
                for (size_t j = 0; j < from; ++j)
                    draw(canvas.get(), placed[j]);
            }
        }
    }
    // Caches of removed layers go; the layer list holds the layers of the
    // kept ones, so no address is reused while its cache lives.
    m_caches.swap(kept);
    m_cacheOwners = std::move(layers);
    return canvas;
}

media::AVFramePtr CanvasComposer::passThrough(const AVFrame* picture)
{
    // The planes' buffers and nothing else: a decoder's frame type, key flag
    // and side data would steer the encoder (a decoded key frame forced as
    // one), and the frame's time is the tick's.
    media::AVFramePtr frame = media::makeFrame();
    if (!frame)
        return nullptr;
    frame->width = picture->width;
    frame->height = picture->height;
    frame->format = picture->format;
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        frame->data[i] = picture->data[i];
        frame->linesize[i] = picture->linesize[i];
        if (picture->buf[i]) {
            frame->buf[i] = av_buffer_ref(picture->buf[i]);
            if (!frame->buf[i])
                return nullptr;
        }
    }
    if (!frame->buf[0])
        return nullptr; // pixels nobody holds a reference to
    return frame;
}

bool CanvasComposer::drawLayer(AVFrame* canvas, Layer& layer, const Placement& p,
                               const media::AVFramePtr& picture, uint64_t serial, Cache& cache)
{
    // Nothing to draw is no failure.
    if (!p.enabled || p.alpha <= 0)
        return true;
    const int x = evenDown(p.x), y = evenDown(p.y);
    const int w = evenDown(p.width), h = evenDown(p.height);
    if (w <= 0 || h <= 0)
        return true;
    const int vx = std::max(x, 0), vy = std::max(y, 0);
    const int vr = std::min(x + w, canvas->width), vb = std::min(y + h, canvas->height);
    if (vr - vx < 2 || vb - vy < 2)
        return true;
    const int vw = evenDown(vr - vx), vh = evenDown(vb - vy);
    if (!picture || picture->width <= 0 || picture->height <= 0)
        return true;
    const bool sameKind = cache.srcW == picture->width && cache.srcH == picture->height &&
                          cache.srcFormat == picture->format && cache.vx == vx && cache.vy == vy &&
                          cache.vw == vw && cache.vh == vh;
    if (sameKind && cache.failed)
        return false;
    if (!sameKind || cache.serial != serial || !cache.valid) {
        cache.valid = false;
        cache.failed = false;
        cache.serial = serial;
        cache.srcW = picture->width;
        cache.srcH = picture->height;
        cache.srcFormat = picture->format;
        cache.vx = vx;
        cache.vy = vy;
        cache.vw = vw;
        cache.vh = vh;
        // Only the part of the picture that lands on the canvas is scaled.
        const int64_t srcW = picture->width, srcH = picture->height;
        const size_t cropLeft = static_cast<size_t>((vx - x) * srcW / w),
                     cropTop = static_cast<size_t>((vy - y) * srcH / h);
        const int64_t keepW = std::max<int64_t>(1, vw * srcW / w),
                      keepH = std::max<int64_t>(1, vh * srcH / h);
        auto cut = [&](media::AVFramePtr whole) {
            if (!whole)
                return whole;
            whole->crop_left = cropLeft;
            whole->crop_top = cropTop;
            whole->crop_right =
                static_cast<size_t>(std::max<int64_t>(0, srcW - int64_t(cropLeft) - keepW));
            whole->crop_bottom =
                static_cast<size_t>(std::max<int64_t>(0, srcH - int64_t(cropTop) - keepH));
            if (av_frame_apply_cropping(whole.get(), AV_FRAME_CROP_UNALIGNED) < 0)
                whole.reset();
            return whole;
        };
        media::AVFramePtr part = media::refFrame(picture.get());
        if (!part)
            return false;
        part = cut(std::move(part));
        if (part && (part->crop_left || part->crop_top))
            part = cut(inWholeBytes(picture.get()));
        if (!part) {
            cache.failed = true;
            return false;
        }
        cache.alpha = hasAlpha(picture->format);
        const AVPixelFormat out = cache.alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
        if (part->width == vw && part->height == vh && part->format == out) {
            // Already the size and format it is drawn at: its rows are read
            // as they are, not first scaled into a copy.
            cache.scaled = std::move(part);
        } else {
            cache.sws.reset(sws_getCachedContext(cache.sws.release(), part->width, part->height,
                                                 static_cast<AVPixelFormat>(part->format), vw, vh,
                                                 out, SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!cache.sws) {
                cache.failed = true;
                return false;
            }
            if (!cache.scaled || cache.scaled->width != vw || cache.scaled->height != vh ||
                cache.scaled->format != out || !av_frame_is_writable(cache.scaled.get())) {
                cache.scaled = media::makeFrame();
                if (!cache.scaled)
                    return false;
                cache.scaled->width = vw;
                cache.scaled->height = vh;
                cache.scaled->format = out;
                if (av_frame_get_buffer(cache.scaled.get(), 0) < 0) {
                    cache.scaled.reset();
                    return false;
                }
            }
            if (sws_scale(cache.sws.get(), part->data, part->linesize, 0, part->height,
                          cache.scaled->data, cache.scaled->linesize) <= 0)
                return false;
        }
        cache.valid = true;
    }
    layer.setComposedRect(vx, vy, vw, vh);
    const AVFrame* s = cache.scaled.get();
    const int weight = p.alpha * 256 / 100;
    const bool opaque = !cache.alpha && p.alpha >= 100;
    for (int row = 0; row < vh; ++row) {
        uint8_t* dst =
            canvas->data[0] + static_cast<ptrdiff_t>(vy + row) * canvas->linesize[0] + vx;
        const uint8_t* src = s->data[0] + static_cast<ptrdiff_t>(row) * s->linesize[0];
        if (opaque)
            std::memcpy(dst, src, vw);
        else
            blendRow(dst, src,
                     cache.alpha ? s->data[3] + static_cast<ptrdiff_t>(row) * s->linesize[3]
                                 : nullptr,
                     1, vw, weight);
    }
    for (int plane = 1; plane <= 2; ++plane) {
        for (int row = 0; row < vh / 2; ++row) {
            uint8_t* dst = canvas->data[plane] +
                           static_cast<ptrdiff_t>(vy / 2 + row) * canvas->linesize[plane] + vx / 2;
            const uint8_t* src = s->data[plane] + static_cast<ptrdiff_t>(row) * s->linesize[plane];
            if (opaque)
                std::memcpy(dst, src, vw / 2);
            else
                blendRow(dst, src,
                         cache.alpha ? s->data[3] + static_cast<ptrdiff_t>(2 * row) * s->linesize[3]
                                     : nullptr,
                         2, vw / 2, weight);
        }
    }
    return true;
}

} // namespace zd::live
