#include "singleinstance.h"

#include <QElapsedTimer>
#include <QThread>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "instancerequest.h"
#include "instancesocket.h"

SingleInstance::SingleInstance(const QString& folder) : m_lock(folder) {}

SingleInstance::~SingleInstance()
{
    stopServing();
}

SingleInstance::Outcome SingleInstance::claim(const InstanceRequest& launch, int answerWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    const QByteArray request = launch.serialize();
    for (;;) {
        switch (m_lock.tryTake()) {
        case InstanceLock::State::Taken:
            m_listenFd = InstanceSocket::listenIn(m_lock.folderFd(), m_lock.folder(), &m_problem);
            m_socketNamed = m_listenFd >= 0;
            if (m_socketNamed)
                return Outcome::First;
            // Not while the reason is on the screen: a later launch would
            // take this program for one that hangs.
            m_lock.release();
            return Outcome::Unusable;
        case InstanceLock::State::Failed:
            m_problem = m_lock.problem();
            return Outcome::Unusable;
        case InstanceLock::State::HeldByAnother:
            break;
        }
        // Nobody listening (still starting, or ending), or an answer of
        // "ending": look again until the lock comes free.
        const int fd = InstanceSocket::connectIn(m_lock.folderFd(), m_lock.folder());
        if (fd >= 0) {
            const Answer answer = ask(fd, request, answerWaitMs, clock);
            ::close(fd);
            if (answer == Answer::Shown)
                return Outcome::Forwarded;
        }
        if (clock.elapsed() >= answerWaitMs)
            return Outcome::NoAnswer;
        QThread::msleep(kRetryMs);
    }
}

SingleInstance::Answer SingleInstance::ask(int fd, const QByteArray& request, qint64 untilMs,
                                           const QElapsedTimer& clock)
{
    // A socket in the folder that another user made is not asked: it
    // could answer anything.
    if (!InstanceSocket::peerIsThisUser(fd))
        return Answer::Silent;
    const auto wait = [&](short events) {
        pollfd p{fd, events, 0};
        const qint64 left = untilMs - clock.elapsed();
        return left > 0 && ::poll(&p, 1, int(left)) == 1 && (p.revents & events);
    };
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t n =
            ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if ((n < 0 && errno != EAGAIN && errno != EINTR) || !wait(POLLOUT))
            return Answer::Silent;
    }
    QByteArray answer;
    char buffer[32];
    while (!answer.contains('\n') && answer.size() < qsizetype(sizeof buffer)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            answer.append(buffer, n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR) || !wait(POLLIN))
            return Answer::Silent;
    }
    if (answer == InstanceRequest::kShown)
        return Answer::Shown;
    if (answer == InstanceRequest::kEnding)
        return Answer::Ending;
    return Answer::Silent;
}

void SingleInstance::serve(InstanceServer::Handler handler)
{
    if (m_listenFd < 0 || m_server)
        return;
    m_server = std::make_unique<InstanceServer>(m_listenFd, std::move(handler));
    m_listenFd = -1;
}

void SingleInstance::stopServing()
{
    m_server.reset();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    // The lock is still held: the name is this program's socket, no other's.
    if (m_socketNamed)
        InstanceSocket::removeIn(m_lock.folderFd());
    m_socketNamed = false;
}
