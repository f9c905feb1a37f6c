/*
 * Serves the open device's pictures and sound to readers that poll with timeouts. readVideo checks
 * the main source pipeline's newest frame every 5 ms until one arrives with a serial other than
 * the caller's, or the deadline passes. It then converts that frame to BGR0 in the caller's
 * buffer. Sound goes through an AudioRing: ring() creates it on first use and attaches it to
 * whichever pipeline is current, moving it when the device reopens. The pipeline pushes audio, the
 * ring resamples it to s16 stereo and appends it, and each reader keeps its own byte position.
 * stop marks the tap stopped, then detaches and closes the ring, which wakes waiting readers.
 */
#include "media/frametap.h"

#include "core/engine.h"
#include "media/mainsource.h"
#include "media/rgbscaler.h"
#include "media/sourcepipeline.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace zd::media
{

namespace
{

// Pictures are looked for at this pace while none is new.
constexpr auto kVideoPoll = std::chrono::milliseconds(5);
// Timeouts are clamped to 0 to 10 s; a negative one means no wait.
constexpr int kMaxTimeoutMs = 10000;

std::chrono::steady_clock::time_point deadlineAfter(int timeoutMs)
{
    return std::chrono::steady_clock::now() +
           std::chrono::milliseconds(std::clamp(timeoutMs, 0, kMaxTimeoutMs));
}

} // namespace

AudioRing::AudioRing() : m_ring(static_cast<size_t>(kRingBytes)) {}

AudioRing::~AudioRing() = default;

void AudioRing::pushAudio(const AVFrame* in)
{
    // Nothing is converted when the resampler reports no room.
    const int room = m_resampler.room(in);
    if (room <= 0)
        return;
    m_converted.resize(static_cast<size_t>(room) * kBytesPerSampleFrame);
    uint8_t* out[1] = {m_converted.data()};
    const int n = m_resampler.convert(in, out, room);
    if (n > 0)
        append(m_converted.data(), int64_t(n) * kBytesPerSampleFrame);
}

void AudioRing::append(const uint8_t* data, int64_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // More than the ring holds: only its end survives.
        if (bytes > kRingBytes) {
            data += bytes - kRingBytes;
            m_total += bytes - kRingBytes;
            bytes = kRingBytes;
        }
        while (bytes > 0) {
            // A piece that reaches the ring's end wraps. For example, at kRingBytes - 100, 100
            // bytes go at the end and the rest at the start.
            const int64_t at = m_total % kRingBytes;
            const int64_t piece = std::min(bytes, kRingBytes - at);
            std::memcpy(m_ring.data() + at, data, static_cast<size_t>(piece));
            data += piece;
            bytes -= piece;
            m_total += piece;
        }
    }
    m_arrived.notify_all();
}

int AudioRing::read(uint8_t* out, int bytes, int64_t* position, int timeoutMs)
{
    // Rounded down to whole sample frames: 10 bytes become 8.
    const int64_t wanted = bytes - bytes % kBytesPerSampleFrame;
    std::unique_lock<std::mutex> lock(m_mutex);
    int64_t at = *position;
    // From now on; or a position from before a reopening, or from the future.
    if (at < 0 || at > m_total)
        at = m_total;
    at -= at % kBytesPerSampleFrame;
    // Waits for bytes past at, for close, or for the deadline. A timeout leaves n at 0 below, with
    // *position set to at, so a reader that passed -1 gets the current end.
    m_arrived.wait_until(lock, deadlineAfter(timeoutMs), [&] { return m_closed || m_total > at; });
    if (m_closed) {
        *position = at;
        return 0;
    }
    // Fell behind what the ring keeps: on from the oldest kept byte.
    at = std::max(at, m_total - kRingBytes);
    const int64_t n = std::min(wanted, m_total - at);
    int64_t done = 0;
    while (done < n) {
        const int64_t from = (at + done) % kRingBytes;
        const int64_t piece = std::min(n - done, kRingBytes - from);
        std::memcpy(out + done, m_ring.data() + from, static_cast<size_t>(piece));
        done += piece;
    }
    *position = at + n;
    return static_cast<int>(n);
}

void AudioRing::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    m_arrived.notify_all();
}

FrameTap::FrameTap(Engine& engine) : m_engine(engine) {}

FrameTap::~FrameTap()
{
    stop();
}

void FrameTap::stop()
{
    // Copies are taken under the lock, and detach and close are called after it is released.
    std::shared_ptr<AudioRing> ring;
    std::shared_ptr<SourcePipeline> source;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        ring = m_ring;
        source = m_ringSource.lock();
    }
    if (ring) {
        if (source)
            source->detach(ring.get());
        ring->close();
    }
}

std::shared_ptr<AudioRing> FrameTap::ring()
{
    // The pipeline is fetched before m_mutex is taken.
    std::shared_ptr<SourcePipeline> pipeline = m_engine.mainSource().pipeline();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped)
        return nullptr;
    if (!m_ring)
        m_ring = std::make_shared<AudioRing>();
    std::shared_ptr<SourcePipeline> attached = m_ringSource.lock();
    // A pipeline that has gone locks to null and is not detached from. The ring then attaches to
    // the new pipeline.
    if (pipeline != attached) {
        if (attached)
            attached->detach(m_ring.get());
        if (pipeline)
            pipeline->attach(m_ring);
        m_ringSource = pipeline;
    }
    return m_ring;
}

int FrameTap::readVideo(uint8_t* buffer, int bufferBytes, int* width, int* height, uint64_t* serial,
                        int timeoutMs)
{
    const auto deadline = deadlineAfter(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopped)
                return 0;
        }
        std::shared_ptr<SourcePipeline> pipeline = m_engine.mainSource().pipeline();
        uint64_t newest = 0;
        // Frames whose serial equals the caller's have been seen already and are waited past.
        AVFramePtr frame = pipeline ? pipeline->latest().get(newest) : nullptr;
        if (frame && newest != *serial && frame->width > 0 && frame->height > 0 &&
            frame->width <= kMaxSide && frame->height <= kMaxSide) {
            // For example, 1920x1080 gives 8,294,400 bytes. The size limit of kMaxSide caps this
            // at 268,435,456, which fits in an int.
            const int64_t bytes = int64_t(frame->width) * frame->height * 4;
            *width = frame->width;
            *height = frame->height;
            // Width and height are already set, so the caller can size its buffer and call again.
            if (bytes > bufferBytes)
                return -1;
            // Readers on different threads share m_sws.
            std::lock_guard<std::mutex> lock(m_scaleMutex);
            m_sws.reset(rgbScaler(m_sws.release(), frame.get(), frame->width, frame->height,
                                  AV_PIX_FMT_BGR0, SWS_POINT));
            if (!m_sws)
                return 0;
            uint8_t* dst[4] = {buffer, nullptr, nullptr, nullptr};
            int dstStride[4] = {frame->width * 4, 0, 0, 0};
            if (sws_scale(m_sws.get(), frame->data, frame->linesize, 0, frame->height, dst,
                          dstStride) != frame->height)
                return 0;
            *serial = newest;
            return static_cast<int>(bytes);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return 0;
        std::this_thread::sleep_for(kVideoPoll);
    }
}

int FrameTap::readAudio(uint8_t* buffer, int bufferBytes, int64_t* position, int timeoutMs)
{
    // Each read also moves the ring to the current pipeline.
    std::shared_ptr<AudioRing> r = ring();
    if (!r)
        return 0;
    return r->read(buffer, bufferBytes, position, timeoutMs);
}

} // namespace zd::media
