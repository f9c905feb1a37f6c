/*
 * Reads the news service's line-based "key=value" reply into a POPUP_AD_DATA record. Each line is
 * split at its first "=", every key is checked against the set of keys already seen, and each
 * known key is parsed into a local with its own range. The record is written only after the whole
 * text has passed, so any failure leaves it all zeros.
 */
#include "service/newsreply.h"

#include "core/text.h"
#include "net/httpclient.h"

#include <cstring>
#include <set>
#include <string>
#include <string_view>

namespace zd::service
{

namespace
{

// Accepts an optional "-" and then decimal digits only. A "+", spaces, or a lone "-" fail. Eleven
// characters allow a sign and ten digits, and the range is checked after parsing. Example:
// "-32768" gives n = 32768, then value = -32768, which is inside the id range.
bool parseNumber(std::string_view text, long min, long max, long& value)
{
    if (text.empty() || text.size() > 11)
        return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        i = 1;
    }
    if (i == text.size())
        return false;
    long n = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        n = n * 10 + (text[i] - '0');
    }
    value = negative ? -n : n;
    return value >= min && value <= max;
}

bool isPageAddress(std::string_view url)
{
    // A url as long as the record's field, or longer, is rejected, so the field always has a byte
    // to spare. The header gives this as at most 1023 bytes.
    if (url.size() >= sizeof(POPUP_AD_DATA::url))
        return false;
    for (const char c : url) {
        // Spaces, control bytes and DEL fail. Bytes of 0x80 and above, as in UTF-8, pass on to
        // net::IsFetchableUrl.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return false;
    }
    return net::IsFetchableUrl(url);
}

} // namespace

bool parseNewsReply(const char* reply, size_t size, POPUP_AD_DATA& record)
{
    // Zeroed before any check, so every false return leaves an empty record.
    std::memset(&record, 0, sizeof record);
    if (reply == nullptr || size == 0 || size > kMaxNewsReplyBytes)
        return false;
    const std::string_view text(reply, size);
    // A NUL byte anywhere makes the whole reply invalid.
    if (text.find('\0') != std::string_view::npos)
        return false;

    // The views point into reply and are only used during this call. Unknown keys are recorded
    // too, so one given twice also fails.
    std::set<std::string_view> seen;
    bool haveId = false;
    // The defaults used when a key is absent: width 600, height 400, and 0 for the others.
    long id = 0, show = 0, delay = 0, force = 0, width = 600, height = 400;
    std::string_view url;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Past the last LF, start goes beyond the text and the loop ends. A final line without an
        // LF is still read.
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const size_t eq = line.find('=');
        // A line without "=", or with an empty key ("=5"), makes the reply invalid. It is not
        // skipped.
        if (eq == std::string_view::npos || eq == 0)
            return false;
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        if (!seen.insert(key).second)
            return false;
        bool ok = true;
        if (key == "id") {
            ok = parseNumber(value, -32768, 32767, id);
            haveId = ok;
        } else if (key == "show") {
            ok = parseNumber(value, 0, 1, show);
        } else if (key == "delay") {
            ok = parseNumber(value, 0, 86400, delay);
        } else if (key == "force") {
            ok = parseNumber(value, 0, 1, force);
        } else if (key == "width") {
            ok = parseNumber(value, 100, 4096, width);
        } else if (key == "height") {
            ok = parseNumber(value, 100, 4096, height);
        } else if (key == "url") {
            ok = isPageAddress(value);
            url = value;
        }
        if (!ok)
            return false;
    }
    // An id is required. show=1 also needs a url, so "id=3\nshow=1" is refused, while
    // "id=3\nshow=0" is accepted with an empty url.
    if (!haveId || (show != 0 && url.empty()))
        return false;

    // Each cast fits because parseNumber has already checked the range.
    record.newsId = static_cast<int16_t>(id);
    record.show = static_cast<int32_t>(show);
    record.closeDelaySecs = static_cast<int32_t>(delay);
    record.force = static_cast<int32_t>(force);
    record.width = static_cast<int32_t>(width);
    record.height = static_cast<int32_t>(height);
    copyText(record.url, sizeof record.url, url);
    return true;
}

} // namespace zd::service
