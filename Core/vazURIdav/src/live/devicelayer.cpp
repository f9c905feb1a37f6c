/*
 * Runs one capture device for a canvas layer: a video device, optionally with its own microphone,
 * or a sound device alone. apply reads and stores the kind block, closes whatever ran and opens
 * what the block names, then reports the result. open finds the device, refuses one that another
 * layer holds, and opens and starts it with the layer itself as the frame receiver. Pictures go
 * through a SourcePipeline that picture and frameRate read, and sound goes into the layer's audio
 * input. m_mutex guards the devices and the pipeline, which capture threads and the compositor
 * read; m_failMutex guards the set of failure codes already reported.
 */
#include "live/devicelayer.h"

#include "core/errortext.h"
#include "core/log.h"
#include "core/text.h"
#include "devices/devicemanager.h"
#include "media/sourcepipeline.h"
#include "vazURIdav_reports.h"

namespace zd::live
{

namespace
{

// 67853's codes: 1 no device, 2 no permission, 3 the capture cannot start.
int openResultCode(int deviceResult)
{
    // Any open result not listed here, including an unknown one, counts as the capture cannot
    // start.
    switch (deviceResult) {
    case ZD_OPEN_NO_DEVICE:
        return 1;
    case ZD_OPEN_CAMERA_DENIED:
    case ZD_OPEN_MICROPHONE_DENIED:
        return 2;
    default:
        return 3;
    }
}

} // namespace

DeviceLayer::DeviceLayer(LayerHost& host, std::string key, unsigned long number, int kind)
    : Layer(host, std::move(key), number, kind)
{
}

DeviceLayer::~DeviceLayer()
{
    stop();
}

void DeviceLayer::apply(const Block& block, bool adding)
{
    (void)adding;
    DeviceBlock d;
    // A block that cannot be read is ignored, so the previous block and the running device stay as
    // they were.
    if (!readDeviceBlock(block.data(), block.size(), m_kind, d))
        return;
    storeBlock(block);
    // Any change of the device part opens the device again: it may be
    // another device, another format, or the same one come back.
    close();
    const int code = open(d);
    report(ZD_MSG_OVERLAY_OPEN_RESULT, code);
}

int DeviceLayer::open(const DeviceBlock& d)
{
    std::shared_ptr<devices::CaptureDevice> device = m_host.devices().find(d.device);
    // A missing device, or one whose audio-only nature does not match the layer's kind, is
    // answered as no device (1).
    if (!device || device->isAudioOnly() != (m_kind == KindAudioDevice))
        return 1;
    // A device open in another layer is never shared; it is answered as cannot start (3).
    if (m_host.deviceInUse(device->pathText(), this))
        return 3;
    DEV_CAPACITY inUse{};
    // With defaultFormat (block width 0) the device picks its own format, and inUse receives the
    // format actually opened. Only a result of 1 counts as success.
    const int result = device->open(d.defaultFormat ? nullptr : &d.format, inUse);
    if (result != 1)
        return openResultCode(result);
    {
        std::lock_guard<std::mutex> lock(m_failMutex);
        // A new open forgets the failures already reported, so each failure code can be reported
        // once more for this device.
        m_told.clear();
    }
    std::shared_ptr<devices::CaptureDevice> sound;
    if (m_kind == KindVideoDevice && d.autoAudio) {
        // The microphone is optional: when it is missing, held by another layer or fails to open,
        // the layer goes on silent and only the log says so.
        sound = m_host.devices().soundOfSameDevice(*device);
        DEV_CAPACITY unused{};
        if (!sound) {
            Log::write(ZD_LOG_NORMAL,
                       "live: layer %s: %s has no microphone of its own; the layer is silent",
                       m_key.c_str(), device->nameText().c_str());
        } else if (m_host.deviceInUse(sound->pathText(), this) ||
                   sound->open(nullptr, unused) != 1) {
            Log::write(ZD_LOG_NORMAL,
                       "live: layer %s: the microphone %s of %s cannot be opened; the layer is "
                       "silent",
                       m_key.c_str(), sound->nameText().c_str(), device->nameText().c_str());
            sound.reset();
        }
    }
    auto pipeline = std::make_shared<media::SourcePipeline>();
    {
        // The pipeline is published under the lock before capture starts, because videoFrame reads
        // it from the capture thread as soon as frames arrive.
        std::lock_guard<std::mutex> lock(m_mutex);
        pipeline->filters().setFilters(m_filters);
        m_video = device;
        m_sound = sound;
        m_pipeline = pipeline;
    }
    // Sound left over from the previous device is dropped before new samples can arrive.
    m_audio.clear();
    const bool soundOnly = m_kind == KindAudioDevice;
    if (!device->startCapture(inUse, *this)) {
        // close also stops and releases the devices and the pipeline that were just stored.
        close();
        return 3;
    }
    if (sound && !sound->startCapture(inUse, *this)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        sound->close();
        m_sound.reset();
    }
    // m_hasAudio is set only once capture runs, so the mixer gets a non-null audio() only when
    // sound can actually flow.
    m_hasAudio = soundOnly || m_sound != nullptr;
    if (!soundOnly)
        reportSize(inUse.width, inUse.height);
    return 0;
}

void DeviceLayer::close()
{
    // The devices are taken out under the lock but stopped outside it, so a capture thread
    // entering videoFrame, which takes m_mutex, is not held up while its capture is being stopped.
    std::shared_ptr<devices::CaptureDevice> video, sound;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        video = std::move(m_video);
        sound = std::move(m_sound);
    }
    // The capture threads end before the pipeline they feed goes.
    if (video)
        video->stopCapture();
    if (sound)
        sound->stopCapture();
    if (video)
        video->close();
    if (sound)
        sound->close();
    m_hasAudio = false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The pipeline is released last, after both captures have stopped feeding it.
    m_pipeline.reset();
}

void DeviceLayer::stop()
{
    close();
}

media::AVFramePtr DeviceLayer::picture(uint64_t& serial) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pipeline ? m_pipeline->latest().get(serial) : nullptr;
}

void DeviceLayer::setFilters(const std::vector<media::FilterSpec>& filters)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_filters = filters;
    if (m_pipeline)
        m_pipeline->filters().setFilters(m_filters);
}

int DeviceLayer::frameRate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pipeline ? m_pipeline->measuredFps() : 0;
}

bool DeviceLayer::lostBy(const DeviceNotification& n) const
{
    // Only a removal counts; the path is read only as far as its fixed-size field reaches.
    return n.removal && usesDevice(boundedText(n.path, sizeof n.path));
}

bool DeviceLayer::usesDevice(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return (m_video && m_video->pathText() == path) || (m_sound && m_sound->pathText() == path);
}

void DeviceLayer::videoFrame(const AVFrame* frame)
{
    std::shared_ptr<media::SourcePipeline> pipeline;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pipeline = m_pipeline;
    }
    if (pipeline)
        pipeline->pushVideo(frame);
}

void DeviceLayer::audioFrame(const AVFrame* frame)
{
    // Sound skips m_mutex and goes straight into the layer's audio input, where the mixer reads
    // it.
    m_audio.push(frame);
}

void DeviceLayer::captureFailed(int code)
{
    // A removed device is told by hot plug (8965), which the application
    // answers through the lost query.
    if (code == kErrorDeviceRemoved)
        return;
    {
        std::lock_guard<std::mutex> lock(m_failMutex);
        // Each code is reported only once per open: insert fails for a code already in m_told.
        if (!m_told.insert(code).second)
            return;
    }
    report(ZD_MSG_PREVIEW_FAILED, 1);
}

} // namespace zd::live
