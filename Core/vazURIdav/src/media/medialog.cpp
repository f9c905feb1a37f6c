/*
 * Sends the media classes' lines and FFmpeg's error messages to the engine's log, each with a
 * common prefix.
 */
#include "media/medialog.h"

#include "core/log.h"

#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace zd::media
{

void log(int level, const std::string& line)
{
    // The line goes in as a %s argument, so a percent sign in it is not read as a format.
    Log::write(level, "vazURIdav: %s", line.c_str());
}

namespace
{

void ffmpegLine(void* avcl, int level, const char* format, va_list args)
{
    // Higher levels are less severe in FFmpeg, so only errors and worse are passed on.
    if (level > AV_LOG_ERROR)
        return;
    char line[1024];
    int printPrefix = 1;
    av_log_format_line2(avcl, level, format, args, line, sizeof line, &printPrefix);
    std::string text(line);
    // Trailing line ends are stripped; a message that was only a line end writes nothing.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (!text.empty())
        Log::write(ZD_LOG_ERROR, "vazURIdav: FFmpeg: %s", text.c_str());
}

} // namespace

void routeFfmpegLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(ffmpegLine); });
}

std::string avErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return std::string(text) + " (" + std::to_string(code) + ")";
}

} // namespace zd::media
