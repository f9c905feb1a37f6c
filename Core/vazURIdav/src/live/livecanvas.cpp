/*
 * Holds the canvas's layers and drives them. add, edit and remove validate the application's
 * records and then create, change or stop a layer. Lookups by key go through m_layers under
 * m_mutex, while other readers take a copied snapshot, so no lock is held while a layer is used.
 * startComposing runs a VirtualCameraCapture whose ticks compose the snapshot into pictures for
 * the receiver, plus a mixer thread that sums the layers' sound into stereo blocks and reports
 * peak levels. The canvas is also each layer's host: it routes their reports and answers whether a
 * device is in use. Once stop has run, nothing can be added or composed.
 */
#include "live/livecanvas.h"

#include "core/engine.h"
#include "core/soundthreadpriority.h"
#include "devices/virtualcameracapture.h"
#include "filters/filterchains.h"
#include "live/canvascomposer.h"
#include "live/devicelayer.h"
#include "live/movielayer.h"
#include "live/picturelayer.h"
#include "live/textlayer.h"
#include "media/enginethread.h"
#include "vazURIdav_reports.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unordered_map>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/time.h>
}

namespace zd::live
{

namespace
{

constexpr int kMixBlock = AudioInput::kSampleRate / 50; // 20 ms
constexpr int kLevelBlocks = 5;                         // a level report every 100 ms
constexpr int64_t kMixLatencyUs = 60000;

} // namespace

LiveCanvas::LiveCanvas(Engine& engine) : m_engine(engine) {}

LiveCanvas::~LiveCanvas()
{
    stop();
}

void LiveCanvas::stop()
{
    // Layers are taken out under the lock and stopped only after it is released. m_stopped makes
    // any later add or startComposing fail.
    std::vector<std::shared_ptr<Layer>> layers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        layers.swap(m_layers);
    }
    stopComposing();
    for (auto& layer : layers)
        layer->stop();
}

std::shared_ptr<Layer> LiveCanvas::find(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& layer : m_layers) {
        if (layer->key() == key)
            return layer;
    }
    return nullptr;
}

std::vector<std::shared_ptr<Layer>> LiveCanvas::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_layers;
}

int LiveCanvas::add(const char* key, int kind, const LIVEPIP_PARAMTERS* params)
{
    std::string k;
    unsigned long number = 0;
    // A null record, a bad key, or a kind outside KindVideoDevice to KindText returns 0.
    if (!params || !parseLayerKey(key, k, number) || kind < KindVideoDevice || kind > KindText)
        return 0;
    LIVEPIP_PARAMTERS record;
    // The caller's record is copied before any field is read, and the kind block is taken from
    // that copy.
    std::memcpy(&record, params, sizeof record);
    Placement placement;
    Layer::Block block;
    std::memcpy(block.data(), record.kindBlock, block.size());
    // A mask of -1 checks every placement field. Nothing is created unless both the placement and
    // the kind block pass.
    if (!readPlacement(record, -1, placement) || !checkKindBlock(kind, block.data(), block.size()))
        return 0;
    std::shared_ptr<Layer> layer;
    LayerHost& host = *this;
    switch (kind) {
    case KindVideoDevice:
    case KindAudioDevice:
        layer = std::make_shared<DeviceLayer>(host, k, number, kind);
        break;
    case KindPictures:
        layer = std::make_shared<PictureLayer>(host, k, number, kind);
        break;
    case KindMovie:
        layer = std::make_shared<MovieLayer>(host, k, number, kind);
        break;
    // Any kind not matched above becomes a text layer.
    default:
        layer = std::make_shared<TextLayer>(host, k, number, kind);
        break;
    }
    layer->setPlacement(placement);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A layer made after stop, or under a key already present, is dropped here before apply,
        // so its source never started.
        if (m_stopped)
            return 0;
        // A key names one layer: reports and filters find it by that key.
        for (const auto& l : m_layers) {
            if (l->key() == k)
                return 0;
        }
        m_layers.push_back(layer);
    }
    // Filters are set before apply, so the layer's first pictures already pass through them.
    if (filters::FilterChains* filters = m_engine.component<filters::FilterChains>())
        layer->setFilters(filters->specs(k));
    // apply runs outside m_mutex. It may open devices and call deviceInUse, which takes m_mutex
    // again through snapshot.
    layer->apply(block, true);
    return 1;
}

int LiveCanvas::edit(const char* key, int mask, const LIVEPIP_PARAMTERS* params)
{
    std::string k;
    unsigned long number = 0;
    if (!params || !parseLayerKey(key, k, number))
        return 0;
    std::shared_ptr<Layer> layer = find(k);
    if (!layer)
        return 0;
    LIVEPIP_PARAMTERS record;
    std::memcpy(&record, params, sizeof record);
    // The edit is read on top of the current placement, so fields outside the mask keep their
    // values while being checked.
    Placement in = layer->placement();
    if (!readPlacement(record, mask, in))
        return 0;
    Layer::Block block;
    if (mask & MaskKindBlock) {
        std::memcpy(block.data(), record.kindBlock, block.size());
        if (!checkKindBlock(layer->kind(), block.data(), block.size()))
            return 0;
    }
    // The placement is read again at merge time, and only the masked groups are replaced.
    layer->setPlacement(mergePlacement(layer->placement(), in, mask));
    // The kind block is applied only after the placement is stored, and only when checkKindBlock
    // accepted it.
    if (mask & MaskKindBlock)
        layer->apply(block, false);
    return 1;
}

int LiveCanvas::remove(const char* key)
{
    std::string k;
    unsigned long number = 0;
    if (!parseLayerKey(key, k, number))
        return 0;
    std::shared_ptr<Layer> layer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find_if(m_layers.begin(), m_layers.end(),
                               [&](const std::shared_ptr<Layer>& l) { return l->key() == k; });
        if (it == m_layers.end())
            return 0;
        layer = *it;
        m_layers.erase(it);
    }
    // The layer is stopped outside m_mutex. A snapshot taken earlier may still hold it for a while
    // after removal.
    layer->stop();
    return 1;
}

int LiveCanvas::privateData(const char* key, void* buffer, int* size) const
{
    std::string k;
    unsigned long number = 0;
    if (!buffer || !size || *size <= 0 || !parseLayerKey(key, k, number))
        return 0;
    std::shared_ptr<Layer> layer = find(k);
    if (!layer)
        return 0;
    const Layer::Block block = layer->block();
    // A buffer larger than the block gets the whole block and *size becomes the block's size; a
    // smaller buffer gets a prefix of the block.
    const size_t n = std::min(static_cast<size_t>(*size), block.size());
    std::memcpy(buffer, block.data(), n);
    *size = static_cast<int>(n);
    return 1;
}

int LiveCanvas::queryLost(const std::string& key, const DeviceNotification& n, int* lost) const
{
    std::shared_ptr<Layer> layer = find(key);
    if (!layer || !lost)
        return 0;
    *lost = layer->lostBy(n) ? 1 : 0;
    return 1;
}

int LiveCanvas::frameRate(const std::string& key) const
{
    std::shared_ptr<Layer> layer = find(key);
    return layer ? layer->frameRate() : 0;
}

void LiveCanvas::setFilters(const std::string& key, const std::vector<media::FilterSpec>& filters)
{
    if (std::shared_ptr<Layer> layer = find(key))
        layer->setFilters(filters);
}

bool LiveCanvas::composedRect(const std::string& key, int out[4]) const
{
    std::shared_ptr<Layer> layer = find(key);
    return layer && layer->composedRect(out);
}

void LiveCanvas::report(unsigned int msg, unsigned long key, long long lParam)
{
    // m_target is atomic because startComposing sets it while layers report from their own
    // threads.
    m_engine.post(m_target.load(), msg, key, lParam);
}

devices::DeviceManager& LiveCanvas::devices()
{
    return m_engine.devices();
}

bool LiveCanvas::deviceInUse(const std::string& path, const Layer* except) const
{
    // Walks a snapshot, so m_mutex is not held while each layer takes its own lock in usesDevice.
    for (const auto& layer : snapshot()) {
        if (layer.get() != except && layer->usesDevice(path))
            return true;
    }
    return false;
}

bool LiveCanvas::startComposing(const DEV_CAPACITY& inUse, devices::FrameReceiver& receiver,
                                void* target)
{
    // A compositor and mixer already running are ended first, so a second start replaces them
    // rather than adding to them.
    stopComposing();
    std::lock_guard<std::mutex> lock(m_composeMutex);
    {
        std::lock_guard<std::mutex> layers(m_mutex);
        if (m_stopped)
            return false;
    }
    m_target = target;
    m_receiver = &receiver;
    // A missing fps becomes 30, and any rate is held to 1..240; for example 0 gives 30 and 500
    // gives 240.
    const int fps = std::clamp(inUse.fps > 0 ? inUse.fps : 30, 1, 240);
    m_compositor = std::make_unique<devices::VirtualCameraCapture>(
        [this, fps](int64_t index, int64_t, int64_t) {
            // On the clock's grid a tick's number gives its moment, and the
            // frame stands for the tick's whole length: a layer shows the
            // picture of the tick's middle.
            return m_composer->compose(snapshot(), index * 1000000 / fps + 500000 / fps);
        },
        inUse.width, inUse.height, fps,
        [this](media::AVFramePtr frame) { m_receiver->videoFrame(frame.get()); }, true);
    // The composer is sized from the compositor and created before start, because the tick
    // callback calls m_composer.
    m_composer = std::make_unique<CanvasComposer>(m_compositor->width(), m_compositor->height());
    m_compositor->start();
    m_mixing = true;
    // m_mixing is set before the thread starts, so its loop does not end at once.
    m_mixer = media::startEngineThread([this] { mixLoop(); });
    return true;
}

void LiveCanvas::stopComposing()
{
    std::lock_guard<std::mutex> lock(m_composeMutex);
    // The compositor stops before the composer is released, since its ticks call m_composer. The
    // mixer is joined before m_receiver is cleared, since it sends blocks there.
    if (m_compositor)
        m_compositor->stop();
    m_compositor.reset();
    m_mixing = false;
    if (m_mixer.joinable())
        m_mixer.join();
    m_composer.reset();
    m_receiver = nullptr;
}

void LiveCanvas::mixLoop()
{
    // The canvas's sound is the preview's in live mode.
    const SoundThreadPriority realtime;
    // Each block is mixed this long after its time, when the sound of every
    // layer for it is in: capture devices hand theirs in a frame after its
    // first sample. The block keeps the time it mixes, so the delay is the
    // mixer's alone and never reaches the recording or the stream.
    const int64_t latencySamples = AudioInput::sampleAt(kMixLatencyUs);
    // produced counts samples on the relative clock and starts latencySamples behind now.
    int64_t produced = AudioInput::sampleAt(av_gettime_relative()) - latencySamples;
    int blocks = 0;
    std::vector<float> mix(kMixBlock * 2), scratch(kMixBlock * 2);
    std::unordered_map<uint64_t, float> peaks;
    while (m_mixing) {
        // Wakes when the next block is due, not on a shorter beat: each
        // wake-up costs, and a block is mixed whole anyway. A stop is seen
        // within a block's length.
        const int64_t wakeUs = AudioInput::timeOf(produced + kMixBlock + latencySamples);
        // The sleep is held between 1 ms and one block's length, so a late clock never gives a
        // zero or negative sleep and a stop is noticed within a block.
        const int64_t sleepUs = std::clamp<int64_t>(wakeUs - av_gettime_relative(), 1000,
                                                    AudioInput::timeOf(kMixBlock));
        std::this_thread::sleep_for(std::chrono::microseconds(sleepUs));
        const int64_t due = AudioInput::sampleAt(av_gettime_relative()) - latencySamples;
        // Far behind (a stalled machine): go on from now rather than catch up.
        if (due - produced > AudioInput::kSampleRate / 2)
            produced = due - kMixBlock;
        while (m_mixing && due - produced >= kMixBlock) {
            std::fill(mix.begin(), mix.end(), 0.0f);
            const std::vector<std::shared_ptr<Layer>> layers = snapshot();
            for (const auto& layer : layers) {
                AudioInput* audio = layer->audio();
                if (!audio)
                    continue;
                const Placement p = layer->placement();
                // A switched-off layer is not heard; its sound is still
                // taken, so that it does not come late when switched on.
                float peak;
                if (p.enabled) {
                    // A volume of 0..100 becomes a gain of 0.0..1.0; the peak it returns is kept
                    // per layer id.
                    peak = audio->mixInto(mix.data(), kMixBlock, p.volume / 100.0f, produced);
                } else {
                    std::fill(scratch.begin(), scratch.end(), 0.0f);
                    audio->mixInto(scratch.data(), kMixBlock, 0.0f, produced);
                    peak = 0.0f;
                }
                // A peak is the largest over all blocks since the last report; an id seen for the
                // first time starts at 0.
                float& kept = peaks[layer->id()];
                kept = std::max(kept, peak);
            }
            media::AVFramePtr frame = media::makeFrame();
            if (frame) {
                frame->format = AV_SAMPLE_FMT_FLTP;
                frame->sample_rate = AudioInput::kSampleRate;
                frame->nb_samples = kMixBlock;
                av_channel_layout_default(&frame->ch_layout, 2);
                // When the frame cannot be made, the block is skipped, but produced still
                // advances, so the timeline is kept.
                if (av_frame_get_buffer(frame.get(), 0) == 0) {
                    auto* left = reinterpret_cast<float*>(frame->data[0]);
                    auto* right = reinterpret_cast<float*>(frame->data[1]);
                    for (int i = 0; i < kMixBlock; ++i) {
                        // The mix is interleaved left and right; each sample is clipped to -1..1
                        // into planar float channels.
                        left[i] = std::clamp(mix[2 * i], -1.0f, 1.0f);
                        right[i] = std::clamp(mix[2 * i + 1], -1.0f, 1.0f);
                    }
                    // pts is the time of the block's first sample, not the later moment it was
                    // mixed.
                    frame->pts = AudioInput::timeOf(produced);
                    frame->time_base = AVRational{1, 1000000};
                    m_receiver->audioFrame(frame.get());
                }
            }
            produced += kMixBlock;
            if (++blocks % kLevelBlocks == 0) {
                for (const auto& layer : layers) {
                    if (!layer->audio())
                        continue;
                    const float peak = peaks[layer->id()];
                    // Every fifth block each layer with sound gets its peak scaled to 0..300; for
                    // example a peak of 0.5 reports 150.
                    report(ZD_MSG_OVERLAY_AUDIO_LEVEL, layer->number(),
                           std::lround(std::min(peak, 1.0f) * 300));
                }
                peaks.clear();
            }
        }
    }
}

} // namespace zd::live
