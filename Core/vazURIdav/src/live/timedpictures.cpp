#include "live/timedpictures.h"

namespace zd::live
{

void TimedPictures::put(const AVFrame* frame, int64_t atUs)
{
    media::AVFramePtr ref = media::refFrame(frame);
    if (!ref)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    while (!m_waiting.empty() && m_waiting.back().atUs >= atUs)
        m_waiting.pop_back();
    m_waiting.push_back({atUs, std::move(ref)});
}

void TimedPictures::showUntil(int64_t atUs)
{
    media::AVFramePtr due;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        while (!m_waiting.empty() && m_waiting.front().atUs <= atUs) {
            due = std::move(m_waiting.front().frame);
            m_waiting.pop_front();
        }
    }
    if (due)
        m_shown.put(due.get());
}

void TimedPictures::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waiting.clear();
}

} // namespace zd::live
