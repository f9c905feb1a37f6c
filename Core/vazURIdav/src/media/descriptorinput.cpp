/*
 * Opens a media file through a descriptor the caller already holds, reading it with custom I/O.
 * open checks that the descriptor is a regular file and resets anything from an earlier open. It
 * then builds a read-only custom I/O context whose callbacks are readPacket and seek, and hands a
 * format context over it to openFormatInput. The callbacks keep their own byte position in
 * m_position and read with pread, so the descriptor's own offset is neither used nor moved. When
 * m_end is 0 or more it caps what is visible: readPacket stops there, and size() reports the
 * smaller of it and the file's size.
 */
#include "media/descriptorinput.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace zd::media
{

namespace
{

constexpr int kIoBytes = 64 * 1024;

// A protocol list no protocol matches: the file comes through the
// descriptor, and a format that would open another name (an MP4's data
// references) opens none.
constexpr const char* kNoProtocol = "none";

} // namespace

bool DescriptorInput::open(int fd, const MediaAllowList& allow, int64_t endBytes)
{
    // The format context goes first because it reads through m_io.
    m_format.reset();
    m_io.reset();
    struct stat st {
    };
    // Only a regular file passes: a pipe, socket or directory cannot be read by offset, and seek
    // relies on reading by offset.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    m_fd = fd;
    m_position = 0;
    m_end = endBytes;
    // The opaque pointer is this, so both static callbacks reach m_fd, m_position and m_end. No
    // write callback is given because write is false.
    m_io = makeCustomIo(kIoBytes, false, this, &DescriptorInput::readPacket, nullptr,
                        &DescriptorInput::seek);
    AVFormatContext* raw = m_io ? avformat_alloc_context() : nullptr;
    if (!raw)
        return false;
    raw->pb = m_io.get();
    MediaAllowList held = allow;
    // A null protocol list becomes kNoProtocol, so a format can open nothing beside this file.
    if (!held.protocols)
        held.protocols = kNoProtocol;
    // On failure the context goes, and the custom I/O stays its owner's.
    return openFormatInput(raw, nullptr, held, m_format);
}

int64_t DescriptorInput::size() const
{
    struct stat st {
    };
    if (::fstat(m_fd, &st) != 0)
        return AVERROR(errno);
    // For example, with m_end 1000 and a file of 4000 bytes the size is 1000; with m_end -1 it is
    // 4000. A failing fstat comes back as a negative AVERROR.
    return m_end >= 0 ? std::min<int64_t>(m_end, st.st_size) : int64_t(st.st_size);
}

int DescriptorInput::readPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<DescriptorInput*>(opaque);
    int64_t wanted = size;
    // For example, with m_end 100 and position 90, a 64 KiB request is cut to 10 bytes.
    if (self->m_end >= 0)
        wanted = std::min(wanted, self->m_end - self->m_position);
    if (wanted <= 0)
        return AVERROR_EOF;
    ssize_t n = 0;
    // An interrupted pread is retried, so a signal does not show up as a read error.
    do {
        n = ::pread(self->m_fd, buffer, size_t(wanted), off_t(self->m_position));
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return AVERROR(errno);
    // pread returns 0 past the file's real end, which may come before m_end.
    if (n == 0)
        return AVERROR_EOF;
    self->m_position += n;
    return int(n);
}

int64_t DescriptorInput::seek(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<DescriptorInput*>(opaque);
    // The force flag is dropped: only the kind of seek matters here.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return self->size();
    int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = self->m_position;
    } else if (whence == SEEK_END) {
        base = self->size();
        if (base < 0)
            return base;
    } else if (whence != SEEK_SET) {
        return AVERROR(EINVAL);
    }
    int64_t to = 0;
    // A sum that overflows or falls before the start is refused. For example, SEEK_CUR from 10
    // with offset -20 gives -10. A seek past the end is allowed; the next read then returns EOF.
    if (__builtin_add_overflow(base, offset, &to) || to < 0)
        return AVERROR(EINVAL);
    self->m_position = to;
    return to;
}

} // namespace zd::media
