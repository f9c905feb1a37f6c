#include "instancelock.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

InstanceLock::InstanceLock(const QString& folder) : m_folder(folder)
{
    m_folderFd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0)
        m_problem = folder + QStringLiteral(": ") + qt_error_string(errno);
}

InstanceLock::~InstanceLock()
{
    release();
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

void InstanceLock::release()
{
    // Closing the file gives the lock up; the file stays (see above).
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_taken = false;
}

bool InstanceLock::openFile()
{
    const QString path = m_folder + QLatin1Char('/') + QLatin1String(kFileName);
    // Only a regular file is ever a lock of ours: a link (never followed,
    // so that the lock cannot be made to create or hold a file elsewhere),
    // a pipe or a socket of that name is removed and the file made anew.
    // Two launches may both do so; the loser of the new file's creation
    // opens the winner's.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int fd =
            ::openat(m_folderFd, kFileName,
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
        const int openError = errno;
        struct stat st {
        };
        if (fd >= 0) {
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                m_fd = fd;
                return true;
            }
            ::close(fd);
        } else if (::fstatat(m_folderFd, kFileName, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                   S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
            m_problem = path + QStringLiteral(": ") + qt_error_string(openError);
            return false;
        }
        if (::unlinkat(m_folderFd, kFileName, 0) != 0 && errno != ENOENT) {
            m_problem = path + QStringLiteral(": ") + qt_error_string(errno);
            return false;
        }
    }
    m_problem = path + QStringLiteral(" is not a regular file");
    return false;
}

InstanceLock::State InstanceLock::tryTake()
{
    if (m_taken)
        return State::Taken;
    if (m_folderFd < 0 || (m_fd < 0 && !openFile()))
        return State::Failed;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_taken = true;
        return State::Taken;
    }
    if (errno == EWOULDBLOCK || errno == EINTR)
        return State::HeldByAnother;
    m_problem = m_folder + QLatin1Char('/') + QLatin1String(kFileName) + QStringLiteral(": ") +
                qt_error_string(errno);
    return State::Failed;
}
