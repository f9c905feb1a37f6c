// Lifecycle, callback, log, locale and system figures.
#include "api/apientry.h"
#include "core/errortext.h"
#include "core/localstrings.h"
#include "core/log.h"
#include "core/messagecallback.h"
#include "core/systeminfo.h"
#include "devices/devicemanager.h"
#include "live/canvasdeviceprovider.h"
#include "session/devicesession.h"

#include <cstdarg>
#include <cstring>

namespace zd::api
{

// Log::write may throw; swallowing that keeps the noexcept promise, since an exception escaping
// here would call std::terminate.
void logFailure(const char* call, const char* what) noexcept
{
    try {
        Log::write(ZD_LOG_ERROR, "vazURIdav: %s failed: %s", call, what ? what : "");
    } catch (...) {
    }
}

} // namespace zd::api

using namespace zd;
using namespace zd::api;

extern "C" {

ZD_API int ZD_Initalize(void** handle, const char* appDataDir, const char* programDir,
                        const char* resourceDir, const char* appName, const char* appVersion)
{
    ZD_TRACE("ZD_Initalize(appData=%s,program=%s,resources=%s,app=%s,version=%s)",
             test::traceText(appDataDir).c_str(), test::traceText(programDir).c_str(),
             test::traceText(resourceDir).c_str(), test::traceText(appName).c_str(),
             test::traceText(appVersion).c_str());
    // The handle is cleared outside the guard, so the caller gets null on every failure, a throw
    // inside the body included.
    if (handle)
        *handle = nullptr;
    // scriptable is false, the last argument, so a test script cannot fake the result: a scripted
    // 1 would skip the body and leave the handle null.
    return guarded(
        "ZD_Initalize", 0,
        [&] {
            if (!handle)
                return 0;
            EngineConfig config;
            // The caller's texts are copied through boundedText, with the application name and
            // version capped at 256.
            config.appDataDir = boundedText(appDataDir);
            config.programDir = boundedText(programDir);
            config.resourceDir = boundedText(resourceDir);
            config.appName = boundedText(appName, 256);
            config.appVersion = boundedText(appVersion, 256);
            Log::setFolder(config.appDataDir);
            auto engine = std::make_shared<Engine>(config);
            // The session and the canvas provider are attached before start(), and the handle is
            // registered only after start returns, so no caller can find a half-started engine
            // through the registry.
            session::DeviceSession::attachTo(*engine);
            engine->devices().addUnlisted(std::make_shared<live::CanvasDeviceProvider>(*engine));
            engine->start();
            *handle = EngineRegistry::add(engine);
            // Where the program and its resources were found: the first thing
            // to know about a copy that misbehaves after an install.
            Log::write(ZD_LOG_NORMAL,
                       "vazURIdav: engine started for %s %s (program %s, resources %s)",
                       config.appName.c_str(), config.appVersion.c_str(), config.programDir.c_str(),
                       config.resourceDir.c_str());
            return 1;
        },
        false);
}

ZD_API int ZD_Release(void** handle)
{
    ZD_TRACE("ZD_Release()");
    return guarded(
        "ZD_Release", 0,
        [&] {
            if (!handle)
                return 0;
            // take removes the engine from the registry first, so new calls with this handle get
            // their failure value while shutdown runs; calls that already hold a shared_ptr keep
            // the engine alive. An unknown or already released handle gives 0 and leaves *handle
            // as it was.
            std::shared_ptr<Engine> engine = EngineRegistry::take(*handle);
            if (!engine)
                return 0;
            *handle = nullptr;
            engine->shutdown();
            return 1;
        },
        false);
}

ZD_API int ZD_SetMainMessageCallBack(ZD_MESSAGE_CALLBACK callback, void* context)
{
    ZD_TRACE("ZD_SetMainMessageCallBack(set=%d)", callback ? 1 : 0);
    // Scriptable, as by default, so a test can fake the result; the callback is then left unset.
    return guarded("ZD_SetMainMessageCallBack", 0, [&] {
        MessageCallback::set(callback, context);
        return 1;
    });
}

ZD_API void ZD_Log(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The va_list is used once, inside the guard, and va_end still runs when writev throws,
    // because guardedVoid catches the exception.
    guardedVoid("ZD_Log", [&] { Log::writev(level, format, args); });
    va_end(args);
}

ZD_API int ZD_SetLocalString(int id, const char* text)
{
    ZD_TRACE("ZD_SetLocalString(id=%d,text=%s)", id, test::traceText(text).c_str());
    return guarded("ZD_SetLocalString", 0, [&] {
        // A null text fails without calling LocalStrings; any other text is cut to kMaxTextBytes
        // before it is stored.
        return text && LocalStrings::set(id, boundedText(text, LocalStrings::kMaxTextBytes)) ? 1
                                                                                             : 0;
    });
}

ZD_API int ZD_GetCurrentLocaLang(char* buffer, int size)
{
    ZD_TRACE("ZD_GetCurrentLocaLang(size=%d)", size);
    return guarded("ZD_GetCurrentLocaLang", 0, [&] {
        if (!buffer || size <= 0)
            return 0;
        const std::string word = SystemInfo::languageWord();
        // The terminator needs room too: a 5-byte word needs a size of at least 6, and with size 5
        // the buffer gets an empty string and the result is 0.
        if (word.size() + 1 > static_cast<size_t>(size)) {
            // A cut word would name another language or none.
            buffer[0] = '\0';
            return 0;
        }
        std::memcpy(buffer, word.c_str(), word.size() + 1);
        return 1;
    });
}

ZD_API int ZD_GetCpuUsageAndMemory(double* cpuPercent, double* memoryFraction)
{
    ZD_TRACE("ZD_GetCpuUsageAndMemory()");
    return guarded("ZD_GetCpuUsageAndMemory", 0, [&] {
        // 0 comes at once only when both pointers are null; otherwise each figure asked for is
        // filled when it can be had, and one missing figure gives 0 while the other may still have
        // been written.
        if (!cpuPercent && !memoryFraction)
            return 0;
        bool ok = true;
        double value = 0.0;
        if (cpuPercent) {
            if (SystemInfo::processCpuPercent(value))
                *cpuPercent = value;
            else
                ok = false;
        }
        if (memoryFraction) {
            if (SystemInfo::processMemoryFraction(value))
                *memoryFraction = value;
            else
                ok = false;
        }
        return ok ? 1 : 0;
    });
}

ZD_API const char* ZD_GetUERRString(int code)
{
    ZD_TRACE("ZD_GetUERRString(code=%d)", code);
    // A pointer result is not integral, so the script lookup is skipped; a throw gives nullptr.
    return guarded<const char*>("ZD_GetUERRString", nullptr, [&] { return ErrorText::text(code); });
}

} // extern "C"
