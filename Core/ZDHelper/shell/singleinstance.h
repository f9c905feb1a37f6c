// One program per application-data folder. Whichever launch takes the
// folder's lock (InstanceLock) runs; a later launch asks it through the
// socket beside the lock (InstanceSocket) to bring its window forward and
// ends, having opened no device and read or written no setting or list.
// The program holding the folder answers from the moment it has taken it
// until it has written everything: while it starts or closes, a later
// launch waits for it as long as that takes (a close may be copying a
// recording to another drive), and starts in its place once the lock is
// free. Only a holder that says nothing for the whole wait is taken for
// one that hangs.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "instancelock.h"
#include "instanceserver.h"

class InstanceRequest;
class QElapsedTimer;

class SingleInstance
{
public:
    enum class Outcome {
        // This launch holds the folder: the program starts.
        First,
        // The program holding the folder brought its window forward.
        Forwarded,
        // The folder is held, but nothing answered within the wait: the
        // program holding it hangs (or is stopped).
        NoAnswer,
        // The lock or its socket cannot be made; problem() says which and why.
        Unusable,
        // The wait hook gave up waiting.
        Withdrawn,
    };
    // What the program holding the folder last said while a launch waits.
    enum class Holder { Silent, Starting, Closing };
    // Called between looks at a held folder, with the time waited so far;
    // false ends the wait (Withdrawn).
    using WaitHook = std::function<bool(Holder said, qint64 waitedMs)>;

    // How long a holder may say nothing before it is taken for one that
    // hangs. A holder that starts or closes says so at once, whatever its
    // window is busy with.
    static constexpr int kAnswerWaitMs = 10000;
    // Between looks at a lock held with nobody listening.
    static constexpr int kRetryMs = 50;

    // folder: the application-data folder, which must exist.
    explicit SingleInstance(const QString& folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Waits for the lock or for the holder's answer: as long as the holder
    // says it starts or closes, and at most answerWaitMs of its silence.
    Outcome claim(const InstanceRequest& launch, int answerWaitMs = kAnswerWaitMs,
                  const WaitHook& onWait = {});
    QString problem() const { return m_problem; }

    // After a First claim, later launches are told that this program
    // starts until serve: from then on they are answered by handler,
    // bringing the window forward, on this thread's event loop.
    void serve(InstanceServer::Handler handler);
    // This program closes: later launches are told so, and wait for the
    // lock, which is held until the object goes, so that they start only
    // once this program has written everything. Safe from any thread.
    void closing();
    // Closes the socket: launches from now on find nobody listening.
    void stopServing();

private:
    enum class Answer { Shown, Starting, Ending, Silent };
    // One request over a connected socket, answered before the deadline
    // (milliseconds of clock) or not at all.
    static Answer ask(int fd, const QByteArray& request, qint64 untilMs,
                      const QElapsedTimer& clock);

    InstanceLock m_lock;
    // The socket's name is this program's until stopServing takes it away.
    bool m_socketNamed = false;
    std::unique_ptr<InstanceServer> m_server;
    QString m_problem;
};
