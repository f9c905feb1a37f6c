#include "recordlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "vazURIdav.h"

namespace
{

// flock, not fcntl's process-wide record lock: it belongs to the open file,
// so a listing the recording program itself makes while it records finds
// its own record held, as any other start does.
bool tryLock(int fd)
{
    int r = 0;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

} // namespace

RecordLock::~RecordLock()
{
    release();
}

RecordLock::RecordLock(RecordLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path))
{
    other.m_path.clear();
}

RecordLock& RecordLock::operator=(RecordLock&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

bool RecordLock::create(const QString& path)
{
    release();
    QDir().mkpath(QFileInfo(path).path());
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || !tryLock(fd)) {
        const int error = errno;
        if (fd >= 0) {
            ::unlink(QFile::encodeName(path).constData());
            ::close(fd);
        }
        ZD_Log(ZD_LOG_ERROR, "The lock %s cannot be made: %s.", QFile::encodeName(path).constData(),
               std::strerror(error));
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
}

RecordLock::Claim RecordLock::claim(const QString& path)
{
    release();
    const QByteArray name = QFile::encodeName(path);
    const int fd =
        ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return Claim::Refused;
    struct stat held {
    };
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) {
        ::close(fd);
        return Claim::Refused;
    }
    if (!tryLock(fd)) {
        ::close(fd);
        return Claim::Held;
    }
    // Whoever dealt with the record before took its lock file away after
    // it: a lock on that file, taken since, stands for nothing, and whoever
    // holds the file now at its name decides.
    struct stat named {
    };
    if (::lstat(name.constData(), &named) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino) {
        ::close(fd);
        return Claim::Held;
    }
    m_fd = fd;
    m_path = path;
    return Claim::Taken;
}

void RecordLock::removeAndRelease()
{
    if (m_fd >= 0)
        ::unlink(QFile::encodeName(m_path).constData());
    release();
}

void RecordLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}
