/*
 * Forwards each frame from the capture threads straight to the source pipeline. Failures reach the
 * handler at most once per code for the life of the feed.
 */
#include "devices/capturefeed.h"

#include "media/sourcepipeline.h"

namespace zd::devices
{

CaptureFeed::CaptureFeed(std::shared_ptr<media::SourcePipeline> pipeline, FailureHandler onFailure)
    : m_pipeline(std::move(pipeline)), m_onFailure(std::move(onFailure))
{
}

void CaptureFeed::videoFrame(const AVFrame* frame)
{
    m_pipeline->pushVideo(frame);
}

void CaptureFeed::audioFrame(const AVFrame* frame)
{
    m_pipeline->pushAudio(frame);
}

void CaptureFeed::captureFailed(int code)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The code is recorded under the lock, but the handler runs after it is released.
        if (!m_told.insert(code).second)
            return;
    }
    if (m_onFailure)
        m_onFailure(code);
}

} // namespace zd::devices
