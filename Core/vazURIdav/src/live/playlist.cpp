#include "live/playlist.h"

#include "core/regularfile.h"
#include "vazURIdav.h"

namespace zd::live
{

static_assert(zdplaylist::kFlaggedFiles == ZD_LAYER_LIST_FILES,
              "the editors read the flags where the engine writes them");

std::vector<std::string> PlayList::parse(const char* data, size_t size)
{
    // Only the entries of the reader's result are kept.
    return zdplaylist::parse(data, size).entries;
}

bool PlayList::load(const std::string& path, std::vector<std::string>& entries)
{
    std::string bytes;
    // At most kReadBytes are read; any result other than Ok returns false and leaves entries as
    // they were.
    if (readRegularFile(path, {zdplaylist::kReadBytes}, bytes) != RegularFileRead::Ok)
        return false;
    entries = parse(bytes.data(), bytes.size());
    return true;
}

} // namespace zd::live
