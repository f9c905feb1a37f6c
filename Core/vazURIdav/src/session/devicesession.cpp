/*
 * Holds one engine's open capture device pair and everything built on it: the source pipeline, the
 * capture feed, the sound monitor and the preview renderer. open finds the devices, closes any
 * previous ones, opens video then audio, and only then builds the pipeline, the feed, the monitor
 * and the captures. closeLocked tears these down in the reverse order. m_mutex guards this state.
 * Accessors such as pipeline and openVideo take it and return shared_ptr copies, so callers use
 * them outside the lock. Volume, mute, sound output and filters outlive a device and are applied
 * to each one opened.
 */
#include "session/devicesession.h"

#include "core/engine.h"
#include "core/errortext.h"
#include "core/log.h"
#include "core/text.h"
#include "devices/capturefeed.h"
#include "devices/devicemanager.h"
#include "devices/devicescript.h"
#include "media/medialog.h"
#include "media/sourcepipeline.h"
#include "sound/soundmonitor.h"
#include "vazURIdav_reports.h"

#include <cstdio>
#include <cstdlib>

namespace zd::session
{

void DeviceSession::attachTo(Engine& engine)
{
    // The devices described by the script named in VAZURIDAV_DEVICES join the manager. An unset or
    // empty variable adds none.
    auto devices = std::make_shared<devices::DeviceManager>();
    const char* script = std::getenv("VAZURIDAV_DEVICES");
    if (script && script[0]) {
        std::vector<devices::ScriptedDeviceDescription> descs;
        std::string error;
        // If the script does not load, it is logged and the engine still gets the manager, without
        // scripted devices.
        if (devices::DeviceScript::loadFile(script, descs, error)) {
            for (const devices::ScriptedDeviceDescription& desc : descs)
                devices->addScripted(desc);
            Log::write(ZD_LOG_NORMAL, "vazURIdav: %zu scripted devices from %s", descs.size(),
                       script);
        } else {
            Log::write(ZD_LOG_ERROR, "vazURIdav: device script %s ignored: %s", script,
                       error.c_str());
        }
    }
    engine.attachSession(std::move(devices), std::make_unique<DeviceSession>(engine));
}

DeviceSession::DeviceSession(Engine& engine) : m_engine(engine), m_hotplug(engine) {}

DeviceSession::~DeviceSession()
{
    // Closes without posting a close report.
    stop();
}

int DeviceSession::open(const PreviewRequest& request, void* target, const DEV_NAME* video,
                        const DEV_NAME* audio, const DEV_CAPACITY* format)
{
    if (!video)
        return ZD_OPEN_NO_DEVICE;
    std::shared_ptr<devices::CaptureDevice> v = m_engine.devices().find(*video);
    // An audio-only device cannot be the video device.
    if (!v || v->isAudioOnly())
        return ZD_OPEN_NO_DEVICE;

    std::shared_ptr<devices::CaptureDevice> a;
    if (audio) {
        const std::string name = boundedText(audio->name, sizeof audio->name);
        const std::string path = boundedText(audio->path, sizeof audio->path);
        // An empty path with the audio kind selects the automatic choice: the video device's own
        // sound, or else the first audio device.
        if (path.empty() && audio->kind == ZD_DEVICE_KIND_AUDIO) {
            a = automaticAudio(*v);
        } else if (!(name == "NULL" && path == "NULL") && !(name.empty() && path.empty())) {
            a = m_engine.devices().find(*audio);
            if (!a)
                Log::write(ZD_LOG_NORMAL,
                           "vazURIdav: audio device %s not found, opening without audio.",
                           name.c_str());
        }
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    // A call that raced with ZD_Release opens nothing.
    if (m_engine.stopping())
        return ZD_OPEN_PREVIEW_FAILED;
    // The previous device is closed, with its close report, before the new one is opened. A
    // failure below therefore still leaves nothing open.
    if (m_video)
        closeLocked(true);

    DEV_CAPACITY inUse{};
    // A result other than 1 is returned as it stands, and no session state has been set.
    const int result = v->open(format, inUse);
    if (result != 1)
        return result;
    if (a) {
        DEV_CAPACITY unused{};
        // The audio device takes no format of its own. If it fails, the video device just opened
        // is closed again.
        const int audioResult = a->open(nullptr, unused);
        if (audioResult != 1) {
            v->close();
            return audioResult;
        }
    }
    // The session state is set only after both devices have opened.
    m_video = v;
    m_audio = a;
    m_format = inUse;
    media::routeFfmpegLog();
    m_pipeline = std::make_shared<media::SourcePipeline>();
    // The filters kept by setFilters apply to the new pipeline.
    m_pipeline->filters().setFilters(m_filters);
    // Troubles of the running capture reach the application as 8975; a
    // removed device is told by hot plug instead (8965).
    Engine* engine = &m_engine;
    // The callback captures the engine pointer and the target by value, so it does not need the
    // session's lock.
    m_feed = std::make_shared<devices::CaptureFeed>(m_pipeline, [engine, target](int code) {
        if (code != kErrorDeviceRemoved)
            engine->post(target, ZD_MSG_PREVIEW_ERROR_CODE, 0, code);
    });
    v->reportTo(target);
    // The monitor is started when sound can come from the video device itself or from the separate
    // audio device.
    if (v->carriesSound() || a)
        startSoundMonitorLocked();
    const bool pictures = v->startCapture(inUse, *m_feed);
    if (!pictures)
        Log::write(ZD_LOG_NORMAL, "vazURIdav: %s gives no pictures.", v->nameText().c_str());
    // If the video device carries the sound, sound flows exactly when pictures do. Otherwise it
    // depends on the audio device's capture starting, and is false without one.
    m_givesSound = v->carriesSound() ? pictures : a && a->startCapture(inUse, *m_feed);
    if (a && !m_givesSound)
        Log::write(ZD_LOG_NORMAL, "vazURIdav: %s gives no sound.", a->nameText().c_str());
    m_renderer.attach(request.window, request.keepAspect != 0);
    m_request = request;
    m_target = target;
    m_engine.post(target, ZD_MSG_PREVIEW_LOADING);
    m_engine.post(target, ZD_MSG_DEVICE_OPENED, 0, 0);
    if (a && a->soundRateConverted())
        m_engine.post(target, ZD_MSG_AUDIO_NOT_48KHZ, 0, 0);
    return 1;
}

int DeviceSession::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns 0 with no report when nothing is open.
    if (!m_video)
        return 0;
    closeLocked(true);
    return 1;
}

void DeviceSession::stop()
{
    // Hot plug is stopped before the lock is taken, and the device is then closed without a
    // report.
    m_hotplug.stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_video)
        closeLocked(false);
}

void DeviceSession::closeLocked(bool report)
{
    // The capture threads end before the pipeline they feed goes.
    m_video->stopCapture();
    if (m_audio)
        m_audio->stopCapture();
    // The feed goes only after both captures have stopped.
    m_feed.reset();
    // The monitor is detached while m_pipeline still exists. Once the pipeline is reset,
    // stopSoundMonitorLocked could no longer detach it.
    stopSoundMonitorLocked();
    m_pipeline.reset();
    m_givesSound = false;
    // The devices close after their captures have stopped.
    m_video->close();
    if (m_audio)
        m_audio->close();
    m_renderer.detach();
    m_video.reset();
    m_audio.reset();
    m_format = DEV_CAPACITY{};
    if (report)
        m_engine.post(m_target, ZD_MSG_DEVICE_CLOSED);
}

void DeviceSession::state(int* open, int* previewing) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both values follow only whether a device is open. The preview switch does not change them.
    if (open)
        *open = m_video ? 1 : 0;
    if (previewing)
        *previewing = m_video ? 1 : 0;
}

int DeviceSession::currentFormat(DEV_CAPACITY* format, char* description) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_video)
        return 0;
    if (format)
        *format = m_format;
    if (description) {
        // Falls back to the fourcc text when the device gives no codec name.
        std::string codec = boundedText(m_format.codecName, sizeof m_format.codecName);
        if (codec.empty())
            codec = fourccText(m_format.fourcc);
        char line[ZD_TEXT_BUFFER_BYTES + 64];
        // Example: "Cam: 1920x1080 60fps " followed by the codec text. The line buffer is 64 bytes
        // larger, and copyText then limits the result to ZD_TEXT_BUFFER_BYTES.
        std::snprintf(line, sizeof line, "%s: %dx%d %dfps %s", m_video->nameText().c_str(),
                      m_format.width, m_format.height, m_format.fps, codec.c_str());
        copyText(description, ZD_TEXT_BUFFER_BYTES, line);
    }
    return 1;
}

DeviceSession::PreviewRequest DeviceSession::previewRequest() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_request;
}

std::shared_ptr<devices::CaptureDevice> DeviceSession::openVideo() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_video;
}

std::shared_ptr<media::SourcePipeline> DeviceSession::pipeline() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pipeline;
}

bool DeviceSession::hasAudio() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pipeline && m_givesSound;
}

void* DeviceSession::target() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_target;
}

void DeviceSession::setFilters(std::vector<media::FilterSpec> filters)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_filters = std::move(filters);
    // Also applied to the running pipeline.
    if (m_pipeline)
        m_pipeline->filters().setFilters(m_filters);
}

float DeviceSession::soundGainLocked() const
{
    // Mute keeps m_volume. After -255 then 255 with volume 40, the gain is gainOf(40) again.
    return m_muted ? 0.0f : sound::SoundMonitor::gainOf(m_volume);
}

void DeviceSession::startSoundMonitorLocked()
{
    // Any existing monitor is removed first, so the session never has two monitors attached.
    stopSoundMonitorLocked();
    if (!m_pipeline)
        return;
    m_soundMonitor = std::make_shared<sound::SoundMonitor>(m_soundOutput, soundGainLocked());
    // The test delay is read at each start, so it reaches only monitors started after it is set.
    m_soundMonitor->delayStartNotice(m_monitorStartNoticeDelayMs);
    m_pipeline->attach(m_soundMonitor);
}

void DeviceSession::stopSoundMonitorLocked()
{
    if (!m_soundMonitor)
        return;
    if (m_pipeline)
        m_pipeline->detach(m_soundMonitor.get());
    m_soundMonitor.reset();
}

int DeviceSession::adjustVolume(int volume)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Any value outside -255, 255 and 0..100 returns 0 and changes nothing.
    if (volume == -255)
        m_muted = true;
    else if (volume == 255)
        m_muted = false;
    else if (volume >= 0 && volume <= 100)
        m_volume = volume;
    else
        return 0;
    if (m_soundMonitor)
        m_soundMonitor->setGain(soundGainLocked());
    return 1;
}

int DeviceSession::setSoundOutput(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The same output name does not restart the monitor.
    if (name == m_soundOutput)
        return 1;
    m_soundOutput = name;
    // A running monitor is rebuilt on the new output. Without one, the name is used at the next
    // open.
    if (m_soundMonitor)
        startSoundMonitorLocked();
    return 1;
}

bool DeviceSession::monitorLatency(int64_t* serverUs, int64_t* sampleUs) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_soundMonitor && m_soundMonitor->latency(serverUs, sampleUs);
}

bool DeviceSession::monitorGaps(sound::SoundGaps* gaps) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_soundMonitor)
        return false;
    *gaps = m_soundMonitor->gaps();
    return true;
}

bool DeviceSession::monitorStartGiven(int64_t* givenFrames, int64_t* startFrames) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_soundMonitor && m_soundMonitor->staleFlushGiven(givenFrames, startFrames);
}

bool DeviceSession::holdMonitorFeed(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_soundMonitor)
        return false;
    m_soundMonitor->holdFeed(ms);
    return true;
}

void DeviceSession::delayMonitorStartNotice(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_monitorStartNoticeDelayMs = ms;
}

int DeviceSession::previewSwitch(int* enable)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A null pointer only queries the switch.
    if (!enable)
        return m_previewOn ? 1 : 0;
    m_previewOn = *enable != 0;
    m_renderer.setEnabled(m_previewOn);
    return 1;
}

int DeviceSession::drawPreview()
{
    // pipeline() copies the pointer under the lock, so a close that runs meanwhile cannot free the
    // pipeline during drawing.
    std::shared_ptr<media::SourcePipeline> source = pipeline();
    if (!source) {
        // With no device open, the renderer is given no picture.
        m_renderer.draw(nullptr, 0);
        return 1;
    }
    // The number first: a picture newer than it is drawn again next time,
    // never one left out.
    const uint64_t serial = source->latest().serial();
    media::AVFramePtr frame = source->latest().get();
    m_renderer.draw(frame.get(), serial);
    return 1;
}

int DeviceSession::setPreviewArea(int x, int y, int width, int height)
{
    // This does not take the session's lock.
    m_renderer.setArea(x, y, width, height);
    return 1;
}

int DeviceSession::frameRate() const
{
    std::shared_ptr<media::SourcePipeline> source = pipeline();
    // 0 while no device is open.
    return source ? source->measuredFps() : 0;
}

int DeviceSession::queryLost(const void* notification, int* lost) const
{
    DeviceNotification n;
    // 0 when lost is null or the notification is not one the engine knows. Otherwise 1, with lost
    // telling whether it was the removal of the open video device, matched by path.
    if (!lost || !m_engine.findNotification(notification, n))
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    *lost =
        (n.removal && m_video && m_video->pathText() == boundedText(n.path, sizeof n.path)) ? 1 : 0;
    return 1;
}

std::shared_ptr<devices::CaptureDevice>
DeviceSession::ampDevice(const std::string& deviceName) const
{
    // The device setup dialog names no device: it means the open one.
    if (deviceName.empty())
        return openVideo();
    return m_engine.devices().findByName(deviceName);
}

int DeviceSession::ampValues(const std::string& deviceName, VIDEOAMPVALUE* value) const
{
    if (!value)
        return 0;
    std::shared_ptr<devices::CaptureDevice> d = ampDevice(deviceName);
    return d && d->ampValues(*value) ? 1 : 0;
}

int DeviceSession::setAmpValues(const std::string& deviceName, const VIDEOAMPVALUE* value)
{
    if (!value)
        return 0;
    std::shared_ptr<devices::CaptureDevice> d = ampDevice(deviceName);
    return d && d->setAmpValues(*value) ? 1 : 0;
}

std::shared_ptr<devices::CaptureDevice>
DeviceSession::automaticAudio(const devices::CaptureDevice& video) const
{
    // The video device's own sound comes first.
    if (std::shared_ptr<devices::CaptureDevice> own = m_engine.devices().soundOfSameDevice(video))
        return own;
    return m_engine.devices().firstOfKind(ZD_DEVICE_KIND_AUDIO);
}

std::shared_ptr<devices::CaptureDevice> DeviceSession::sourceInfoDevice() const
{
    // info only serves as scratch space for the probes. The open device is tried before the listed
    // ones.
    SOURCE_INFO_4K30 info{};
    std::shared_ptr<devices::CaptureDevice> open = openVideo();
    if (open && open->sourceInfo(info))
        return open;
    for (auto& d : m_engine.devices().list(false)) {
        if (d->sourceInfo(info))
            return d;
    }
    return nullptr;
}

int DeviceSession::hdrFlag(int set, int* flag)
{
    // sourceInfoDevice takes m_mutex through openVideo, so it must run before this lock. A
    // std::mutex taken twice by one thread does not work. Only the session's own copy of the flag
    // is read or set.
    if (!flag || !sourceInfoDevice())
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (set)
        m_hdrFlag = *flag ? 1 : 0;
    else
        *flag = m_hdrFlag;
    return 1;
}

int DeviceSession::sourceInfo(SOURCE_INFO_4K30* info) const
{
    std::shared_ptr<devices::CaptureDevice> d = sourceInfoDevice();
    // The device is looked up before info is checked, and a null info returns 0.
    return info && d && d->sourceInfo(*info) ? 1 : 0;
}

} // namespace zd::session
