// What the program holding a data folder answers a launch's request, read
// the way a second launch reads it. Its window's thread gives the answer
// "shown", so that answer also tells that the thread has come back to its
// events since the request was sent.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "instancerequest.h"
#include "instancesocket.h"
#include "zdtestmain.h"

namespace shelltest
{

// Empty when nobody listens or nothing comes.
inline QByteArray holderAnswer(const QString& folder)
{
    const int dir = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int fd = dir < 0 ? -1 : InstanceSocket::connectIn(dir, folder);
    if (dir >= 0)
        ::close(dir);
    if (fd < 0)
        return {};
    const QByteArray request = InstanceRequest().serialize();
    QByteArray answer;
    pollfd p{fd, POLLIN, 0};
    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        char buffer[32];
        while (!answer.contains('\n') && ::poll(&p, 1, 10000 * zdtest::timeScale) == 1) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, n);
        }
    }
    ::close(fd);
    return answer;
}

} // namespace shelltest
