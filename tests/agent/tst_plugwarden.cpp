// The agent as its requesters see it: a copy of plugwarden beside a stand-in
// capture server, a request folder of the test's own, requests written and
// the semaphore posted.
#include "agentprocess.h"
#include "semaphorewatch.h"
#include "usbfixture.h"
#include "zdotheruser.h"
#include "zdspawn.h"

#include <QScopeGuard>
#include <QtTest>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace agenttest;

namespace
{

// The agent's semaphore name, under the instance tag that initTestCase sets for this test process.
QByteArray semaphore()
{
    return ipcName("sem_zd_vidrelay");
}

// The name the kernel gives a process: its program file's name.
QByteArray commandOf(qint64 pid)
{
    // Used to tell when a started process bears the name plugwarden, which is what the agent's
    // scan for a second instance looks at.
    return readFile(QString("/proc/%1/comm").arg(pid)).trimmed();
}

// Children of pid that still exist, zombies included.
int childrenOf(qint64 pid)
{
    // Counts every entry in /proc whose parent field is pid, zombies included, because a zombie
    // still has its stat file.
    int count = 0;
    DIR* proc = opendir("/proc");
    while (const dirent* e = proc ? readdir(proc) : nullptr) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        const QByteArray stat = readFile(QString("/proc/%1/stat").arg(e->d_name));
        // "pid (comm) state ppid ...": the name may hold spaces, so from its end.
        const int close = stat.lastIndexOf(')');
        // After ") " come the state and then the parent's pid, so fields[1] is the parent: "42 (a
        // b) S 7 ..." gives "S", "7", ...
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid)
            ++count;
    }
    if (proc)
        closedir(proc);
    return count;
}

} // namespace

class TstPlugwarden : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Tags every program the tests start, so the semaphore names cannot clash with an agent
        // already running on the machine.
        useOwnNames();
        QVERIFY(QFile::exists(QString(ZD_TEST_BIN_DIR) + "/plugwarden"));
    }

    void init()
    {
        folder.reset(new QTemporaryDir);
        QVERIFY(folder->isValid());
        bin = folder->path() + "/bin";
        requests = folder->path() + "/requests";
        QDir().mkpath(bin);
        QDir().mkpath(requests);
        QVERIFY(QFile::copy(QString(ZD_TEST_BIN_DIR) + "/plugwarden", bin + "/plugwarden"));
        QVERIFY(QFile::copy(QString(ZD_TEST_BIN_DIR) + "/agent_fakevidrelay", bin + "/vidrelay"));
        QVERIFY(QFile::setPermissions(bin + "/vidrelay", QFile::ReadOwner | QFile::ExeOwner));
    }

    void cleanup()
    {
        // printed gathers the agent's output over a whole test, so it is cleared here; otherwise
        // one test would see the lines of the one before.
        printed.clear();
        for (QProcess* p : {&agent, &second, &foreign}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        // Unlinked so that the next test's agent makes the semaphore anew; the checks of its mode
        // and owner depend on that.
        sem_unlink(semaphore());
    }

    void startsItsServerOnRequest()
    {
        startAgent();
        writeRequest(requestFile(), "name=first\n");
        QVERIFY(post(semaphore()));
        // Two posts for one request: the first serves it, and the second finds no request file and
        // must start nothing.
        QVERIFY(post(semaphore()));
        // Exactly one "first|" line: the second post did not start the server again.
        QVERIFY(waitFor([&] { return started().count("first|") == 1; }));
        // A later request: once it has started, the second post has been
        // served, and it found no request.
        writeRequest(requestFile(), "name=second\n");
        QVERIFY(post(semaphore()));
        QVERIFY(waitFor([&] { return started().count("second|") == 1; }));
        const QList<QByteArray> lines = started().trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        // The agent takes the request file away once it has been served.
        QVERIFY(!QFile::exists(requestFile()));

        // Its arguments, its priority and an environment of nothing but the
        // request folder and the instance tag.
        QList<QByteArray> first =
            lines[0].startsWith("first") ? lines[0].split('|') : lines[1].split('|');
        QCOMPARE(first.size(), 5);
        QCOMPARE(first[1], (requests + "/com.zd.vidrelay.log").toUtf8());
        // The priority is checked only as root, because only root may give a process a negative
        // nice value.
        if (geteuid() == 0)
            QCOMPARE(first[2], QByteArray("-15"));
        QCOMPARE(first[3], "ZD_REQUEST_DIR=" + requests.toUtf8() +
                               ";ZD_INSTANCE_TAG=" + qgetenv("ZD_INSTANCE_TAG"));
        QCOMPARE(first[4], QByteArray("3"));
        const QByteArray out = agentOutput();
        QVERIFY(out.contains(("start vidrelay program at " + bin + "/vidrelay\n").toUtf8()));
        QVERIFY(out.contains("=========timestamp:"));

        // The short-lived launchers are reaped, not left as zombies.
        QVERIFY2(waitFor([&] { return childrenOf(agent.processId()) == 0; }),
                 "the agent keeps children that ended");
    }

    void servesARequestLeftFromBefore()
    {
        // The request is already in the folder when the agent starts, and no post is made: the
        // agent serves it on its own at startup.
        writeRequest(requestFile(), "name=early\n");
        startAgent();
        QVERIFY(waitFor([&] { return started().contains("early|"); }));
    }

    void semaphoreForTheRequesters()
    {
        // The watch is made before the agent starts, so the semaphore's creation is queued;
        // exactly one "appeared" and no "changed" means that no mode or group was set after the
        // name existed.
        SemaphoreWatch watch;
        QVERIFY(watch.watching());
        startAgent();
        // Whole from the moment the name is there: never given its group or
        // mode afterwards, when a requester might have opened it already.
        QCOMPARE(watch.eventsFor(semaphore()), QStringList{"appeared"});
        struct stat st = {};
        QCOMPARE(::stat("/dev/shm/sem." + semaphore(), &st), 0);
        // Group members may open the semaphore as well, and the group is the request folder's, the
        // group that requesters belong to.
        QCOMPARE(int(st.st_mode & 07777), 0660);
        struct stat dir = {};
        QCOMPARE(::stat(requests.toUtf8().constData(), &dir), 0);
        QCOMPARE(st.st_gid, dir.st_gid);
    }

    void listsUsbDevices()
    {
        const QString sys = folder->path() + "/sys";
        addUsbDevice(sys, "3-1.2", captureBox());
        startAgent(sys);
        const QString list = requests + "/usb.txt";
        // The [enum_usb_drive] path makes the agent write the USB list to the log file instead of
        // starting the server.
        writeRequest(requestFile(), ("path=[enum_usb_drive]\nlog=" + list + "\n").toUtf8());
        QVERIFY(post(semaphore()));
        QVERIFY(waitFor([&] { return readFile(list).contains("usb:"); }));
        QCOMPARE(readFile(list).split('\n').value(1),
                 QByteArray("usb:0x1234:0x5678:path_0000-02-03-1234-5678-02-ef"));
        QVERIFY(agentOutput().contains("Found usb device: vid = 0x1234 pid = "
                                       "0x5678,path =path_0000-02-03-1234-5678"));
        // The keyword was that request's: one without a path starts the server.
        QFile::remove(list);
        writeRequest(requestFile(), "name=again\n");
        QVERIFY(post(semaphore()));
        QVERIFY(waitFor([&] { return started().contains("again|"); }));
        // The keyword did not carry over: the next request without a path started the server and
        // did not write the list again.
        QVERIFY(!QFile::exists(list));
    }

    void eachRequestStartsFromTheDefaults()
    {
        startAgent();
        // One user's request names the server and a log of its own ...
        writeRequest(requestFile(), ("name=alice\nlog=" + requests + "/alice.log\n").toUtf8());
        QVERIFY(post(semaphore()));
        QVERIFY(waitFor([&] { return started().contains("alice|"); }));
        // ... the next one names nothing and gets the agent's own values.
        writeRequest(requestFile(), "\n");
        QVERIFY(post(semaphore()));
        // Waits for two lines in started.txt, one per request.
        QVERIFY(waitFor([&] { return started().count('\n') == 2; }));
        const QList<QByteArray> secondLine = started().trimmed().split('\n').value(1).split('|');
        // The empty request gets the name "12345" and the log inside the request folder, not what
        // alice's request set.
        QCOMPARE(secondLine.value(0), QByteArray("12345"));
        QCOMPARE(secondLine.value(1), (requests + "/com.zd.vidrelay.log").toUtf8());
    }

    void usbListTarget_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("written");
        QTest::newRow("new file") << "new" << true;
        QTest::newRow("the agent's earlier list") << "plain" << true;
        QTest::newRow("hard link to a file elsewhere") << "hard link" << false;
        QTest::newRow("symbolic link to a file elsewhere") << "symlink" << false;
    }
    // Only a new file or the agent's own plain list may be written; a hard link or symbolic link
    // in the folder must leave the file elsewhere untouched, which the last check asserts for
    // every row.
    void usbListTarget()
    {
        QFETCH(QString, kind);
        QFETCH(bool, written);
        const QString sys = folder->path() + "/sys";
        addUsbDevice(sys, "3-1.2", captureBox());
        startAgent(sys);
        // Root writes the list: a name in the folder must not lead it to a
        // file outside.
        const QString list = requests + "/usb.txt";
        const QString elsewhere = folder->path() + "/precious.txt";
        writeRequest(elsewhere, "precious\n");
        // A stale earlier list, owned by this user and with no other links, that may be
        // overwritten.
        if (kind == "plain")
            writeRequest(list, "time:1\n");
        else if (kind == "hard link")
            QCOMPARE(::link(elsewhere.toUtf8().constData(), list.toUtf8().constData()), 0);
        else if (kind == "symlink")
            QVERIFY(QFile::link(elsewhere, list));
        writeRequest(requestFile(), ("path=[enum_usb_drive]\nlog=" + list + "\n").toUtf8());
        QVERIFY(post(semaphore()));
        if (written) {
            QVERIFY(waitFor([&] { return readFile(list).contains("usb:0x1234:0x5678"); }));
        } else {
            // For a refused target, the test waits for the agent's line that names the list and
            // then looks for "refused".
            QVERIFY(waitFor([&] { return agentOutput().contains("USB list " + list.toUtf8()); }));
            QVERIFY(agentOutput().contains("refused"));
        }
        QCOMPARE(readFile(elsewhere), QByteArray("precious\n"));
    }

    void startsNoOtherProgram()
    {
        startAgent();
        // Another program, which would leave its own started.txt beside it.
        const QString otherBin = folder->path() + "/other";
        QDir().mkpath(otherBin);
        QVERIFY(QFile::copy(bin + "/vidrelay", otherBin + "/vidrelay"));
        // The request names another copy of the server; if it ran, it would leave started.txt in
        // otherBin.
        writeRequest(requestFile(), ("path=" + otherBin + "/vidrelay\nname=named\n").toUtf8());
        QVERIFY(post(semaphore()));
        // The request's other lines still count: the agent's own server got
        // the name.
        QVERIFY(waitFor([&] { return started().contains("named|"); }));
        // started.txt in otherBin would mean the other copy ran; the agent's own server, in bin,
        // served the name instead.
        QVERIFY(!QFile::exists(otherBin + "/started.txt"));
        QVERIFY(agentOutput().contains("request path= refused"));
    }

    void refusesRequestsThatAreNoPlainFiles_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("link") << 0;
        QTest::newRow("fifo") << 1;
        QTest::newRow("too long") << 2;
    }
    // Kind 0 makes the request a symbolic link to a file outside the folder, kind 1 a fifo, and
    // kind 2 a plain file of more than 2000 bytes; each is refused and removed, and the agent
    // keeps serving.
    void refusesRequestsThatAreNoPlainFiles()
    {
        QFETCH(int, kind);
        startAgent();
        const QString target = folder->path() + "/elsewhere.conf";
        QFile t(target);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("name=linked\n");
        t.close();
        if (kind == 0)
            QVERIFY(QFile::link(target, requestFile()));
        else if (kind == 1)
            QCOMPARE(mkfifo(requestFile().toUtf8().constData(), 0600), 0);
        else
            writeRequest(requestFile(), "name=long\n" + QByteArray(2048, '\n'));
        QVERIFY(post(semaphore()));
        QVERIFY(waitFor([&] { return agentOutput().contains("refused"); }));
        // QFileInfo::exists is false for a dangling link, so isSymLink is also checked to be sure
        // the name itself is gone.
        QVERIFY(waitFor([&] {
            return !QFileInfo::exists(requestFile()) && !QFileInfo(requestFile()).isSymLink();
        }));
        writeRequest(requestFile(), "name=after\n");
        QVERIFY(post(semaphore()));
        QVERIFY(waitFor([&] { return started().contains("after|"); }));
        // Only "after" started: neither "linked" nor "long" got through.
        QCOMPARE(started().count('\n'), 1);
        // The removal took away the link, not the file it pointed to.
        QVERIFY(QFile::exists(target));
    }

    void secondAgentLeaves()
    {
        startAgent();
        second.setProcessEnvironment(environmentWith(requests));
        second.start(bin + "/plugwarden", {});
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // A second agent under the same tag, run by the same user, prints this line and ends with
        // exit code 0, and the first one keeps serving.
        QCOMPARE(second.readAllStandardOutput(), QByteArray("plugwarden is already running (2)\n"));
        // The first one still serves.
        writeRequest(requestFile(), "name=still\n");
        QVERIFY(post(semaphore()));
        QVERIFY(waitFor([&] { return started().contains("still|"); }));
    }

    // An agent given its tag twice goes by the first, as its own getenv reads
    // it, and so does the scan of a later agent: one that goes by this test's
    // tag is a second agent, one that goes by another is not.
    void secondAgentByTheFirstOfTwoTags_data()
    {
        QTest::addColumn<bool>("ownTagFirst");
        QTest::newRow("this test's tag, then another") << true;
        QTest::newRow("another tag, then this test's") << false;
    }
    void secondAgentByTheFirstOfTwoTags()
    {
        QFETCH(bool, ownTagFirst);
        const QByteArray own = qgetenv(ZD_INSTANCE_TAG_ENV);
        const QByteArray other = own + "x";
        // The semaphore name for the other tag is built by hand on the pattern of ipcName's names.
        const QByteArray otherSemaphore = "sem_zd_vidrelay_" + other;
        // Before the environment it inherits, which names this test's tag too.
        const std::string key = ZD_INSTANCE_TAG_ENV "=";
        // The environment is given whole, with the tag twice in the chosen order, so the agent
        // does not inherit only this test's tag.
        pid_t earlier = zdtest::spawnProgram({(bin + "/plugwarden").toStdString()},
                                             (folder->path() + "/earlier.txt").toStdString(),
                                             {"ZD_REQUEST_DIR=" + requests.toStdString(),
                                              key + (ownTagFirst ? own : other).toStdString(),
                                              key + (ownTagFirst ? other : own).toStdString()});
        // The guard stops the earlier agent and unlinks the other semaphore even when a check
        // below fails and leaves the function early.
        const auto stop = qScopeGuard([&] {
            zdtest::stopProgram(earlier);
            sem_unlink(otherSemaphore.constData());
        });
        QVERIFY(earlier > 0);
        QVERIFY2(
            waitFor([&] { return semaphoreExists(ownTagFirst ? semaphore() : otherSemaphore); }),
            "the agent made no semaphore under the first tag");
        // Only the semaphore of the first tag exists; the second tag is ignored.
        QCOMPARE(semaphoreExists(ownTagFirst ? otherSemaphore : semaphore()), false);

        // With this test's tag first, the earlier agent counts as running, and a new one leaves;
        // otherwise the new agent stays up and serves.
        if (ownTagFirst) {
            second.setProcessEnvironment(environmentWith(requests));
            second.start(bin + "/plugwarden", {});
            QVERIFY(second.waitForFinished(15000));
            QCOMPARE(second.readAllStandardOutput(),
                     QByteArray("plugwarden is already running (2)\n"));
        } else {
            startAgent();
            QCOMPARE(agent.state(), QProcess::Running);
            QVERIFY(!agentOutput().contains("already running"));
        }
    }

    // Only this very program, run by the same user under the same tag, is a
    // second agent: a process that merely bears the name is not.
    void instanceCheckWithOtherProcessesOfTheName_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("asOtherUser");
        QTest::newRow("another program named plugwarden, another user") << "sleep" << true;
        QTest::newRow("another program named plugwarden, this user") << "sleep" << false;
        QTest::newRow("the agent's program, another user") << "agent" << true;
    }
    // "sleep" rows copy the sleep program under the name plugwarden, so only the process name
    // matches; the "agent" row runs the real agent as another user.
    void instanceCheckWithOtherProcessesOfTheName()
    {
        QFETCH(QString, program);
        QFETCH(bool, asOtherUser);
        zdtest::OtherUser nobody;
        QString why;
        if (asOtherUser && !zdtest::otherUser(nobody, why))
            QSKIP(qPrintable(why));
        // Another program under the agent's name, or the agent's own file.
        const QString other = folder->path() + "/other";
        QDir().mkpath(other);
        QString name = bin + "/plugwarden";
        QStringList args;
        if (program == "sleep") {
            name = other + "/plugwarden";
            QVERIFY(QFile::copy(QStandardPaths::findExecutable("sleep"), name));
            args = QStringList{"300"};
        }
        // The folders are opened before the other user's process starts, so that it can reach the
        // program and the request folder.
        if (asOtherUser)
            opened(nobody);
        foreign.setProcessEnvironment(environmentWith(requests));
        if (asOtherUser)
            zdtest::startAs(foreign, nobody, name, args);
        else
            foreign.start(name, args);
        QVERIFY(foreign.waitForStarted(10000));
        // The scan at startAgent can see the process only once it bears the name plugwarden.
        QVERIFY(waitFor([&] { return commandOf(foreign.processId()) == "plugwarden"; }));
        if (program == "agent") // it is up once its semaphore is there
            QVERIFY(waitFor([&] { return semaphoreOwner(semaphore()) == qint64(nobody.uid); }));

        // startAgent asserts that the semaphore ends up owned by this test's user, so the new
        // agent counts as the only one of its kind.
        startAgent();
        writeRequest(requestFile(), "name=served\n");
        QVERIFY(post(semaphore()));
        QVERIFY(waitFor([&] { return started().contains("served|"); }));
        QCOMPARE(agent.state(), QProcess::Running);
        QVERIFY(!agentOutput().contains("already running"));
    }

    void refusesUntrustedRequestFolders_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("root's, group members write") << "root" << 02770 << true;
        QTest::newRow("root's, others read") << "root" << 0755 << true;
        QTest::newRow("root's, everyone writes") << "root" << 0777 << false;
        QTest::newRow("root's, everyone writes, sticky") << "root" << 01777 << false;
        QTest::newRow("another user's") << "nobody" << 0700 << false;
        QTest::newRow("another user's, group members write") << "nobody" << 02770 << false;
        QTest::newRow("missing") << "missing" << 0 << false;
        QTest::newRow("a file") << "file" << 0644 << false;
    }
    // The rows named "root" keep the folder's owner as made and change only its mode; a trusted
    // folder gets a request so that it is served.
    void refusesUntrustedRequestFolders()
    {
        QFETCH(QString, owner);
        QFETCH(int, mode);
        QFETCH(bool, trusted);
        const QByteArray path = requests.toUtf8();
        if (owner == "missing") {
            QVERIFY(QDir(requests).removeRecursively());
        } else if (owner == "file") {
            QVERIFY(QDir(requests).removeRecursively());
            writeRequest(requests, "");
        }
        if (owner != "missing")
            QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
        if (owner == "nobody") {
            zdtest::OtherUser nobody;
            QString why;
            if (!zdtest::otherUser(nobody, why))
                QSKIP(qPrintable(why));
            // Given to the other user, then given its mode again after the chown.
            QCOMPARE(::chown(path.constData(), nobody.uid, nobody.gid), 0);
            QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
        }
        if (trusted)
            writeRequest(requestFile(), "name=served\n");

        // The folder is checked both by a "uvc" run and by the serving loop (no arguments).
        for (const QStringList& args : {QStringList{"uvc"}, QStringList{}}) {
            QProcess run;
            run.setProcessEnvironment(environmentWith(requests));
            run.start(bin + "/plugwarden", args);
            QVERIFY(run.waitForStarted(10000));
            if (trusted) {
                // The loop never ends by itself, so it is killed once its semaphore exists; that
                // is enough to show the folder was accepted.
                if (args.isEmpty()) { // the loop: serving
                    QVERIFY(waitFor([&] { return semaphoreExists(semaphore()); }));
                    run.kill();
                }
                QVERIFY(run.waitForFinished(15000));
                if (!args.isEmpty())
                    QCOMPARE(run.exitCode(), 0);
                continue;
            }
            QVERIFY(run.waitForFinished(15000));
            QCOMPARE(run.exitStatus(), QProcess::NormalExit);
            // An untrusted folder ends either run with exit code 1, a message on stderr and no
            // semaphore made.
            QCOMPARE(run.exitCode(), 1);
            QVERIFY2(run.readAllStandardError().contains("request folder " + path + " refused"),
                     qPrintable(args.join(' ')));
            QVERIFY(!semaphoreExists(semaphore()));
        }
        // The server starts after "uvc" has ended.
        if (trusted)
            QVERIFY(waitFor([&] { return started().contains("served|"); }));
        else
            QVERIFY(started().isEmpty());
    }

    // A "uvc" run serves what is waiting and exits: with no request it starts nothing, and with
    // one it starts the server once; neither run leaves a semaphore.
    void uvcServesOneRequest()
    {
        QProcess uvc;
        uvc.setProcessEnvironment(environmentWith(requests));
        uvc.start(bin + "/plugwarden", {"uvc"});
        QVERIFY(uvc.waitForFinished(15000));
        QCOMPARE(uvc.exitCode(), 0);
        QVERIFY(started().isEmpty());

        writeRequest(requestFile(), "name=once\n");
        uvc.start(bin + "/plugwarden", {"uvc"});
        QVERIFY(uvc.waitForFinished(15000));
        QCOMPARE(uvc.exitCode(), 0);
        QVERIFY(waitFor([&] { return started().contains("once|"); }));
        QVERIFY(!semaphoreExists(semaphore()));
    }

    void uninstallRemovesItsTraces()
    {
        startAgent();
        // SIGKILL gives the agent no chance to clean up, so its semaphore stays, as the next check
        // shows.
        agent.kill();
        agent.waitForFinished(5000);
        QVERIFY(semaphoreExists(semaphore()));
        writeRequest(requestFile(), "name=x\n");
        writeRequest(requests + "/com.zd.vidrelay.log", "time:1\n");
        QProcess uninstall;
        uninstall.setProcessEnvironment(environmentWith(requests));
        // Uninstall removes the semaphore, the request and the server's log, and starts no server.
        uninstall.start(bin + "/plugwarden", {"uninstall"});
        QVERIFY(uninstall.waitForFinished(15000));
        QCOMPARE(uninstall.exitCode(), 0);
        QVERIFY(!semaphoreExists(semaphore()));
        QVERIFY(!QFile::exists(requestFile()));
        QVERIFY(!QFile::exists(requests + "/com.zd.vidrelay.log"));
        QVERIFY(started().isEmpty());
    }

    // The server's lock and pipe list go when they are files of the
    // uninstalling user; a file of another user's under such a name stays.
    void uninstallRemovesOnlyItsOwnServerFiles()
    {
        zdtest::OtherUser user;
        QString why;
        if (!zdtest::otherUser(user, why))
            QSKIP(qPrintable(why));
        const QString lock = requests + "/com.zd.vidrelay.lock";
        const QString pipes = requests + "/com.zd.vidrelay.pipes";
        writeRequest(lock, "");
        writeRequest(pipes, "/tmp/capp_pipe_1\n");
        QCOMPARE(::chown(pipes.toUtf8().constData(), user.uid, user.gid), 0);
        QProcess uninstall;
        uninstall.setProcessEnvironment(environmentWith(requests));
        uninstall.start(bin + "/plugwarden", {"uninstall"});
        QVERIFY(uninstall.waitForFinished(15000));
        QCOMPARE(uninstall.exitCode(), 0);
        QVERIFY(!QFile::exists(lock));
        QVERIFY(QFile::exists(pipes));
    }

private:
    // Starts the agent on the test's request folder, optionally with a fake sysfs root, and
    // returns once it prints that it is waiting.
    void startAgent(const QString& sysRoot = QString())
    {
        QProcessEnvironment env = environmentWith(requests);
        if (!sysRoot.isEmpty())
            env.insert("PLUGWARDEN_SYS_ROOT", sysRoot);
        agent.setProcessEnvironment(env);
        agent.start(bin + "/plugwarden", {});
        QVERIFY(agent.waitForStarted(10000));
        // Ready once it says it hears requests.
        QVERIFY2(
            waitFor([&] { return agentOutput().contains("plugwarden: waiting for requests\n"); }),
            "the agent did not come up");
        // The semaphore must be owned by this user: one left by another user's agent does not
        // count.
        QCOMPARE(semaphoreOwner(semaphore()), qint64(geteuid()));
    }

    // The test's folders opened to the other user: it may enter them and
    // belongs to the request folder's group, as a member of the agent's
    // group does.
    void opened(const zdtest::OtherUser& user)
    {
        // 0711 lets the other user pass through the test folder without listing it.
        QCOMPARE(::chmod(folder->path().toUtf8().constData(), 0711), 0);
        QCOMPARE(::chmod((folder->path() + "/other").toUtf8().constData(), 0755), 0);
        // The request folder goes to root with the other user's group, 02770: group members may
        // write, and new files take the folder's group.
        QCOMPARE(::chown(requests.toUtf8().constData(), 0, user.gid), 0);
        QCOMPARE(::chmod(requests.toUtf8().constData(), 02770), 0);
    }

    // What the agent printed so far.
    QByteArray agentOutput()
    {
        // Gives the agent up to 50 ms to print more; readAllStandardOutput drains the buffer, so
        // printed keeps earlier lines for later calls.
        agent.waitForReadyRead(50);
        printed += agent.readAllStandardOutput();
        return printed;
    }

    QString requestFile() const { return requests + "/com.zd.vidrelay.conf"; }
    QByteArray started() const { return readFile(bin + "/started.txt"); }

    // Replaced in each init, which removes the previous test's folder with everything in it.
    std::unique_ptr<QTemporaryDir> folder;
    QString bin, requests;
    QByteArray printed;
    QProcess agent, second, foreign;
};

QTEST_GUILESS_MAIN(TstPlugwarden)
#include "tst_plugwarden.moc"
