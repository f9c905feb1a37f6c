// The main device of one engine: opening and closing it with its reports,
// its format, the preview, the sound heard from it, hot-plug reports and
// device-loss answers. It stands above devices, media, render and sound, and
// the media components see it as their main source.
#pragma once

#include "core/enginecomponent.h"
#include "devices/capturedevice.h"
#include "media/filterrunner.h"
#include "media/mainsource.h"
#include "render/previewrenderer.h"
#include "session/hotplugreporter.h"
#include "sound/soundgaps.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zd
{
class Engine;
}
namespace zd::devices
{
class CaptureFeed;
}
namespace zd::media
{
class SourcePipeline;
}
namespace zd::sound
{
class SoundMonitor;
}

namespace zd::session
{

class DeviceSession : public EngineComponent, public media::MainSource
{
public:
    // Where and how the preview of the open device is drawn.
    struct PreviewRequest {
        ZD_WINDOW_ID window = 0;
        int keepAspect = 0;
        int videoRender = 0;
        int queueBytes = 0;
    };

    // Gives engine its devices, those $VAZURIDAV_DEVICES describes among
    // them, and a session.
    static void attachTo(Engine& engine);

    explicit DeviceSession(Engine& engine);
    ~DeviceSession() override;

    // 1 or a ZD_OPEN_* result (a scripted device's own result wins). On 1
    // reports 5555 and 6666 to target. An open device is closed first.
    int open(const PreviewRequest& request, void* target, const DEV_NAME* video,
             const DEV_NAME* audio, const DEV_CAPACITY* format);
    // 1 and report 7777 when a device was open, else 0.
    int close();
    // Closes without reports, for the engine's shutdown.
    void stop() override;

    void state(int* open, int* previewing) const;
    int currentFormat(DEV_CAPACITY* format, char* description) const override;
    PreviewRequest previewRequest() const;
    std::shared_ptr<devices::CaptureDevice> openVideo() const;
    std::shared_ptr<media::SourcePipeline> pipeline() const override;
    bool hasAudio() const override;
    void* target() const override;
    // The main source's filter chain, kept across openings and applied to
    // every device opened.
    void setFilters(std::vector<media::FilterSpec> filters);

    // What the preview sounds like, for every device opened from now on and
    // the open one: 0-100 the volume, -255 mute, 255 back to the volume
    // (1), anything else 0.
    int adjustVolume(int volume);
    // The sound server's output of that name, empty for its default.
    int setSoundOutput(const std::string& name);
    // Test control: the sound monitor's delays (microseconds), false while
    // silent.
    bool monitorLatency(int64_t* serverUs, int64_t* sampleUs) const;
    // Test control: what the sound monitor's listener lost; false without one.
    bool monitorGaps(sound::SoundGaps* gaps) const;
    // Test control: what the sound monitor's server was written at its last
    // flush before it started, and its start level (sample frames); false
    // without such a flush.
    bool monitorStartGiven(int64_t* givenFrames, int64_t* startFrames) const;
    // Test control: the sound monitor's feed stops for ms; false without one.
    bool holdMonitorFeed(int ms);
    // Test control: every sound monitor opened from now on takes the sound
    // server's notice that it started playing ms late.
    void delayMonitorStartNotice(int ms);

    // enable null: the switch (1 on, 0 off); else sets it and returns 1.
    int previewSwitch(int* enable);

    // The preview pump: draws the newest picture when there is a new one.
    int drawPreview();
    // The preview rectangle, in the coordinates of the window's parent.
    int setPreviewArea(int x, int y, int width, int height);
    // Pictures per second that came out of the open device's pipeline in the
    // last second.
    int frameRate() const;

    // Devices coming and going, told to the application.
    HotplugReporter& hotplug() { return m_hotplug; }
    // Whether the notification tells of the open device's removal.
    int queryLost(const void* notification, int* lost) const;

    // The picture controls of the device of that name; an empty name is the
    // open video device.
    int ampValues(const std::string& deviceName, VIDEOAMPVALUE* value) const;
    int setAmpValues(const std::string& deviceName, const VIDEOAMPVALUE* value);
    int hdrFlag(int set, int* flag);
    int sourceInfo(SOURCE_INFO_4K30* info) const;

private:
    void closeLocked(bool report);
    std::shared_ptr<devices::CaptureDevice> ampDevice(const std::string& deviceName) const;
    // The audio device "Auto" stands for: the one on the same USB device as
    // video when there is one, else the first present.
    std::shared_ptr<devices::CaptureDevice>
    automaticAudio(const devices::CaptureDevice& video) const;
    // The monitor of the open device's sound, anew (a changed output).
    void startSoundMonitorLocked();
    void stopSoundMonitorLocked();
    float soundGainLocked() const;
    // The open device when it is a 4K30 box, else the first one present.
    std::shared_ptr<devices::CaptureDevice> sourceInfoDevice() const;

    Engine& m_engine;
    mutable std::mutex m_mutex;
    std::shared_ptr<devices::CaptureDevice> m_video;
    std::shared_ptr<devices::CaptureDevice> m_audio;
    std::shared_ptr<media::SourcePipeline> m_pipeline;
    std::vector<media::FilterSpec> m_filters;
    bool m_givesSound = false;
    DEV_CAPACITY m_format{};
    PreviewRequest m_request;
    void* m_target = nullptr;
    bool m_previewOn = true;
    int m_hdrFlag = 0;
    std::shared_ptr<devices::CaptureFeed> m_feed;
    std::shared_ptr<sound::SoundMonitor> m_soundMonitor;
    std::string m_soundOutput;
    int m_volume = 100;
    int m_monitorStartNoticeDelayMs = 0;
    bool m_muted = false;
    render::PreviewRenderer m_renderer;
    HotplugReporter m_hotplug;
};

} // namespace zd::session
