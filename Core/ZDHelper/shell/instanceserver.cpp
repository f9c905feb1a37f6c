/*
 * Runs one background thread that owns the listening socket and every accepted connection, polling
 * them together with an eventfd that other threads write to wake it. The state it shares with
 * other threads sits in Shared under one mutex: the phase, the handler and its context object, the
 * stop flag and the handler's answers. Each pass copies that state under the lock and does all
 * socket work outside it. A whole request is answered at once while Starting or Closing, or posted
 * to the handler's context while Running, and the handler's result comes back through
 * Shared::answer.
 */
#include "instanceserver.h"

#include <QElapsedTimer>
#include <QObject>
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "instancerequest.h"
#include "instancesocket.h"

namespace
{

// Decides what a whole request gets: "starting" and "ending" are sent at once, and only Running
// hands the request to the handler.
enum class Phase { Starting, Running, Closing };

// The answers are a few bytes: a fresh socket takes them whole, and a peer
// that left loses nothing it waited for.
void answerAndClose(int fd, const char* answer)
{
    ::send(fd, answer, std::char_traits<char>::length(answer), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

} // namespace

struct InstanceServer::Shared {
    std::mutex mutex;
    // Moves Starting to Running only in serve(), and to Closing from any phase in closing(); it
    // never goes back.
    Phase phase = Phase::Starting;
    Handler handler;
    QObject* context = nullptr;
    bool stop = false;
    // Connections the handler has answered: id and whether shown.
    std::vector<std::pair<quint64, bool>> answered;
    int wakeFd = -1;

    void wake()
    {
        // Adds 1 to the eventfd counter, which makes wakeFd readable so a blocked poll returns;
        // run reads the sum back.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    }
    // Runs on the handler's thread; the lock is released before waking, so run can take the answer
    // at once.
    void answer(quint64 id, bool shown)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            answered.emplace_back(id, shown);
        }
        wake();
    }
};

InstanceServer::InstanceServer(int listenFd) : m_shared(std::make_shared<Shared>())
{
    // Made before the thread starts, because run polls it from its first pass.
    m_shared->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // From here on requests are answered "starting" until serve() is called.
    m_thread = std::thread([this, listenFd] { run(listenFd); });
}

InstanceServer::~InstanceServer()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->stop = true;
    }
    // Wakes a poll that may have no timeout (-1 when no connection is being read), so the thread
    // sees stop.
    m_shared->wake();
    // Joined before wakeFd is closed, so the thread never polls a closed descriptor.
    m_thread.join();
    ::close(m_shared->wakeFd);
}

void InstanceServer::serve(Handler handler)
{
    // Made on the calling thread, so the queued calls posted to it run in that thread's event
    // loop. When the phase is no longer Starting it is dropped on return, and a second serve(), or
    // one after closing(), does nothing.
    auto context = std::make_unique<QObject>();
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    if (m_shared->phase != Phase::Starting)
        return;
    m_shared->handler = std::move(handler);
    m_shared->context = context.get();
    m_shared->phase = Phase::Running;
    m_context = std::move(context);
}

void InstanceServer::closing()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        // Connections already handed to the handler are answered "ending" on run's next pass; a
        // late handler result then finds no connection and is dropped.
        m_shared->phase = Phase::Closing;
    }
    m_shared->wake();
}

void InstanceServer::run(int listenFd)
{
    struct Connection {
        int fd = -1;
        quint64 id = 0;
        QByteArray bytes;
        // Accept time plus kReadTimeoutMs; a request not whole by then is closed unanswered.
        qint64 readUntilMs = 0;
        // Handed to the handler; waiting for its answer.
        bool asked = false;
    };
    // Kept in the same order as their pollfd entries, which start at index 2.
    std::vector<Connection> open;
    quint64 nextId = 1;
    QElapsedTimer clock;
    clock.start();
    const std::shared_ptr<Shared> shared = m_shared;

    for (;;) {
        Phase phase;
        std::vector<std::pair<quint64, bool>> answered;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->stop)
                break;
            phase = shared->phase;
            answered.swap(shared->answered);
        }
        for (const auto& [id, shown] : answered) {
            const auto it = std::find_if(open.begin(), open.end(),
                                         [id = id](const Connection& c) { return c.id == id; });
            if (it != open.end()) {
                // A false handler result means the program is ending.
                answerAndClose(it->fd, shown ? InstanceRequest::kShown : InstanceRequest::kEnding);
                open.erase(it);
            }
        }
        // A window that is closing will not come to what it was asked.
        if (phase == Phase::Closing) {
            for (auto it = open.begin(); it != open.end();) {
                // Connections still being read are kept; when their request becomes whole, the
                // phase check below answers them "ending".
                if (!it->asked) {
                    ++it;
                    continue;
                }
                answerAndClose(it->fd, InstanceRequest::kEnding);
                it = open.erase(it);
            }
        }

        std::vector<pollfd> fds;
        fds.push_back({shared->wakeFd, POLLIN, 0});
        // At kMaxConnections the listener is not polled, so new connections wait in the listen
        // queue instead of being accepted and closed.
        fds.push_back({listenFd, short(open.size() < size_t(kMaxConnections) ? POLLIN : 0), 0});
        qint64 timeoutMs = -1;
        for (const Connection& c : open) {
            // One that was asked is only watched for its peer leaving.
            fds.push_back({c.fd, short(c.asked ? POLLRDHUP : POLLIN | POLLRDHUP), 0});
            if (!c.asked) {
                // The poll timeout is the nearest read deadline: deadlines 1500 and 700 ms away
                // give 700. With no connection being read it stays -1.
                const qint64 left = std::max<qint64>(0, c.readUntilMs - clock.elapsed());
                timeoutMs = timeoutMs < 0 ? left : std::min(timeoutMs, left);
            }
        }
        // EINTR simply loops again; any other poll error ends the thread, which closes every
        // socket.
        if (::poll(fds.data(), nfds_t(fds.size()), int(timeoutMs)) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            // Reading resets the counter, so wakeFd stops being readable.
            [[maybe_unused]] const ssize_t n = ::read(shared->wakeFd, &count, sizeof count);
        }

        std::vector<Connection> kept;
        for (size_t i = 0; i < open.size(); ++i) {
            Connection& c = open[i];
            const short events = fds[i + 2].revents;
            bool drop = false;
            if (!c.asked && (events & POLLIN)) {
                char buffer[512];
                // One read of at most 512 bytes per pass; unread data keeps POLLIN set, so the
                // next poll returns at once.
                const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                if (n > 0)
                    c.bytes.append(buffer, n);
                // Four full reads make 2048 bytes and are kept; a fifth makes 2560 and drops the
                // connection, even if the request ended inside it.
                drop = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) ||
                       c.bytes.size() > InstanceRequest::kMaxRequestBytes;
            } else if (events & (POLLRDHUP | POLLHUP | POLLERR)) {
                drop = true;
            }
            // The empty line ends a request; parse rejects anything that is not one whole request.
            if (!drop && !c.asked && c.bytes.contains("\n\n")) {
                // One request per connection: what follows it is not read.
                InstanceRequest request;
                if (!InstanceRequest::parse(c.bytes, request)) {
                    drop = true;
                } else if (phase == Phase::Starting || phase == Phase::Closing) {
                    answerAndClose(c.fd, phase == Phase::Starting ? InstanceRequest::kStarting
                                                                  : InstanceRequest::kEnding);
                    // Skips the kept list: answerAndClose has already closed the descriptor.
                    continue;
                } else {
                    // From here the connection is neither read nor timed, only watched until
                    // answered, closing, or its peer leaves.
                    c.asked = true;
                    Handler handler;
                    QObject* context = nullptr;
                    {
                        std::lock_guard<std::mutex> lock(shared->mutex);
                        // Taken as a pair under the lock; serve() sets both in the same step that
                        // makes the phase Running.
                        handler = shared->handler;
                        context = shared->context;
                    }
                    QMetaObject::invokeMethod(
                        context,
                        [shared, handler, request, id = c.id] {
                            // An empty handler counts as false and so answers "ending".
                            shared->answer(id, handler && handler(request));
                        },
                        Qt::QueuedConnection);
                }
            }
            // Checked after reading, so a peer that sends a few bytes at a time is still cut off
            // at its deadline.
            if (!drop && !c.asked && clock.elapsed() >= c.readUntilMs)
                drop = true;
            if (drop)
                ::close(c.fd);
            else
                kept.push_back(std::move(c));
        }
        open.swap(kept);

        if (fds[1].revents & POLLIN) {
            for (;;) {
                // Accepts until the nonblocking listener has none left (accept4 fails with
                // EAGAIN).
                const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0)
                    break;
                // Over the limit, or from another user: closed without an answer.
                if (open.size() >= size_t(kMaxConnections) || !InstanceSocket::peerIsThisUser(fd)) {
                    ::close(fd);
                    continue;
                }
                open.push_back({fd, nextId++, {}, clock.elapsed() + kReadTimeoutMs, false});
            }
        }
    }
    // The server owns listenFd and closes it together with every connection still open.
    for (const Connection& c : open)
        ::close(c.fd);
    ::close(listenFd);
}
