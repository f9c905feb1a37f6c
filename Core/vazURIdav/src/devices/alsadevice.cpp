/*
 * Wraps one ALSA capture PCM as a CaptureDevice that holds at most one AlsaCapture under m_mutex.
 * open drops any earlier capture, probes the node of a card listed as denied so a permission
 * refusal gets its own result, then opens a fresh AlsaCapture and keeps it only on success.
 * startCapture needs that open capture and returns false without one; close and stopCapture take
 * it out under the lock and destroy it after.
 */
#include "devices/alsadevice.h"

#include "core/log.h"
#include "core/text.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zd::devices
{

AlsaDevice::AlsaDevice(AlsaPcmInfo info) : m_info(std::move(info)) {}

AlsaDevice::~AlsaDevice()
{
    close();
}

std::string AlsaDevice::pcmName(const std::string& cardId, int device)
{
    // The plug layer converts rate, channels and sample format, so the
    // engine always gets 48 kHz stereo whatever the hardware does.
    return "plughw:CARD=" + cardId + ",DEV=" + std::to_string(device);
}

int AlsaDevice::open(const DEV_CAPACITY*, DEV_CAPACITY& inUse)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The earlier capture goes first, so a failed open leaves none and startCapture then returns
    // false.
    m_capture.reset();
    if (m_info.denied) {
        // ALSA would only say the card is missing; the node says why.
        const int fd = ::open(m_info.node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        // Only a permission refusal gives the denied result; any other failure falls through to
        // the ALSA open, which reports its own result.
        if (fd < 0 && (errno == EACCES || errno == EPERM)) {
            Log::write(ZD_LOG_ERROR, "vazURIdav: %s may not be opened (%s).", nameText().c_str(),
                       m_info.node.c_str());
            return ZD_OPEN_MICROPHONE_DENIED;
        }
        // The descriptor was opened only to learn errno, so it is closed at once.
        if (fd >= 0)
            ::close(fd);
    }
    auto capture = std::make_unique<AlsaCapture>(pcmName(m_info.cardId, m_info.device), nameText());
    const int result = capture->open();
    if (result != 1)
        return result;
    m_capture = std::move(capture);
    // formats lists nothing for this device, so inUse is left empty.
    inUse = DEV_CAPACITY{};
    return 1;
}

bool AlsaDevice::startCapture(const DEV_CAPACITY&, FrameReceiver& receiver)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_capture)
        return false;
    m_capture->start(receiver);
    return true;
}

void AlsaDevice::stopCapture()
{
    close();
}

bool AlsaDevice::soundRateConverted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_capture && m_capture->rateConverted();
}

void AlsaDevice::close()
{
    std::unique_ptr<AlsaCapture> capture;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Moved out under the lock and destroyed after it is released, so whatever ~AlsaCapture
        // does runs without m_mutex held.
        capture = std::move(m_capture);
    }
    capture.reset();
}

} // namespace zd::devices
