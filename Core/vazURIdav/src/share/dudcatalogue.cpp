/*
 * Reads the recorded-files list as fixed 464-byte records and turns each into a DudEntry: name,
 * path, id, thumbnail path, added time and, for a video, a length parsed from its description.
 * parse works on raw bytes alone. load reads files.dat from the application-data folder, parses
 * it, then fills in each entry's size from the file system. find is the linear lookup by id that
 * parse also uses to drop duplicate ids.
 */
#include "share/dudcatalogue.h"

#include "core/regularfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace zd::share
{

namespace
{

std::string fieldText(const uint8_t* field, size_t bytes)
{
    // The text ends at the first NUL, or fills the whole field when there is none; a 128-byte name
    // field holding "clip" followed by zeros gives "clip".
    const void* nul = std::memchr(field, 0, bytes);
    const size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : bytes;
    return std::string(reinterpret_cast<const char*>(field), n);
}

uint32_t le32(const uint8_t* p)
{
    // Assembled little-endian whatever the host order: bytes 01 02 00 00 give 0x201.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The files list's rule: the last three bytes of the path are "mp4", ".ts" or
// "mov", compared case-sensitively.
bool isVideoPath(const std::string& path)
{
    // Paths under four characters are never video, so a bare "mp4" is not, while "a.ts" is, as its
    // tail is ".ts".
    if (path.size() < 4)
        return false;
    const std::string tail = path.substr(path.size() - 3);
    return tail == "mp4" || tail == ".ts" || tail == "mov";
}

// A recording's description starts with its length, "hours:minutes:seconds,"
// (hours of two to five digits); anything else leaves it unknown.
int durationOf(const std::string& info)
{
    const size_t firstColon = info.find(':');
    // Take "1:02:03, ...": the first colon is at 1, the second colon at 4 and the comma at 7, so
    // it passes. Hours are the one to five digits before the first colon.
    if (firstColon == std::string::npos || firstColon < 1 || firstColon > 5 ||
        info.size() < firstColon + 7 || info[firstColon + 3] != ':' || info[firstColon + 6] != ',')
        return -1;
    auto digit = [&](size_t i) { return info[i] >= '0' && info[i] <= '9'; };
    int hours = 0;
    for (size_t i = 0; i < firstColon; ++i) {
        if (!digit(i))
            return -1;
        hours = hours * 10 + (info[i] - '0');
    }
    for (size_t i : {firstColon + 1, firstColon + 2, firstColon + 4, firstColon + 5})
        if (!digit(i))
            return -1;
    const int minutes = (info[firstColon + 1] - '0') * 10 + (info[firstColon + 2] - '0');
    const int seconds = (info[firstColon + 4] - '0') * 10 + (info[firstColon + 5] - '0');
    if (minutes > 59 || seconds > 59)
        return -1;
    // "1:02:03," yields 1*3600 + 2*60 + 3 = 3723 seconds, while "1:60:00," fails the 59 limit and
    // gives -1.
    return hours * 3600 + minutes * 60 + seconds;
}

} // namespace

DudEntries DudCatalogue::parse(const uint8_t* data, size_t size, const std::string& appDataDir)
{
    DudEntries entries;
    if (!data)
        return entries;
    // A 1000-byte input gives two records, and its last 72 bytes are ignored; nothing past record
    // 100000 is read.
    const size_t count = std::min(size / kRecordBytes, kMaxEntries);
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Record layout read below: name at 0 (128 bytes), description at 128 (60), added time at
        // 188, path at 192 (256), and the two id words at 448 and 452.
        const uint8_t* r = data + i * kRecordBytes;
        DudEntry e;
        e.name = fieldText(r, 128);
        e.path = fieldText(r + 192, 256);
        char id[24];
        // Each word prints as at least four hex digits, so words 1 and 0x2a give "0001002a"; two
        // full eight-digit words still fit in id.
        std::snprintf(id, sizeof id, "%04x%04x", le32(r + 448), le32(r + 452));
        e.id = id;
        e.thumbPath = appDataDir + "/Thumbs/" + e.id + ".png";
        e.video = isVideoPath(e.path);
        e.addedTime = static_cast<int32_t>(le32(r + 188));
        if (e.video)
            e.durationSeconds = durationOf(fieldText(r + 128, 60));
        if (e.path.empty() || find(entries, e.id))
            continue; // nothing to serve, or the id is taken: the first keeps it
        entries.push_back(std::move(e));
    }
    return entries;
}

DudEntries DudCatalogue::load(const std::string& appDataDir)
{
    std::string bytes;
    if (readRegularFile(appDataDir + "/files.dat", {kMaxEntries * kRecordBytes, true}, bytes) !=
        RegularFileRead::Ok)
        return {};
    DudEntries entries =
        parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), appDataDir);
    for (DudEntry& e : entries) {
        // The server sends regular files only, never through a link.
        struct stat st;
        // An entry whose file is missing, a link or not a regular file keeps bytes at -1 but stays
        // in the list.
        if (::lstat(e.path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            e.bytes = static_cast<int64_t>(st.st_size);
    }
    return entries;
}

const DudEntry* DudCatalogue::find(const DudEntries& entries, const std::string& id)
{
    for (const DudEntry& e : entries)
        if (e.id == id)
            return &e;
    return nullptr;
}

} // namespace zd::share
