/*
 * Runs one worker thread per audio source that waits for the capture server, opens a pipe to it
 * and reads header-then-payload frames, handing each valid block to the sink. The flag m_running
 * is shared by the caller and the worker: stop() clears it and joins, and every wait and pipe read
 * is handed it. After a broken stream or a failed connect the worker closes its pipe and goes back
 * to waiting, so a server that starts again is reached again. The destructor stops the thread.
 */
#include "obs_plug_audio_thread.h"

#include "obs_common.h"

#include <pthread.h>
#include <unistd.h>

namespace veltranobox
{

namespace
{
// The pause between checks for a running server or a due retry; kept short so that stop() is not
// held up long.
constexpr int kWaitPauseMs = 10;
} // namespace

AudioSourceThread::AudioSourceThread(AudioSink& sink) : m_sink(sink) {}

AudioSourceThread::~AudioSourceThread()
{
    stop();
}

bool AudioSourceThread::start()
{
    // A second start leaves the running thread alone and reports success.
    if (m_thread.joinable())
        return true;
    // Set before the thread exists so that its loop does not end at once; cleared again when
    // std::thread throws, for example std::system_error when no thread can be made.
    m_running = true;
    try {
        m_thread = std::thread([this] { sinewave_thread(); });
    } catch (...) {
        m_running = false;
        return false;
    }
    return true;
}

void AudioSourceThread::stop()
{
    // Clearing the flag ends the loops in sinewave_thread and stream at their next check; join
    // then waits for the worker to leave.
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
}

bool AudioSourceThread::connect()
{
    m_fd = ConnectToServer(m_pipeName, zdrelay::kKindAudio, m_running);
    return m_fd >= 0;
}

void AudioSourceThread::stream()
{
    while (m_running) {
        zdrelay::FrameHeader header = {};
        const uint32_t got = ReadPipe(m_fd, &header, sizeof header, m_running, kSilenceMs);
        if (!m_running)
            return;
        if (got < sizeof header) {
            PlugLog(kLogError, "audio rcv error: %d", int(got));
            break;
        }
        // An end-of-stream header (0 bytes) leaves without an error line, while an oversized or
        // misaligned one is logged; both end this stream.
        if (zdrelay::checkAudioHeader(header) != zdrelay::HeaderCheck::Frame) {
            if (header.payloadBytes != 0)
                PlugLog(kLogError, "[Veltrano Box Audio]bad audio header: %u bytes",
                        header.payloadBytes);
            break;
        }
        // The buffer is reused across frames; checkAudioHeader has already capped the size at one
        // second, 192000 bytes.
        m_samples.resize(header.payloadBytes);
        const uint32_t read =
            ReadPipe(m_fd, m_samples.data(), header.payloadBytes, m_running, kSilenceMs);
        if (!m_running)
            return;
        if (read < header.payloadBytes) {
            PlugLog(kLogError, "audio rcv error: %d", int(got));
            break;
        }
        // The timestamp comes from the bytes delivered before this block, and m_bytes grows only
        // afterwards, so each block starts where the one before it ended.
        m_sink.outputAudio(m_samples.data(),
                           header.payloadBytes / zdrelay::kAudioBytesPerSampleFrame,
                           AudioTimestampNs(m_bytes));
        m_bytes += header.payloadBytes;
    }
    // Reached on every break out of the loop, the end-of-stream header included; a stop returns
    // earlier without this line.
    PlugLog(kLogError, "[Veltrano Box Audio]server maybe exit,pipe broken\n");
}

void AudioSourceThread::sinewave_thread()
{
    pthread_setname_np(pthread_self(), "zd_box_audio");
    PlugLog(kLogInfo, "[Veltrano Box Audio]main thread started ...\n");
    uint64_t retryAtNs = 0;
    while (m_running) {
        // A connect is tried only when ServerRunning says so and any retry time has passed;
        // otherwise the thread sleeps in short steps.
        if (!ServerRunning() || MonotonicNs() < retryAtNs) {
            SleepWhileRunning(kWaitPauseMs, m_running);
            continue;
        }
        if (!connect()) {
            if (!m_running)
                break;
            // Waiting again, not ended: the source would stay silent for good.
            PlugLog(kLogError, "[Veltrano Box Audio]Connect to server failed.\n");
            // kRetryMs milliseconds are turned into nanoseconds, because retryAtNs is compared
            // against MonotonicNs.
            retryAtNs = MonotonicNs() + uint64_t(kRetryMs) * 1000000ull;
            continue;
        }
        PlugLog(kLogInfo, "[Veltrano Box Audio]server connected, start show audio..\n");
        stream();
        // Each pass closes its pipe and resets m_fd to -1, so the next pass connects afresh.
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }
    // Frees the sample buffer once the thread ends.
    m_samples.clear();
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    PlugLog(kLogInfo, "[Veltrano Box Audio]main audio thread exit");
}

} // namespace veltranobox
