/*
 * Builds service addresses from environment variables and percent-encodes query text. serviceUrl
 * reads the variable on every call and returns an empty string to mean "no service".
 */
#include "service/serviceaddress.h"

#include <cstdlib>

namespace zd::service
{

std::string serviceUrl(const char* envName, const char* path)
{
    const char* value = std::getenv(envName);
    if (value == nullptr)
        return {};
    std::string base(value);
    // Blanks, tabs, CR and LF around the value are dropped, and a value made only of them counts
    // as unset.
    const size_t first = base.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const size_t last = base.find_last_not_of(" \t\r\n");
    base = base.substr(first, last - first + 1);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    if (base.empty())
        return {};
    return base + path;
}

std::string percentEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Only the RFC 3986 unreserved bytes stay as they are. A space becomes "%20", and each
        // byte of a multi-byte UTF-8 character is encoded on its own, in uppercase hex.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

} // namespace zd::service
