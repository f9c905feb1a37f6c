// The claim on the application-data folder in one process: the first
// claim's program answers on the test's event loop, the later launch claims
// on a thread of its own, as a second program would while the first runs.
// The two programs end to end are tst_secondlaunch.cpp.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "zdspawn.h"
#include "zdtestmain.h"

#include "instancelock.h"
#include "instancerequest.h"
#include "instancesocket.h"
#include "singleinstance.h"

namespace
{

using Outcome = SingleInstance::Outcome;

// A later launch on folder: claims on a thread while the test's event loop
// runs, so that a first program on this thread can answer it. A claim that
// never ends fails the test and is left to its thread.
struct LaterLaunch {
    struct Claim {
        explicit Claim(const QString& folder) : instance(folder) {}
        SingleInstance instance;
        std::atomic<bool> done{false};
        Outcome outcome = Outcome::Unusable;
        qint64 tookMs = -1;
    };
    std::shared_ptr<Claim> claim;

    bool run(const QString& folder, const InstanceRequest& request, int waitMs)
    {
        start(folder, request, waitMs);
        return finishes(waitMs);
    }
    // Claims on its thread; hook is called there between looks.
    void start(const QString& folder, const InstanceRequest& request, int waitMs,
               SingleInstance::WaitHook hook = {})
    {
        claim = std::make_shared<Claim>(folder);
        std::thread([c = claim, request, waitMs, hook] {
            QElapsedTimer clock;
            clock.start();
            c->outcome = c->instance.claim(request, waitMs, hook);
            c->tookMs = clock.elapsed();
            c->done = true;
        }).detach();
    }
    bool finishes(int waitMs)
    {
        return QTest::qWaitFor([&] { return claim->done.load(); },
                               waitMs + 20000 * zdtest::timeScale);
    }
    Outcome outcome() const { return claim->outcome; }
    qint64 tookMs() const { return claim->tookMs; }
};

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void laterLaunchBringsTheFirstForward_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("a short folder path") << 0;
        // Longer than a socket address takes (108 bytes).
        QTest::newRow("a folder path of 200 bytes") << 200;
    }

    // The first answers, with the launch's tokens in its hands, and the
    // later launch ends; the first goes on holding the folder.
    void laterLaunchBringsTheFirstForward()
    {
        QFETCH(int, depth);
        QTemporaryDir root;
        QString folder = root.path() + "/data";
        while (QFile::encodeName(folder).size() < depth)
            folder += "/a-rather-long-folder-name";
        QVERIFY(QDir().mkpath(folder));

        SingleInstance first(folder);
        QCOMPARE(first.claim(InstanceRequest()), Outcome::First);
        QList<InstanceRequest> asked;
        first.serve([&](const InstanceRequest& request) {
            asked << request;
            return true;
        });

        InstanceRequest request;
        request.startupId = "zdtest-launch_TIME4242";
        request.activationToken = "token-1";
        LaterLaunch later;
        QVERIFY(later.run(folder, request, SingleInstance::kAnswerWaitMs));
        QCOMPARE(later.outcome(), Outcome::Forwarded);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().startupId, request.startupId);
        QCOMPARE(asked.first().activationToken, request.activationToken);

        LaterLaunch third;
        QVERIFY(third.run(folder, InstanceRequest(), SingleInstance::kAnswerWaitMs));
        QCOMPARE(third.outcome(), Outcome::Forwarded);
        QCOMPARE(asked.size(), 2);
    }

    // A first that is ending answers so; the later launch waits for the
    // lock and then holds the folder itself, rather than ending with
    // nobody left to show a window.
    void endingFirstIsFollowed()
    {
        QTemporaryDir root;
        auto first = std::make_unique<SingleInstance>(root.path());
        QCOMPARE(first->claim(InstanceRequest()), Outcome::First);
        constexpr int kEndsAfterMs = 300;
        // The launch asks again while it waits; the first ends once.
        QTimer end;
        end.setSingleShot(true);
        connect(&end, &QTimer::timeout, this, [&] { first.reset(); });
        first->serve([&](const InstanceRequest&) {
            if (!end.isActive())
                end.start(kEndsAfterMs);
            return false;
        });

        LaterLaunch later;
        QVERIFY(later.run(root.path(), InstanceRequest(), SingleInstance::kAnswerWaitMs));
        QCOMPARE(later.outcome(), Outcome::First);
        QVERIFY(!first);
        QVERIFY2(later.tookMs() >= kEndsAfterMs, qPrintable(QString::number(later.tookMs())));
    }

    void busyFirstIsWaitedFor_data()
    {
        QTest::addColumn<bool>("closing");
        // Its window not up yet: the engine still opening, a slow disk.
        QTest::newRow("first starting") << false;
        // Its window's thread copying a recording to another drive, or
        // releasing the engine.
        QTest::newRow("first closing") << true;
    }

    // A first that says it starts or closes is waited for far beyond the
    // wait for one that says nothing, and the launch knows which it waits
    // for; then the launch goes on as usual: brought forward by the first
    // that has started, in the place of the first that has ended.
    void busyFirstIsWaitedFor()
    {
        QFETCH(bool, closing);
        QTemporaryDir root;
        auto first = std::make_unique<SingleInstance>(root.path());
        QCOMPARE(first->claim(InstanceRequest()), Outcome::First);
        bool asked = false;
        if (closing) {
            first->serve([&](const InstanceRequest&) { return asked = true; });
            first->closing();
        }

        constexpr int kWaitMs = 300;
        std::atomic<qint64> waitedMs{0};
        std::atomic<int> saidStarting{0};
        std::atomic<int> saidClosing{0};
        LaterLaunch later;
        later.start(root.path(), InstanceRequest(), kWaitMs,
                    [&](SingleInstance::Holder said, qint64 ms) {
                        waitedMs = ms;
                        if (said == SingleInstance::Holder::Starting)
                            ++saidStarting;
                        else if (said == SingleInstance::Holder::Closing)
                            ++saidClosing;
                        return true;
                    });
        // Held for ten times the wait the launch gives a silent first.
        QVERIFY2(QTest::qWaitFor([&] { return waitedMs >= 10 * kWaitMs || later.claim->done; },
                                 20000 * zdtest::timeScale),
                 "the launch does not wait");
        QVERIFY2(!later.claim->done, qPrintable(QString("ended after %1 ms with outcome %2")
                                                    .arg(later.tookMs())
                                                    .arg(int(later.outcome()))));
        QCOMPARE(closing ? saidClosing.load() > 0 : saidStarting.load() > 0, true);
        QCOMPARE(closing ? saidStarting.load() : saidClosing.load(), 0);

        if (closing)
            first.reset();
        else
            first->serve([&](const InstanceRequest&) { return asked = true; });
        QVERIFY(later.finishes(kWaitMs));
        QCOMPARE(later.outcome(), closing ? Outcome::First : Outcome::Forwarded);
        QCOMPARE(asked, !closing);
    }

    // A program the first started (a player, the desktop's file manager)
    // may outlive it: it holds neither the lock nor the socket, and the
    // next launch holds the folder once the first has gone.
    void programsStartedByTheFirstHoldNothing()
    {
        QTemporaryDir root;
        auto first = std::make_unique<SingleInstance>(root.path());
        QCOMPARE(first->claim(InstanceRequest()), Outcome::First);
        first->serve([](const InstanceRequest&) { return true; });
        pid_t child = zdtest::spawnProgram({"sleep", "60"});
        QVERIFY(child > 0);
        const auto stop = qScopeGuard([&] { zdtest::stopProgram(child); });
        first.reset();

        LaterLaunch later;
        QVERIFY(later.run(root.path(), InstanceRequest(), 1000));
        QCOMPARE(later.outcome(), Outcome::First);
    }

    void silentFirstIsNoAnswer_data()
    {
        QTest::addColumn<bool>("listening");
        // Its window hangs: the request waits for it for good.
        QTest::newRow("listening, never answering") << true;
        // Stopped in the instant of taking the folder or of leaving it.
        QTest::newRow("nobody listening") << false;
    }

    // Nothing answers: the later launch gives up once its wait is over,
    // not before and not much after.
    void silentFirstIsNoAnswer()
    {
        QFETCH(bool, listening);
        QTemporaryDir root;
        SingleInstance first(root.path());
        QCOMPARE(first.claim(InstanceRequest()), Outcome::First);
        if (listening) {
            // Handed to a thread that runs no event loop, as a window's
            // thread that hangs.
            std::thread([&first] {
                first.serve([](const InstanceRequest&) { return true; });
            }).join();
        } else {
            first.stopServing();
        }
        QCOMPARE(QFileInfo::exists(root.filePath(InstanceSocket::kFileName)), listening);

        constexpr int kWaitMs = 600;
        LaterLaunch later;
        QVERIFY(later.run(root.path(), InstanceRequest(), kWaitMs));
        QCOMPARE(later.outcome(), Outcome::NoAnswer);
        QVERIFY2(later.tookMs() >= kWaitMs && later.tookMs() < kWaitMs + 2000 * zdtest::timeScale,
                 qPrintable(QString::number(later.tookMs())));
    }

    void onlyARegularFileIsTheLock_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("usable");
        QTest::newRow("a link to a file elsewhere") << "link" << true;
        QTest::newRow("a link to nothing") << "dangling link" << true;
        QTest::newRow("a pipe") << "pipe" << true;
        QTest::newRow("a folder") << "folder" << false;
    }

    // Whatever stands at the lock's name: a link is never followed (the
    // file it names is neither made nor changed), a pipe is replaced, and
    // a folder, which is not the program's to remove, leaves the data
    // folder unusable with the reason.
    void onlyARegularFileIsTheLock()
    {
        QFETCH(QString, kind);
        QFETCH(bool, usable);
        QTemporaryDir root;
        const QString folder = root.path() + "/data";
        QVERIFY(QDir().mkpath(folder));
        const QString lockPath = folder + "/" + InstanceLock::kFileName;
        const QString elsewhere = root.path() + "/elsewhere";
        if (kind == "link") {
            QFile target(elsewhere);
            QVERIFY(target.open(QIODevice::WriteOnly));
            target.write("kept");
        }
        if (kind.endsWith("link"))
            QVERIFY(QFile::link(elsewhere, lockPath));
        else if (kind == "pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(lockPath).constData(), 0600), 0);
        else
            QVERIFY(QDir().mkpath(lockPath));

        SingleInstance instance(folder);
        const Outcome outcome = instance.claim(InstanceRequest());
        if (!usable) {
            QCOMPARE(outcome, Outcome::Unusable);
            QVERIFY2(instance.problem().startsWith(lockPath + ": "),
                     qPrintable(instance.problem()));
            return;
        }
        QCOMPARE(outcome, Outcome::First);
        const QFileInfo lock(lockPath);
        QVERIFY(lock.isFile() && !lock.isSymLink());
        if (kind == "link") {
            QFile target(elsewhere);
            QVERIFY(target.open(QIODevice::ReadOnly));
            QCOMPARE(target.readAll(), QByteArray("kept"));
        } else {
            QVERIFY(!QFileInfo::exists(elsewhere));
        }
    }

    void requestFromBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QByteArray>("startupId");
        QTest::addColumn<QByteArray>("activationToken");
        QTest::newRow("no tokens")
            << QByteArray("forward\n\n") << true << QByteArray() << QByteArray();
        QTest::newRow("both tokens")
            << QByteArray("forward\nstartup-id=host-12-0_TIME77\nactivation-token=a:b\n\n") << true
            << QByteArray("host-12-0_TIME77") << QByteArray("a:b");
        // The id goes into a startup-notification message as it stands.
        QTest::newRow("a token with a space is left out")
            << QByteArray("forward\nstartup-id=x\" y\nactivation-token=t\n\n") << true
            << QByteArray() << QByteArray("t");
        QTest::newRow("a line of a later version is passed over")
            << QByteArray("forward\nscreen=2\nstartup-id=s\n\n") << true << QByteArray("s")
            << QByteArray();
        QTest::newRow("no empty line yet")
            << QByteArray("forward\nstartup-id=s\n") << false << QByteArray() << QByteArray();
        QTest::newRow("two requests")
            << QByteArray("forward\n\nforward\n\n") << false << QByteArray() << QByteArray();
        QTest::newRow("another word")
            << QByteArray("quit\n\n") << false << QByteArray() << QByteArray();
        QTest::newRow("longer than a request")
            << QByteArray("forward\nx=" + QByteArray(InstanceRequest::kMaxRequestBytes, 'a') +
                          "\n\n")
            << false << QByteArray() << QByteArray();
    }

    void requestFromBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, whole);
        QFETCH(QByteArray, startupId);
        QFETCH(QByteArray, activationToken);
        InstanceRequest request;
        request.startupId = "untouched";
        QCOMPARE(InstanceRequest::parse(bytes, request), whole);
        if (!whole) {
            QCOMPARE(request.startupId, QByteArray("untouched"));
            return;
        }
        QCOMPARE(request.startupId, startupId);
        QCOMPARE(request.activationToken, activationToken);
        InstanceRequest again;
        QVERIFY(InstanceRequest::parse(request.serialize(), again));
        QCOMPARE(again.startupId, startupId);
        QCOMPARE(again.activationToken, activationToken);
    }
};

ZD_TEST_MAIN(TestSingleInstance, QCoreApplication)
#include "tst_singleinstance.moc"
