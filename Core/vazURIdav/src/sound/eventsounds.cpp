/*
 * Draws three short sounds once, at construction, and plays them through a PulseConnection of
 * their own. play() (re)creates the connection under m_mutex. Then, under the loop lock, it either
 * starts a stream or queues the kind until connected() reports ready. Each sound being played has
 * a Playing record in m_playing, passed as the callback data. streamState writes the samples once
 * the stream is ready and asks for a drain. drained() or a failure calls finish(), the only place
 * records are freed.
 */
#include "sound/eventsounds.h"

#include "core/log.h"
#include "sound/pulseconnection.h"

#include <cmath>
#include <cstdint>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

namespace zd::sound
{

namespace
{
// A few sounds at once at most (a held key): the rest are not heard.
constexpr size_t kMaxPending = 4;
// start() drops any sound beyond this many streams at once.
constexpr size_t kMaxPlaying = 8;
constexpr float kLevel = 0.3f;

void addTone(std::vector<float>& out, double hz, int ms)
{
    const int n = kSampleRate * ms / 1000;
    const int fade = kSampleRate / 200; // 5 ms, so that no edge clicks
    for (int i = 0; i < n; ++i) {
        // A linear envelope rises over the first fade samples and falls over the last, 1 in
        // between; it reaches 0 at the final sample, so the tone ends in silence.
        const float edge = std::min({1.0f, float(i) / fade, float(n - 1 - i) / fade});
        out.push_back(kLevel * edge *
                      static_cast<float>(std::sin(2.0 * M_PI * hz * i / kSampleRate)));
    }
}

// A shutter: a burst of noise that dies away fast.
void addClick(std::vector<float>& out, int ms)
{
    const int n = kSampleRate * ms / 1000;
    // A fixed seed, so every shutter is the same noise.
    uint32_t seed = 0x2545F491u;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed, scaled to [-1, 1).
        const float noise = static_cast<float>(seed >> 8) / float(1 << 24) * 2.0f - 1.0f;
        // Decays to e^-8 of full level by the burst's end.
        out.push_back(kLevel * noise * std::exp(-8.0f * i / n));
    }
}

void addSilence(std::vector<float>& out, int ms)
{
    out.insert(out.end(), static_cast<size_t>(kSampleRate * ms / 1000), 0.0f);
}
} // namespace

// Callback data of one stream: owner reaches the instance from the static callbacks, and drain is
// the pending drain operation or null.
struct EventSounds::Playing {
    EventSounds* owner;
    int kind;
    pa_stream* stream;
    pa_operation* drain;
};

std::vector<float> EventSounds::draw(Kind kind)
{
    std::vector<float> out;
    switch (kind) {
    case Record: // rising: something begins
        addTone(out, 880.0, 90);
        addTone(out, 1320.0, 110);
        break;
    case Pause: // falling: something holds
        addTone(out, 1320.0, 90);
        addTone(out, 880.0, 110);
        break;
    case Picture:
        addClick(out, 40);
        addSilence(out, 50);
        addClick(out, 60);
        break;
    case KindCount:
        break;
    }
    return out;
}

EventSounds& EventSounds::instance()
{
    static EventSounds sounds;
    return sounds;
}

EventSounds::EventSounds()
{
    // m_sounds is indexed by kind.
    for (int kind = 0; kind < KindCount; ++kind)
        m_sounds.push_back(draw(static_cast<Kind>(kind)));
}

// Finishes every stream under the loop lock so that no callback comes for a freed record, then
// ends the connection.
EventSounds::~EventSounds()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_connection)
        return;
    m_connection->lock();
    // finish() erases the record, so the set's first element is taken each time.
    while (!m_playing.empty())
        finish(*m_playing.begin());
    m_connection->unlock();
    m_connection.reset();
}

bool EventSounds::play(int kind)
{
    if (kind < 0 || kind >= KindCount)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_connection) {
        m_connection->lock();
        // m_failed is written on the loop thread, so it is read under the loop lock.
        const bool failed = m_failed;
        m_connection->unlock();
        // A server that went away may be back: the next sound asks again.
        if (failed)
            m_connection.reset();
    }
    if (!m_connection) {
        // Reset before start(), so a callback from the new connection finds fresh state.
        m_ready = m_failed = false;
        m_pending.clear();
        m_connection = std::make_unique<PulseConnection>("vazURIdav event sounds");
        if (!m_connection->start([this](bool ready) { connected(ready); })) {
            m_connection.reset();
            // No connection: nothing is heard, but the kind was valid.
            return true;
        }
    }
    m_connection->lock();
    // Ready: played now. Otherwise it is queued, up to kMaxPending, unless the connection failed,
    // in which case it is dropped.
    if (m_ready)
        start(kind);
    else if (!m_failed && m_pending.size() < kMaxPending)
        m_pending.push_back(kind);
    m_connection->unlock();
    return true;
}

void EventSounds::connected(bool ready)
{
    m_ready = ready;
    m_failed = !ready;
    if (!ready) {
        m_pending.clear();
        while (!m_playing.empty())
            finish(*m_playing.begin());
        // m_failureLogged is never reset, so this is logged once for the instance's life.
        if (!m_failureLogged)
            Log::write(ZD_LOG_NORMAL, "vazURIdav: no sound server for the event sounds (%s).",
                       pa_strerror(pa_context_errno(m_connection->context())));
        m_failureLogged = true;
        return;
    }
    for (int kind : m_pending)
        start(kind);
    m_pending.clear();
}

void EventSounds::start(int kind)
{
    if (m_playing.size() >= kMaxPlaying)
        return;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kSampleRate, 1};
    pa_stream* stream = pa_stream_new(m_connection->context(), "Event sound", &spec, nullptr);
    if (!stream)
        return;
    // Recorded before connecting, so that finish() finds the record if the connect fails.
    auto* playing = new Playing{this, kind, stream, nullptr};
    m_playing.insert(playing);
    pa_stream_set_state_callback(stream, &EventSounds::streamState, playing);
    if (pa_stream_connect_playback(stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) <
        0)
        finish(playing);
}

// After this no callback of the sound comes.
void EventSounds::finish(Playing* playing)
{
    // A record no longer in the set was already finished: nothing is done.
    if (!m_playing.erase(playing))
        return;
    if (playing->drain) {
        // Cancelled so that drained() never runs on the freed record.
        pa_operation_cancel(playing->drain);
        pa_operation_unref(playing->drain);
    }
    // Cleared first, so that the state change the disconnect causes does not reenter finish().
    pa_stream_set_state_callback(playing->stream, nullptr, nullptr);
    if (pa_stream_get_state(playing->stream) == PA_STREAM_READY)
        pa_stream_disconnect(playing->stream);
    pa_stream_unref(playing->stream);
    delete playing;
}

void EventSounds::streamState(pa_stream* stream, void* data)
{
    auto* playing = static_cast<Playing*>(data);
    EventSounds* owner = playing->owner;
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY: {
        const std::vector<float>& sound = owner->m_sounds[playing->kind];
        // The whole sound is written in one call.
        pa_stream_write(stream, sound.data(), sound.size() * sizeof(float), nullptr, 0,
                        PA_SEEK_RELATIVE);
        // When the drain completes, drained() frees the record.
        playing->drain = pa_stream_drain(stream, &EventSounds::drained, playing);
        break;
    }
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        owner->finish(playing);
        break;
    default:
        break;
    }
}

void EventSounds::drained(pa_stream*, int, void* data)
{
    auto* playing = static_cast<Playing*>(data);
    // Done: nothing to cancel.
    pa_operation_unref(playing->drain);
    playing->drain = nullptr;
    playing->owner->finish(playing);
}

} // namespace zd::sound
