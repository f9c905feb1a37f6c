// Usage statistics: sent to the statistics service when one is configured
// (service/statssender.h), dropped at once otherwise. No call waits for the
// service, except the program's last (GA_SubmitByDelayExe), which gives the
// events still queued up to a second.
#include "api/apientry.h"
#include "service/statssender.h"

using namespace zd;
using namespace zd::api;

extern "C" {

ZD_API void GA_SetAppInfo(const char* product, const char* name, const char* version)
{
    // Each call of this file traces its arguments through traceText before it reaches the sender.
    ZD_TRACE("GA_SetAppInfo(product=%s,name=%s,version=%s)", test::traceText(product).c_str(),
             test::traceText(name).c_str(), test::traceText(version).c_str());
    guardedVoid("GA_SetAppInfo", [&] {
        // All three texts pass through boundedText before they reach the sender, as every caller
        // text in these calls does.
        service::StatsSender::instance().setApp(
            {boundedText(product), boundedText(name), boundedText(version)});
    });
}

ZD_API void GA_help_event_launch(const char* releaseDate, int flag)
{
    ZD_TRACE("GA_help_event_launch(date=%s,flag=%d)", test::traceText(releaseDate).c_str(), flag);
    guardedVoid("GA_help_event_launch", [&] {
        // Events are triples of kind, text and figure; the flag travels as its decimal text, so
        // flag 2 becomes "2".
        service::StatsSender::instance().post(
            {"launch", boundedText(releaseDate), std::to_string(flag)});
    });
}

ZD_API void GA_help_exit(void)
{
    ZD_TRACE("GA_help_exit()");
    // The exit event carries its kind only, with both other fields empty.
    guardedVoid("GA_help_exit", [] { service::StatsSender::instance().post({"exit", "", ""}); });
}

ZD_API void GA_SubmitByDelayExe(void)
{
    ZD_TRACE("GA_SubmitByDelayExe()");
    guardedVoid("GA_SubmitByDelayExe", [] { service::StatsSender::instance().finish(); });
}

ZD_API void GA_TrackClick(const char* key)
{
    ZD_TRACE("GA_TrackClick(key=%s)", test::traceText(key).c_str());
    guardedVoid("GA_TrackClick", [&] {
        // Clicks, screens and errors share one shape: the kind fixed by the call, the key bounded,
        // the third field empty.
        service::StatsSender::instance().post({"click", boundedText(key), ""});
    });
}

ZD_API void GA_TrackScreen(const char* key)
{
    ZD_TRACE("GA_TrackScreen(key=%s)", test::traceText(key).c_str());
    guardedVoid("GA_TrackScreen", [&] {
        service::StatsSender::instance().post({"screen", boundedText(key), ""});
    });
}

ZD_API void GA_TrackError(const char* key)
{
    ZD_TRACE("GA_TrackError(key=%s)", test::traceText(key).c_str());
    guardedVoid("GA_TrackError", [&] {
        service::StatsSender::instance().post({"error", boundedText(key), ""});
    });
}

ZD_API void GA_TrackLogging(const char* key, const char* value)
{
    ZD_TRACE("GA_TrackLogging(key=%s,value=%s)", test::traceText(key).c_str(),
             test::traceText(value).c_str());
    guardedVoid("GA_TrackLogging", [&] {
        // The one event whose third field comes from the caller; both of its texts are bounded.
        service::StatsSender::instance().post({"logging", boundedText(key), boundedText(value)});
    });
}

} // extern "C"
