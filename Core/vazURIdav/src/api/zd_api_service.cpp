// The maker's web services: feedback and news, over the engine's HTTP client.
// Without a configured service address (service/serviceaddress.h) no request
// is made and the calls fail cleanly.
#include "api/apientry.h"
#include "net/httpclient.h"
#include "service/feedbackpacket.h"
#include "service/newsreply.h"
#include "service/serviceaddress.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zd;
using namespace zd::api;

namespace
{

// Writes text into message only when the caller gave one, bounded by ZD_TEXT_BUFFER_BYTES through
// copyText.
void setMessage(char* message, const std::string& text)
{
    if (message != nullptr)
        copyText(message, ZD_TEXT_BUFFER_BYTES, text);
}

} // namespace

extern "C" {

ZD_API char* ZD_package_feedback_data(const char* name, const char* email, const char* report,
                                      int* length, char* message)
{
    // The user's name and address stay out of the trace.
    ZD_TRACE("ZD_package_feedback_data()");
    // Outputs are cleared before any work, so a null result leaves *length at 0 and an empty
    // message.
    if (length != nullptr)
        *length = 0;
    setMessage(message, std::string());
    return guarded<char*>("ZD_package_feedback_data", nullptr, [&]() -> char* {
        // report and length are required; name and email are passed on even when null.
        if (length == nullptr || report == nullptr)
            return nullptr;
        const std::string id = service::newFeedbackId();
        // Read one byte past each bound, so that the packet cuts it at a
        // character boundary rather than here.
        const std::string packet = service::buildFeedbackPacket(
            boundedText(name, service::kMaxFeedbackFieldBytes + 4),
            boundedText(email, service::kMaxFeedbackFieldBytes + 4),
            boundedText(report, service::kMaxFeedbackReportBytes + 4), id);
        // The packet is copied into malloc'd memory with its terminator; the caller owns it and
        // releases it with free, and *length counts the bytes without the terminator.
        char* block = static_cast<char*>(std::malloc(packet.size() + 1));
        if (block == nullptr)
            return nullptr;
        std::memcpy(block, packet.c_str(), packet.size() + 1);
        *length = static_cast<int>(packet.size());
        // On success, message carries the new feedback id.
        setMessage(message, id);
        return block;
    });
}

ZD_API int ZD_PostFeedback(const char* packet, int length, char* message)
{
    ZD_TRACE("ZD_PostFeedback(length=%d)", length);
    return guarded("ZD_PostFeedback", 0, [&] {
        // length must be between 1 and kMaxFeedbackPacketBytes; each failure below leaves its own
        // message text.
        if (packet == nullptr || length <= 0 ||
            static_cast<size_t>(length) > service::kMaxFeedbackPacketBytes) {
            setMessage(message, "no feedback packet");
            return 0;
        }
        zd::net::HttpRequest request;
        // The address is built from kFeedbackServiceEnv and the service path; an empty result
        // means no service is set up, and nothing is sent.
        request.url =
            service::serviceUrl(service::kFeedbackServiceEnv, service::kFeedbackServicePath);
        if (request.url.empty()) {
            setMessage(message, "no feedback service configured");
            return 0;
        }
        request.post = true;
        // Assigned with an explicit length, so the packet need not be NUL-terminated and all
        // length bytes are sent.
        request.body.assign(packet, static_cast<size_t>(length));
        request.contentType = "application/json";
        // The reply lands in a fixed buffer of kMaxFeedbackReplyBytes, and only outcome.replyBytes
        // of it are parsed.
        std::vector<char> reply(service::kMaxFeedbackReplyBytes);
        request.buffer = reply.data();
        request.bufferBytes = reply.size();
        const zd::net::HttpOutcome outcome = zd::net::Perform(request);
        if (outcome.result != zd::net::kHttpOk) {
            setMessage(message, "feedback service not reached");
            return 0;
        }
        if (!service::parseFeedbackReply(reply.data(), outcome.replyBytes)) {
            setMessage(message, "feedback refused by the service");
            return 0;
        }
        setMessage(message, "feedback sent");
        return 1;
    });
}

ZD_API POPUP_AD_DATA* ZD_GetPopupAd_Data(const char* query)
{
    ZD_TRACE("ZD_GetPopupAd_Data(query=%s)", test::traceText(query).c_str());
    return guarded<POPUP_AD_DATA*>("ZD_GetPopupAd_Data", nullptr, [&]() -> POPUP_AD_DATA* {
        const std::string base =
            service::serviceUrl(service::kNewsServiceEnv, service::kNewsServicePath);
        // No service address or a null query yields null without a request.
        if (base.empty() || query == nullptr)
            return nullptr;
        zd::net::HttpRequest request;
        // The query is cut to 1024 bytes and percent-encoded before it is joined to the URL after
        // ?q=.
        request.url = base + "?q=" + service::percentEncode(boundedText(query, 1024));
        std::vector<char> reply(service::kMaxNewsReplyBytes);
        request.buffer = reply.data();
        request.bufferBytes = reply.size();
        const zd::net::HttpOutcome outcome = zd::net::Perform(request);
        if (outcome.result != zd::net::kHttpOk)
            return nullptr;
        POPUP_AD_DATA parsed;
        if (!service::parseNewsReply(reply.data(), outcome.replyBytes, parsed)) {
            // Only the reply's size is logged, not its content.
            ZD_Log(ZD_LOG_ERROR, "News reply of %zu bytes not understood", outcome.replyBytes);
            return nullptr;
        }
        // A copy allocated with new; the caller receives ownership, and null on every failure.
        return new POPUP_AD_DATA(parsed);
    });
}

} // extern "C"
