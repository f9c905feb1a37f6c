// The running program's end of the instance socket. Its own thread answers
// from the moment the folder is claimed until the program has written
// everything: "starting" until the window is up, "ending" once the program
// closes, so that a later launch can tell a program that is busy starting
// or closing from one that hangs. In between, a request is handed to the
// handler on the thread that called serve(), and answered when the handler
// has run; a window that hangs leaves it unanswered. A connection of
// another user, one that says too much, or one that says nothing for two
// seconds is closed unanswered.
#pragma once

#include <functional>
#include <memory>
#include <thread>

class InstanceRequest;
class QObject;

class InstanceServer
{
public:
    // Whether the window came forward (false: the program is ending).
    using Handler = std::function<bool(const InstanceRequest&)>;

    static constexpr int kReadTimeoutMs = 2000;
    static constexpr int kMaxConnections = 8;

    // Takes the listening socket (InstanceSocket::listenIn), answers
    // "starting" at once, and closes the socket when it goes.
    explicit InstanceServer(int listenFd);
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // From now on requests go to handler, run by the event loop of the
    // calling thread.
    void serve(Handler handler);
    // From now on, and for requests still waiting for the handler, the
    // answer is "ending". Safe from any thread.
    void closing();

    struct Shared;

private:
    void run(int listenFd);

    std::shared_ptr<Shared> m_shared;
    // Where the handler runs: deleted only after the thread that posts to
    // it has ended.
    std::unique_ptr<QObject> m_context;
    std::thread m_thread;
};
