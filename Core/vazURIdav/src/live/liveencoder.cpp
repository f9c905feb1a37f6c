/*
 * Takes the canvas's pictures and sound from producer threads, holds a reference to each frame in
 * a bounded queue, and encodes them on one thread that `start` launches. That thread opens both
 * encoders, starts each destination with their contexts unless a stop came first, then pops items,
 * turns their microsecond times into encoder times and hands every packet to all destinations.
 * `stop` closes the queue and joins the thread. The first error is reported once through the
 * failure handler, and after it nothing more is accepted or encoded.
 */
#include "live/liveencoder.h"

#include "core/log.h"
#include "media/enginethread.h"

#include <cmath>

namespace zd::live
{

namespace
{
// Atomic because tests set it while `open` reads it on the encoder thread.
std::atomic<bool> g_openFailsForTests{false};
} // namespace

void LiveEncoder::setOpenFailsForTests(bool fails)
{
    g_openFailsForTests = fails;
}

LiveEncoder::LiveEncoder(FailureHandler onFailure) : m_onFailure(std::move(onFailure)) {}

LiveEncoder::~LiveEncoder()
{
    // Joins the thread before the encoders and queue it uses are destroyed.
    stop();
}

int LiveEncoder::open(int width, int height, int fps, int64_t bitrate)
{
    media::RecordSettings s;
    s.videoCodec = media::VideoCodec::H264;
    s.audioCodec = media::AudioCodec::Aac;
    s.width = width;
    s.height = height;
    s.fps = fps;
    s.bitrate = bitrate;
    // Kept for `run`, which scales picture times by it.
    m_fps = fps;
    if (g_openFailsForTests) {
        Log::write(ZD_LOG_ERROR, "live: the encoder was not opened (a test asked for it to fail)");
        return media::RecordStartEncoderUnavailable;
    }
    // FLV carries the codecs' set-up once, in its header.
    if (const int r = m_video.open(s, width, height, true))
        return r;
    return m_audio.open(media::AudioCodec::Aac, true);
}

void LiveEncoder::start(int width, int height, int fps, int64_t bitrate,
                        std::vector<std::shared_ptr<ServerSender>> destinations)
{
    m_destinations = std::move(destinations);
    // Set before the thread exists, so frames pushed while the encoders open wait in the queue.
    m_accepting = true;
    m_thread = media::startEngineThread(
        [this, width, height, fps, bitrate] { run(width, height, fps, bitrate); });
}

void LiveEncoder::stop()
{
    m_accepting = false;
    m_queue.close();
    if (m_thread.joinable())
        m_thread.join();
}

void LiveEncoder::pushVideo(const AVFrame* frame)
{
    if (!m_accepting || !frame)
        return;
    Item item;
    item.video = true;
    item.frame = media::refFrame(frame);
    // Only pictures count as dropped; sound that cannot be queued is lost uncounted.
    if (!item.frame || !m_queue.push(std::move(item)))
        m_dropped++;
}

void LiveEncoder::pushAudio(const AVFrame* frame)
{
    if (!m_accepting || !frame)
        return;
    Item item;
    item.video = false;
    item.frame = media::refFrame(frame);
    if (item.frame)
        m_queue.push(std::move(item));
}

int LiveEncoder::deliver(AVPacket* packet, int stream)
{
    for (const auto& d : m_destinations)
        d->push(packet, stream);
    return 0;
}

void LiveEncoder::fail(int code)
{
    m_accepting = false;
    // The exchange makes only the first failure reach the handler, whichever error comes first.
    if (!m_failed.exchange(true) && m_onFailure)
        m_onFailure(code);
}

void LiveEncoder::run(int width, int height, int fps, int64_t bitrate)
{
    // The stream was accepted before this: a start's own result (-3) would
    // reach the user as an unknown error, so the failure is the encoder's.
    if (open(width, height, fps, bitrate) != 0) {
        fail(media::RecordEncodeError);
        return;
    }
    // A stop that came while opening leaves the destinations unstarted.
    if (!m_queue.closed()) {
        for (const auto& d : m_destinations)
            d->start(m_video.context(), m_audio.context());
    }
    const media::PacketHandler video = [this](AVPacket* p) { return deliver(p, 0); };
    const media::PacketHandler audio = [this](AVPacket* p) { return deliver(p, 1); };
    bool originSet = false;
    int64_t originUs = 0;
    int64_t lastPts = -1;
    for (;;) {
        // The timeout lets the loop see a closed queue even when no frame arrives.
        std::optional<Item> item = m_queue.pop(std::chrono::milliseconds(200));
        if (!item) {
            if (m_queue.closed())
                break;
            continue;
        }
        // After a failure, items are still popped and thrown away until the queue closes.
        if (m_failed)
            continue;
        const AVFrame* f = item->frame.get();
        const int64_t atUs = f->pts;
        int r = 0;
        if (item->video) {
            if (!originSet) {
                originSet = true;
                originUs = atUs;
            }
            // At 30 fps, a picture 50,000 µs after the first gives llround(1.5) = 2.
            const int64_t pts = std::llround(double(atUs - originUs) * m_fps / 1000000.0);
            // A picture that rounds to a tick already used is skipped, keeping picture times
            // strictly increasing.
            if (pts <= lastPts)
                continue;
            lastPts = pts;
            r = m_video.encode(f, pts, video);
        } else {
            // Sound before the first picture has no place on the timeline.
            if (!originSet || atUs < originUs)
                continue;
            // Sound time becomes a sample count, so 0.5 s after the first picture is half of
            // kSampleRate.
            r = m_audio.push(f, (atUs - originUs) * kSampleRate / 1000000, audio);
        }
        if (r)
            fail(r);
    }
    // Flushing is skipped after a failure, so nothing more reaches the destinations.
    if (!m_failed) {
        m_video.flush(video);
        m_audio.flush(audio);
    }
}

} // namespace zd::live
