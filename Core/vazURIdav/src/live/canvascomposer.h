// One frame of the live canvas from its layers' pictures: each layer's
// picture scaled into its rectangle and laid over the ones below in z order
// (equal z in the order the layers were added), blended by its alpha, on
// black. Work nobody would see is left out: nothing is drawn under a layer
// that hides the whole canvas, and a lone picture of the canvas's own size
// and format goes on as it is. A layer's scaled picture is kept until its
// picture or rectangle changes. Used by the compositor's thread alone.
#pragma once

#include "live/layer.h"
#include "media/avholders.h"
#include "media/framepool.h"

#include <map>
#include <memory>
#include <vector>

namespace zd::live
{

class CanvasComposer
{
public:
    CanvasComposer(int width, int height);
    ~CanvasComposer();
    CanvasComposer(const CanvasComposer&) = delete;
    CanvasComposer& operator=(const CanvasComposer&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }

    // The frame of layers, as they are placed now, that stands for atUs of
    // the media clock; null when memory ran out.
    media::AVFramePtr compose(std::vector<std::shared_ptr<Layer>> layers, int64_t atUs);

private:
    struct Cache;

    static media::AVFramePtr passThrough(const AVFrame* picture);
    // False when the layer's rectangle could not be drawn (memory, or a
    // picture the scaler does not take): what lies under it shows.
    bool drawLayer(AVFrame* canvas, Layer& layer, const Placement& p,
                   const media::AVFramePtr& picture, uint64_t serial, Cache& cache);

    const int m_width, m_height;
    media::FramePool m_pool;
    std::map<const Layer*, std::unique_ptr<Cache>> m_caches;
    // The layers of the kept caches, so that no cached address is reused.
    std::vector<std::shared_ptr<Layer>> m_cacheOwners;
};

} // namespace zd::live
