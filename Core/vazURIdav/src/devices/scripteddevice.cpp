/*
 * Plays a device from its script description: opening, amp controls, source info and the sync
 * pulse all come from the description. Capture runs either a virtual microphone giving beeps or a
 * virtual camera whose pictures are test pictures or pooled YUV frames painted with the pulse. Amp
 * values live in a copy guarded by m_mutex. The running camera or microphone is owned under
 * m_captureMutex, so starting again stops the previous one, and stopCapture ends both.
 */
#include "devices/scripteddevice.h"

#include "core/log.h"
#include "devices/testsrc2pictures.h"
#include "devices/virtualcameracapture.h"
#include "devices/virtualmicrophonecapture.h"
#include "media/framepool.h"

namespace zd::devices
{

ScriptedDevice::ScriptedDevice(const ScriptedDeviceDescription& desc)
    : m_desc(desc), m_amp(desc.amp)
{
}

ScriptedDevice::~ScriptedDevice()
{
    // Any camera or microphone still running is stopped, as stopCapture does.
    stopCapture();
}

int ScriptedDevice::open(const DEV_CAPACITY* asked, DEV_CAPACITY& inUse)
{
    // Any scripted openResult other than 1 is returned as it stands, so a script can make opening
    // fail; inUse is then left untouched.
    if (m_desc.openResult != 1)
        return m_desc.openResult;
    // With no offered format matching the request, opening still succeeds with an all-zero format,
    // which startCapture then refuses for pictures because its width is 0.
    if (!pickOfferedFormat(m_desc.formats, asked, inUse))
        inUse = DEV_CAPACITY{};
    return 1;
}

bool ScriptedDevice::ampValues(VIDEOAMPVALUE& out) const
{
    // Devices without scripted amp controls answer false; the lock keeps this read apart from
    // setAmpValues on another thread.
    if (!m_desc.hasAmp)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    out = m_amp.values();
    return true;
}

bool ScriptedDevice::setAmpValues(const VIDEOAMPVALUE& in)
{
    if (!m_desc.hasAmp)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_amp.apply(in);
    return true;
}

bool ScriptedDevice::sourceInfo(SOURCE_INFO_4K30& out) const
{
    // Source info is constant script data, so no lock is taken.
    if (!m_desc.hasSourceInfo)
        return false;
    out = m_desc.sourceInfo;
    return true;
}

devices::SyncPulse ScriptedDevice::pulse() const
{
    devices::SyncPulse p;
    // Milliseconds are widened before multiplying, so 3,000,000 ms gives 3,000,000,000 us without
    // int overflow.
    p.periodUs = int64_t(m_desc.pulsePeriodMs) * 1000;
    p.lengthUs = int64_t(m_desc.pulseLengthMs) * 1000;
    p.offsetUs = int64_t(m_desc.pulseOffsetMs) * 1000;
    return p;
}

bool ScriptedDevice::startCapture(const DEV_CAPACITY& inUse, FrameReceiver& receiver)
{
    using Pictures = ScriptedDeviceDescription::Pictures;
    // A Beep device gives sound only, whatever its pictures and format say.
    if (m_desc.sound == ScriptedDeviceDescription::Sound::Beep)
        return startSound(receiver);
    if (m_desc.pictures == Pictures::None || inUse.width <= 0 || inUse.height <= 0)
        return false;
    // A format without a rate runs at 30 frames per second.
    const int fps = inUse.fps > 0 ? inUse.fps : 30;
    devices::VirtualCameraCapture::Painter painter;
    if (m_desc.pictures == Pictures::Testsrc2) {
        auto pictures = std::make_shared<devices::Testsrc2Pictures>();
        std::string why;
        // Width and height are rounded down to even, so 641 becomes 640; a refusal is logged with
        // its reason.
        if (!pictures->open(inUse.width & ~1, inUse.height & ~1, fps, why)) {
            Log::write(ZD_LOG_ERROR, "vazURIdav: %s draws no pictures: %s", nameText().c_str(),
                       why.c_str());
            return false;
        }
        // Test pictures ignore the tick and times and simply give the next frame.
        painter = [pictures](int64_t, int64_t, int64_t) { return pictures->next(); };
    } else {
        // Every other picture kind, Flash included, paints pooled YUV420P frames with the pulse; a
        // null frame from the pool is returned unpainted.
        auto pool = std::make_shared<media::FramePool>();
        const int width = inUse.width & ~1, height = inUse.height & ~1;
        painter = [pool, width, height, fps, pulse = pulse()](int64_t tick, int64_t, int64_t) {
            media::AVFramePtr frame = pool->get(width, height, AV_PIX_FMT_YUV420P);
            if (frame)
                pulse.paint(frame.get(), tick, fps);
            return frame;
        };
    }
    // The receiver is captured by reference, so it must outlive the capture until stopCapture; an
    // earlier camera is stopped before being replaced.
    std::lock_guard<std::mutex> lock(m_captureMutex);
    if (m_capture)
        m_capture->stop();
    // Flashes fall on the clock's grid, as the beeps of a scripted
    // microphone do.
    m_capture = std::make_unique<devices::VirtualCameraCapture>(
        std::move(painter), inUse.width, inUse.height, fps,
        [&receiver](media::AVFramePtr frame) { receiver.videoFrame(frame.get()); },
        m_desc.pictures == Pictures::Flash);
    m_capture->start();
    return true;
}

bool ScriptedDevice::startSound(FrameReceiver& receiver)
{
    std::lock_guard<std::mutex> lock(m_captureMutex);
    if (m_sound)
        m_sound->stop();
    m_sound = std::make_unique<devices::VirtualMicrophoneCapture>(
        [pulse = pulse()](AVFrame* frame, int64_t first) {
            // Each frame the microphone asks for is filled with the pulse's sound at kSampleRate,
            // from position first.
            pulse.sound(frame, first, kSampleRate);
        },
        [&receiver](media::AVFramePtr frame) { receiver.audioFrame(frame.get()); },
        m_desc.soundClockHz);
    m_sound->start();
    return true;
}

void ScriptedDevice::stopCapture()
{
    // Both are stopped and dropped under the lock; with nothing running this does nothing.
    std::lock_guard<std::mutex> lock(m_captureMutex);
    if (m_capture)
        m_capture->stop();
    m_capture.reset();
    if (m_sound)
        m_sound->stop();
    m_sound.reset();
}

} // namespace zd::devices
