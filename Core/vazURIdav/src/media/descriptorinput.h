// A media file read through a descriptor its caller opened and checked, so
// that what is read is that file, whatever its path names by the time the
// reading starts (a file at a path others may replace). The reading goes
// through custom I/O at offsets of its own (pread): the descriptor's offset
// is neither used nor moved, and the descriptor stays the caller's.
#pragma once

#include "media/avholders.h"
#include "media/mediafile.h"

#include <cstdint>

namespace zd::media
{

class DescriptorInput
{
public:
    DescriptorInput() = default;
    DescriptorInput(const DescriptorInput&) = delete;
    DescriptorInput& operator=(const DescriptorInput&) = delete;

    // Opens the regular file behind fd from its start and finds its
    // streams; false when fd is no regular file or cannot be read as media
    // (or as none of the allowed formats). allow.protocols bounds what the
    // formats may open beside it: nothing, when null. With endBytes of 0 or
    // more, the file is read as if it ended there.
    bool open(int fd, const MediaAllowList& allow, int64_t endBytes = -1);
    AVFormatContext* format() const { return m_format.get(); }

private:
    static int readPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);

    // The end of the file as read, in bytes; the file's own where below 0.
    int64_t size() const;

    int m_fd = -1;
    int64_t m_position = 0;
    int64_t m_end = -1;
    // Declared before the format context, which reads through it and so
    // must go first.
    AVIOContextPtr m_io;
    AVFormatInputPtr m_format;
};

} // namespace zd::media
