/*
 * Turns a request's method and path into a route, and a Range header into one byte span, using
 * only string checks and catalogue lookups. routeRequest relies on isEntryId and entryAfter to
 * accept only an exact prefix followed by the id of a listed entry. parseRange relies on
 * readNumber and skipSpaces to read a single range without overflow. isTsRecording and
 * contentTypeOf go by a case-insensitive file extension.
 */
#include "share/dudrequest.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace zd::share
{

namespace
{

// An id is 8 to 16 characters of digits and lowercase a to f. Uppercase hex, '/', '.' or an empty
// rest fail here, before any catalogue lookup.
bool isEntryId(const char* text)
{
    const size_t n = std::strlen(text);
    if (n < 8 || n > 16)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])) && (text[i] < 'a' || text[i] > 'f'))
            return false;
    return true;
}

const DudEntry* entryAfter(const char* path, const char* prefix, const DudEntries& entries)
{
    const size_t n = std::strlen(prefix);
    // The path must start with prefix, and the whole remainder must be an id, so "/file/<id>/x"
    // and a bare "/file/" both return null.
    if (std::strncmp(path, prefix, n) != 0 || !isEntryId(path + n))
        return nullptr;
    return DudCatalogue::find(entries, path + n);
}

// Digits only, no sign, no overflow.
bool readNumber(const char*& p, uint64_t& out)
{
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    uint64_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Fails before v*10 + digit could exceed UINT64_MAX, checking the bound without
        // multiplying. A failure makes parseRange return the whole file.
        if (v > (UINT64_MAX - digit) / 10)
            return false;
        v = v * 10 + digit;
        ++p;
    }
    out = v;
    return true;
}

void skipSpaces(const char*& p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
}

bool endsWith(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    // strcasecmp makes the match case-insensitive, so ".TS" and ".Mp4" match too.
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

} // namespace

DudRoute routeRequest(const char* method, const char* path, const DudEntries& entries)
{
    DudRoute route;
    // A null method or path leaves the default NotFound route.
    if (!method || !path)
        return route;
    if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
        route.kind = DudRoute::BadMethod;
        return route;
    }
    if (std::strcmp(path, "/") == 0 || std::strcmp(path, "/index.html") == 0) {
        route.kind = DudRoute::Page;
    } else if (std::strcmp(path, "/preview") == 0) {
        route.kind = DudRoute::Preview;
    } else if (std::strcmp(path, "/preview.mp4") == 0) {
        route.kind = DudRoute::PreviewMp4;
    } else if (const DudEntry* e = entryAfter(path, "/file/", entries)) {
        route.kind = DudRoute::File;
        route.entry = e;
    } else if (const DudEntry* t = entryAfter(path, "/thumb/", entries)) {
        route.kind = DudRoute::Thumb;
        route.entry = t;
    } else if (const DudEntry* p = entryAfter(path, "/play/", entries); p && isTsRecording(*p)) {
        route.kind = DudRoute::Play;
        route.entry = p;
    }
    return route;
}

DudByteRange parseRange(const char* header, uint64_t size)
{
    DudByteRange whole;
    whole.length = size;
    if (!header)
        return whole;
    const char* p = header;
    skipSpaces(p);
    if (strncasecmp(p, "bytes", 5) != 0)
        return whole;
    p += 5;
    skipSpaces(p);
    if (*p++ != '=')
        return whole;
    skipSpaces(p);
    uint64_t first = 0, last = 0;
    bool haveFirst = false, haveLast = false;
    if (*p != '-') {
        if (!readNumber(p, first))
            return whole;
        haveFirst = true;
    }
    skipSpaces(p);
    if (*p++ != '-')
        return whole;
    skipSpaces(p);
    if (std::isdigit(static_cast<unsigned char>(*p))) {
        if (!readNumber(p, last))
            return whole;
        haveLast = true;
    }
    skipSpaces(p);
    if (*p != '\0') // several ranges, or something else
        return whole;
    DudByteRange r;
    r.kind = DudByteRange::Partial;
    if (!haveFirst) {
        if (!haveLast)
            return whole;
        // The last n bytes.
        if (last == 0) {
            r.kind = DudByteRange::Unsatisfiable;
            return r;
        }
        // Suffix form: "bytes=-500" on 1000 bytes gives start 500 and length 500. A suffix longer
        // than the file is clamped to the whole file; an empty file cannot satisfy any suffix.
        const uint64_t n = last < size ? last : size;
        if (n == 0) {
            r.kind = DudByteRange::Unsatisfiable;
            return r;
        }
        r.start = size - n;
        r.length = n;
        return r;
    }
    if (haveLast && last < first)
        return whole; // not a valid range: ignored
    // Every start on an empty file is unsatisfiable. Past this check, size is at least 1, so size
    // - 1 cannot wrap.
    if (first >= size) {
        r.kind = DudByteRange::Unsatisfiable;
        return r;
    }
    // An end past the file is clamped to the last byte, so "bytes=200-" and "bytes=200-5000" on
    // 1000 bytes both give start 200 and length 800.
    const uint64_t end = haveLast && last < size - 1 ? last : size - 1;
    r.start = first;
    r.length = end - first + 1;
    return r;
}

bool isTsRecording(const DudEntry& entry)
{
    // Only entries marked as video count, whatever their extension.
    return entry.video && endsWith(entry.path, ".ts");
}

const char* contentTypeOf(const std::string& path)
{
    if (endsWith(path, ".mp4"))
        return "video/mp4";
    if (endsWith(path, ".ts"))
        return "video/mp2t";
    if (endsWith(path, ".mov"))
        return "video/quicktime";
    if (endsWith(path, ".flv"))
        return "video/x-flv";
    if (endsWith(path, ".png"))
        return "image/png";
    if (endsWith(path, ".jpg") || endsWith(path, ".jpeg"))
        return "image/jpeg";
    if (endsWith(path, ".bmp"))
        return "image/bmp";
    if (endsWith(path, ".gif"))
        return "image/gif";
    // Unknown extensions fall back to a generic binary type.
    return "application/octet-stream";
}

} // namespace zd::share
