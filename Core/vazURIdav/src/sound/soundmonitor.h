// What the preview sounds like: the open source's sound played on the
// desktop's sound server while it is captured. The capture threads only hand
// their blocks into a short queue (a full queue drops the block), so a slow,
// stuck or missing server never holds capture, recording or streaming; all
// the work with the server happens on the server connection's own thread.
// That thread and the capture threads of sound ask for real-time scheduling
// (core/soundthreadpriority.h), so that a busy machine does not hold them
// off for longer than the server's buffer lasts.
//
// The capture clock and the sound card's clock never run at quite the same
// rate, so a monitor that only plays what arrives builds up delay over an
// hour. The delay at the server is measured as it plays and held at its
// target by stretching or squeezing the sound a little (libswresample's
// compensation), far below what a listener hears as a change of pitch.
#pragma once

#include "core/samplerate.h"
#include "media/avholders.h"
#include "media/framesink.h"
#include "media/soundconverter.h"
#include "sound/soundgaps.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct pa_buffer_attr;
struct pa_mainloop_api;
struct pa_stream;
struct pa_time_event;
struct timeval;

namespace zd
{
class SoundThreadPriority;
}

namespace zd::sound
{

class PulseConnection;

class SoundMonitor : public media::FrameSink
{
public:
    // The delay, in the server's buffer and the sink together, at which the
    // sound starts to play, unless the floor below and some room above it
    // ask for more (a sink that keeps much). What is held then is at least a
    // capture block, a tick and the sink's latency, and a little room above
    // them: 51 to 55 ms for capture blocks of 21 ms on a sink that keeps 15.
    static constexpr int64_t kStartLevelUs = 60000;
    // What the sink is asked to keep; one that cannot keep so little keeps
    // its least.
    static constexpr int64_t kRequestedSinkUs = 15000;

    // sinkName: the server's output of that name, empty for its default.
    // gain: linear factor applied to what is heard.
    SoundMonitor(std::string sinkName, float gain);
    ~SoundMonitor() override;

    // Capture threads.
    void pushVideo(const AVFrame*) override {}
    void pushAudio(const AVFrame* frame) override;

    void setGain(float gain) { m_gain = gain; }

    // The delay of the server's buffer and from a sample's capture to its
    // playing, both averaged over the last second; false while nothing plays.
    bool latency(int64_t* serverUs, int64_t* sampleUs) const;
    // What the listener lost since the stream opened.
    SoundGaps gaps() const;
    // What the server was written at the last flush before it started, and
    // the start level it was to hold, both in sample frames (the start
    // rounded up to a whole one); false while there was no such flush.
    bool staleFlushGiven(int64_t* givenFrames, int64_t* startFrames) const;
    // Test control: nothing is handed to the server for this long, as when
    // the feed's thread waits for a processor; what came meanwhile goes
    // after.
    void holdFeed(int ms);
    // Test control: the server's notice that it started playing is taken
    // this much late, as when its main thread waits for a processor while
    // its sink already plays. Set before any sound is pushed.
    void delayStartNotice(int ms);

    // Volume 0-100 of the volume slider as a linear factor: the cube, which a
    // listener hears as even steps (the curve the sound server uses itself).
    static float gainOf(int volume);

private:
    void connected(bool ready);
    void openStream(const char* sink);
    // Both on the loop's thread, or with its lock held.
    void releaseStream(bool disconnect);
    void freeTimer();
    static void streamState(pa_stream* stream, void* self);
    static void tick(pa_mainloop_api* api, pa_time_event* event, const timeval* tv, void* self);
    void feed();
    // Before the server plays: what it is given is the newest sound that
    // reaches its start, whenever it starts.
    void prebuffer(const std::deque<media::AVFramePtr>& frames);
    // What the server must hold before it starts, in bytes.
    uint32_t startBytes() const;
    // Drops the oldest blocks beyond what reaches startBytes; true when one
    // of them had been written.
    bool dropStale(uint32_t startBytes);
    // Writes the blocks kept before the start that were not written yet;
    // the bytes written.
    size_t writeUnwritten();
    // Drops what the server holds and writes the newest sound that reaches
    // its start.
    void flushStale();
    // The server's answer before a flush of what went stale: flushed only
    // when it has played nothing since its buffer was last emptied.
    static void toldBeforeFlush(pa_stream* stream, int success, void* self);
    // The server's answer just after a flush, before anything written after
    // it: how far it had played when the flush came.
    static void toldAfterFlush(pa_stream* stream, int success, void* self);
    // Converts a block into m_out at the gain; the sample frames made.
    int convert(const AVFrame* frame);
    // The server started playing: from now on it never waits to refill.
    static void started(pa_stream* stream, void* self);
    static void startNoticeDue(pa_mainloop_api* api, pa_time_event* event, const timeval* tv,
                               void* self);
    void nowPlaying();
    // The server played all it had.
    static void ranDry(pa_stream* stream, void* self);
    // The server's first answer after it ran dry while more was written.
    static void toldAfterDry(pa_stream* stream, int success, void* self);
    // The server's start threshold: the start level, or none.
    void setStartLevel(bool on);
    // What the server is asked for: a buffer and sink that start playing at
    // startUs of delay, the sink keeping sinkUs of it; prebuf 0: never waits.
    static pa_buffer_attr bufferAttr(int64_t startUs, int64_t sinkUs, bool prebuf);
    // What the server's buffer holds when it starts playing at startUs, the
    // sink keeping sinkUs.
    static int64_t startBufferUs(int64_t startUs, int64_t sinkUs);
    // The sink's latency: the server's word, or what the buffer it granted
    // says, or a guess while neither is known.
    int64_t sinkUs() const;
    // The least the server must hold for a block a tick late to play on:
    // one capture block, one tick and the sink's latency.
    int64_t floorUs() const;
    int64_t startLevelUs() const;
    // Counts how late a block of blockUs about to be written is, and
    // returns by how much.
    int64_t noteLateness(int64_t blockUs);
    // What the server holds that it has not played, from what was written
    // and what it had played when it last told; INT64_MIN while not known,
    // below 0 when it has played past what was written.
    int64_t queuedUs() const;
    // The server's delay from the counts of what was written and played,
    // -1 while they are not known.
    int64_t countedUs() const;
    void measure();
    void correct(int64_t meanUs);

    const std::string m_sinkName;
    std::atomic<float> m_gain;
    std::atomic<bool> m_noServer{false}; // nothing is queued for nobody
    std::atomic<int64_t> m_heldUntilUs{0};
    std::atomic<int64_t> m_startNoticeDelayUs{0};
    std::unique_ptr<PulseConnection> m_connection;
    // The connection's thread's real-time scheduling, asked for on that
    // thread once it is connected; handed to the closing thread under the
    // loop's lock, and not asked for once the monitor is closing.
    std::unique_ptr<SoundThreadPriority> m_loopPriority;

    // Capture threads to the loop thread.
    std::mutex m_queueMutex;
    std::deque<media::AVFramePtr> m_queue;
    int64_t m_queuedSamples = 0;

    // The loop thread's own.
    pa_stream* m_stream = nullptr;
    pa_time_event* m_timer = nullptr;
    pa_time_event* m_startNoticeTimer = nullptr;
    bool m_failedLogged = false;
    bool m_closing = false; // set by the closing thread, under the loop's lock
    bool m_triedDefault = false;
    media::SoundConverter m_converter{true};
    std::vector<float> m_out;
    int64_t m_lastEndPts = INT64_MIN; // capture time just after the newest sample written
    bool m_playing = false;           // the server started playing
    int64_t m_lateFrom = -1;          // where the last block counted late began
    int64_t m_dryAt = -1;             // where the server ran dry, till it answers
    int64_t m_behindUs = 0;           // how late the next block is already
    int64_t m_blockUs = 0;            // the longest capture block seen
    uint32_t m_askedTlength = 0;      // bytes, when the stream was opened
    int64_t m_grantedSinkUs = -1;     // from the buffer the server granted
    int64_t m_flushedAtUs = -1;       // when the buffer was dropped, till it plays
    // The server's read index when its buffer was last emptied (opened or
    // flushed), -1 while its answer is out: it moves only as it plays.
    int64_t m_emptiedReadIndex = 0;
    int64_t m_staleFlushAtUs = -1;   // when the last flush before the start was made
    bool m_askedBeforeFlush = false; // written sound went stale, the server is asked
    // Written since the server's buffer was last empty, while it has not
    // started playing, newest last: written again, without what went
    // stale, when the server is slow to start.
    struct Unplayed {
        std::vector<float> samples;
        bool written = false;
    };
    std::deque<Unplayed> m_unplayed;
    size_t m_unplayedBytes = 0;
    int64_t m_sumServerUs = 0, m_sumSampleUs = 0;
    int m_measured = 0;
    int m_ticks = 0;
    int64_t m_windowStartUs = 0;
    double m_integral = 0.0;
    int64_t m_targetUs = -1;
    int m_unsettledWindows = 0;

    mutable std::mutex m_figuresMutex;
    int64_t m_serverUs = -1, m_sampleUs = -1;
    SoundGaps m_gaps;
    int64_t m_flushGivenFrames = -1, m_flushStartFrames = -1;
};

} // namespace zd::sound
