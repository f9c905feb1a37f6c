// The capture server: its request records, and the real server serving the
// engine's test-pattern camera and tone microphone to clients that ask the
// way the OBS sources do.
#include "agentprocess.h"
#include "pipeclient.h"
#include "pipeledger.h"
#include "relayrequest.h"
#include "relayserver.h"
#include "semaphorewatch.h"
#include "zdotheruser.h"
#include "zdpatterncode.h"

#include <QtTest>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace agenttest;

namespace
{

// Pipe names of this run only.
QByteArray pipeName(int n)
{
    // Names are pid * 100 + n, which keeps the pipes of runs at once apart while n stays from 1 to
    // 99, the range cleanup checks: pid 4321 and n 7 give pipe_432107.
    return "pipe_" + QByteArray::number(qint64(getpid()) * 100 + n);
}

QByteArray pipePath(int n)
{
    // The full path the server makes for a name: the relay's prefix followed by it.
    return zdrelay::kPipePathPrefix + pipeName(n);
}

QByteArray serverSemaphore()
{
    // The server's semaphore name as bytes, for sem_unlink, post and semaphoreExists.
    return QByteArray::fromStdString(zdrelay::serverSemaphoreName());
}

// A device that opens and never gives a picture or a sound, or one that
// draws pictures of the size given.
QByteArray deviceScript(int width = 0, int height = 0)
{
    // Width 0 drops both the pictures key and the given size, so the format falls back to
    // 1280x720; 4096 and 2160 give the size text 4096, "height": 2160.
    const QByteArray pictures = width > 0 ? R"(, "pictures": "testsrc2")" : "";
    const QByteArray size =
        width > 0 ? QByteArray::number(width) + R"(, "height": )" + QByteArray::number(height)
                  : R"(1280, "height": 720)";
    return R"({"devices": [{"name": "Box Under Test", "path": "usb-VID_1234&PID_5678-9",
        "kind": 0)" +
           pictures + R"(, "formats": [{"width": )" + size +
           R"(, "fps": 5, "fourcc": "YUY2", "codec": "YUY2"}]}]})";
}

// What lstat tells of a path, so a test can see whether the server removed, replaced or changed
// what lay there.
struct Identity {
    bool exists;
    uid_t owner;
    ino_t inode;
    mode_t mode;
};

// lstat describes a symbolic link itself, not its target; a missing path gives exists false and
// zeros.
Identity identityOf(const QByteArray& path)
{
    struct stat st = {};
    if (::lstat(path.constData(), &st) != 0)
        return {false, 0, 0, 0};
    return {true, st.st_uid, st.st_ino, st.st_mode};
}

} // namespace

// init makes a fresh folder and log before each slot and cleanup stops what it left after; nobody
// and otherUserReady are set once in initTestCase.
class TstVidrelay : public QObject
{
    Q_OBJECT

private slots:
    void records_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        // requestBytes takes name, command and kind; in these rows only commands 1 and 2 and kinds
        // 0 and 1 are accepted.
        QTest::newRow("video start") << requestBytes("pipe_12345", 1, 0) << true;
        QTest::newRow("audio stop") << requestBytes("pipe_0", 2, 1) << true;
        // The name after pipe_ must be 1 to 20 decimal digits: 20 nines pass, 21 fail, and
        // letters, slashes or another prefix fail too.
        QTest::newRow("twenty digits") << requestBytes("pipe_" + QByteArray(20, '9'), 1, 0) << true;
        QTest::newRow("21 digits") << requestBytes("pipe_" + QByteArray(21, '9'), 1, 0) << false;
        QTest::newRow("no digits") << requestBytes("pipe_", 1, 0) << false;
        QTest::newRow("a path") << requestBytes("pipe_1/../../etc/x", 1, 0) << false;
        QTest::newRow("letters") << requestBytes("pipe_12a", 1, 0) << false;
        QTest::newRow("other prefix") << requestBytes("xpipe_1", 1, 0) << false;
        QTest::newRow("empty name") << requestBytes("", 1, 0) << false;
        QTest::newRow("no terminator")
            << requestBytes("pipe_" + QByteArray(59, '1'), 1, 0) << false;
        QTest::newRow("command 0") << requestBytes("pipe_1", 0, 0) << false;
        QTest::newRow("command 3") << requestBytes("pipe_1", 3, 0) << false;
        QTest::newRow("kind 2") << requestBytes("pipe_1", 1, 2) << false;
        QTest::newRow("kind -1") << requestBytes("pipe_1", 1, -1) << false;
        // Cutting the record to 71 bytes or adding one byte both fail: only the exact record size
        // is taken.
        QTest::newRow("short") << requestBytes("pipe_1", 1, 0).left(71) << false;
        QTest::newRow("long") << requestBytes("pipe_1", 1, 0) + '\0' << false;
        QByteArray trailing = requestBytes("pipe_7", 1, 0);
        trailing[10] = 'z'; // after the terminator: means nothing
        QTest::newRow("bytes after the name") << trailing << true;
    }
    void records()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        // why stays empty on acceptance and holds a reason on refusal; the second compare checks
        // that for every row.
        zdrelay::RequestRecord r = {};
        std::string why;
        QCOMPARE(parseRelayRequest(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                   size_t(bytes.size()), r, why),
                 accepted);
        QCOMPARE(why.empty(), accepted);
    }

    void initTestCase()
    {
        useOwnNames();
        // otherUser fills nobody, or puts in noOtherUser the reason none can be used; the tests
        // that need one skip with that text.
        otherUserReady = zdtest::otherUser(nobody, noOtherUser);
    }

    void init()
    {
        // Resetting the unique_ptr deletes the previous test's folder and everything in it.
        folder.reset(new QTemporaryDir);
        QVERIFY(folder->isValid());
        log = folder->path() + "/vidrelay.log";
        // As installed: root's, and the requesters' group (nobody's here)
        // writes in it.
        if (otherUserReady) {
            const QByteArray path = folder->path().toUtf8();
            // Owner root, group nobody's, mode 02770: the setgid bit makes files created inside
            // take the folder's group, which semaphoreAppearsWhole compares against.
            QCOMPARE(::chown(path.constData(), 0, nobody.gid), 0);
            QCOMPARE(::chmod(path.constData(), 02770), 0);
        }
    }

    void cleanup()
    {
        // Ended as it should be, so that it removes its pipes; killed only
        // when it does not end.
        if (server.state() != QProcess::NotRunning) {
            // terminate sends SIGTERM; the server gets 15 s to end its streams and unlink its
            // pipes before SIGKILL.
            server.terminate();
            if (!server.waitForFinished(15000)) {
                server.kill();
                server.waitForFinished(5000);
            }
        }
        if (other.state() != QProcess::NotRunning) {
            other.kill();
            other.waitForFinished(5000);
        }
        // What a test put at pipe paths itself goes first.
        for (const QByteArray& path : planted)
            ::unlink(path.constData());
        // Planted paths go before the check below so they are not counted as the server's.
        planted.clear();
        bool outlived = false;
        // Any pipe of numbers 1 to 99 still there fails the test, but is removed first so the next
        // test starts without it.
        for (int n = 1; n <= 99; ++n) {
            if (identityOf(pipePath(n)).exists) {
                outlived = true;
                ::unlink(pipePath(n).constData());
            }
        }
        QVERIFY2(!outlived, "a pipe outlived the server");
        // A server the agent started and a failed test left running.
        if (startedServer > 0)
            ::kill(startedServer, SIGKILL);
        // Cleared after the kill so no later cleanup signals a pid it no longer owns.
        startedServer = 0;
        // Unlinked even after a clean end, so no name of a killed server is left for the next
        // test.
        sem_unlink(serverSemaphore());
    }

    void servesPictures()
    {
        startServer();
        const QByteArray name = pipeName(1);
        QVERIFY(sendRequest(folder->path(), name, zdrelay::kCommandStart, zdrelay::kKindVideo));
        PipeClient client;
        QVERIFY2(client.open(name), "the server made no pipe");

        // The pipe is the requester's alone.
        struct stat st = {};
        QCOMPARE(::stat(client.path.constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        // Mode 0600 and this test's euid as owner: only the requester may open the FIFO.
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QCOMPARE(st.st_uid, geteuid());

        int64_t last = -1;
        for (int i = 0; i < 3; ++i) {
            zdrelay::FrameHeader h = {};
            QVERIFY(client.header(h));
            QCOMPARE(h.width, 1280u);
            QCOMPARE(h.height, 720u);
            // Four bytes a pixel: 1280 * 720 * 4 = 3686400 bytes of payload a frame.
            QCOMPARE(h.payloadBytes, 1280u * 720u * 4u);
            QCOMPARE(zdrelay::checkVideoHeader(h), zdrelay::HeaderCheck::Frame);
            const QByteArray pixels = client.read(int(h.payloadBytes));
            QCOMPARE(pixels.size(), int(h.payloadBytes));
            // The code read from each frame's pixels must grow from frame to frame; last starts at
            // -1, so the first code only has to be 0 or more.
            const int64_t code = zdtest::patternFrameCode(
                reinterpret_cast<const uint8_t*>(pixels.constData()), 1280, 720);
            QVERIFY(code > last);
            last = code;
        }

        // A stop request ends the stream with an end header, and the pipe goes.
        QVERIFY(sendRequest(folder->path(), name, zdrelay::kCommandStop, zdrelay::kKindVideo));
        // readUntilEnd reads past frames still in the pipe until the end header comes.
        QVERIFY2(readUntilEnd(client, zdrelay::kKindVideo), "no end header");
        // The pipe is removed after the end header, so waitFor polls until it is gone.
        QVERIFY(waitFor([&] { return !QFile::exists(client.path); }));
        QVERIFY(readFile(log).contains("video stream on " + name));
    }

    void servesSound()
    {
        startServer();
        const QByteArray name = pipeName(2);
        QVERIFY(sendRequest(folder->path(), name, zdrelay::kCommandStart, zdrelay::kKindAudio));
        PipeClient client;
        QVERIFY(client.open(name));
        int64_t bytes = 0;
        bool loud = false;
        // A quarter second of sound, kAudioBytesPerSecond / 4 bytes, over as many frames as that
        // takes.
        while (bytes < zdrelay::kAudioBytesPerSecond / 4) {
            zdrelay::FrameHeader h = {};
            QVERIFY(client.header(h));
            QCOMPARE(zdrelay::checkAudioHeader(h), zdrelay::HeaderCheck::Frame);
            // Audio headers carry no width.
            QCOMPARE(h.width, 0u);
            const QByteArray samples = client.read(int(h.payloadBytes));
            QCOMPARE(samples.size(), int(h.payloadBytes));
            const int16_t* s = reinterpret_cast<const int16_t*>(samples.constData());
            // Samples are 16-bit; a magnitude over 1000 in any one of them counts as the tone.
            for (int i = 0; i < samples.size() / 2; ++i)
                loud = loud || qAbs(s[i]) > 1000;
            bytes += h.payloadBytes;
        }
        QVERIFY2(loud, "the tone microphone is heard");
    }

    void readerThatLeavesEndsItsStream()
    {
        startServer();
        const QByteArray name = pipeName(3);
        QVERIFY(sendRequest(folder->path(), name, zdrelay::kCommandStart, zdrelay::kKindVideo));
        {
            PipeClient client;
            QVERIFY(client.open(name));
            zdrelay::FrameHeader h = {};
            QVERIFY(client.header(h));
        }
        // The server logs the end of the stream whose reader left, and its pipe is then gone.
        QVERIFY(waitFor([&] { return readFile(log).contains("stream on " + name + " ended"); }));
        QVERIFY(!QFile::exists(zdrelay::kPipePathPrefix + name));
        // The server serves on.
        const QByteArray next = pipeName(4);
        QVERIFY(sendRequest(folder->path(), next, zdrelay::kCommandStart, zdrelay::kKindVideo));
        PipeClient client;
        QVERIFY(client.open(next));
        zdrelay::FrameHeader h = {};
        QVERIFY(client.header(h));
    }

    void refusesBadRequests()
    {
        startServer();
        // A pipe name that would be a path elsewhere.
        const QString file = folder->path() + "/" + zdrelay::kVideoSourceRequestFile;
        // A name with .. would lead out of the pipe folder; the server logs a refusal and the
        // request file goes.
        writeRequest(file, requestBytes("pipe_1/../../victim", 1, 0));
        QVERIFY(post(serverSemaphore()));
        QVERIFY(waitFor([&] { return readFile(log).contains("refused"); }));
        QVERIFY(!QFile::exists(file));
        // A link in place of the request file.
        const QString target = folder->path() + "/target";
        writeRequest(target, requestBytes(pipeName(5), 1, 0));
        // This time the request file is a symlink to a well-formed request: it is refused as well,
        // not followed, and no pipe is made for its name.
        QVERIFY(QFile::link(target, file));
        QVERIFY(post(serverSemaphore()));
        // Waiting for two refusals, so the first one does not satisfy the wait.
        QVERIFY(waitFor([&] { return readFile(log).count("refused") == 2; }));
        QVERIFY(!QFileInfo(file).isSymLink());
        QVERIFY(!QFile::exists(zdrelay::kPipePathPrefix + pipeName(5)));
    }

    void endsCleanlyOnTerminate()
    {
        startServer();
        const QByteArray name = pipeName(6);
        QVERIFY(sendRequest(folder->path(), name, zdrelay::kCommandStart, zdrelay::kKindVideo));
        PipeClient client;
        QVERIFY(client.open(name));
        zdrelay::FrameHeader h = {};
        QVERIFY(client.header(h));
        QCOMPARE(client.read(int(h.payloadBytes)).size(), int(h.payloadBytes));
        // SIGTERM while frames flow: the client still gets an end header, and the process exits 0
        // with its semaphore and pipe removed.
        server.terminate();
        QVERIFY2(readUntilEnd(client, zdrelay::kKindVideo), "no end header");
        QVERIFY(server.waitForFinished(15000));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
        QVERIFY(!semaphoreExists(serverSemaphore()));
        QVERIFY(!QFile::exists(client.path));
    }

    void semaphoreAppearsWhole()
    {
        // The watch is set up before startServer so that the semaphore's creation is among the
        // events it records.
        SemaphoreWatch watch;
        QVERIFY(watch.watching());
        startServer();
        // Never given its group or mode after the name appeared, when a
        // requester of the folder's group might have found it refusing them.
        QCOMPARE(watch.eventsFor(serverSemaphore()), QStringList{"appeared"});
        char path[256];
        // zd_semaphore_path writes into path the file behind the semaphore name, in at most 256
        // bytes.
        zd_semaphore_path(serverSemaphore().constData(), path, sizeof path);
        struct stat st = {}, dir = {};
        QCOMPARE(::stat(path, &st), 0);
        // Mode 0660 and the folder's group, nobody's when init could set it, so members of that
        // group can post it.
        QCOMPARE(int(st.st_mode & 07777), 0660);
        QCOMPARE(::stat(folder->path().toUtf8().constData(), &dir), 0);
        QCOMPARE(st.st_gid, dir.st_gid);
    }

    void oneServerPerFolder()
    {
        startServer();
        QProcess second;
        second.setProcessEnvironment(environmentWith(folder->path()));
        // Same folder, another log: the second process finds the first server and exits 0 after
        // logging that.
        second.start(QString(ZD_TEST_BIN_DIR) + "/vidrelay", {"12345", log + ".2"});
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(readFile(log + ".2").contains("already running"));
        // The first server's semaphore must outlive the second process.
        QVERIFY(semaphoreExists(serverSemaphore()));
    }

    void startedByTheAgent()
    {
        // The agent of the build beside its server, as an install has them.
        QProcess agent;
        agent.setProcessEnvironment(environmentWith(folder->path()));
        agent.start(QString(ZD_TEST_BIN_DIR) + "/plugwarden", {});
        QVERIFY(agent.waitForStarted(10000));
        // The agent's own semaphore shows it is up before the config is written.
        QVERIFY(waitFor([] { return semaphoreExists(ipcName("sem_zd_vidrelay")); }));
        // The config names this test's log, so the checks below read the output of the server the
        // agent starts.
        writeRequest(folder->path() + "/com.zd.vidrelay.conf", ("log=" + log + "\n").toUtf8());
        QVERIFY(post(ipcName("sem_zd_vidrelay")));
        // Under this test's tag: the agent hands it on.
        QVERIFY2(waitFor([] { return semaphoreExists(serverSemaphore()); }),
                 "the agent started no server");

        const QByteArray name = pipeName(7);
        QVERIFY(sendRequest(folder->path(), name, zdrelay::kCommandStart, zdrelay::kKindVideo));
        PipeClient client;
        QVERIFY(client.open(name));
        zdrelay::FrameHeader h = {};
        QVERIFY(client.header(h));
        QCOMPARE(zdrelay::checkVideoHeader(h), zdrelay::HeaderCheck::Frame);
        QCOMPARE(client.read(int(h.payloadBytes)).size(), int(h.payloadBytes));

        // The server named its process in its log; it is stopped by that id.
        const QByteArray text = readFile(log);
        // The pid sits between "(process " and ")": in "(process 4321)" the nine characters after
        // at are skipped and the four before ')' give 4321.
        const int at = text.indexOf("(process ");
        QVERIFY(at > 0);
        const pid_t pid = pid_t(text.mid(at + 9, text.indexOf(')', at) - at - 9).toInt());
        QVERIFY(pid > 0);
        // Kept in startedServer until the kill has been sent, so cleanup kills it if a check in
        // between fails.
        startedServer = pid;
        if (geteuid() == 0)
            QCOMPARE(getpriority(PRIO_PROCESS, id_t(pid)), -15);
        QCOMPARE(::kill(pid, SIGTERM), 0);
        startedServer = 0;
        QVERIFY(readUntilEnd(client, zdrelay::kKindVideo));
        QVERIFY(waitFor([] { return !semaphoreExists(serverSemaphore()); }));
        agent.kill();
        agent.waitForFinished(5000);
        // Cleanup unlinks only the server's semaphore, so the agent's goes here.
        sem_unlink(ipcName("sem_zd_vidrelay"));
    }

    void othersCannotHoldTheServersLock_data()
    {
        QTest::addColumn<QString>("probe");
        QTest::newRow("the former lock's abstract name bound by another user") << "abstract";
        QTest::newRow("a lock file of another user, locked") << "held";
        QTest::newRow("a hard link in place of the lock file") << "hard link";
    }
    void othersCannotHoldTheServersLock()
    {
        QFETCH(QString, probe);
        // Each probe puts something of another user at or beside the lock path before the server
        // starts; the server must still come up and hold a lock of its own.
        const QString lock = folder->path() + "/" + RelayServer::kLockFileName;
        QTemporaryDir outside;
        const QString precious = outside.path() + "/precious";
        if (probe == "hard link") {
            writeRequest(precious, "precious\n");
            // A hard link at the lock path to a file outside the folder; its text must survive the
            // server.
            QCOMPARE(::link(precious.toUtf8().constData(), lock.toUtf8().constData()), 0);
        } else {
            if (!otherUserReady)
                QSKIP(qPrintable(noOtherUser));
            if (probe == "abstract") {
                if (!QFile::exists("/usr/bin/python3"))
                    QSKIP("/usr/bin/python3 is not installed");
                zdtest::startAs(other, nobody, "/usr/bin/python3",
                                {"-c",
                                 "import socket,sys,time\n"
                                 "s=socket.socket(socket.AF_UNIX)\n"
                                 "s.bind(b'\\0veltrano-vidrelay:'+sys.argv[1].encode())\n"
                                 "print('bound',flush=True)\ntime.sleep(300)",
                                 folder->path()});
                QVERIFY(other.waitForStarted(10000));
                // The child prints bound only after its bind succeeds, so the server starts while
                // the name is held; peek leaves the output unread.
                QVERIFY(waitFor([&] {
                    other.waitForReadyRead(50);
                    return other.peek(5) == "bound";
                }));
            } else {
                // Held by the process itself, which the test stops.
                zdtest::startAs(other, nobody, "flock", {"--no-fork", lock, "sleep", "300"});
                QVERIFY(other.waitForStarted(10000));
                // flock creates the lock file as nobody; waiting for that owner shows it exists
                // before the server starts.
                QVERIFY(waitFor([&] { return identityOf(lock.toUtf8()).owner == nobody.uid; }));
            }
        }
        startServer();
        const QByteArray name = pipeName(8);
        QVERIFY(sendRequest(folder->path(), name, zdrelay::kCommandStart, zdrelay::kKindVideo));
        PipeClient client;
        QVERIFY(client.open(name));
        zdrelay::FrameHeader h = {};
        QVERIFY(client.header(h));
        // The lock the server uses belongs to this euid, not to the other user.
        QCOMPARE(identityOf(lock.toUtf8()).owner, geteuid());
        if (probe == "hard link")
            QCOMPARE(readFile(precious), QByteArray("precious\n"));
    }

    void pipePathOfAnotherUserIsLeftAlone_data()
    {
        QTest::addColumn<QString>("thing");
        QTest::newRow("a file") << "file";
        QTest::newRow("a pipe") << "pipe";
        QTest::newRow("a pipe open to all") << "open pipe";
        QTest::newRow("a link") << "link";
    }
    void pipePathOfAnotherUserIsLeftAlone()
    {
        QFETCH(QString, thing);
        if (!otherUserReady)
            QSKIP(qPrintable(noOtherUser));
        const QByteArray name = pipeName(11);
        const QByteArray path = pipePath(11);
        // Planted at once so cleanup removes it even when a check below fails.
        planted.append(path);
        QStringList args;
        if (thing == "file")
            args = QStringList{"/bin/sh", "-c", "printf mine > \"$1\"", "sh", path};
        else if (thing == "pipe")
            args = QStringList{"mkfifo", "-m", "0600", path};
        else if (thing == "open pipe")
            args = QStringList{"mkfifo", "-m", "0666", path};
        else
            args = QStringList{"ln", "-s", "/etc/hostname", path};
        // takeFirst splits off the program and the rest are its arguments; the sh form gets the
        // path as $1.
        QCOMPARE(zdtest::runAs(nobody, args.takeFirst(), args), 0);
        const Identity before = identityOf(path);
        QCOMPARE(before.owner, nobody.uid);

        startServer();
        QVERIFY(sendRequest(folder->path(), name, zdrelay::kCommandStart, zdrelay::kKindVideo));
        // The server logs the path as taken and does not serve the request.
        QVERIFY(
            waitFor([&] { return readFile(log).contains("the pipe path " + path + " is taken"); }));
        // Neither removed nor replaced nor written.
        const Identity after = identityOf(path);
        QVERIFY(after.exists);
        QCOMPARE(after.owner, before.owner);
        QCOMPARE(after.inode, before.inode);
        // Same owner, inode and mode: the thing was not removed, replaced or changed.
        QCOMPARE(after.mode, before.mode);
        if (thing == "file")
            QCOMPARE(readFile(path), QByteArray("mine"));
        // The server stops cleanly and leaves it there.
        server.terminate();
        QVERIFY(server.waitForFinished(15000));
        // Even a clean end, which removes the server's own pipes, leaves this one.
        QCOMPARE(identityOf(path).inode, before.inode);
    }

    void stopOnlyByWhoStarted_data()
    {
        QTest::addColumn<QString>("starter");
        QTest::addColumn<QString>("stopper");
        QTest::addColumn<bool>("stops");
        // Any user but nobody means this process: requestAs writes the request itself.
        QTest::newRow("own stream, own stop") << "root"
                                              << "root" << true;
        QTest::newRow("own stream, another user's stop") << "root"
                                                         << "nobody" << false;
        QTest::newRow("another user's stream, its stop") << "nobody"
                                                         << "nobody" << true;
        QTest::newRow("another user's stream, root's stop") << "nobody"
                                                            << "root" << false;
        // group writes: written by this process but set to 0664, so the stop is refused.
        QTest::newRow("own stream, stop in a file others may write") << "root"
                                                                     << "group writes" << false;
    }
    void stopOnlyByWhoStarted()
    {
        QFETCH(QString, starter);
        QFETCH(QString, stopper);
        QFETCH(bool, stops);
        if (!otherUserReady && (starter == "nobody" || stopper == "nobody"))
            QSKIP(qPrintable(noOtherUser));
        startServer();
        const QByteArray name = pipeName(12);
        requestAs(starter, name, zdrelay::kCommandStart);
        PipeClient client;
        QVERIFY(client.open(name));
        zdrelay::FrameHeader h = {};
        QVERIFY(client.header(h));
        QCOMPARE(client.read(int(h.payloadBytes)).size(), int(h.payloadBytes));

        // The lines already logged, so only a refusal logged after the stop counts.
        const int lines = readFile(log).count('\n');
        requestAs(stopper, name, zdrelay::kCommandStop);
        if (stops) {
            QVERIFY2(readUntilEnd(client, zdrelay::kKindVideo), "no end header");
            QVERIFY(waitFor([&] { return !QFile::exists(client.path); }));
            return;
        }
        QVERIFY(waitFor([&] {
            const QByteArray added = readFile(log).split('\n').mid(lines).join('\n');
            return added.contains("refused");
        }));
        // The stream goes on; its owner still ends it.
        QVERIFY(client.header(h));
        QCOMPARE(zdrelay::checkVideoHeader(h), zdrelay::HeaderCheck::Frame);
        QCOMPARE(client.read(int(h.payloadBytes)).size(), int(h.payloadBytes));
        // Its starter's stop ends it, so cleanup finds no pipe left.
        requestAs(starter, name, zdrelay::kCommandStop);
        QVERIFY2(readUntilEnd(client, zdrelay::kKindVideo), "no end header");
    }

    void killedRunsPipesGoAtTheNextStart()
    {
        startServer();
        // Nobody reads them: they wait for their readers. The server writes
        // a pipe down only after making it, so the kill waits for its ledger,
        // not for the pipe: a kill in between leaves a pipe no run knows of.
        const QString ledger = folder->path() + "/" + zdrelay::kPipeLedgerFileName;
        for (int n = 21; n <= 23; ++n) {
            QVERIFY(sendRequest(folder->path(), pipeName(n), zdrelay::kCommandStart,
                                zdrelay::kKindVideo));
            // Ledger lines are a path, a device and an inode; the trailing space makes the whole
            // path match, and waiting on it means the pipe is recorded before the kill.
            QVERIFY(waitFor([&] { return readFile(ledger).contains(pipePath(n) + ' '); }));
            QVERIFY(identityOf(pipePath(n)).exists);
        }
        // A pipe that this server did not make.
        planted.append(pipePath(24));
        // Made by the test, not in the ledger: the next run must leave it.
        QCOMPARE(::mkfifo(pipePath(24).constData(), 0600), 0);
        // SIGKILL lets the server do no cleanup, so its pipes stay, as the check after shows.
        server.kill();
        QVERIFY(server.waitForFinished(15000));
        QVERIFY(identityOf(pipePath(21)).exists);
        // The killed server's semaphore is removed by hand before the second start.
        sem_unlink(serverSemaphore());

        startServer();
        QVERIFY(waitFor([&] {
            return !identityOf(pipePath(21)).exists && !identityOf(pipePath(22)).exists &&
                   !identityOf(pipePath(23)).exists;
        }));
        // One log line for each ledger pipe removed, three in all.
        QCOMPARE(readFile(log).count("that an earlier run left"), 3);
        QVERIFY(identityOf(pipePath(24)).exists);
    }

    void pipeLedgerLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("entries");
        // Each line is path, device and inode ended by a newline; both lines are kept.
        QTest::newRow("two") << QByteArray("/tmp/capp_pipe_1 2 3\n/tmp/capp_pipe_4 5 6\n") << 2;
        // A last line with no newline is dropped.
        QTest::newRow("no line end") << QByteArray("/tmp/capp_pipe_1 2 3") << 0;
        QTest::newRow("another path") << QByteArray("/etc/passwd 2 3\n") << 0;
        // Only paths of the capp pipe form under /tmp, with no .. in them, are kept.
        QTest::newRow("a path leaving /tmp") << QByteArray("/tmp/capp_pipe_1/../x 2 3\n") << 0;
        QTest::newRow("no inode") << QByteArray("/tmp/capp_pipe_1 2\n") << 0;
        // The explicit length 23 keeps the NUL and the bytes after it in the text.
        QTest::newRow("a NUL in the path") << QByteArray("/tmp/capp_pipe_1\0x 2 3\n", 23) << 0;
        QTest::newRow("trailing text") << QByteArray("/tmp/capp_pipe_1 2 3 x\n") << 0;
        // 2^64 does not fit 64 bits, so the line is dropped.
        QTest::newRow("past 64 bits")
            << QByteArray("/tmp/capp_pipe_1 2 18446744073709551616\n") << 0;
        QByteArray many;
        for (int i = 0; i < 100; ++i)
            many += "/tmp/capp_pipe_" + QByteArray::number(i) + " 1 1\n";
        // 100 good lines give only kMaxEntries entries.
        QTest::newRow("more than kept") << many << int(PipeLedger::kMaxEntries);
    }
    void pipeLedgerLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, entries);
        const auto parsed = PipeLedger::parse(text.constData(), size_t(text.size()));
        QCOMPARE(int(parsed.size()), entries);
        if (entries == 2) {
            QCOMPARE(parsed[1].path, std::string("/tmp/capp_pipe_4"));
            QCOMPARE(parsed[1].device, uint64_t(5));
            QCOMPARE(parsed[1].inode, uint64_t(6));
        }
    }

    // A device that sends nothing: readers that went without a stop (a
    // source reconnects after 5 s of silence) free their streams, so that
    // the server keeps serving new requests.
    void silentDeviceEndsStreamsOfGoneReaders_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("video") << int(zdrelay::kKindVideo);
        QTest::newRow("audio") << int(zdrelay::kKindAudio);
    }
    void silentDeviceEndsStreamsOfGoneReaders()
    {
        QFETCH(int, kind);
        startServer("Box Under Test", deviceScript());
        // kMaxStreams + 1 streams one after another: if ended streams were not freed, the last
        // would meet the limit.
        for (int i = 0; i <= int(RelayServer::kMaxStreams); ++i) {
            const QByteArray name = pipeName(30 + i);
            QVERIFY(sendRequest(folder->path(), name, zdrelay::kCommandStart, kind));
            PipeClient client;
            QVERIFY(client.open(name));
            // Gone once the server has its end open.
            QVERIFY(waitFor([&] { return readFile(log).contains("stream on " + name + "\n"); }));
            client.close();
            QVERIFY2(waitFor([&] { return readFile(log).contains("stream on " + name + " ended"); },
                             10000),
                     qPrintable("the stream of a reader that went stays: " + name));
        }
        // No request met the stream limit.
        QVERIFY(!readFile(log).contains("streams run already"));
    }

    void largestPicture_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("sent");
        // 4096x2160 is sent; wider, or the same pixel count turned upright, is refused.
        QTest::newRow("4096 x 2160") << 4096 << 2160 << true;
        QTest::newRow("4098 x 2160") << 4098 << 2160 << false;
        QTest::newRow("2160 x 4096") << 2160 << 4096 << false;
    }
    void largestPicture()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, sent);
        startServer("Box Under Test", deviceScript(width, height));
        const QByteArray name = pipeName(50);
        QVERIFY(sendRequest(folder->path(), name, zdrelay::kCommandStart, zdrelay::kKindVideo));
        PipeClient client;
        QVERIFY(client.open(name));
        if (sent) {
            zdrelay::FrameHeader h = {};
            QVERIFY(client.header(h));
            QCOMPARE(h.width, uint32_t(width));
            QCOMPARE(h.height, uint32_t(height));
            QCOMPARE(zdrelay::checkVideoHeader(h), zdrelay::HeaderCheck::Frame);
            return;
        }
        const QByteArray told = "pictures of " + QByteArray::number(width) + "x" +
                                QByteArray::number(height) + " are larger than 4096x2160";
        QVERIFY(waitFor([&] { return readFile(log).contains(told); }));
        // Nothing arrives on the pipe for a refused size.
        QCOMPARE(client.read(1, 100), QByteArray());
    }

    void refusesAHardLinkedLog()
    {
        QTemporaryDir outside;
        const QString precious = outside.path() + "/precious";
        writeRequest(precious, "precious\n");
        // The log path is a hard link to a file outside the folder; the server must not open it or
        // write into it.
        QCOMPARE(::link(precious.toUtf8().constData(), log.toUtf8().constData()), 0);
        // launchServer, not startServer: no start line reaches the log, so the server's stderr is
        // read instead.
        launchServer();
        server.setReadChannel(QProcess::StandardError);
        QVERIFY(waitFor([&] {
            server.waitForReadyRead(50);
            return server.peek(4096).contains("cannot open the log");
        }));
        QCOMPARE(readFile(precious), QByteArray("precious\n"));
    }

private:
    // Ready once it says so in its log, its semaphore made.
    void startServer(const QString& serverName = "12345", const QByteArray& script = QByteArray())
    {
        // A failed QVERIFY in launchServer only returns from it; currentTestFailed stops here as
        // well.
        launchServer(serverName, script);
        if (QTest::currentTestFailed())
            return;
        // The line names this QProcess's pid, so after a restart in the same log the earlier
        // server's line does not count.
        const QByteArray started = "started for server " + serverName.toUtf8() + " (process " +
                                   QByteArray::number(server.processId()) + ")";
        QVERIFY2(waitFor([&] { return readFile(log).contains(started); }),
                 qPrintable("the server did not come up: " + readFile(log)));
    }

    void launchServer(const QString& serverName = "12345", const QByteArray& script = QByteArray())
    {
        QProcessEnvironment env = environmentWith(folder->path());
        if (!script.isEmpty()) {
            const QString file = folder->path() + "/devices.json";
            writeRequest(file, script);
            // The server finds the device script through VAZURIDAV_DEVICES.
            env.insert("VAZURIDAV_DEVICES", file);
        }
        server.setProcessEnvironment(env);
        // The server takes its name and its log path as arguments.
        server.start(QString(ZD_TEST_BIN_DIR) + "/vidrelay", {serverName, log});
        QVERIFY(server.waitForStarted(10000));
    }

    // Writes a request as that user ("group writes": root's, in a file that
    // the folder's group may write too) and posts the server's semaphore.
    void requestAs(const QString& user, const QByteArray& name, int32_t command)
    {
        const QString file = folder->path() + "/" + zdrelay::kVideoSourceRequestFile;
        const QByteArray bytes = requestBytes(name, command, zdrelay::kKindVideo);
        if (user == "nobody") {
            const QString source = folder->path() + "/request.src";
            writeRequest(source, bytes);
            // cp run as nobody makes the request file nobody's; the source this process wrote is
            // then removed.
            QCOMPARE(zdtest::runAs(nobody, "cp", {source, file}), 0);
            QFile::remove(source);
        } else {
            writeRequest(file, bytes);
            if (user == "group writes")
                QCOMPARE(::chmod(file.toUtf8().constData(), 0664), 0);
        }
        QVERIFY(post(serverSemaphore()));
    }

    // Reads frames until the end header; false when the stream broke first.
    static bool readUntilEnd(PipeClient& client, int32_t kind)
    {
        // At most 1000 frames, so a stream that never ends fails instead of blocking the test.
        for (int frames = 0; frames < 1000; ++frames) {
            zdrelay::FrameHeader h = {};
            if (!client.header(h))
                return false;
            const zdrelay::HeaderCheck c = kind == zdrelay::kKindVideo
                                               ? zdrelay::checkVideoHeader(h)
                                               : zdrelay::checkAudioHeader(h);
            if (c == zdrelay::HeaderCheck::EndOfStream)
                return true;
            // A payload that comes short counts as a broken stream.
            if (c == zdrelay::HeaderCheck::Broken ||
                client.read(int(h.payloadBytes)).size() != int(h.payloadBytes))
                return false;
        }
        return false;
    }

    std::unique_ptr<QTemporaryDir> folder;
    QString log;
    QProcess server;
    // The pid of a server the agent started, read from its log; 0 when there is none to kill.
    pid_t startedServer = 0;
    zdtest::OtherUser nobody;
    bool otherUserReady = false;
    QString noOtherUser;
    // A process of the other user, and paths a test put under /tmp itself.
    QProcess other;
    QList<QByteArray> planted;
};

QTEST_GUILESS_MAIN(TstVidrelay)
#include "tst_vidrelay.moc"
