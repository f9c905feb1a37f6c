// Recording, pictures and GIF of the open device.
#include "api/apientry.h"
#include "media/picturewriter.h"
#include "media/recordcomponent.h"
#include "media/recordingprobe.h"

using namespace zd;
using namespace zd::api;
using zd::media::RecordComponent;

namespace
{

// Null when the engine has no recording component; every entry then returns its failure value.
RecordComponent* recording(Engine& e)
{
    return e.component<RecordComponent>();
}

// What a read recording hands back: its length, and its picture written
// where asked.
int probed(const media::RecordingProbe& probe, int64_t* lengthMs, const char* picturePath)
{
    // lengthMs is written before the picture is tried, so a -1 result can still come with a valid
    // length. A null or empty picturePath skips the picture and gives 1.
    if (lengthMs)
        *lengthMs = probe.lengthMs;
    if (picturePath && *picturePath &&
        !media::PictureWriter::write(probe.picture.get(), boundedText(picturePath)))
        return -1;
    return 1;
}

} // namespace

extern "C" {

ZD_API int ZD_StartRecord(void* handle, const char* path, int format, int vcodec, int vspeed,
                          int width, int height, int fps, int bitrate)
{
    ZD_TRACE("ZD_StartRecord(path=%s,format=%d,vcodec=%d,vspeed=%d,size=%dx%d,fps=%d,"
             "bitrate=%d)",
             test::traceText(path).c_str(), format, vcodec, vspeed, width, height, fps, bitrate);
    // A negative code: the caller shows it as a failed start.
    return withEngine("ZD_StartRecord", handle, -1, [&](Engine& e) {
        // A missing component or a null path gives -1, matching the value given to withEngine;
        // otherwise startRecord's own code is returned.
        RecordComponent* r = recording(e);
        if (!r || !path)
            return -1;
        // All settings reach startRecord unchecked.
        return r->startRecord(path, format, vcodec, vspeed, width, height, fps, bitrate);
    });
}

ZD_API int ZD_StopRecord(void* handle)
{
    ZD_TRACE("ZD_StopRecord()");
    return withEngine("ZD_StopRecord", handle, 0, [](Engine& e) {
        RecordComponent* r = recording(e);
        return r ? r->stopRecord() : 0;
    });
}

ZD_API int ZD_PauseRecord(void* handle, int pause)
{
    ZD_TRACE("ZD_PauseRecord(pause=%d)", pause);
    // Any non-zero pause becomes true before it reaches pauseRecord.
    return withEngine("ZD_PauseRecord", handle, 0, [&](Engine& e) {
        RecordComponent* r = recording(e);
        return r ? r->pauseRecord(pause != 0) : 0;
    });
}

ZD_API int ZD_IsPauseRecord(void* handle)
{
    ZD_TRACE("ZD_IsPauseRecord()");
    // isPaused's result is the return value, so 0 means either not paused or no component.
    return withEngine("ZD_IsPauseRecord", handle, 0, [](Engine& e) {
        RecordComponent* r = recording(e);
        return r ? r->isPaused() : 0;
    });
}

ZD_API int ZD_RestartRecord(void* handle, const char* currentPath, char* newPath)
{
    ZD_TRACE("ZD_RestartRecord(path=%s)", test::traceText(currentPath).c_str());
    // currentPath is only traced; restartRecord gets just newPath to fill.
    return withEngine("ZD_RestartRecord", handle, 0, [&](Engine& e) {
        RecordComponent* r = recording(e);
        return r ? r->restartRecord(newPath) : 0;
    });
}

ZD_API int64_t ZD_GetRecordFileSize(void* handle)
{
    ZD_TRACE("ZD_GetRecordFileSize()");
    // Both the lambda and the value given to withEngine are int64_t, so the byte count stays
    // 64-bit.
    return withEngine("ZD_GetRecordFileSize", handle, int64_t{0}, [](Engine& e) {
        RecordComponent* r = recording(e);
        return r ? r->recordFileSize() : int64_t{0};
    });
}

ZD_API int ZD_ProbeRecording(const char* path, int64_t* lengthMs, const char* picturePath,
                             int64_t pictureAtMs)
{
    ZD_TRACE("ZD_ProbeRecording(path=%s,picture=%s,at=%lld)", test::traceText(path).c_str(),
             test::traceText(picturePath).c_str(), static_cast<long long>(pictureAtMs));
    // Works without an engine handle. Three outcomes: 0 when path is null or the probe fails, -1
    // when the picture cannot be written, and 1 otherwise.
    return guarded("ZD_ProbeRecording", 0, [&] {
        media::RecordingProbe probe;
        if (!path || !media::probeRecording(boundedText(path), pictureAtMs, probe))
            return 0;
        return probed(probe, lengthMs, picturePath);
    });
}

ZD_API int ZD_ProbeRecordingFile(int fd, int64_t* lengthMs, const char* picturePath,
                                 int64_t pictureAtMs)
{
    ZD_TRACE("ZD_ProbeRecordingFile(fd=%d,picture=%s,at=%lld)", fd,
             test::traceText(picturePath).c_str(), static_cast<long long>(pictureAtMs));
    // Same outcomes as ZD_ProbeRecording, but the recording is read from an open file descriptor
    // that is handed over as is.
    return guarded("ZD_ProbeRecordingFile", 0, [&] {
        media::RecordingProbe probe;
        if (!media::probeRecordingFile(fd, pictureAtMs, probe))
            return 0;
        return probed(probe, lengthMs, picturePath);
    });
}

ZD_API int ZD_ScreenShot_bmp(void* handle, const char* path, int mode)
{
    ZD_TRACE("ZD_ScreenShot_bmp(path=%s,mode=%d)", test::traceText(path).c_str(), mode);
    return withEngine("ZD_ScreenShot_bmp", handle, 0, [&](Engine& e) {
        RecordComponent* r = recording(e);
        // A null path gives 0 before the component is asked; mode goes to screenshot unchanged.
        return r && path ? r->screenshot(path, mode) : 0;
    });
}

ZD_API int ZD_ScreenShot_gif(void* handle, int width, int height, int keepAspect, int fps,
                             const char* path)
{
    ZD_TRACE("ZD_ScreenShot_gif(size=%dx%d,keepAspect=%d,fps=%d,path=%s)", width, height,
             keepAspect, fps, test::traceText(path).c_str());
    // Starts a GIF capture that ZD_ScreenShot_gif_stop ends; a null path or no component gives 0.
    return withEngine("ZD_ScreenShot_gif", handle, 0, [&](Engine& e) {
        RecordComponent* r = recording(e);
        return r && path ? r->startGif(width, height, keepAspect, fps, path) : 0;
    });
}

ZD_API int ZD_ScreenShot_gif_stop(void* handle)
{
    ZD_TRACE("ZD_ScreenShot_gif_stop()");
    return withEngine("ZD_ScreenShot_gif_stop", handle, 0, [](Engine& e) {
        RecordComponent* r = recording(e);
        return r ? r->stopGif() : 0;
    });
}

} // extern "C"
