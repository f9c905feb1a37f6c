#include "instancesocket.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

// The socket's address: its path, or the same name through the folder's
// descriptor when the path is too long; false when neither fits.
bool addressFor(int folderFd, const QString& folder, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    QByteArray path = QFile::encodeName(folder) + '/' + InstanceSocket::kFileName;
    if (path.size() >= qsizetype(sizeof address.sun_path) || path.contains('\0'))
        path = "/proc/self/fd/" + QByteArray::number(folderFd) + '/' + InstanceSocket::kFileName;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

QString failure(const QString& folder, int error)
{
    return folder + QLatin1Char('/') + QLatin1String(InstanceSocket::kFileName) +
           QStringLiteral(": ") + qt_error_string(error);
}

} // namespace

int InstanceSocket::listenIn(int folderFd, const QString& folder, QString* problem)
{
    sockaddr_un address;
    if (!addressFor(folderFd, folder, address)) {
        *problem = failure(folder, ENAMETOOLONG);
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *problem = failure(folder, errno);
        return -1;
    }
    // Whatever is at the name was left by a program that ended without
    // closing (a kill, a crash): the lock says none runs. A folder there is
    // not ours to remove, and bind then says so.
    struct stat st {
    };
    if (::fstatat(folderFd, kFileName, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
        ::unlinkat(folderFd, kFileName, 0);
    // bind makes the name with the process's umask; it is narrowed before
    // the socket listens, and the peer check holds the door in any case.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::fchmodat(folderFd, kFileName, S_IRUSR | S_IWUSR, 0) != 0 || ::listen(fd, 16) != 0) {
        *problem = failure(folder, errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

int InstanceSocket::connectIn(int folderFd, const QString& folder)
{
    sockaddr_un address;
    if (!addressFor(folderFd, folder, address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A local stream socket connects at once or not at all (EAGAIN: the
    // listener's queue is full, as when it stopped taking connections).
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void InstanceSocket::removeIn(int folderFd)
{
    ::unlinkat(folderFd, kFileName, 0);
}

bool InstanceSocket::peerIsThisUser(int fd)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           length == sizeof peer && peer.uid == ::geteuid();
}
