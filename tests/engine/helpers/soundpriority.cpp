// The engine's sound threads where they must ask rtkit for real-time
// scheduling, as an ordinary user's do.
//
// "rtkit", "late" and "none" run inside a mount namespace of their own
// (started as root by the sound test through unshare): with "rtkit", the
// namespace gets a system bus of its own with polkit and rtkit on it, and a
// polkit rule that grants real-time scheduling (a desktop grants it to the
// user of the active session); "late" is the same, but polkit is stopped
// until the first opening's request has been given up, as a loaded machine
// holds it, and the second opening comes once the engine's log says rtkit is
// asked again; with "none", there is no system bus. Then, as the user
// uid:gid, the engine opens the test camera twice and prints for each
// opening the scheduling of its sound threads ("opening N: ..."), then the
// engine log's lines about real-time scheduling ("log: ..."). Nothing
// reaches the machine's own daemons, and all the files are in the
// namespace's own /tmp.
// Usage: engine_soundpriority rtkit|late|none UID GID
//
// "silent" and "full" need no root: a system bus in folder DIR that takes
// the connection but never says a word ("silent"), or whose backlog is full
// so that it takes none ("full"); the process gives up its right to
// real-time scheduling, so that the engine asks rtkit there. It opens the
// test camera twice on the sound server of PULSE_SERVER and prints for each
// opening how long its two sound threads (the microphone's and libpulse's
// loop) took to have their answer and the device to close ("opening N: 1042
// ms to the answer, 3 ms to close; SCHED_OTHER, SCHED_OTHER"), each less the
// time the threads concerned stood ready to run while the processors served
// others, then the log's lines as above.
// Usage: engine_soundpriority silent|full DIR
#include "vazURIdav.h"
#include "zdsoundthreads.h"
#include "zdspawn.h"
#include "zdstallwatch.h"
#include "zdtestcamera.h"
#include "zdwaitfor.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <linux/capability.h>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

constexpr const char* kRulesFolder = "/etc/polkit-1/rules.d";

int fail(const char* what)
{
    std::printf("FAILED: %s\n", what);
    std::fflush(stdout);
    return 1;
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

int run(const std::vector<std::string>& args)
{
    pid_t pid = zdtest::spawnProgram(args, "/dev/null");
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool rtkitAnswers()
{
    return run({"dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.RealtimeKit1",
                "/org/freedesktop/RealtimeKit1", "org.freedesktop.DBus.Properties.Get",
                "string:org.freedesktop.RealtimeKit1", "string:MaxRealtimePriority"}) == 0;
}

void* startEngine(const std::string& data)
{
    void* h = nullptr;
    return ZD_Initalize(&h, data.c_str(), "/nonexistent/bin", "/nonexistent/Resources", "ZDHelper",
                        "1") == 1
               ? h
               : nullptr;
}

// The engine log's lines about real-time scheduling, once it is released.
void printLog(const std::string& data)
{
    std::ifstream log(data + "/Log.txt");
    for (std::string line; std::getline(log, line);)
        if (line.find("real-time") != std::string::npos)
            std::printf("log: %s\n", line.c_str());
    std::fflush(stdout);
}

// When the engine's log says that rtkit is asked again, or none.
std::optional<std::chrono::steady_clock::time_point> rtkitAskedAgain(const std::string& data)
{
    const auto now = std::chrono::steady_clock::now();
    std::ifstream log(data + "/Log.txt");
    const std::string again = "asked again at the first opening ";
    for (std::string line; std::getline(log, line);) {
        const size_t at = line.find(again);
        if (at != std::string::npos)
            return now + std::chrono::seconds(std::atoi(line.c_str() + at + again.size()));
    }
    return std::nullopt;
}

// One byte through a pipe, in either direction.
bool tell(int fd)
{
    return write(fd, "x", 1) == 1;
}

bool heard(int fd)
{
    char c = 0;
    return read(fd, &c, 1) == 1;
}

// The user's ends of the pipes of "late": toParent says that the first
// request was given up, toChild that rtkit answers again.
struct Holding {
    int toParent = -1;
    int toChild = -1;
};

// The user's part: two openings of the test camera, without a sound server
// (only the microphone's capture thread asks). With holding, the first
// opening's request is held; once it was given up, the parent lets rtkit
// answer again, and the second opening waits for the time the log names.
int asUser(uid_t uid, gid_t gid, const std::optional<Holding>& holding)
{
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
        return fail("becoming the user");
    const std::string home = "/tmp/user";
    mkdir(home.c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    const std::string data = home + "/engine-data";
    void* h = startEngine(data);
    if (!h)
        return fail("engine");
    for (int opening = 0; opening < 2; ++opening) {
        if (zdtest::openTestCamera(h, nullptr, 320, 240, 15) != 1 ||
            !zdtest::waitFor([] { return !zdtest::soundThreads().empty(); }, 10000))
            return fail("opening");
        std::printf("opening %d: %s\n", opening, zdtest::soundThreadsText().c_str());
        std::fflush(stdout);
        ZD_CloseDevice(h);
        if (!holding || opening > 0)
            continue;
        // The thread is listed once its request was given up, after the log
        // line that says when rtkit is asked again; where none does, the
        // next opening comes at once, and shows what it gets.
        const auto again = rtkitAskedAgain(data);
        if (!tell(holding->toParent) || !heard(holding->toChild))
            return fail("polkit let go");
        if (again)
            std::this_thread::sleep_until(*again);
    }
    ZD_Release(&h);
    printLog(data);
    return 0;
}

// How long the kernel kept a thread ready to run while the processors served
// others, in its whole life so far; schedstat is "/proc/thread-self/schedstat"
// or a listed thread's.
long long queuedMs(const std::string& schedstat)
{
    std::ifstream stat(schedstat);
    long long runNs = 0, queuedNs = 0;
    return stat >> runNs >> queuedNs ? queuedNs / 1000000 : 0;
}

long long msSince(std::chrono::steady_clock::time_point start)
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

// A socket at path that is listened on and never read: the kernel takes
// connections for it (and what they send) until its backlog is full, and
// nobody ever answers. full: a backlog that is full from the start, taken up
// by a connection of our own, so that a further one waits in connect().
bool stuckBus(const std::string& path, bool full, std::vector<int>& fds)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::strcpy(address.sun_path, path.c_str());
    const auto* at = reinterpret_cast<const sockaddr*>(&address);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    fds.push_back(listener);
    if (listener < 0 || bind(listener, at, sizeof address) != 0 || listen(listener, full ? 0 : 16))
        return false;
    if (!full)
        return true;
    const int taker = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    fds.push_back(taker);
    return taker >= 0 && connect(taker, at, sizeof address) == 0;
}

// No right to real-time scheduling left, as an ordinary user has none: no
// RLIMIT_RTPRIO, and without CAP_SYS_NICE where this runs as root (before any
// thread starts: each thread takes the capabilities of the one that made it).
bool giveUpRealTime()
{
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_RTPRIO, &none) != 0)
        return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, caps) != 0)
        return false;
    for (__user_cap_data_struct& c : caps) {
        c.effective &= ~(1u << CAP_SYS_NICE);
        c.permitted &= ~(1u << CAP_SYS_NICE);
        c.inheritable &= ~(1u << CAP_SYS_NICE);
    }
    if (syscall(SYS_capset, &header, caps) != 0)
        return false;
    sched_param param{};
    param.sched_priority = 1;
    return sched_setscheduler(0, SCHED_RR, &param) != 0;
}

// The engine against a system bus that never answers.
int againstStuckBus(bool full, const std::string& dir)
{
    std::vector<int> fds;
    const std::string bus = dir + "/system-bus";
    if (!stuckBus(bus, full, fds))
        return fail("the stuck bus");
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 1);
    if (!giveUpRealTime())
        return fail("giving up real-time scheduling");
    const std::string data = dir + "/engine-data";
    void* h = startEngine(data);
    if (!h)
        return fail("engine");
    const std::string self = "/proc/thread-self/schedstat";
    for (int opening = 0; opening < 2; ++opening) {
        const long long queuedBefore = queuedMs(self);
        const auto start = std::chrono::steady_clock::now();
        const double openedS = zdtest::steadyS(start);
        if (zdtest::openTestCamera(h, nullptr, 320, 240, 15) != 1)
            return fail("opening");
        // Both the microphone's thread and libpulse's loop ask. Far beyond a
        // second means the request is not bounded; one held in connect() for
        // good would hold the close as well, so the program just ends.
        if (!zdtest::waitFor([] { return zdtest::soundThreads().size() >= 2; }, 5000)) {
            std::printf("FAILED: opening %d: %zu sound threads had their answer within 5 s\n",
                        opening, zdtest::soundThreads().size());
            std::fflush(stdout);
            _exit(1);
        }
        const long long answerMs = msSince(start);
        long long queued = queuedMs(self) - queuedBefore;
        for (const pid_t tid : zdtest::soundThreads())
            queued =
                std::max(queued, queuedMs("/proc/self/task/" + std::to_string(tid) + "/schedstat"));
        const std::string scheduling = zdtest::soundThreadsText();
        const long long closeQueuedBefore = queuedMs(self);
        const auto closing = std::chrono::steady_clock::now();
        ZD_CloseDevice(h);
        const long long closeMs = msSince(closing) - (queuedMs(self) - closeQueuedBefore);
        std::printf("opening %d: %lld ms to the answer, %lld ms to close; %s; opened at %.6f s, "
                    "the sound's threads kept from running %lld ms\n",
                    opening, std::max(0LL, answerMs - queued), std::max(0LL, closeMs),
                    scheduling.c_str(), openedS, queued);
    }
    ZD_Release(&h);
    printLog(data);
    for (const int fd : fds)
        close(fd);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && (std::string(argv[1]) == "silent" || std::string(argv[1]) == "full"))
        return againstStuckBus(std::string(argv[1]) == "full", argv[2]);
    if (argc < 4)
        return 2;
    const bool late = std::string(argv[1]) == "late";
    const bool rtkit = late || std::string(argv[1]) == "rtkit";
    const uid_t uid = static_cast<uid_t>(std::atol(argv[2]));
    const gid_t gid = static_cast<gid_t>(std::atol(argv[3]));
    if (mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0)
        return fail("mount /tmp");
    const std::string bus = "/tmp/system-bus";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 1);
    pid_t dbus = -1, polkit = -1, rtkitDaemon = -1;
    if (rtkit) {
        mkdir("/tmp/rules", 0755);
        writeFile("/tmp/rules/50-sound.rules",
                  "polkit.addRule(function(action, subject) {\n"
                  "    if (action.id.indexOf(\"org.freedesktop.RealtimeKit1.\") == 0)\n"
                  "        return polkit.Result.YES;\n"
                  "});\n");
        chmod("/tmp/rules/50-sound.rules", 0644);
        if (mount("/tmp/rules", kRulesFolder, nullptr, MS_BIND, nullptr) != 0)
            return fail("polkit's rules");
        writeFile("/tmp/bus.conf",
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration "
                  "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>system</type><listen>unix:path=" +
                      bus +
                      "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                      "<allow user=\"*\"/><allow own=\"*\"/><allow send_type=\"method_call\"/>"
                      "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy>"
                      "</busconfig>\n");
        dbus = zdtest::spawnProgram(
            {"dbus-daemon", "--config-file=/tmp/bus.conf", "--nofork", "--nopidfile"});
        if (dbus <= 0 || !zdtest::waitFor([&] { return access(bus.c_str(), F_OK) == 0; }, 20000))
            return fail("dbus-daemon");
        polkit = zdtest::spawnProgram({"/usr/lib/polkit-1/polkitd", "--no-debug"});
        rtkitDaemon = zdtest::spawnProgram({"/usr/libexec/rtkit-daemon", "--stderr"});
        // Both on the bus: rtkit asks polkit, and takes a polkit that is not
        // there yet for a refusal.
        const bool up = zdtest::waitFor(
            [] {
                return rtkitAnswers() &&
                       run({"dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner",
                            "string:org.freedesktop.PolicyKit1"}) == 0;
            },
            30000, 100);
        if (!up) {
            for (pid_t* pid : {&rtkitDaemon, &polkit, &dbus})
                zdtest::stopProgram(*pid);
            return fail("rtkit-daemon or polkitd");
        }
    }
    int toParent[2] = {-1, -1}, toChild[2] = {-1, -1};
    std::optional<Holding> holding;
    if (late) {
        // rtkit asks polkit before it grants: the request waits.
        if (pipe2(toParent, O_CLOEXEC) != 0 || pipe2(toChild, O_CLOEXEC) != 0 ||
            kill(polkit, SIGSTOP) != 0)
            return fail("holding polkit");
        holding = Holding{toParent[1], toChild[0]};
    }
    std::fflush(stdout);
    const pid_t user = fork();
    if (user == 0)
        _exit(asUser(uid, gid, holding));
    bool letGo = true;
    if (late) {
        // Only the user's ends stay open there: a user's process that ends
        // early ends the wait on either side.
        close(toParent[1]);
        close(toChild[0]);
        // rtkit answers one request at a time: once it answers, it is done
        // with the one given up.
        if (user > 0 && heard(toParent[0]))
            letGo = kill(polkit, SIGCONT) == 0 && zdtest::waitFor(rtkitAnswers, 30000, 100) &&
                    tell(toChild[1]);
        close(toParent[0]);
        close(toChild[1]);
    }
    int status = -1;
    const bool ended = user > 0 && waitpid(user, &status, 0) == user;
    if (late)
        kill(polkit, SIGCONT);
    if (!letGo)
        return fail("letting polkit go");
    for (pid_t* pid : {&rtkitDaemon, &polkit, &dbus})
        zdtest::stopProgram(*pid);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : fail("the user's process");
}
