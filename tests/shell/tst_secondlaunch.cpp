// Starting the program while it runs, as a user does from the menu: real
// ZDHelper programs under a private X server with a real window manager
// (openbox), their windows seen and their hot keys pressed through X as a
// pager and a keyboard do. A second launch on the same data folder brings
// the first window forward and ends with 0, having written nothing; the
// files list then holds every picture taken before and after it. A first
// that does not answer is told in a box. Other data folders run programs
// of their own.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include "holderanswer.h"
#include "zdprogramcamera.h"
#include "zdtestmain.h"
#include "zdwindowmanager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "instancelock.h"
#include "instancerequest.h"
#include "instancesocket.h"
#include "qmyfileshelper.h"
#include "singleinstance.h"

namespace
{

QString g_skipWhy;

// The programs' windows as the window manager and a pager see them, and
// keys pressed into them.
class Desktop
{
public:
    Desktop() : m_display(XOpenDisplay(nullptr))
    {
        // A window may go between its listing and a look at it; Xlib's own
        // handler would end the test for that.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~Desktop()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool isOpen() const { return m_display != nullptr; }

    // The managed window of a process (the window manager's client list,
    // each window's _NET_WM_PID); 0 while it has none.
    Window windowOf(qint64 pid)
    {
        for (const unsigned long window : cardinals(root(), "_NET_CLIENT_LIST", XA_WINDOW)) {
            const QList<unsigned long> owner = cardinals(window, "_NET_WM_PID", XA_CARDINAL);
            if (!owner.isEmpty() && qint64(owner.first()) == pid)
                return Window(window);
        }
        return 0;
    }
    Window active()
    {
        const QList<unsigned long> w = cardinals(root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return w.isEmpty() ? 0 : Window(w.first());
    }
    // The managed window on top of all others.
    Window topmost()
    {
        const QList<unsigned long> w = cardinals(root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
        return w.isEmpty() ? 0 : Window(w.last());
    }
    bool minimised(Window window)
    {
        const Atom state = XInternAtom(m_display, "WM_STATE", False);
        const QList<unsigned long> s = cardinals(window, "WM_STATE", state);
        return !s.isEmpty() && s.first() == IconicState;
    }
    void minimise(Window window)
    {
        XIconifyWindow(m_display, window, DefaultScreen(m_display));
        XFlush(m_display);
    }
    // A press and release as the keyboard makes them, into the window.
    void press(Window window, KeySym key)
    {
        XKeyEvent event;
        std::memset(&event, 0, sizeof event);
        event.display = m_display;
        event.window = window;
        event.root = root();
        event.subwindow = None;
        event.time = CurrentTime;
        event.same_screen = True;
        event.keycode = XKeysymToKeycode(m_display, key);
        for (const int type : {KeyPress, KeyRelease}) {
            event.type = type;
            XSendEvent(m_display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                       reinterpret_cast<XEvent*>(&event));
        }
        XFlush(m_display);
    }

    // Startup-notification messages sent from now on.
    void watchStartupMessages()
    {
        XSelectInput(m_display, root(), PropertyChangeMask);
        XSync(m_display, False);
    }
    // The messages that have come, each whole ("remove: ID=...").
    QList<QByteArray> startupMessages()
    {
        const Atom begin = XInternAtom(m_display, "_NET_STARTUP_INFO_BEGIN", False);
        const Atom more = XInternAtom(m_display, "_NET_STARTUP_INFO", False);
        XSync(m_display, False);
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type != ClientMessage || event.xclient.format != 8)
                continue;
            if (event.xclient.message_type == begin)
                m_partial.clear();
            else if (event.xclient.message_type != more)
                continue;
            const char* bytes = event.xclient.data.b;
            const size_t length = strnlen(bytes, 20);
            m_partial.append(bytes, qsizetype(length));
            if (length < 20) {
                m_messages << m_partial;
                m_partial.clear();
            }
        }
        return m_messages;
    }

private:
    Window root() const { return DefaultRootWindow(m_display); }

    QList<unsigned long> cardinals(Window window, const char* name, Atom type)
    {
        QList<unsigned long> values;
        Atom actual = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const Atom property = XInternAtom(m_display, name, False);
        if (XGetWindowProperty(m_display, window, property, 0, 1024, False, type, &actual, &format,
                               &count, &after, &data) == Success &&
            actual == type && format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                values << items[i];
        }
        if (data)
            XFree(data);
        return values;
    }

    Display* m_display = nullptr;
    QByteArray m_partial;
    QList<QByteArray> m_messages;
};

// The window's thread of a program held still (ptrace) while its other
// threads run, as a long start or close keeps it busy. The window's thread
// is the program's first: its id is the process's.
class WindowThreadHold
{
public:
    WindowThreadHold() = default;
    ~WindowThreadHold() { release(); }
    WindowThreadHold(const WindowThreadHold&) = delete;
    WindowThreadHold& operator=(const WindowThreadHold&) = delete;

    // Stops the thread wherever it is.
    bool holdNow(qint64 pid)
    {
        if (!seize(pid, 0))
            return false;
        int status = 0;
        m_held = ::ptrace(PTRACE_INTERRUPT, m_tid, nullptr, nullptr) == 0 &&
                 ::waitpid(m_tid, &status, __WALL) == m_tid && WIFSTOPPED(status);
        return m_held;
    }
    // Stops the thread as it makes a thread of the program, at the first
    // one after which ready() holds; the threads it makes run free. False
    // when none has within waitMs.
    bool holdWhen(qint64 pid, const std::function<bool()>& ready, int waitMs)
    {
        if (!seize(pid, PTRACE_O_TRACECLONE))
            return false;
        bool gone = false;
        const auto heldNow = [&] {
            int status = 0;
            const pid_t stopped = ::waitpid(m_tid, &status, __WALL | WNOHANG);
            if (stopped == 0)
                return false;
            if (stopped != m_tid || !WIFSTOPPED(status))
                return gone = true;
            int signal = WSTOPSIG(status);
            if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_CLONE << 8))) {
                signal = 0;
                unsigned long made = 0;
                ::ptrace(PTRACE_GETEVENTMSG, m_tid, nullptr, &made);
                int madeStatus = 0;
                ::waitpid(pid_t(made), &madeStatus, __WALL);
                ::ptrace(PTRACE_DETACH, pid_t(made), nullptr, nullptr);
                if (ready())
                    return m_held = true;
            } else if (signal == SIGTRAP || status >> 16 == PTRACE_EVENT_STOP) {
                signal = 0;
            }
            ::ptrace(PTRACE_CONT, m_tid, nullptr, reinterpret_cast<void*>(intptr_t(signal)));
            return false;
        };
        return QTest::qWaitFor(heldNow, waitMs) && m_held;
    }
    void release()
    {
        if (m_seized)
            ::ptrace(PTRACE_DETACH, m_tid, nullptr, nullptr);
        m_seized = m_held = false;
    }

private:
    bool seize(qint64 pid, long options)
    {
        m_tid = pid_t(pid);
        m_seized = ::ptrace(PTRACE_SEIZE, m_tid, nullptr, reinterpret_cast<void*>(options)) == 0;
        return m_seized;
    }

    pid_t m_tid = 0;
    bool m_seized = false;
    bool m_held = false;
};

using shelltest::holderAnswer;

// A user's folders: home, data folder, pictures, with settings under which
// the program opens the test-pattern camera at a small size and saves its
// pictures as PNG into the pictures folder.
struct Home {
    QTemporaryDir dir;
    QString share = dir.path() + "/share";
    QString data = share + "/Veltrano Helper";
    QString pictures = dir.path() + "/Pictures";

    bool prepare()
    {
        if (!QDir().mkpath(data) || !QDir().mkpath(pictures))
            return false;
        QSettings ini(data + "/setting.ini", QSettings::IniFormat);
        zdtest::chooseTestCamera(ini);
        ini.setValue("PICTURE/saveto", pictures);
        ini.setValue("PICTURE/ext", "png");
        ini.sync();
        return ini.status() == QSettings::NoError;
    }

    // The program on this home, on the test's display.
    void start(QProcess& program, const QStringList& more = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        env.insert("XDG_DATA_HOME", share);
        env.insert("QT_QPA_PLATFORM", "xcb");
        for (const QString& line : more)
            env.insert(line.section('=', 0, 0), line.section('=', 1));
        program.setProcessEnvironment(env);
        program.setProgram(QStringLiteral(ZD_TEST_BIN_DIR) + "/ZDHelper");
        program.start();
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
    }

    // The paths the files list holds, as it stores them.
    QStringList listed() const
    {
        QFile file(data + "/files.dat");
        QStringList paths;
        if (!file.open(QIODevice::ReadOnly))
            return paths;
        const QByteArray bytes = file.readAll();
        for (qsizetype at = 0; at + qsizetype(sizeof(FILE_ITEM)) <= bytes.size();
             at += qsizetype(sizeof(FILE_ITEM))) {
            FILE_ITEM item;
            std::memcpy(&item, bytes.constData() + at, sizeof item);
            paths << FileItemPath(&item);
        }
        paths.sort();
        return paths;
    }
    QStringList picturesOnDisk() const
    {
        QStringList paths;
        for (const QFileInfo& file : QDir(pictures).entryInfoList({"*.png"}, QDir::Files))
            paths << file.absoluteFilePath();
        paths.sort();
        return paths;
    }
};

// What a launch may not change: the files of the data folder, by name,
// with the settings and the files list byte for byte. The log is the
// running program's; the engine's start line counts the engines that ran.
struct FolderState {
    QStringList names;
    QByteArray settings;
    QByteArray files;
    int enginesStarted = 0;

    static FolderState of(const QString& data)
    {
        FolderState state;
        QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            state.names << QDir(data).relativeFilePath(it.next());
        state.names.sort();
        const auto bytes = [&](const QString& name) {
            QFile file(data + "/" + name);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        state.settings = bytes("setting.ini");
        state.files = bytes("files.dat");
        state.enginesStarted = int(bytes("Log.txt").count("engine started"));
        return state;
    }
    bool operator==(const FolderState& o) const
    {
        return names == o.names && settings == o.settings && files == o.files &&
               enginesStarted == o.enginesStarted;
    }
};

char* toString(const FolderState& s)
{
    return qstrdup(QString("%1 | settings %2 bytes | files.dat %3 bytes | engines %4")
                       .arg(s.names.join(", "))
                       .arg(s.settings.size())
                       .arg(s.files.size())
                       .arg(s.enginesStarted)
                       .toUtf8()
                       .constData());
}

// Ends a program as a session manager does: it must still run, and end
// with 0.
void endBySignal(QProcess& program)
{
    QCOMPARE(program.state(), QProcess::Running);
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY2(program.waitForFinished(30000), "the program did not end");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// Bounds on what a program does under the test's eyes, on a busy machine.
const int kStartMs = 30000 * zdtest::timeScale;
const int kPictureMs = 10000 * zdtest::timeScale;

} // namespace

class TestSecondLaunch : public QObject
{
    Q_OBJECT

    // The program's managed window once it is shown and has the focus.
    static Window shownWindow(Desktop& desktop, const QProcess& program)
    {
        Window window = 0;
        const bool shown = QTest::qWaitFor(
            [&] {
                window = desktop.windowOf(program.processId());
                return window != 0 && desktop.active() == window;
            },
            kStartMs);
        return shown ? window : 0;
    }

    // The program on home, started and shown with the focus; 0 when it was
    // not.
    static Window startShown(Desktop& desktop, const Home& home, QProcess& program)
    {
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        home.start(program);
        return program.state() == QProcess::Running ? shownWindow(desktop, program) : 0;
    }

    static void minimise(Desktop& desktop, Window window)
    {
        desktop.minimise(window);
        QTRY_VERIFY_WITH_TIMEOUT(desktop.minimised(window), 10000);
    }

    // F4 into the window, until the files list holds one picture more: a
    // press before the program's camera is open takes none.
    static bool takePicture(Desktop& desktop, Window window, const Home& home)
    {
        const qsizetype before = home.listed().size();
        for (int press = 0; press < 3; ++press) {
            desktop.press(window, XK_F4);
            if (QTest::qWaitFor([&] { return home.listed().size() > before; }, kPictureMs))
                return true;
        }
        return false;
    }

    // A later launch on home, ended by itself: true when it ended with 0.
    static bool launchEndsAtOnce(const Home& home, const QStringList& more = {})
    {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        home.start(program, more);
        return program.waitForFinished(kStartMs) && program.exitStatus() == QProcess::NormalExit &&
               program.exitCode() == 0;
    }

    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<Home> m_home;

private slots:
    void initTestCase()
    {
        if (!g_skipWhy.isEmpty())
            QSKIP(qPrintable(g_skipWhy));
    }

    // Each test's view of the display, and a home of its own.
    void init()
    {
        m_desktop = std::make_unique<Desktop>();
        QVERIFY(m_desktop->isOpen());
        m_home = std::make_unique<Home>();
        QVERIFY(m_home->prepare());
    }
    void cleanup()
    {
        m_home.reset();
        m_desktop.reset();
    }

    void secondLaunchBringsTheFirstForward_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::newRow("first minimised") << true;
        // The program of another data folder runs beside it, on its own.
        QTest::newRow("first under another folder's program") << false;
    }

    // Item by item what a user does: a picture in the first window, the
    // program started again, a picture in the window that came forward and
    // one more. Every picture is listed, and the second launch changed
    // nothing in the data folder.
    void secondLaunchBringsTheFirstForward()
    {
        QFETCH(bool, minimised);
        Desktop& desktop = *m_desktop;
        const Home& home = *m_home;
        QProcess first;
        const Window window = startShown(desktop, home, first);
        QVERIFY(window);
        QVERIFY(takePicture(desktop, window, home));

        Home otherHome;
        QProcess other;
        if (minimised) {
            minimise(desktop, window);
        } else {
            QVERIFY(otherHome.prepare());
            const Window otherWindow = startShown(desktop, otherHome, other);
            QVERIFY(otherWindow);
            QTRY_COMPARE_WITH_TIMEOUT(desktop.topmost(), otherWindow, 10000);
        }
        const FolderState before = FolderState::of(home.data);
        QCOMPARE(before.enginesStarted, 1);

        QProcess second;
        QElapsedTimer clock;
        clock.start();
        home.start(second);
        QVERIFY2(second.waitForFinished(kStartMs), "the second program runs on");
        const qint64 tookMs = clock.elapsed();
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
        qInfo("the second launch ended after %lld ms", tookMs);

        QTRY_COMPARE_WITH_TIMEOUT(desktop.active(), window, 10000);
        QVERIFY(!desktop.minimised(window));
        QTRY_COMPARE_WITH_TIMEOUT(desktop.topmost(), window, 10000);
        QCOMPARE(FolderState::of(home.data), before);

        QVERIFY(takePicture(desktop, window, home));
        QVERIFY(takePicture(desktop, window, home));
        endBySignal(first);
        if (!minimised) {
            QVERIFY(FolderState::of(otherHome.data).enginesStarted == 1);
            endBySignal(other);
        }
        const QStringList pictures = home.picturesOnDisk();
        QVERIFY2(pictures.size() >= 3, qPrintable(pictures.join(", ")));
        QCOMPARE(home.listed(), pictures);
    }

    // The launch's startup id reaches the first: its notification is
    // completed (the desktop's busy cursor stops) though the launched
    // program shows no window.
    void launchNotificationIsCompleted()
    {
        Desktop& desktop = *m_desktop;
        const Home& home = *m_home;
        QProcess first;
        const Window window = startShown(desktop, home, first);
        QVERIFY(window);
        minimise(desktop, window);

        desktop.watchStartupMessages();
        const QByteArray id = "zdtest-menu-" + QByteArray::number(::getpid()) + "_TIME12345";
        QVERIFY(launchEndsAtOnce(home, {"DESKTOP_STARTUP_ID=" + QString::fromLatin1(id)}));
        QTRY_VERIFY_WITH_TIMEOUT(desktop.startupMessages().contains("remove: ID=" + id), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(desktop.active(), window, 10000);
        QVERIFY(!desktop.minimised(window));
        endBySignal(first);
    }

    // A first that does not answer (stopped here): the second waits its
    // time, says so on a box, writes nothing and ends with 1 once the box
    // is closed. The first, running again, answers the next launch.
    void silentFirstIsTold()
    {
        Desktop& desktop = *m_desktop;
        const Home& home = *m_home;
        QProcess first;
        QVERIFY(startShown(desktop, home, first));
        const FolderState before = FolderState::of(home.data);
        QCOMPARE(::kill(pid_t(first.processId()), SIGSTOP), 0);

        QProcess second;
        QElapsedTimer clock;
        clock.start();
        home.start(second);
        QByteArray said;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (said += second.readAllStandardError()).contains("does not answer"), said.constData(),
            SingleInstance::kAnswerWaitMs + kStartMs);
        QVERIFY2(clock.elapsed() >= SingleInstance::kAnswerWaitMs,
                 qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(said.contains(('"' + home.data + '"').toLocal8Bit()), said.constData());
        // The box is up; the session's signal closes it like its button.
        QCOMPARE(second.state(), QProcess::Running);
        QTRY_VERIFY_WITH_TIMEOUT(desktop.windowOf(second.processId()) != 0, 10000);
        ::kill(pid_t(second.processId()), SIGTERM);
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QCOMPARE(FolderState::of(home.data), before);

        QCOMPARE(::kill(pid_t(first.processId()), SIGCONT), 0);
        QVERIFY(launchEndsAtOnce(home));
        QCOMPARE(FolderState::of(home.data), before);
        endBySignal(first);
    }

    void busyFirstIsWaitedFor_data()
    {
        QTest::addColumn<bool>("closing");
        // Held just after it has taken the folder, before its window.
        QTest::newRow("first starting") << false;
        // Held after it was told to close (a recording copied to another
        // drive, the engine's release).
        QTest::newRow("first closing") << true;
    }

    // A first whose window's thread is held while it starts or closes, as
    // long as the wait for a silent first and more: the second launch says
    // on the screen what it waits for, never takes the first for one that
    // hangs, and goes on once the first has gone on: brought forward by
    // the first that has started, or in the place of the first that has
    // ended.
    void busyFirstIsWaitedFor()
    {
        QFETCH(bool, closing);
        Desktop& desktop = *m_desktop;
        const Home& home = *m_home;
        QProcess first;
        WindowThreadHold hold;
        if (closing) {
            QVERIFY(startShown(desktop, home, first));
            ::kill(pid_t(first.processId()), SIGTERM);
            // Until then, the window comes forward.
            QTRY_COMPARE_WITH_TIMEOUT(holderAnswer(home.data), QByteArray(InstanceRequest::kEnding),
                                      kStartMs);
            QVERIFY(hold.holdNow(first.processId()));
            QCOMPARE(holderAnswer(home.data), QByteArray(InstanceRequest::kEnding));
        } else {
            first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            home.start(first);
            QVERIFY(hold.holdWhen(
                first.processId(),
                [&] { return holderAnswer(home.data) == QByteArray(InstanceRequest::kStarting); },
                kStartMs));
        }

        QProcess second;
        home.start(second);
        const QByteArray word =
            closing ? "waits for it to finish closing" : "waits for it to finish starting";
        QByteArray said;
        QTRY_VERIFY2_WITH_TIMEOUT((said += second.readAllStandardError()).contains(word),
                                  said.constData(), kStartMs);
        Window notice = 0;
        QTRY_VERIFY_WITH_TIMEOUT((notice = desktop.windowOf(second.processId())) != 0, 10000);
        // The word comes after two seconds of waiting; the box would have
        // come at the end of the wait for a silent first.
        QVERIFY(!QTest::qWaitFor([&] { return second.state() != QProcess::Running; },
                                 SingleInstance::kAnswerWaitMs));
        said += second.readAllStandardError();
        QVERIFY2(!said.contains("does not answer"), said.constData());

        hold.release();
        if (closing) {
            QVERIFY2(first.waitForFinished(kStartMs), "the first did not end");
            QCOMPARE(first.exitCode(), 0);
            // Its own window, the word gone.
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    const Window window = desktop.windowOf(second.processId());
                    return window != 0 && window != notice && desktop.active() == window;
                }(),
                kStartMs);
            // The engine says it started after the window is up.
            QTRY_COMPARE_WITH_TIMEOUT(FolderState::of(home.data).enginesStarted, 2, kStartMs);
            endBySignal(second);
        } else {
            QVERIFY2(second.waitForFinished(kStartMs), "the second program runs on");
            QCOMPARE(second.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.exitCode(), 0);
            QVERIFY(shownWindow(desktop, first));
            // The second, ended, has started none.
            QTRY_COMPARE_WITH_TIMEOUT(FolderState::of(home.data).enginesStarted, 1, kStartMs);
            endBySignal(first);
        }
    }

    // A killed program leaves its lock file and its socket's name behind:
    // neither holds the next start back, and the program that starts then
    // answers the launches after it.
    void killedFirstHoldsNothing()
    {
        Desktop& desktop = *m_desktop;
        const Home& home = *m_home;
        {
            QProcess killed;
            QVERIFY(startShown(desktop, home, killed));
            killed.kill();
            QVERIFY(killed.waitForFinished(30000));
        }
        QVERIFY(QFileInfo::exists(home.data + "/" + InstanceLock::kFileName));
        QVERIFY(QFileInfo::exists(home.data + "/" + InstanceSocket::kFileName));

        QProcess first;
        const Window window = startShown(desktop, home, first);
        QVERIFY(window);
        // Out of the way, so that only the launch can bring it back.
        minimise(desktop, window);
        QTRY_VERIFY_WITH_TIMEOUT(desktop.active() != window, 10000);
        QVERIFY(launchEndsAtOnce(home));
        QCOMPARE(first.state(), QProcess::Running);
        QTRY_COMPARE_WITH_TIMEOUT(desktop.active(), window, 10000);
        QVERIFY(!desktop.minimised(window));
        endBySignal(first);
        // Ended normally, the program takes its socket's name with it.
        QVERIFY(!QFileInfo::exists(home.data + "/" + InstanceSocket::kFileName));
    }

    // Two launches at the same moment on a folder never used: one program
    // runs and shows its window, the other brings it forward and ends.
    void launchesAtOneMoment()
    {
        Desktop& desktop = *m_desktop;
        const Home& home = *m_home;
        QProcess a;
        QProcess b;
        a.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        b.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        home.start(a);
        home.start(b);
        QTRY_VERIFY_WITH_TIMEOUT(
            a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning, kStartMs);
        QProcess& ended = a.state() == QProcess::NotRunning ? a : b;
        QProcess& running = &ended == &a ? b : a;
        QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ended.exitCode(), 0);
        QVERIFY(shownWindow(desktop, running));
        QCOMPARE(FolderState::of(home.data).enginesStarted, 1);
        endBySignal(running);
    }
};

// The display and its manager come up before the application; only a
// machine without Xvfb or openbox skips.
int main(int argc, char** argv)
{
    zdtest::enterSandbox();
    zdtest::ManagedDisplay display;
    display.start(&g_skipWhy);
    QCoreApplication app(argc, argv);
    TestSecondLaunch tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_secondlaunch.moc"
