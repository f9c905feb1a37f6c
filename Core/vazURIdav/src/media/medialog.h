// Log lines of the media classes, into the engine's log. Lines are plain
// text, never a printf format.
#pragma once

// The levels are those of the public ZD_Log (ZD_LOG_NORMAL, ZD_LOG_ERROR).
#include "vazURIdav.h"

#include <string>

namespace zd::media
{

void log(int level, const std::string& line);

// FFmpeg's own error messages go to the engine's log as well, not to the
// program's standard error. Done once per process.
void routeFfmpegLog();

// FFmpeg's text for an error code.
std::string avErrorText(int code);

} // namespace zd::media
