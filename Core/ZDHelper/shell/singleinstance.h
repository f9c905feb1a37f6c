// One program per application-data folder. Whichever launch takes the
// folder's lock (InstanceLock) runs; a later launch asks it through the
// socket beside the lock (InstanceSocket) to bring its window forward and
// ends, having opened no device and read or written no setting or list. A
// launch that finds the lock held and nobody listening yet (the first is
// still starting, or already ending and has closed its socket) asks again
// until the lock is free, when it runs itself, or until its wait is over.
#pragma once

#include <QByteArray>
#include <QString>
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
    };

    // Long enough for a first program still starting on a busy machine
    // (it answers once its event loop runs), short enough for a user who
    // waits for a window.
    static constexpr int kAnswerWaitMs = 10000;
    // Between looks at a lock held with nobody listening.
    static constexpr int kRetryMs = 50;

    // folder: the application-data folder, which must exist.
    explicit SingleInstance(const QString& folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Waits at most answerWaitMs for the lock or for the holder's answer.
    Outcome claim(const InstanceRequest& launch, int answerWaitMs = kAnswerWaitMs);
    QString problem() const { return m_problem; }

    // After a First claim: answers the launches that come later, once an
    // event loop runs, with handler bringing the window forward.
    void serve(InstanceServer::Handler handler);
    // Closes the socket: launches from now on wait for the lock, which is
    // held until the object goes, so that they start only once this
    // program has written everything.
    void stopServing();

private:
    enum class Answer { Shown, Ending, Silent };
    // One request over a connected socket, answered before the deadline
    // (milliseconds of clock) or not at all.
    static Answer ask(int fd, const QByteArray& request, qint64 untilMs,
                      const QElapsedTimer& clock);

    InstanceLock m_lock;
    int m_listenFd = -1;
    // The socket's name is this program's until stopServing takes it away.
    bool m_socketNamed = false;
    std::unique_ptr<InstanceServer> m_server;
    QString m_problem;
};
