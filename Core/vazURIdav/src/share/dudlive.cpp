#include "share/dudlive.h"

#include "core/engine.h"
#include "core/log.h"
#include "media/recordcomponent.h"
#include "media/recorder.h"
#include "media/sourcepipeline.h"
#include "session/devicesession.h"
#include "share/tsbroadcast.h"
#include "vazURIdav.h"
#include "vazURIdav_reports.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zd::share
{

namespace
{
// The TS container with AAC sound, "veryfast".
constexpr int kFormatTs = 4;
constexpr int kSpeedVeryFast = 2;

// The recorder's bytes into the broadcast as whole TS packets: FFmpeg's
// buffer hands them on cut wherever it fills. A recorder that stops or fails
// ends the broadcast, so its readers end too.
class PacketFeed : public media::RecordOutput
{
public:
    explicit PacketFeed(std::shared_ptr<TsBroadcast> broadcast) : m_broadcast(std::move(broadcast))
    {
    }

    void write(const uint8_t* data, size_t bytes) override
    {
        constexpr size_t kPacket = TsBroadcast::kPacketBytes;
        if (!m_partial.empty()) {
            const size_t take = std::min(bytes, kPacket - m_partial.size());
            m_partial.insert(m_partial.end(), data, data + take);
            data += take;
            bytes -= take;
            if (m_partial.size() < kPacket)
                return;
            m_broadcast->append(m_partial.data(), kPacket);
            m_partial.clear();
        }
        const size_t whole = bytes - bytes % kPacket;
        m_broadcast->append(data, whole);
        m_partial.assign(data + whole, data + bytes);
    }

    void close() override { m_broadcast->close(); }

private:
    std::shared_ptr<TsBroadcast> m_broadcast;
    std::vector<uint8_t> m_partial;
};
} // namespace

DudLive::DudLive(Engine& engine) : m_engine(engine) {}

DudLive::~DudLive()
{
    stop();
}

void DudLive::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    stopLive(false);
}

std::shared_ptr<TsBroadcast> DudLive::broadcast() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_broadcast;
}

int DudLive::start(int width, int height, int fps, int kbps)
{
    if (width < 0 || height < 0 || fps < 0 || kbps <= 0)
        return 0;
    stopLive(false);
    if (!m_engine.session().pipeline())
        return 0;

    // The recorder hands its TS bytes to the broadcast as it writes them: the
    // same encoders, time line and failure handling as a recording, and a
    // writer that never waits for a reader.
    auto broadcast = std::make_shared<TsBroadcast>();
    media::RecordRequest request;
    request.path = "share live picture";
    request.format = kFormatTs;
    request.encoderId = media::kEncoderH264;
    request.speedIndex = kSpeedVeryFast;
    request.width = width;
    request.height = height;
    request.fps = fps;
    request.bitrate = int64_t(kbps) * 1024;
    request.output = std::make_shared<PacketFeed>(broadcast);
    request.failureReport = ZD_MSG_DUD_FAILED;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped)
        return 0;
    std::shared_ptr<media::Recorder> recorder;
    std::shared_ptr<media::SourcePipeline> source;
    const int r = media::startOnSource(m_engine, request, recorder, source);
    if (r != 1) {
        Log::write(ZD_LOG_ERROR, "Share live picture: the encoder did not start (%d)", r);
        return r;
    }
    m_recorder = recorder;
    m_source = source;
    m_broadcast = broadcast;
    const media::RecordSettings& settings = recorder->settings();
    Log::write(ZD_LOG_NORMAL, "Share live picture started: %dx%d at %d fps, %d kbit/s",
               settings.width, settings.height, settings.fps, kbps);
    return 1;
}

int DudLive::stopLive(bool logged)
{
    std::shared_ptr<media::Recorder> recorder;
    std::shared_ptr<media::SourcePipeline> source;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        recorder = std::move(m_recorder);
        source = m_source.lock();
        m_source.reset();
        m_broadcast.reset();
    }
    if (!recorder)
        return 0;
    // Its last bytes reach the broadcast, which then ends.
    media::detachAndStop(source.get(), *recorder);
    if (logged)
        Log::write(ZD_LOG_NORMAL, "Share live picture stopped");
    return 1;
}

} // namespace zd::share
