// The source the open device feeds, as the media components that record,
// snap and tap it see it. The session of the open device, in a room above,
// is what stands behind it.
#pragma once

#include "vazURIdav.h"

#include <memory>

namespace zd::media
{

class SourcePipeline;

class MainSource
{
public:
    // Where the open device's frames go (filters, newest frame, recording,
    // GIF); null while no device is open. Holders keep it alive, not the
    // device's capture.
    virtual std::shared_ptr<SourcePipeline> pipeline() const = 0;
    // 0 while no device is open, else 1 with the format it was opened at and
    // a line naming device and format (either may be null).
    virtual int currentFormat(DEV_CAPACITY* format, char* description) const = 0;
    // Sound reaches the pipeline (an audio device was opened with the video).
    virtual bool hasAudio() const = 0;
    // The receiver of the open device's reports.
    virtual void* target() const = 0;

protected:
    ~MainSource() = default;
};

} // namespace zd::media
