#include "sound/soundmonitor.h"

#include "core/log.h"
#include "core/soundthreadpriority.h"
#include "sound/pulseconnection.h"

#include <algorithm>
#include <cmath>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop-api.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

extern "C" {
#include <libavutil/time.h>
}

namespace zd::sound
{

namespace
{
constexpr int kBytesPerSampleFrame = 2 * sizeof(float);
// The queue between the capture threads and the server's thread; a block
// that finds it full is not heard (the server's thread is stuck).
constexpr int64_t kMaxQueuedSamples = kSampleRate / 2;
constexpr pa_usec_t kTickUs = 10000;
constexpr int kTimingTicks = 5;
// The delay is judged over this long, so that the ups and downs of blocks
// arriving whole cancel out.
constexpr int64_t kWindowUs = 1000000;
// How strongly one window's error, and the errors so far, correct the next
// second: enough to take out a clock 0.5 % off within a minute, too little to
// be heard.
constexpr double kProportional = 0.2;
constexpr double kIntegral = 0.05;
constexpr double kMaxCompensation = kSampleRate / 200.0; // 0.5 %
// The delay a server's buffer settles at is held, within these bounds. The
// mean of a second strays some 4 ms around what is held (blocks of 21 ms
// arrive on a tick of 10 ms), so that 55 keeps it within 60.
constexpr int64_t kMinTargetUs = 20000;
constexpr int64_t kMaxTargetUs = 55000;
// A buffer still above them after this many seconds is squeezed down to the
// most allowed: it starts at that level, and the block that filled it to the
// start may leave the first second a little above.
constexpr int kMaxUnsettledWindows = 2;
// Further off than this (the machine stalled) the buffer is dropped rather
// than played out slowly.
constexpr int64_t kFlushErrorUs = 150000;
// Room above the least the buffer must hold before it plays: one capture
// block, arriving up to a tick before it is written, while the sink holds
// what it plays next. Covers a block that comes that much late.
constexpr int64_t kMarginUs = 5000;
// A latency reading further than this from what the counts of written and
// played sound say is not taken.
constexpr int64_t kWildReadingUs = 50000;
// A server that never tells its sink's latency is taken to keep this much.
constexpr int64_t kUnknownSinkUs = 20000;
// Capture blocks are taken to be this long until one has come: 1024 samples,
// what the microphones deliver.
constexpr int64_t kAssumedBlockUs = 1024 * int64_t(1000000) / kSampleRate;
// The least the server is asked to request at a time; its requests are not
// waited for (the feed writes what it has on its tick), so any size will do.
constexpr int64_t kLeastRequestUs = 5000;
constexpr int64_t kUnknownUs = INT64_MIN;

uint32_t bytesOf(int64_t us)
{
    return static_cast<uint32_t>(us * kSampleRate / 1000000 * kBytesPerSampleFrame);
}

int64_t usOfBytes(int64_t bytes)
{
    return bytes / kBytesPerSampleFrame * 1000000 / kSampleRate;
}

int64_t durationUs(const AVFrame* frame)
{
    return frame->sample_rate > 0 ? int64_t(frame->nb_samples) * 1000000 / frame->sample_rate : 0;
}

int64_t usOfAttrBytes(uint32_t bytes)
{
    return bytes == static_cast<uint32_t>(-1) ? -1 : usOfBytes(bytes);
}

void unrefOperation(pa_operation* operation)
{
    if (operation)
        pa_operation_unref(operation);
}
} // namespace

float SoundMonitor::gainOf(int volume)
{
    const float linear = std::clamp(volume, 0, 100) / 100.0f;
    return linear * linear * linear;
}

SoundMonitor::SoundMonitor(std::string sinkName, float gain)
    : m_sinkName(std::move(sinkName)), m_gain(gain),
      m_connection(std::make_unique<PulseConnection>("vazURIdav preview"))
{
    if (!m_connection->start([this](bool ready) { connected(ready); })) {
        Log::write(ZD_LOG_NORMAL, "vazURIdav: libpulse cannot start; the preview is silent.");
        m_connection.reset();
    }
}

SoundMonitor::~SoundMonitor()
{
    std::unique_ptr<SoundThreadPriority> loopPriority;
    if (m_connection && m_connection->loop()) {
        m_connection->lock();
        freeTimer();
        releaseStream(true);
        m_closing = true;
        loopPriority = std::move(m_loopPriority);
        m_connection->unlock();
    }
    // Its request to rtkit, if one is still out, ends within a second:
    // waited for without the loop's lock, while the loop thread it asks for
    // still runs.
    loopPriority.reset();
    m_connection.reset();
}

void SoundMonitor::pushAudio(const AVFrame* frame)
{
    if (!frame || frame->nb_samples <= 0 || frame->sample_rate <= 0 || !m_connection || m_noServer)
        return;
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_queuedSamples + frame->nb_samples > kMaxQueuedSamples)
        return;
    media::AVFramePtr copy(av_frame_clone(frame));
    if (!copy)
        return;
    m_queuedSamples += frame->nb_samples;
    m_queue.push_back(std::move(copy));
}

bool SoundMonitor::latency(int64_t* serverUs, int64_t* sampleUs) const
{
    std::lock_guard<std::mutex> lock(m_figuresMutex);
    if (serverUs)
        *serverUs = m_serverUs;
    if (sampleUs)
        *sampleUs = m_sampleUs;
    return m_serverUs >= 0;
}

SoundGaps SoundMonitor::gaps() const
{
    std::lock_guard<std::mutex> lock(m_figuresMutex);
    return m_gaps;
}

bool SoundMonitor::staleFlushGiven(int64_t* givenFrames, int64_t* startFrames) const
{
    std::lock_guard<std::mutex> lock(m_figuresMutex);
    if (givenFrames)
        *givenFrames = m_flushGivenFrames;
    if (startFrames)
        *startFrames = m_flushStartFrames;
    return m_flushGivenFrames >= 0;
}

void SoundMonitor::connected(bool ready)
{
    pa_context* context = m_connection->context();
    if (!ready) {
        m_noServer = true;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            m_queue.clear();
            m_queuedSamples = 0;
        }
        freeTimer();
        releaseStream(false);
        if (!m_failedLogged)
            Log::write(ZD_LOG_NORMAL, "vazURIdav: no sound server (%s); the preview is silent.",
                       pa_strerror(pa_context_errno(context)));
        m_failedLogged = true;
        return;
    }
    if (!m_loopPriority && !m_closing)
        m_loopPriority = std::make_unique<SoundThreadPriority>();
    openStream(m_sinkName.empty() ? nullptr : m_sinkName.c_str());
    m_timer = pa_context_rttime_new(context, pa_rtclock_now() + kTickUs, &SoundMonitor::tick, this);
}

void SoundMonitor::openStream(const char* sink)
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kSampleRate, 2};
    m_stream = pa_stream_new(m_connection->context(), "Preview", &spec, nullptr);
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, &SoundMonitor::streamState, this);
    pa_stream_set_started_callback(m_stream, &SoundMonitor::started, this);
    pa_stream_set_underflow_callback(m_stream, &SoundMonitor::ranDry, this);
    m_playing = false;
    m_behindUs = 0;
    m_lateFrom = -1;
    m_dryAt = -1;
    m_targetUs = -1;
    m_unsettledWindows = 0;
    m_integral = 0.0;
    m_grantedSinkUs = -1;
    m_flushedAtUs = -1;
    m_emptiedReadIndex = 0;
    m_staleFlushAtUs = -1;
    m_askedBeforeFlush = false;
    m_unplayed.clear();
    m_unplayedBytes = 0;
    // The server starts playing once it holds the start level (asked for
    // again once the stream is ready and the sink's latency known, see
    // streamState()). Once it plays, its start threshold is dropped
    // (started()), so that it never stops again: with one, every time the
    // buffer ran dry the server would wait for that much again, and the
    // silence would add to the delay. This way a late block costs only its
    // lateness (the server plays silence meanwhile, see feed()). (A stream
    // without a threshold from the start, corked or not, was seen to leave a
    // null sink asleep for its first second.)
    const pa_buffer_attr attr = bufferAttr(startLevelUs(), kRequestedSinkUs, true);
    m_askedTlength = attr.tlength;
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(m_stream, sink, &attr, flags, nullptr, nullptr) < 0)
        releaseStream(false);
}

void SoundMonitor::releaseStream(bool disconnect)
{
    if (m_startNoticeTimer)
        pa_threaded_mainloop_get_api(m_connection->loop())->time_free(m_startNoticeTimer);
    m_startNoticeTimer = nullptr;
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    if (disconnect)
        pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

void SoundMonitor::freeTimer()
{
    if (m_timer)
        pa_threaded_mainloop_get_api(m_connection->loop())->time_free(m_timer);
    m_timer = nullptr;
}

void SoundMonitor::streamState(pa_stream* stream, void* self)
{
    auto* monitor = static_cast<SoundMonitor*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        // The sink's latency is what the server took from the delay asked
        // for the buffer. A sink that keeps more than was asked (it cannot
        // keep so little) moves the floor up: the start level follows before
        // anything is written.
        const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream);
        if (granted && usOfAttrBytes(granted->tlength) >= 0)
            monitor->m_grantedSinkUs = std::max<int64_t>(0, usOfAttrBytes(monitor->m_askedTlength) -
                                                                usOfAttrBytes(granted->tlength));
        monitor->setStartLevel(true);
        unrefOperation(pa_stream_update_timing_info(stream, nullptr, nullptr));
        if (granted)
            Log::write(ZD_LOG_NORMAL,
                       "vazURIdav: preview sound on %s: the sink keeps %lld ms, playing starts "
                       "at %lld ms.",
                       pa_stream_get_device_name(stream) ? pa_stream_get_device_name(stream)
                                                         : "the default output",
                       static_cast<long long>(monitor->sinkUs() / 1000),
                       static_cast<long long>(monitor->startLevelUs() / 1000));
        return;
    }
    if (state != PA_STREAM_FAILED)
        return;
    const int error = pa_context_errno(monitor->m_connection->context());
    monitor->releaseStream(false);
    // An output that is gone (unplugged, renamed) leaves the default.
    if (!monitor->m_sinkName.empty() && !monitor->m_triedDefault) {
        monitor->m_triedDefault = true;
        Log::write(ZD_LOG_NORMAL,
                   "vazURIdav: sound output %s: %s; the default output plays the preview.",
                   monitor->m_sinkName.c_str(), pa_strerror(error));
        monitor->openStream(nullptr);
        return;
    }
    Log::write(ZD_LOG_NORMAL, "vazURIdav: the sound server refused the preview's sound: %s.",
               pa_strerror(error));
}

void SoundMonitor::tick(pa_mainloop_api*, pa_time_event* event, const timeval*, void* self)
{
    auto* monitor = static_cast<SoundMonitor*>(self);
    monitor->feed();
    monitor->measure();
    pa_context_rttime_restart(monitor->m_connection->context(), event, pa_rtclock_now() + kTickUs);
}

void SoundMonitor::holdFeed(int ms)
{
    m_heldUntilUs = av_gettime_relative() + int64_t(std::max(ms, 0)) * 1000;
}

void SoundMonitor::delayStartNotice(int ms)
{
    m_startNoticeDelayUs = int64_t(std::max(ms, 0)) * 1000;
}

void SoundMonitor::feed()
{
    if (av_gettime_relative() < m_heldUntilUs)
        return;
    std::deque<media::AVFramePtr> frames;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        frames.swap(m_queue);
        m_queuedSamples = 0;
    }
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return;
    for (const media::AVFramePtr& frame : frames)
        m_blockUs = std::max(m_blockUs, durationUs(frame.get()));
    if (!m_playing) {
        prebuffer(frames);
        return;
    }
    for (const media::AVFramePtr& frame : frames) {
        const bool last = &frame == &frames.back();
        const int n = convert(frame.get());
        if (n <= 0)
            continue;
        const int64_t blockUs = usOfBytes(int64_t(n) * kBytesPerSampleFrame);
        const int64_t behindUs = noteLateness(blockUs);
        // Where the last block ended. A block that comes after the server
        // has played past that point (it played silence meanwhile) is taken
        // from where the sink still can (the server rewinds what the sink
        // holds but has not played), and what was due during the silence is
        // skipped: a late block costs its lateness, and the delay held stays
        // as it was, as the blocks that were late with it follow at once.
        // (Written where the server plays, each would add its lateness to
        // the delay; and the word that the buffer ran dry often comes after
        // the next blocks were written, which the block after them would
        // then cover.) Only when the newest block there is would still be
        // skipped whole (sound was lost on the way, a capture that dropped
        // samples) does it go where the server plays: else all that follows
        // would be skipped too, and nothing heard again.
        const bool anchor = last && behindUs >= blockUs;
        if (anchor)
            m_behindUs = 0;
        pa_stream_write(m_stream, m_out.data(), static_cast<size_t>(n) * kBytesPerSampleFrame,
                        nullptr, 0, anchor ? PA_SEEK_RELATIVE_ON_READ : PA_SEEK_RELATIVE);
    }
}

int SoundMonitor::convert(const AVFrame* frame)
{
    const int n = m_converter.convert(frame, m_out);
    if (n <= 0)
        return n;
    const float gain = m_gain;
    for (size_t i = 0; i < static_cast<size_t>(n) * 2; ++i)
        m_out[i] *= gain;
    if (frame->pts != AV_NOPTS_VALUE)
        m_lastEndPts = frame->pts + int64_t(frame->nb_samples) * 1000000 / frame->sample_rate;
    return n;
}

void SoundMonitor::prebuffer(const std::deque<media::AVFramePtr>& frames)
{
    for (const media::AVFramePtr& frame : frames) {
        const int n = convert(frame.get());
        if (n <= 0)
            continue;
        Unplayed block;
        block.samples.assign(m_out.begin(), m_out.begin() + static_cast<ptrdiff_t>(n) * 2);
        m_unplayedBytes += block.samples.size() * sizeof(float);
        m_unplayed.push_back(std::move(block));
    }
    // What came while the server is asked waits for its answer.
    if (m_askedBeforeFlush)
        return;
    // The server is given the newest sound that reaches its start, and no
    // more, however long it takes to start: a sink that rendered far ahead
    // while nobody played on it takes back only what its latency holds and
    // leaves a new stream waiting for up to seconds, and a capture or feed
    // that stalled hands over much at once. All that was written meanwhile
    // would be played that much late, until the buffer was dropped a second
    // later and heard as a gap. Nothing of it was heard yet, so what has
    // gone stale is dropped from the server with the rest, and the newest
    // written again.
    if (!dropStale(startBytes())) {
        writeUnwritten();
        return;
    }
    // Unless the server has started meanwhile: its notice of that may come
    // a capture block or more after its sink began to play, and a flush
    // would then cut what is being heard. Its own count of what it played
    // tells, in an answer that comes after all that was written.
    m_askedBeforeFlush = true;
    if (pa_operation* asked =
            pa_stream_update_timing_info(m_stream, &SoundMonitor::toldBeforeFlush, this))
        pa_operation_unref(asked);
    else
        flushStale();
}

uint32_t SoundMonitor::startBytes() const
{
    // Counted in bytes, as the server counts its start, and never below what
    // it was last asked to start at, or it would wait for ever.
    uint32_t bytes = bytesOf(startBufferUs(startLevelUs(), sinkUs()));
    if (const pa_buffer_attr* attr = pa_stream_get_buffer_attr(m_stream))
        if (attr->prebuf != static_cast<uint32_t>(-1))
            bytes = std::max(bytes, attr->prebuf);
    return bytes;
}

bool SoundMonitor::dropStale(uint32_t startBytes)
{
    bool stale = false;
    while (m_unplayed.size() > 1 &&
           m_unplayedBytes - m_unplayed.front().samples.size() * sizeof(float) >= startBytes) {
        stale = stale || m_unplayed.front().written;
        m_unplayedBytes -= m_unplayed.front().samples.size() * sizeof(float);
        m_unplayed.pop_front();
    }
    return stale;
}

size_t SoundMonitor::writeUnwritten()
{
    size_t bytes = 0;
    for (Unplayed& block : m_unplayed) {
        if (block.written)
            continue;
        const size_t blockBytes = block.samples.size() * sizeof(float);
        if (pa_stream_write(m_stream, block.samples.data(), blockBytes, nullptr, 0,
                            PA_SEEK_RELATIVE) == 0)
            bytes += blockBytes;
        block.written = true;
    }
    return bytes;
}

void SoundMonitor::toldBeforeFlush(pa_stream* stream, int success, void* self)
{
    auto* monitor = static_cast<SoundMonitor*>(self);
    if (stream != monitor->m_stream || !monitor->m_askedBeforeFlush)
        return;
    monitor->m_askedBeforeFlush = false;
    if (monitor->m_playing)
        return;
    const pa_timing_info* timing = success ? pa_stream_get_timing_info(stream) : nullptr;
    if (timing && !timing->read_index_corrupt && monitor->m_emptiedReadIndex >= 0 &&
        timing->read_index > monitor->m_emptiedReadIndex) {
        monitor->nowPlaying();
        return;
    }
    monitor->flushStale();
}

void SoundMonitor::flushStale()
{
    m_askedBeforeFlush = false;
    if (m_unplayed.empty())
        return;
    const uint32_t start = startBytes();
    dropStale(start);
    // A server that held its start and still did not play is given its
    // start level to the sample, the oldest block's head cut: in whole
    // blocks it would start up to a block above it, above the most the
    // monitor holds, which it would then squeeze out for seconds. One that
    // plays as soon as it holds its start takes the blocks as they come,
    // and is not flushed for it.
    const size_t startFloats =
        (size_t(start) + kBytesPerSampleFrame - 1) / kBytesPerSampleFrame * 2;
    std::vector<float>& oldest = m_unplayed.front().samples;
    const size_t floats = m_unplayedBytes / sizeof(float);
    if (floats > startFloats && oldest.size() > floats - startFloats) {
        const size_t cut = floats - startFloats;
        oldest.erase(oldest.begin(), oldest.begin() + static_cast<ptrdiff_t>(cut));
        m_unplayedBytes -= cut * sizeof(float);
    }
    unrefOperation(pa_stream_flush(m_stream, nullptr, nullptr));
    // Asked before anything is written again, so that the answer tells what
    // had been played when the flush came.
    m_staleFlushAtUs = av_gettime_relative();
    unrefOperation(pa_stream_update_timing_info(m_stream, &SoundMonitor::toldAfterFlush, this));
    for (Unplayed& block : m_unplayed)
        block.written = false;
    const size_t givenBytes = writeUnwritten();
    std::lock_guard<std::mutex> lock(m_figuresMutex);
    ++m_gaps.flushes;
    m_flushGivenFrames = int64_t(givenBytes / kBytesPerSampleFrame);
    m_flushStartFrames = int64_t(startFloats / 2);
}

void SoundMonitor::toldAfterFlush(pa_stream* stream, int success, void* self)
{
    auto* monitor = static_cast<SoundMonitor*>(self);
    if (stream != monitor->m_stream)
        return;
    const pa_timing_info* timing = success ? pa_stream_get_timing_info(stream) : nullptr;
    if (!timing || timing->read_index_corrupt) {
        monitor->m_emptiedReadIndex = -1;
        return;
    }
    const int64_t played = timing->read_index;
    // It had played since it was last emptied: it started between its last
    // answer and the flush, which cut what was heard.
    if (monitor->m_emptiedReadIndex >= 0 && played > monitor->m_emptiedReadIndex &&
        monitor->m_staleFlushAtUs >= 0) {
        std::lock_guard<std::mutex> lock(monitor->m_figuresMutex);
        ++monitor->m_gaps.restarts;
        ++monitor->m_gaps.playingFlushes;
        // Its silence ends when it plays again, told by its next notice;
        // one that was already taken as playing was told to play on at once.
        if (monitor->m_playing)
            monitor->m_gaps.restartSilenceUs += av_gettime_relative() - monitor->m_staleFlushAtUs;
        else if (monitor->m_flushedAtUs < 0)
            monitor->m_flushedAtUs = monitor->m_staleFlushAtUs;
    }
    monitor->m_staleFlushAtUs = -1;
    monitor->m_emptiedReadIndex = played;
}

int64_t SoundMonitor::noteLateness(int64_t blockUs)
{
    const int64_t queued = queuedUs();
    if (!m_playing || queued == kUnknownUs)
        return 0;
    // How far the server has played past what was written: what this block
    // is late by. What of that was counted at the block before, less that
    // block itself, is not counted again: a run of late blocks adds the
    // silence it caused once, however the blocks came.
    const int64_t behindUs = std::max<int64_t>(0, -queued);
    if (behindUs > m_behindUs) {
        m_lateFrom = pa_stream_get_timing_info(m_stream)->write_index;
        std::lock_guard<std::mutex> lock(m_figuresMutex);
        m_gaps.lateUs += behindUs - m_behindUs;
    }
    m_behindUs = std::max<int64_t>(0, behindUs - blockUs);
    return behindUs;
}

pa_buffer_attr SoundMonitor::bufferAttr(int64_t startUs, int64_t sinkUs, bool prebuf)
{
    // The server splits the delay asked (tlength) between the sink and the
    // buffer: the sink is asked for half of what is left after two requests
    // (minreq), the buffer keeps the rest, and it starts playing at most one
    // request below that. So the buffer starts at startUs - sinkUs when a
    // request is that less the sink's part, and the delay asked is the start
    // plus a request.
    const int64_t bufferUs = startBufferUs(startUs, sinkUs);
    const int64_t requestUs = std::max(bufferUs - sinkUs, kLeastRequestUs);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = bytesOf(bufferUs + requestUs + sinkUs);
    attr.prebuf = prebuf ? bytesOf(bufferUs) : 0;
    attr.minreq = bytesOf(requestUs);
    attr.fragsize = static_cast<uint32_t>(-1);
    return attr;
}

int64_t SoundMonitor::startBufferUs(int64_t startUs, int64_t sinkUs)
{
    return std::max<int64_t>(startUs - sinkUs, kLeastRequestUs);
}

int64_t SoundMonitor::sinkUs() const
{
    if (const pa_timing_info* timing = m_stream ? pa_stream_get_timing_info(m_stream) : nullptr)
        if (timing->configured_sink_usec > 0 || timing->sink_usec > 0)
            return timing->configured_sink_usec > 0 ? int64_t(timing->configured_sink_usec)
                                                    : int64_t(timing->sink_usec);
    return m_grantedSinkUs >= 0 ? m_grantedSinkUs : kUnknownSinkUs;
}

int64_t SoundMonitor::floorUs() const
{
    return (m_blockUs > 0 ? m_blockUs : kAssumedBlockUs) + int64_t(kTickUs) + sinkUs();
}

int64_t SoundMonitor::startLevelUs() const
{
    return std::max(kStartLevelUs, floorUs() + kMarginUs);
}

void SoundMonitor::started(pa_stream*, void* self)
{
    auto* monitor = static_cast<SoundMonitor*>(self);
    const int64_t delayUs = monitor->m_startNoticeDelayUs;
    if (delayUs <= 0) {
        monitor->nowPlaying();
        return;
    }
    if (!monitor->m_startNoticeTimer)
        monitor->m_startNoticeTimer = pa_context_rttime_new(
            monitor->m_connection->context(), pa_rtclock_now() + static_cast<pa_usec_t>(delayUs),
            &SoundMonitor::startNoticeDue, monitor);
}

void SoundMonitor::startNoticeDue(pa_mainloop_api* api, pa_time_event* event, const timeval*,
                                  void* self)
{
    auto* monitor = static_cast<SoundMonitor*>(self);
    api->time_free(event);
    monitor->m_startNoticeTimer = nullptr;
    monitor->nowPlaying();
}

void SoundMonitor::nowPlaying()
{
    if (m_flushedAtUs >= 0) {
        std::lock_guard<std::mutex> lock(m_figuresMutex);
        m_gaps.restartSilenceUs += av_gettime_relative() - m_flushedAtUs;
        m_flushedAtUs = -1;
    }
    // Told twice: by its own count of what it played, and by its notice.
    if (m_playing)
        return;
    setStartLevel(false);
    m_playing = true;
    m_askedBeforeFlush = false;
    // What came while it was asked follows what it plays.
    writeUnwritten();
    m_unplayed.clear();
    m_unplayedBytes = 0;
    m_sumServerUs = m_sumSampleUs = 0;
    m_measured = 0;
    m_windowStartUs = av_gettime_relative();
}

void SoundMonitor::ranDry(pa_stream* stream, void* self)
{
    auto* monitor = static_cast<SoundMonitor*>(self);
    if (!monitor->m_playing)
        return;
    {
        std::lock_guard<std::mutex> lock(monitor->m_figuresMutex);
        ++monitor->m_gaps.dryRuns;
    }
    // Where the server ran dry, more had been written than it had: that was
    // late on its way (this thread, or the server's, waited for a processor
    // after the write), not late to be written, unless it was the late block
    // counted as it was written. How late is told by how far the server has
    // played when it next answers, as it answers only once it has taken what
    // was written before the question.
    const int64_t dryAt = pa_stream_get_underflow_index(stream);
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    if (dryAt < 0 || dryAt == monitor->m_lateFrom || !timing || timing->write_index_corrupt ||
        timing->write_index <= dryAt || monitor->m_dryAt >= 0)
        return;
    monitor->m_dryAt = dryAt;
    unrefOperation(pa_stream_update_timing_info(stream, &SoundMonitor::toldAfterDry, monitor));
}

void SoundMonitor::toldAfterDry(pa_stream* stream, int success, void* self)
{
    auto* monitor = static_cast<SoundMonitor*>(self);
    const pa_timing_info* timing = success ? pa_stream_get_timing_info(stream) : nullptr;
    if (timing && !timing->read_index_corrupt && monitor->m_dryAt >= 0 &&
        timing->read_index > monitor->m_dryAt) {
        std::lock_guard<std::mutex> lock(monitor->m_figuresMutex);
        monitor->m_gaps.lateUs += usOfBytes(timing->read_index - monitor->m_dryAt);
    }
    monitor->m_dryAt = -1;
}

void SoundMonitor::setStartLevel(bool on)
{
    // The sink's latency as it is, so that asking again leaves the sink as
    // it is.
    const pa_buffer_attr attr = bufferAttr(startLevelUs(), sinkUs(), on);
    unrefOperation(pa_stream_set_buffer_attr(m_stream, &attr, nullptr, nullptr));
}

void SoundMonitor::measure()
{
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY ||
        m_lastEndPts == INT64_MIN || !m_playing)
        return;
    // Fresh timing from the server every few ticks: between its own reports
    // (up to seconds apart once a stream runs) the delay is only guessed.
    if (++m_ticks % kTimingTicks == 0)
        unrefOperation(pa_stream_update_timing_info(m_stream, nullptr, nullptr));
    // libpulse's reading, unless the counts of what was written and played
    // say otherwise: its guess between the server's reports has been seen
    // ten times too high (just after the stream started, or the machine
    // stalled), and one such reading would move the mean of a second.
    pa_usec_t serverUs = 0;
    int negative = 0;
    const int64_t counted = countedUs();
    int64_t server = -1;
    if (pa_stream_get_latency(m_stream, &serverUs, &negative) == 0)
        server = negative ? -int64_t(serverUs) : int64_t(serverUs);
    if (counted >= 0 && (server < 0 || std::llabs(server - counted) > kWildReadingUs))
        server = counted;
    if (server < 0)
        return;
    const int64_t now = av_gettime_relative();
    m_sumServerUs += server;
    m_sumSampleUs += now + server - m_lastEndPts;
    ++m_measured;
    if (now - m_windowStartUs < kWindowUs)
        return;
    const int64_t meanServer = m_sumServerUs / m_measured;
    const int64_t meanSample = m_sumSampleUs / m_measured;
    m_sumServerUs = m_sumSampleUs = 0;
    m_measured = 0;
    m_windowStartUs = now;
    correct(meanServer);
    // Told only once it is held.
    if (m_targetUs >= 0) {
        std::lock_guard<std::mutex> lock(m_figuresMutex);
        m_serverUs = meanServer;
        m_sampleUs = meanSample;
    }
}

int64_t SoundMonitor::queuedUs() const
{
    const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
    if (!timing || timing->write_index_corrupt || timing->read_index_corrupt)
        return kUnknownUs;
    // What was written to the server (libpulse counts each write as it goes)
    // and what it had played when it last told, less what it played since.
    const int64_t playedSince = int64_t(pa_timeval_age(&timing->timestamp));
    return usOfBytes(timing->write_index - timing->read_index) - playedSince;
}

int64_t SoundMonitor::countedUs() const
{
    const int64_t queued = queuedUs();
    if (queued == kUnknownUs)
        return -1;
    const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
    return std::max<int64_t>(0, queued) + int64_t(timing->sink_usec);
}

void SoundMonitor::correct(int64_t meanUs)
{
    // Never held below what plays a block arriving a tick late without a
    // gap; a server that keeps more is held to the most the preview allows
    // (or to that least, if it is more).
    const int64_t lowestUs = std::max(kMinTargetUs, floorUs() + kMarginUs);
    const int64_t highestUs = std::max(kMaxTargetUs, lowestUs);
    // Far too much in the server's buffer (the machine stalled, or a sink
    // that woke from idle took long to start): dropped, not played out, and
    // filled to the start level again. One wild reading of the latency is
    // not enough: the counts of what was written and played must agree.
    const int64_t errorUs = meanUs - (m_targetUs >= 0 ? m_targetUs : highestUs);
    if (errorUs > kFlushErrorUs) {
        const int64_t counted = countedUs();
        if (counted >= 0 && counted - (m_targetUs >= 0 ? m_targetUs : highestUs) > kFlushErrorUs) {
            setStartLevel(true);
            unrefOperation(pa_stream_flush(m_stream, nullptr, nullptr));
            // Where its buffer was emptied, for the start that follows.
            m_emptiedReadIndex = -1;
            m_staleFlushAtUs = -1;
            unrefOperation(
                pa_stream_update_timing_info(m_stream, &SoundMonitor::toldAfterFlush, this));
            m_playing = false;
            m_behindUs = 0;
            m_lateFrom = -1;
            m_unplayed.clear();
            m_unplayedBytes = 0;
            m_integral = 0.0;
            m_flushedAtUs = av_gettime_relative();
            std::lock_guard<std::mutex> lock(m_figuresMutex);
            ++m_gaps.restarts;
        }
        return;
    }
    // The first second in which the buffer played within bounds sets the
    // delay that is held: servers and sinks differ in what they keep, and
    // squeezing below that would empty the buffer again and again.
    if (m_targetUs < 0) {
        if (meanUs >= lowestUs && meanUs <= highestUs)
            m_targetUs = meanUs;
        else if (meanUs < lowestUs)
            m_targetUs = lowestUs;
        else if (++m_unsettledWindows >= kMaxUnsettledWindows)
            m_targetUs = highestUs;
        return;
    }
    m_targetUs = std::max(m_targetUs, lowestUs);
    const double errorSamples = double(errorUs) * kSampleRate / 1000000.0;
    m_integral =
        std::clamp(m_integral + kIntegral * errorSamples, -kMaxCompensation, kMaxCompensation);
    const double delta = std::clamp(-(kProportional * errorSamples + m_integral), -kMaxCompensation,
                                    kMaxCompensation);
    m_converter.setCompensation(static_cast<int>(std::lround(delta)));
}

} // namespace zd::sound
