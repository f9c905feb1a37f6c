#include "instanceserver.h"

#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

#include "instancerequest.h"
#include "instancesocket.h"

InstanceServer::InstanceServer(int listenFd, Handler handler, QObject* parent)
    : QObject(parent), m_listenFd(listenFd), m_handler(std::move(handler))
{
    m_notifier = new QSocketNotifier(qintptr(m_listenFd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstanceServer::acceptPending);
}

InstanceServer::~InstanceServer()
{
    delete m_notifier;
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

void InstanceServer::acceptPending()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (m_open >= kMaxConnections || !InstanceSocket::peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        serve(fd);
    }
}

void InstanceServer::serve(int fd)
{
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(qintptr(fd))) {
        ::close(fd);
        delete socket;
        return;
    }
    ++m_open;
    connect(socket, &QObject::destroyed, this, [this] { --m_open; });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const auto drop = [socket] {
        socket->abort();
        socket->deleteLater();
    };
    QTimer::singleShot(kReadTimeoutMs, socket, drop);
    // One request per connection: what follows it is not read.
    struct Pending {
        QByteArray bytes;
        bool answered = false;
    };
    auto pending = std::make_shared<Pending>();
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, pending, drop] {
        if (pending->answered)
            return;
        QByteArray& bytes = pending->bytes;
        bytes += socket->read(InstanceRequest::kMaxRequestBytes + 1 - bytes.size());
        if (bytes.size() > InstanceRequest::kMaxRequestBytes) {
            drop();
            return;
        }
        if (!bytes.contains("\n\n"))
            return;
        InstanceRequest request;
        pending->answered = true;
        if (!InstanceRequest::parse(bytes, request)) {
            drop();
            return;
        }
        const bool shown = m_handler && m_handler(request);
        socket->write(shown ? InstanceRequest::kShown : InstanceRequest::kEnding);
        socket->disconnectFromServer();
    });
}
