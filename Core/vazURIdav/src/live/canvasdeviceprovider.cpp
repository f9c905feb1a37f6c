/*
 * Puts the live canvas behind the capture-device interface. Starting capture on this device asks
 * the engine's LiveCanvas to compose, handing it the format in use, the receiver and the report
 * target that reportTo stored earlier; stopping capture ends that composing. One mutex orders
 * reportTo, startCapture and stopCapture against each other.
 */
#include "live/canvasdeviceprovider.h"

#include "core/engine.h"
#include "devices/virtualcamera.h"
#include "live/livecanvas.h"

#include <mutex>

namespace zd::live
{

namespace
{

// Takes any sane format like the test-pattern camera, and composes instead
// of drawing a pattern.
class CanvasDevice : public devices::VirtualCamera
{
public:
    explicit CanvasDevice(Engine& engine)
        : devices::VirtualCamera(CanvasDeviceProvider::kName, CanvasDeviceProvider::kPath,
                                 devices::VirtualCamera::format(1920, 1080, 30, "YV12", 0, 0)),
          m_engine(engine)
    {
    }

    void reportTo(void* target) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_target = target;
    }
    bool carriesSound() const override { return true; }

    bool startCapture(const DEV_CAPACITY& inUse, devices::FrameReceiver& receiver) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        LiveCanvas* canvas = m_engine.component<LiveCanvas>();
        // Without a LiveCanvas component, or when the canvas refuses because it has been stopped,
        // the capture fails and m_composing keeps its previous value.
        if (!canvas || !canvas->startComposing(inUse, receiver, m_target))
            return false;
        m_composing = canvas;
        return true;
    }

    void stopCapture() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only a canvas this device started composing is stopped, so a stop without a successful
        // start leaves the canvas alone.
        if (m_composing)
            m_composing->stopComposing();
        m_composing = nullptr;
    }

private:
    Engine& m_engine;
    std::mutex m_mutex;
    void* m_target = nullptr;
    // Components live as long as the engine, so the canvas outlives this.
    LiveCanvas* m_composing = nullptr;
};

} // namespace

CanvasDeviceProvider::CanvasDeviceProvider(Engine& engine)
    : m_device(std::make_shared<CanvasDevice>(engine))
{
}

} // namespace zd::live
