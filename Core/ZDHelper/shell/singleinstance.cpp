/*
 * Decides, for one launch, whether it runs or hands itself to the program already holding the
 * application-data folder. claim loops: it tries the folder's lock. If it takes the lock, it names
 * a listening socket and keeps an InstanceServer on it. While another program holds the lock, it
 * connects to that socket, and ask sends the serialized request and reads one short answer line.
 * Answers of starting or ending restart the silence clock, so only an unbroken silence of
 * answerWaitMs ends in NoAnswer. serve and closing reach the server only after a First claim, and
 * stopServing drops the server and unlinks the socket's name.
 */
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
    // The body runs before the members are destroyed, so the socket's name is removed while m_lock
    // still exists.
    stopServing();
}

SingleInstance::Outcome SingleInstance::claim(const InstanceRequest& launch, int answerWaitMs,
                                              const WaitHook& onWait)
{
    QElapsedTimer waited;
    waited.start();
    // Since the holder last said it starts or closes.
    QElapsedTimer silence;
    silence.start();
    Holder said = Holder::Silent;
    const QByteArray request = launch.serialize();
    for (;;) {
        switch (m_lock.tryTake()) {
        case InstanceLock::State::Taken: {
            const int listenFd =
                InstanceSocket::listenIn(m_lock.folderFd(), m_lock.folder(), &m_problem);
            // Records whether the name in the folder is now this program's; stopServing removes
            // the name only when this is set.
            m_socketNamed = listenFd >= 0;
            if (m_socketNamed) {
                m_server = std::make_unique<InstanceServer>(listenFd);
                return Outcome::First;
            }
            // Not while the reason is on the screen: a later launch would
            // take this program for one that hangs.
            m_lock.release();
            return Outcome::Unusable;
        }
        case InstanceLock::State::Failed:
            m_problem = m_lock.problem();
            return Outcome::Unusable;
        case InstanceLock::State::HeldByAnother:
            break;
        }
        // Nobody listening (just taking the folder, or just leaving it), or
        // an answer of "starting" or "ending": look again.
        const int fd = InstanceSocket::connectIn(m_lock.folderFd(), m_lock.folder());
        if (fd >= 0) {
            // The deadline is counted on the silence clock, so one ask never outlasts what is left
            // of the allowance. For example, after 7000 ms of silence with answerWaitMs 10000,
            // this ask waits at most 3000 ms.
            const Answer answer = ask(fd, request, answerWaitMs, silence);
            ::close(fd);
            if (answer == Answer::Shown)
                return Outcome::Forwarded;
            if (answer != Answer::Silent) {
                said = answer == Answer::Starting ? Holder::Starting : Holder::Closing;
                silence.restart();
            }
        }
        // Checked after every look, whether or not a connection was made, so a refused connection
        // counts as silence too.
        if (silence.elapsed() >= answerWaitMs)
            return Outcome::NoAnswer;
        // The hook sees Silent until the holder has answered once, and after that the last of
        // Starting or Closing.
        if (onWait && !onWait(said, waited.elapsed()))
            return Outcome::Withdrawn;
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
        // True only when time is left, poll reports one ready descriptor and the wanted event is
        // among its results. An expired deadline, a poll error or a readiness without that event
        // all make the caller return Silent.
        return left > 0 && ::poll(&p, 1, int(left)) == 1 && (p.revents & events);
    };
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t n =
            ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        // A partial send only advances the offset; the loop sends the rest.
        if (n > 0)
            sent += n;
        else if ((n < 0 && errno != EAGAIN && errno != EINTR) || !wait(POLLOUT))
            return Answer::Silent;
    }
    QByteArray answer;
    char buffer[32];
    // Reads until a newline arrives or 32 bytes are collected. A longer or unterminated reply
    // matches none of the answers below.
    while (!answer.contains('\n') && answer.size() < qsizetype(sizeof buffer)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            answer.append(buffer, n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR) || !wait(POLLIN))
            return Answer::Silent;
    }
    // The collected bytes must equal a known answer exactly, so any bytes received after the
    // newline make the answer Silent.
    if (answer == InstanceRequest::kShown)
        return Answer::Shown;
    if (answer == InstanceRequest::kStarting)
        return Answer::Starting;
    if (answer == InstanceRequest::kEnding)
        return Answer::Ending;
    return Answer::Silent;
}

void SingleInstance::serve(InstanceServer::Handler handler)
{
    if (m_server)
        m_server->serve(std::move(handler));
}

void SingleInstance::closing()
{
    if (m_server)
        m_server->closing();
}

void SingleInstance::stopServing()
{
    m_server.reset();
    // The lock is still held: the name is this program's socket, no other's.
    if (m_socketNamed)
        InstanceSocket::removeIn(m_lock.folderFd());
    m_socketNamed = false;
}
