// Preview drawing and sound output.
#include "api/apientry.h"
#include "live/livecanvas.h"
#include "session/devicesession.h"

using namespace zd;
using namespace zd::api;

extern "C" {

// Not traced: the preview pump calls it every 16 ms.
ZD_API int ZD_SDL_loop(void* handle)
{
    // Each pump tick draws one preview through the session and returns its result.
    return withEngine("ZD_SDL_loop", handle, 0,
                      [](Engine& e) { return e.session().drawPreview(); });
}

ZD_API int ZD_UpdateVideoSize(void* handle, int x, int y, int width, int height)
{
    ZD_TRACE("ZD_UpdateVideoSize(x=%d,y=%d,w=%d,h=%d)", x, y, width, height);
    // The rectangle is passed to the session as given; no size is checked here.
    return withEngine("ZD_UpdateVideoSize", handle, 0,
                      [&](Engine& e) { return e.session().setPreviewArea(x, y, width, height); });
}

ZD_API int ZD_GetFrameDataFps(void* handle, const char* layerKey)
{
    ZD_TRACE("ZD_GetFrameDataFps(layer=%s)", test::traceText(layerKey).c_str());
    return withEngine("ZD_GetFrameDataFps", handle, 0, [&](Engine& e) {
        // Layers are measured by the live canvas that holds them.
        const std::string key = boundedText(layerKey, 256);
        // The key is cut to 256 bytes; a non-empty key asks the live canvas for that layer's rate,
        // giving 0 without a canvas, and an empty key gives the session's rate.
        if (!key.empty()) {
            live::LiveCanvas* canvas = e.component<live::LiveCanvas>();
            return canvas ? canvas->frameRate(key) : 0;
        }
        return e.session().frameRate();
    });
}

ZD_API int ZD_AdjustVolume(void* handle, int volume)
{
    ZD_TRACE("ZD_AdjustVolume(volume=%d)", volume);
    // volume goes to adjustVolume unchecked.
    return withEngine("ZD_AdjustVolume", handle, 0,
                      [&](Engine& e) { return e.session().adjustVolume(volume); });
}

ZD_API int ZD_SetAudioRenderDevices(void* handle, const char* name)
{
    ZD_TRACE("ZD_SetAudioRenderDevices(name=%s)", test::traceText(name).c_str());
    return withEngine("ZD_SetAudioRenderDevices", handle, 0, [&](Engine& e) {
        // A null name becomes an empty string, so setSoundOutput never sees a null pointer; other
        // names are cut to 256 bytes.
        return e.session().setSoundOutput(name ? boundedText(name, 256) : std::string());
    });
}

} // extern "C"
