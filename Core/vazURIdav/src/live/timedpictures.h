// Pictures of a source that decodes ahead of its time, each waiting for its
// moment of the media clock: whoever composes a frame asks for the moment
// the frame stands for, and the newest picture due by then becomes the shown
// one. A source that handed each picture in at its own time would be shown
// up to a whole compositor tick late, as the tick after it takes it.
#pragma once

#include "media/avholders.h"
#include "media/latestframe.h"

#include <cstdint>
#include <deque>
#include <mutex>

namespace zd::live
{

class TimedPictures
{
public:
    // Pictures are shown through shown, which outlives this.
    explicit TimedPictures(media::LatestFrame& shown) : m_shown(shown) {}

    // frame belongs at atUs; waiting pictures at or after it go (a seek or
    // a new file starts over from it).
    void put(const AVFrame* frame, int64_t atUs);
    // The newest picture due by atUs becomes the shown one.
    void showUntil(int64_t atUs);
    // Pictures not yet shown go.
    void clear();

private:
    struct Waiting {
        int64_t atUs;
        media::AVFramePtr frame;
    };
    media::LatestFrame& m_shown;
    std::mutex m_mutex;
    std::deque<Waiting> m_waiting;
};

} // namespace zd::live
