// C entry points of the engine's HTTP client.
#include "api/apientry.h"
#include "net/httpclient.h"

#include <climits>

namespace
{

// Shared by the GET and POST entries. size is in/out: on entry the buffer's capacity in bytes, on
// return the reply's byte count, clamped to INT_MAX, so a 3,000,000,000-byte reply reports
// 2147483647.
int Transfer(const char* url, bool post, const char* body, const char* filePath, char* buffer,
             int* size)
{
    using namespace zd::net;
    try {
        // A buffer needs a non-negative size to bound it; otherwise nothing is sent and *size, if
        // given, becomes 0.
        if (buffer != nullptr && (size == nullptr || *size < 0)) {
            if (size != nullptr)
                *size = 0;
            return kHttpBadArgument;
        }
        HttpRequest request;
        if (url != nullptr)
            request.url = url;
        request.post = post;
        if (post && body != nullptr)
            request.body = body;
        if (filePath != nullptr)
            request.filePath = filePath;
        request.buffer = buffer;
        // Without a buffer the capacity is 0, yet *size still receives the reply length
        // afterwards.
        request.bufferBytes = buffer != nullptr ? static_cast<size_t>(*size) : 0;

        const HttpOutcome outcome = Perform(request);
        if (size != nullptr)
            *size = outcome.replyBytes > static_cast<size_t>(INT_MAX)
                        ? INT_MAX
                        : static_cast<int>(outcome.replyBytes);
        return outcome.result;
    } catch (...) {
        // Any exception leaves *size at 0 and reports kHttpInternal.
        if (size != nullptr)
            *size = 0;
        return kHttpInternal;
    }
}

} // namespace

extern "C" {

ZD_API int ZD_ReadInternetFile(const char* url, const char* filePath, char* buffer, int* size)
{
    ZD_TRACE("ZD_ReadInternetFile(url=%s,file=%s)", zd::test::traceText(url).c_str(),
             zd::test::traceText(filePath).c_str());
    return zd::api::guarded("ZD_ReadInternetFile", static_cast<int>(zd::net::kHttpInternal),
                            [&] { return Transfer(url, false, nullptr, filePath, buffer, size); });
}

ZD_API int ZD_PostInternetData(const char* url, const char* body, char* buffer, int* size)
{
    ZD_TRACE("ZD_PostInternetData(url=%s)", zd::test::traceText(url).c_str());
    // POST with a body and no file path; ZD_ReadInternetFile is the GET form that may name a file.
    return zd::api::guarded("ZD_PostInternetData", static_cast<int>(zd::net::kHttpInternal),
                            [&] { return Transfer(url, true, body, nullptr, buffer, size); });
}
}
