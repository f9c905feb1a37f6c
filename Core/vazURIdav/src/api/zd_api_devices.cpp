// Device listing, opening, state, hot plug and picture controls.
#include "api/apientry.h"
#include "devices/devicemanager.h"
#include "live/livecanvas.h"
#include "session/devicesession.h"

#include <algorithm>
#include <cstring>

using namespace zd;
using namespace zd::api;

namespace
{

// Lets a test script override one output flag: when the named entry exists, its value, cut to int,
// replaces *flag; a missing entry leaves the flag as the engine set it. The null check comes
// first, so no lookup happens for an output the caller did not ask for.
void applyScriptedFlag(const char* name, int* flag)
{
    long long value = 0;
    if (flag && test::TestScript::lookup(name, value))
        *flag = static_cast<int>(value);
}

} // namespace

extern "C" {

ZD_API int ZD_CheckState(void* handle, int* deviceOpen, int* previewing, int* recording, int* gif,
                         int* living)
{
    ZD_TRACE("ZD_CheckState()");
    // A failed call still leaves defined flags behind.
    for (int* flag : {deviceOpen, previewing, recording, gif, living}) {
        if (flag)
            *flag = 0;
    }
    // Order matters: the real state is written first and the scripted overrides last, so a test
    // entry such as ZD_CheckState.recording wins over the engine's flag. Returns 1 whenever the
    // engine call runs; the flags carry the answer.
    return withEngine("ZD_CheckState", handle, 0, [&](Engine& e) {
        // The session fills only the open and previewing flags; the other three come from the
        // engine-wide flags below.
        e.session().state(deviceOpen, previewing);
        const EngineFlags flags = e.flags();
        if (recording)
            *recording = flags.recording;
        if (gif)
            *gif = flags.gif;
        if (living)
            *living = flags.living;
        applyScriptedFlag("ZD_CheckState.open", deviceOpen);
        applyScriptedFlag("ZD_CheckState.previewing", previewing);
        applyScriptedFlag("ZD_CheckState.recording", recording);
        applyScriptedFlag("ZD_CheckState.gif", gif);
        applyScriptedFlag("ZD_CheckState.living", living);
        return 1;
    });
}

ZD_API int ZD_GetCaptureDevices(void* handle, DEV_NAME* devices, int* count, int ignoreVirtual)
{
    ZD_TRACE("ZD_GetCaptureDevices(count=%d,ignoreVirtual=%d)", count ? *count : -1, ignoreVirtual);
    return withEngine("ZD_GetCaptureDevices", handle, 0, [&](Engine& e) {
        // count is in/out: on entry the number of slots in devices, on return the number filled. A
        // null devices array is accepted only when *count is 0 or less.
        if (!count || (!devices && *count > 0))
            return 0;
        // Worked case: *count = 3 with five devices listed gives n = 3, three names copied and
        // *count = 3; a negative *count clamps to 0, copies nothing and still returns 1 with
        // *count = 0. No more than ZD_MAX_DEVICES slots are written.
        const size_t slots = static_cast<size_t>(std::clamp(*count, 0, ZD_MAX_DEVICES));
        const auto list = e.devices().list(ignoreVirtual != 0);
        const size_t n = std::min(slots, list.size());
        for (size_t i = 0; i < n; ++i)
            devices[i] = list[i]->name();
        *count = static_cast<int>(n);
        return 1;
    });
}

ZD_API int ZD_GetCaptureDeviceCapacity(void* handle, const DEV_NAME* device,
                                       DEV_CAPACITY* capacities, int* count)
{
    ZD_TRACE("ZD_GetCaptureDeviceCapacity(device=%s,count=%d)", traceDevice(device).c_str(),
             count ? *count : -1);
    return withEngine("ZD_GetCaptureDeviceCapacity", handle, 0, [&](Engine& e) {
        if (!device || !count || (!capacities && *count > 0))
            return 0;
        // The device is matched by its DEV_NAME; an unknown name returns 0 and leaves *count
        // untouched.
        const auto found = e.devices().find(*device);
        if (!found)
            return 0;
        const auto formats = found->formats();
        // Same in/out count as ZD_GetCaptureDevices, capped at ZD_MAX_CAPACITIES; with two formats
        // and *count = 10, two entries are copied and *count becomes 2.
        const size_t slots = static_cast<size_t>(std::clamp(*count, 0, ZD_MAX_CAPACITIES));
        const size_t n = std::min(slots, formats.size());
        for (size_t i = 0; i < n; ++i)
            capacities[i] = formats[i];
        *count = static_cast<int>(n);
        return 1;
    });
}

ZD_API int ZD_OpenDevice(void* handle, ZD_WINDOW_ID window, void* target, int keepAspect,
                         int videoRender, const DEV_NAME* video, const DEV_NAME* audio,
                         const DEV_CAPACITY* format, int queueBytes)
{
    // format is checked before the trace reads its fields, so a null format only changes what is
    // logged.
    if (format)
        ZD_TRACE("ZD_OpenDevice(video=%s,audio=%s,fmt=%dx%d@%d)", traceDevice(video).c_str(),
                 traceDevice(audio).c_str(), format->width, format->height, format->fps);
    else
        ZD_TRACE("ZD_OpenDevice(video=%s,audio=%s,fmt=)", traceDevice(video).c_str(),
                 traceDevice(audio).c_str());
    return withEngine("ZD_OpenDevice", handle, 0, [&](Engine& e) {
        // Window and display options travel in the request; target, the two device names and
        // format go to open() separately, and its result is returned as is.
        session::DeviceSession::PreviewRequest request;
        request.window = window;
        request.keepAspect = keepAspect;
        request.videoRender = videoRender;
        request.queueBytes = queueBytes;
        return e.session().open(request, target, video, audio, format);
    });
}

ZD_API int ZD_CloseDevice(void* handle)
{
    ZD_TRACE("ZD_CloseDevice()");
    return withEngine("ZD_CloseDevice", handle, 0, [&](Engine& e) { return e.session().close(); });
}

ZD_API int ZD_GetCurrentDeviceCapacity(void* handle, DEV_CAPACITY* format, char* description)
{
    ZD_TRACE("ZD_GetCurrentDeviceCapacity()");
    return withEngine("ZD_GetCurrentDeviceCapacity", handle, 0,
                      [&](Engine& e) { return e.session().currentFormat(format, description); });
}

ZD_API int ZD_StartUSBDeviceListen(void* handle, void* target)
{
    ZD_TRACE("ZD_StartUSBDeviceListen()");
    return withEngine("ZD_StartUSBDeviceListen", handle, 0,
                      [&](Engine& e) { return e.session().hotplug().listen(target); });
}

ZD_API int ZD_QueryDeviceLost(void* handle, const char* layerKey, void* notification, int* lost)
{
    ZD_TRACE("ZD_QueryDeviceLost(layer=%s)", test::traceText(layerKey).c_str());
    return withEngine("ZD_QueryDeviceLost", handle, 0, [&](Engine& e) {
        // Tests name a layer that a removal takes away: "ZD_QueryDeviceLost.<key>".
        long long scripted = 0;
        // A scripted entry named after the layer answers without asking the engine, and it is only
        // looked up when both lost and layerKey are given.
        if (lost && layerKey &&
            test::TestScript::lookup(("ZD_QueryDeviceLost." + boundedText(layerKey)).c_str(),
                                     scripted)) {
            *lost = static_cast<int>(scripted);
            return 1;
        }
        const std::string key = boundedText(layerKey);
        // An empty key sends the query to the session; a layer key needs the notification
        // translated by findNotification and a live canvas, and otherwise the call returns 0.
        if (key.empty())
            return e.session().queryLost(notification, lost);
        DeviceNotification n;
        if (!lost || !e.findNotification(notification, n))
            return 0;
        live::LiveCanvas* canvas = e.component<live::LiveCanvas>();
        return canvas ? canvas->queryLost(key, n, lost) : 0;
    });
}

ZD_API int ZD_PreviewEnable(void* handle, int* enable)
{
    if (enable)
        ZD_TRACE("ZD_PreviewEnable(enable=%d)", *enable);
    else
        ZD_TRACE("ZD_PreviewEnable(enable=query)");
    return withEngine("ZD_PreviewEnable", handle, 0,
                      [&](Engine& e) { return e.session().previewSwitch(enable); });
}

ZD_API int ZD_GetCaptureAmpValue(void* handle, const char* deviceName, VIDEOAMPVALUE* value)
{
    ZD_TRACE("ZD_GetCaptureAmpValue(device=%s)", test::traceText(deviceName).c_str());
    return withEngine("ZD_GetCaptureAmpValue", handle, 0, [&](Engine& e) {
        // The name is cut to the size of DEV_NAME::name, the same bound that device names have in
        // DEV_NAME.
        return e.session().ampValues(boundedText(deviceName, sizeof(DEV_NAME::name)), value);
    });
}

ZD_API int ZD_SetCaptureAmpValue(void* handle, const char* deviceName, const VIDEOAMPVALUE* value)
{
    ZD_TRACE("ZD_SetCaptureAmpValue(device=%s)", test::traceText(deviceName).c_str());
    return withEngine("ZD_SetCaptureAmpValue", handle, 0, [&](Engine& e) {
        return e.session().setAmpValues(boundedText(deviceName, sizeof(DEV_NAME::name)), value);
    });
}

ZD_API int ZD_4k30_hdr_getset_hdrflag(void* handle, int set, int* flag)
{
    ZD_TRACE("ZD_4k30_hdr_getset_hdrflag(set=%d,flag=%d)", set, flag ? *flag : -1);
    // set and flag go to hdrFlag unchanged; the trace prints -1 when flag is null.
    return withEngine("ZD_4k30_hdr_getset_hdrflag", handle, 0,
                      [&](Engine& e) { return e.session().hdrFlag(set, flag); });
}

ZD_API int ZD_4k30_hdr_getSourceInfo(void* handle, SOURCE_INFO_4K30* info)
{
    ZD_TRACE("ZD_4k30_hdr_getSourceInfo()");
    return withEngine("ZD_4k30_hdr_getSourceInfo", handle, 0,
                      [&](Engine& e) { return e.session().sourceInfo(info); });
}

} // extern "C"
