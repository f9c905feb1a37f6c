#include "devices/alsacapture.h"

#include "core/errortext.h"
#include "core/log.h"
#include "core/soundthreadpriority.h"
#include "devices/capturethread.h"
#include "vazURIdav.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <poll.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
}

namespace zd::devices
{

namespace
{

constexpr int kPollMs = 200;
constexpr int kMaxPollFds = 16;
constexpr int kMaxBlocksPerWake = 8;

// ALSA's error handler: its messages are printf formats with their values.
__attribute__((format(printf, 5, 6))) void
logLibraryError(const char* file, int line, const char* function, int err, const char* fmt, ...)
{
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Log::write(ZD_LOG_NORMAL, "vazURIdav: ALSA %s:%d (%s): %s%s%s", file ? file : "", line,
               function ? function : "", text, err ? ": " : "", err ? snd_strerror(err) : "");
}

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

} // namespace

AlsaCapture::AlsaCapture(std::string pcmName, std::string deviceName)
    : m_pcmName(std::move(pcmName)), m_deviceName(std::move(deviceName))
{
    m_stopFd = makeStopFd();
}

AlsaCapture::~AlsaCapture()
{
    stop();
    if (m_stopFd >= 0)
        ::close(m_stopFd);
}

int AlsaCapture::openResultOf(int error)
{
    switch (-error) {
    case EACCES:
    case EPERM:
        return ZD_OPEN_MICROPHONE_DENIED;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return ZD_OPEN_NO_DEVICE;
    default:
        return ZD_OPEN_PREVIEW_FAILED;
    }
}

void AlsaCapture::routeLibraryErrors()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&logLibraryError); });
}

int AlsaCapture::open()
{
    routeLibraryErrors();
    if (m_stopFd < 0)
        return ZD_OPEN_PREVIEW_FAILED;
    int err = snd_pcm_open(&m_pcm, m_pcmName.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (err < 0) {
        m_pcm = nullptr;
        Log::write(ZD_LOG_ERROR, "vazURIdav: %s (%s) cannot be opened: %s", m_deviceName.c_str(),
                   m_pcmName.c_str(), snd_strerror(err));
        return openResultOf(err);
    }
    m_converted = !hardwareTakes(m_pcm, static_cast<unsigned>(kSampleRate));
    if (m_converted)
        Log::write(ZD_LOG_NORMAL, "vazURIdav: %s does not take 48 kHz; its sound is converted.",
                   m_deviceName.c_str());
    // 48 kHz stereo 16-bit, about 20 ms a period and four periods of room.
    err = snd_pcm_set_params(m_pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, kChannels,
                             kSampleRate, 1, 80000);
    if (err < 0) {
        Log::write(ZD_LOG_ERROR, "vazURIdav: %s refuses 48 kHz stereo: %s", m_deviceName.c_str(),
                   snd_strerror(err));
        snd_pcm_close(m_pcm);
        m_pcm = nullptr;
        return ZD_OPEN_PREVIEW_FAILED;
    }
    return 1;
}

bool AlsaCapture::hardwareTakes(snd_pcm_t* pcm, unsigned rate)
{
    // Without resampling the plug layer offers only the rates of the device
    // beneath it, asked on this handle: a second open of the hardware would
    // find it busy.
    snd_pcm_hw_params_t* params = nullptr;
    if (snd_pcm_hw_params_malloc(&params) < 0)
        return true;
    // Where the question cannot be put, nothing is known to be converted.
    const bool asked = snd_pcm_hw_params_any(pcm, params) >= 0 &&
                       snd_pcm_hw_params_set_rate_resample(pcm, params, 0) >= 0;
    const bool takes = !asked || snd_pcm_hw_params_test_rate(pcm, params, rate, 0) == 0;
    snd_pcm_hw_params_free(params);
    return takes;
}

void AlsaCapture::start(FrameReceiver& receiver)
{
    if (!m_pcm || m_thread.joinable())
        return;
    if (!startCaptureThread(m_thread, m_running, [this, &receiver] { run(&receiver); }))
        Log::write(ZD_LOG_ERROR, "vazURIdav: %s: the sound capture thread did not start.",
                   m_deviceName.c_str());
}

void AlsaCapture::stop()
{
    stopCaptureThread(m_thread, m_running, m_stopFd);
    if (m_pcm) {
        snd_pcm_drop(m_pcm);
        snd_pcm_close(m_pcm);
        m_pcm = nullptr;
    }
}

void AlsaCapture::run(FrameReceiver* receiver)
{
    const SoundThreadPriority realtime;
    snd_pcm_start(m_pcm);
    const int count = snd_pcm_poll_descriptors_count(m_pcm);
    if (count <= 0 || count >= kMaxPollFds) {
        receiver->captureFailed(kErrorOpenFailed);
        return;
    }
    std::vector<pollfd> fds(static_cast<size_t>(count) + 1);
    snd_pcm_poll_descriptors(m_pcm, fds.data(), static_cast<unsigned>(count));
    fds[static_cast<size_t>(count)] = {m_stopFd, POLLIN, 0};
    std::unique_ptr<AVFrame, FrameFree> frame;
    while (m_running) {
        const int n = ::poll(fds.data(), fds.size(), kPollMs);
        if (!m_running || (n > 0 && (fds.back().revents & POLLIN)))
            break;
        if (n <= 0)
            continue;
        unsigned short revents = 0;
        snd_pcm_poll_descriptors_revents(m_pcm, fds.data(), static_cast<unsigned>(count), &revents);
        if (revents & POLLERR) {
            // An overrun or a removed device: recover tells them apart.
        } else if (!(revents & POLLIN)) {
            continue;
        }
        // A bounded number of blocks per wake-up, so that a device that is
        // always ready cannot keep the thread from its stop.
        int64_t delivered = 0;
        for (int block = 0; block < kMaxBlocksPerWake && m_running; ++block) {
            if (!frame) {
                frame.reset(av_frame_alloc());
                if (!frame)
                    break;
                frame->format = AV_SAMPLE_FMT_S16;
                frame->sample_rate = kSampleRate;
                av_channel_layout_default(&frame->ch_layout, kChannels);
                frame->nb_samples = kBlockFrames;
                if (av_frame_get_buffer(frame.get(), 0) < 0) {
                    frame.reset();
                    break;
                }
            }
            const snd_pcm_sframes_t got =
                snd_pcm_readi(m_pcm, frame->data[0], static_cast<snd_pcm_uframes_t>(kBlockFrames));
            if (got == -EAGAIN)
                break;
            if (got < 0) {
                const int err = snd_pcm_recover(m_pcm, static_cast<int>(got), 1);
                if (err < 0) {
                    Log::write(ZD_LOG_NORMAL, "vazURIdav: %s stopped: %s", m_deviceName.c_str(),
                               snd_strerror(static_cast<int>(got)));
                    receiver->captureFailed(got == -ENODEV ? kErrorDeviceRemoved
                                                           : kErrorOpenFailed);
                    return;
                }
                snd_pcm_start(m_pcm);
                break;
            }
            if (got == 0)
                break;
            // The first sample was captured got samples (and what still waits
            // in the buffer) ago.
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_delay(m_pcm, &delay) < 0 || delay < 0)
                delay = 0;
            frame->nb_samples = static_cast<int>(got);
            frame->pts = av_gettime_relative() - (int64_t(got) + delay) * 1000000 / kSampleRate;
            receiver->audioFrame(frame.get());
            frame.reset();
            delivered += got;
        }
        // Twice what the device's buffer holds, in one wake-up: it keeps no
        // clock (ALSA's null device is always ready). The thread waits as
        // long as that sound lasts, as a device with a clock makes it wait,
        // instead of running at real-time priority without ever waiting,
        // which the system ends the program for.
        if (delivered >= int64_t(kMaxBlocksPerWake) * kBlockFrames) {
            pollfd stopOnly = {m_stopFd, POLLIN, 0};
            if (::poll(&stopOnly, 1, static_cast<int>(delivered * 1000 / kSampleRate)) > 0)
                break;
        }
    }
}

} // namespace zd::devices
