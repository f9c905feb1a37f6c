// The running program's end of the instance socket: takes the requests of
// later launches once the event loop runs, has the window come forward and
// answers. A connection of another user, one that says too much, or one
// that says nothing for two seconds is closed unanswered.
#pragma once

#include <QObject>
#include <functional>

class InstanceRequest;
class QSocketNotifier;

class InstanceServer : public QObject
{
    Q_OBJECT
public:
    // Whether the window came forward (false: the program is ending).
    using Handler = std::function<bool(const InstanceRequest&)>;

    static constexpr int kReadTimeoutMs = 2000;
    static constexpr int kMaxConnections = 8;

    // Takes the listening socket (InstanceSocket::listenIn) and closes it
    // when it goes.
    InstanceServer(int listenFd, Handler handler, QObject* parent = nullptr);
    ~InstanceServer() override;

private slots:
    void acceptPending();

private:
    void serve(int fd);

    int m_listenFd = -1;
    Handler m_handler;
    QSocketNotifier* m_notifier = nullptr;
    int m_open = 0;
};
