// The test controls of vazURIdav_test.h.
#include "api/apientry.h"
#include "core/enginethreadcounter.h"
#include "core/log.h"
#include "core/soundthreadpriority.h"
#include "core/systeminfo.h"
#include "live/livecanvas.h"
#include "live/liveencoder.h"
#include "live/liveoutput.h"
#include "session/devicesession.h"
#include "share/dudserver.h"
#include "vazURIdav_test.h"

#include <algorithm>
#include <cstring>

using namespace zd;
using namespace zd::api;

// ZDT_InjectReport casts the masked textPlace straight to Engine::TextPlace, which is right only
// while the test header's two values equal the engine's; this stops the build if they part.
static_assert(ZDT_TEXT_IN_PTR == Engine::TextInPtr && ZDT_TEXT_IN_LPARAM == Engine::TextInLParam,
              "text places of the test controls and the engine agree");

namespace
{

// A pair of figures handed to the caller, who may pass null for either; ok
// tells whether they stand for anything yet.
int putPair(bool ok, long long* first, int64_t firstValue, long long* second, int64_t secondValue)
{
    // Both figures are written whatever ok says, so the callers here hand back the -1 they start
    // from unless the session overwrote it; ok decides only the result.
    if (first)
        *first = firstValue;
    if (second)
        *second = secondValue;
    return ok ? 1 : 0;
}

} // namespace

extern "C" {

ZD_API void ZDT_ScriptResult(const char* call, long long value)
{
    guardedVoid("ZDT_ScriptResult", [&] { test::TestScript::set(call, value); });
}

ZD_API void ZDT_ClearScript(const char* call)
{
    guardedVoid("ZDT_ClearScript", [&] { test::TestScript::clear(call); });
}

ZD_API int ZDT_InjectReport(void* handle, void* target, unsigned int msg, unsigned long wParam,
                            long long lParam, const char* text, int textPlace)
{
    return guarded(
        "ZDT_InjectReport", 0,
        [&] {
            // The engine cannot be destroyed while this shared_ptr holds it, so it stays usable
            // for the whole call.
            std::shared_ptr<Engine> e = EngineRegistry::find(handle);
            if (!e)
                return 0;
            // Only the two place bits count: textPlace 7 gives 3 (both places), 4 gives 0.
            const int place = textPlace & Engine::TextInBoth;
            // Without text or without a place, the report is posted as given: lParam untouched and
            // ptr null.
            if (!text || place == 0)
                return e->post(target, msg, wParam, lParam, nullptr) ? 1 : 0;
            // The text is cut to kMaxKeptText here; keepText then copies it and the copy goes to
            // ptr, lParam or both.
            return e->postText(target, msg, wParam, boundedText(text, Engine::kMaxKeptText),
                               static_cast<Engine::TextPlace>(place), lParam)
                       ? 1
                       : 0;
        },
        false);
}

ZD_API int ZDT_WaitReportsDelivered(void* handle, int timeoutMs)
{
    return guarded(
        "ZDT_WaitReportsDelivered", 0,
        [&] {
            std::shared_ptr<Engine> e = EngineRegistry::find(handle);
            // 0 for an unknown handle and whenever waitReportsDelivered gives false.
            return e && e->waitReportsDelivered(timeoutMs) ? 1 : 0;
        },
        false);
}

ZD_API int ZDT_AddDevice(void* handle, const char* deviceJson)
{
    return guarded(
        "ZDT_AddDevice", 0,
        [&] {
            std::shared_ptr<Engine> e = EngineRegistry::find(handle);
            if (!e || !deviceJson)
                return 0;
            // Taken up to one byte past kMaxFileBytes, so a description over the limit still
            // reaches parseDevice longer than the limit instead of being cut to exactly it.
            const std::string text =
                boundedText(deviceJson, devices::DeviceScript::kMaxFileBytes + 1);
            devices::ScriptedDeviceDescription desc;
            std::string error;
            if (!devices::DeviceScript::parseDevice(text.data(), text.size(), desc, error)) {
                // A description that does not parse is logged with the parser's error and adds no
                // device.
                Log::write(ZD_LOG_ERROR, "vazURIdav: device not added: %s", error.c_str());
                return 0;
            }
            return e->session().hotplug().plug(desc) ? 1 : 0;
        },
        false);
}

ZD_API int ZDT_RemoveDevice(void* handle, const char* path)
{
    return guarded(
        "ZDT_RemoveDevice", 0,
        [&] {
            std::shared_ptr<Engine> e = EngineRegistry::find(handle);
            if (!e || !path)
                return 0;
            // The path is bounded by the size of the path field of DEV_NAME.
            return e->session().hotplug().unplug(boundedText(path, sizeof(DEV_NAME::path))) ? 1 : 0;
        },
        false);
}

ZD_API void ZDT_EnableTrace(int on)
{
    test::CallTrace::setOn(on != 0);
}

ZD_API int ZDT_ReadTrace(char* buffer, int size)
{
    return guarded(
        "ZDT_ReadTrace", 0,
        [&] {
            // Reading the trace also switches tracing on, as clearing it does.
            test::CallTrace::setOn(true);
            const std::string text = test::CallTrace::text();
            if (buffer && size > 0) {
                // At most size - 1 bytes are copied and a NUL always follows: with size 5 and a
                // 12-byte trace, 4 bytes land and 12 comes back, so a result of size or more tells
                // the caller the copy was cut.
                const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
                std::memcpy(buffer, text.data(), n);
                buffer[n] = '\0';
            }
            // The full length, capped at the int maximum; with a null buffer or a size of 0 or
            // less the call only reports the length.
            return static_cast<int>(std::min<size_t>(text.size(), 0x7FFFFFFF));
        },
        false);
}

ZD_API void ZDT_ClearTrace(void)
{
    guardedVoid("ZDT_ClearTrace", [] {
        test::CallTrace::setOn(true);
        test::CallTrace::clear();
    });
}

ZD_API int ZDT_EngineThreadCount(void)
{
    return EngineThreadCounter::count();
}

ZD_API int ZDT_LiveEngineCount(void)
{
    return guarded(
        "ZDT_LiveEngineCount", 0, [] { return EngineRegistry::count(); }, false);
}

ZD_API void ZDT_SetProcRoot(const char* folder)
{
    guardedVoid("ZDT_SetProcRoot", [&] { SystemInfo::setProcRoot(boundedText(folder)); });
}

ZD_API int ZDT_LayerComposedRect(void* handle, const char* key, int* rect)
{
    return withEngine("ZDT_LayerComposedRect", handle, 0, [&](Engine& e) {
        live::LiveCanvas* canvas = e.component<live::LiveCanvas>();
        // The layer key is cut to 16 bytes; a null rect gives 0 without asking the canvas.
        return canvas && rect && canvas->composedRect(boundedText(key, 16), rect) ? 1 : 0;
    });
}

ZD_API long long ZDT_LiveServerPackets(void* handle, int index)
{
    return withEngine("ZDT_LiveServerPackets", handle, -1LL, [&](Engine& e) {
        live::LiveOutput* output = e.component<live::LiveOutput>();
        // -1 when no engine matches the handle or no output can be made; otherwise whatever
        // packetsSent gives for that index.
        return output ? output->packetsSent(index) : -1LL;
    });
}

ZD_API int ZDT_MonitorLatency(void* handle, long long* serverUs, long long* sampleUs)
{
    return withEngine("ZDT_MonitorLatency", handle, 0, [&](Engine& e) {
        int64_t server = -1, sample = -1;
        const bool playing = e.session().monitorLatency(&server, &sample);
        return putPair(playing, serverUs, server, sampleUs, sample);
    });
}

ZD_API int ZDT_MonitorGaps(void* handle, long long* dryRuns, long long* lateUs, long long* restarts,
                           long long* restartSilenceUs, long long* flushes,
                           long long* playingFlushes)
{
    return withEngine("ZDT_MonitorGaps", handle, 0, [&](Engine& e) {
        sound::SoundGaps gaps;
        // When the session has no figures, 0 comes back and no output is written.
        if (!e.session().monitorGaps(&gaps))
            return 0;
        if (dryRuns)
            *dryRuns = gaps.dryRuns;
        if (lateUs)
            *lateUs = gaps.lateUs;
        if (restarts)
            *restarts = gaps.restarts;
        if (restartSilenceUs)
            *restartSilenceUs = gaps.restartSilenceUs;
        if (flushes)
            *flushes = gaps.flushes;
        if (playingFlushes)
            *playingFlushes = gaps.playingFlushes;
        return 1;
    });
}

ZD_API int ZDT_MonitorStartGiven(void* handle, long long* givenSamples, long long* startSamples)
{
    return withEngine("ZDT_MonitorStartGiven", handle, 0, [&](Engine& e) {
        int64_t given = -1, start = -1;
        const bool flushed = e.session().monitorStartGiven(&given, &start);
        return putPair(flushed, givenSamples, given, startSamples, start);
    });
}

ZD_API int ZDT_DelayMonitorStartNotice(void* handle, int ms)
{
    return withEngine("ZDT_DelayMonitorStartNotice", handle, 0, [&](Engine& e) {
        // Delays outside 0 to 500 ms are refused before the session sees them.
        if (ms < 0 || ms > 500)
            return 0;
        e.session().delayMonitorStartNotice(ms);
        return 1;
    });
}

ZD_API int ZDT_HoldMonitorFeed(void* handle, int ms)
{
    return withEngine("ZDT_HoldMonitorFeed", handle, 0, [&](Engine& e) {
        // The same 0 to 500 ms range; a false from holdMonitorFeed itself also gives 0.
        return ms >= 0 && ms <= 500 && e.session().holdMonitorFeed(ms) ? 1 : 0;
    });
}

ZD_API int ZDT_SoundThreads(int* tids, int max)
{
    return guarded(
        "ZDT_SoundThreads", 0,
        [&] {
            const std::vector<pid_t> threads = SoundThreadPriority::threads();
            // Copies the first min(max, count) ids: with five sound threads and max 3, tids[0..2]
            // are filled and 5 comes back. A null tids or a max of 0 or less fills nothing.
            for (int i = 0; tids && i < std::min(max, static_cast<int>(threads.size())); ++i)
                tids[i] = threads[static_cast<size_t>(i)];
            return static_cast<int>(threads.size());
        },
        false);
}

ZD_API void ZDT_SetShareIdleTimeout(int seconds)
{
    // Goes to the share server class as a whole, not to any one engine.
    guardedVoid("ZDT_SetShareIdleTimeout",
                [&] { share::DudServer::setIdleTimeoutForTests(seconds); });
}

ZD_API void ZDT_FailLiveEncoderOpen(int fail)
{
    guardedVoid("ZDT_FailLiveEncoderOpen",
                [&] { live::LiveEncoder::setOpenFailsForTests(fail != 0); });
}

} // extern "C"
