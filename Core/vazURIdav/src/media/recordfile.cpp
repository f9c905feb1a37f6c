/*
 * Implements RecordFile as the write and seek callbacks behind an FFmpeg custom I/O context. The
 * muxer writes into io(), and writePacket sends each buffer either to the RecordOutput or to the
 * descriptor, while seek moves only the descriptor. The first errno lands in m_writeError, and
 * every later write then fails at once with it. markWhole and sync are called between whole
 * pieces, and close cuts a failed file back to the last mark before its final sync.
 */
#include "media/recordfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/time.h>
}

namespace zd::media
{

namespace
{
constexpr int kBufferBytes = 256 * 1024;
}

std::unique_ptr<RecordFile> RecordFile::create(const std::string& path, int& errorNumber,
                                               std::shared_ptr<RecordOutput> output)
{
    errorNumber = 0;
    std::unique_ptr<RecordFile> f(new RecordFile);
    f->m_output = std::move(output);
    if (!f->m_output) {
        f->m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (f->m_fd < 0) {
            errorNumber = errno;
            return {};
        }
    }
    // With an output no seek callback is given, so the context cannot seek.
    f->m_io = makeCustomIo(kBufferBytes, true, f.get(), nullptr, &RecordFile::writePacket,
                           f->m_output ? nullptr : &RecordFile::seek);
    if (!f->m_io) {
        errorNumber = ENOMEM;
        return {};
    }
    f->m_lastSyncUs = av_gettime_relative();
    return f;
}

RecordFile::~RecordFile()
{
    close();
}

int RecordFile::writePacket(void* opaque, uint8_t* buf, int size)
{
    auto* self = static_cast<RecordFile*>(opaque);
    if (self->m_writeError)
        return AVERROR(self->m_writeError);
    if (self->m_output) {
        self->m_output->write(buf, static_cast<size_t>(size));
        self->m_position += size;
        return size;
    }
    int done = 0;
    // A short write goes on from where it stopped, and EINTR retries the same bytes.
    while (done < size) {
        const ssize_t n = ::write(self->m_fd, buf + done, static_cast<size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            self->m_writeError = errno;
            return AVERROR(errno);
        }
        // A write that takes no bytes at all is treated as a full disk.
        if (n == 0) {
            self->m_writeError = ENOSPC;
            return AVERROR(ENOSPC);
        }
        done += static_cast<int>(n);
    }
    self->m_position += size;
    return size;
}

int64_t RecordFile::seek(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<RecordFile*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat st;
        return fstat(self->m_fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is a flag, not a kind of position, so it is masked off before lseek sees
    // whence.
    const off_t r = ::lseek(self->m_fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    if (r < 0)
        return AVERROR(errno);
    self->m_position = static_cast<int64_t>(r);
    return static_cast<int64_t>(r);
}

void RecordFile::markWhole()
{
    // The mark moves only when avio_tell equals the descriptor's position, that is, when FFmpeg's
    // buffer is empty: with avio_tell at 4096 and 4000 bytes written, the mark stays where it was.
    if (m_io && !m_writeError && !m_io->error && avio_tell(m_io.get()) == m_position)
        m_wholeBytes = m_position;
}

void RecordFile::sync(int64_t syncEveryUs)
{
    if (!m_io || m_fd < 0)
        return;
    const int64_t now = av_gettime_relative();
    if (syncEveryUs > 0 && now - m_lastSyncUs < syncEveryUs)
        return;
    m_lastSyncUs = now;
    avio_flush(m_io.get());
    // EINVAL and EROFS mean the descriptor cannot be synced, which does not count as a write
    // error.
    if (!m_writeError && ::fdatasync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        m_writeError = errno;
}

int RecordFile::close()
{
    if (m_io) {
        avio_flush(m_io.get());
        m_io.reset();
    }
    if (m_output) {
        m_output->close();
        m_output.reset();
    }
    if (m_fd >= 0) {
        // A failed write may have left part of a piece at the end: players
        // refuse an MP4 whose last fragment header is cut, so the file goes
        // back to the end of the last whole one and keeps playing.
        // Should the cut fail, the failure is already known and reported.
        const int cut = m_writeError ? ::ftruncate(m_fd, static_cast<off_t>(m_wholeBytes)) : 0;
        (void)cut;
        if (!m_writeError && ::fdatasync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
            m_writeError = errno;
        // Only the first errno is kept, so a close failure is recorded only when no earlier write
        // failed.
        if (::close(m_fd) != 0 && !m_writeError && errno != EINTR)
            m_writeError = errno;
        m_fd = -1;
    }
    return m_writeError;
}

} // namespace zd::media
