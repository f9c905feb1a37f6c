// Live canvas layers and streaming.
#include "api/apientry.h"
#include "live/livecanvas.h"
#include "live/liveoutput.h"

using namespace zd;
using namespace zd::api;

namespace
{

// Both helpers return null when the engine has no such component, and every entry below then
// returns 0 instead of calling it.
live::LiveCanvas* canvas(Engine& engine)
{
    return engine.component<live::LiveCanvas>();
}

live::LiveOutput* output(Engine& engine)
{
    return engine.component<live::LiveOutput>();
}

} // namespace

extern "C" {

// key names the layer that later edit, delete and private-data calls refer to; kind and params go
// to the canvas unchanged.
ZD_API int ZD_AddOverlayDevice(void* handle, const char* key, int kind,
                               const LIVEPIP_PARAMTERS* params)
{
    ZD_TRACE("ZD_AddOverlayDevice(key=%s,kind=%d)", test::traceText(key).c_str(), kind);
    return withEngine("ZD_AddOverlayDevice", handle, 0, [&](Engine& e) {
        live::LiveCanvas* c = canvas(e);
        return c ? c->add(key, kind, params) : 0;
    });
}

// mask is passed through with params to the canvas; here it is only traced and not read.
ZD_API int ZD_EditOverlayDeviceCfg(void* handle, const char* key, int mask,
                                   const LIVEPIP_PARAMTERS* params)
{
    ZD_TRACE("ZD_EditOverlayDeviceCfg(key=%s,mask=%d)", test::traceText(key).c_str(), mask);
    return withEngine("ZD_EditOverlayDeviceCfg", handle, 0, [&](Engine& e) {
        live::LiveCanvas* c = canvas(e);
        return c ? c->edit(key, mask, params) : 0;
    });
}

ZD_API int ZD_DeleteOverlayDevice(void* handle, const char* key)
{
    ZD_TRACE("ZD_DeleteOverlayDevice(key=%s)", test::traceText(key).c_str());
    return withEngine("ZD_DeleteOverlayDevice", handle, 0, [&](Engine& e) {
        live::LiveCanvas* c = canvas(e);
        return c ? c->remove(key) : 0;
    });
}

// buffer and size are handed to the canvas unchecked, so their handling lies with privateData.
ZD_API int ZD_GetOverlayPrivateData(void* handle, const char* key, void* buffer, int* size)
{
    ZD_TRACE("ZD_GetOverlayPrivateData(key=%s)", test::traceText(key).c_str());
    return withEngine("ZD_GetOverlayPrivateData", handle, 0, [&](Engine& e) {
        live::LiveCanvas* c = canvas(e);
        return c ? c->privateData(key, buffer, size) : 0;
    });
}

// The FLV path is cut to ZD_TEXT_BUFFER_BYTES; servers and count go to start unchanged, so the
// number of servers read rests on count.
ZD_API int ZD_StartLive(void* handle, RTMPSERVERPARAM* servers, int count, int width, int height,
                        int fps, int bitrate, const char* flvPath)
{
    ZD_TRACE("ZD_StartLive(count=%d,size=%dx%d,fps=%d,bitrate=%d,flv=%s)", count, width, height,
             fps, bitrate, test::traceText(flvPath).c_str());
    return withEngine("ZD_StartLive", handle, 0, [&](Engine& e) {
        live::LiveOutput* o = output(e);
        return o ? o->start(servers, count, width, height, fps, bitrate,
                            boundedText(flvPath, ZD_TEXT_BUFFER_BYTES))
                 : 0;
    });
}

// Ends the live output through stopLive; returns 0 when there is no output component.
ZD_API int ZD_StopLive(void* handle)
{
    ZD_TRACE("ZD_StopLive()");
    return withEngine("ZD_StopLive", handle, 0, [&](Engine& e) {
        live::LiveOutput* o = output(e);
        return o ? o->stopLive() : 0;
    });
}

// count is passed by pointer to info together with servers; the trace prints -1 for a null count.
ZD_API int ZD_GetLiveInfo(void* handle, RTMPSERVERPARAM* servers, int* count)
{
    ZD_TRACE("ZD_GetLiveInfo(count=%d)", count ? *count : -1);
    return withEngine("ZD_GetLiveInfo", handle, 0, [&](Engine& e) {
        live::LiveOutput* o = output(e);
        return o ? o->info(servers, count) : 0;
    });
}

} // extern "C"
