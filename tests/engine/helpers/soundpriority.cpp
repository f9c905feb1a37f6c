// Runs inside a mount namespace of its own (started as root by the sound test
// through unshare): the engine's sound threads as an ordinary user has them.
// With "rtkit", the namespace gets a system bus of its own with polkit and
// rtkit on it, and a polkit rule that grants real-time scheduling (a desktop
// grants it to the user of the active session); with "none", there is no
// system bus. Then, as the user uid:gid, the engine opens the test camera
// twice and prints for each opening the scheduling of its sound threads
// ("opening N: ..."), then the engine log's lines about real-time scheduling
// ("log: ..."). Nothing reaches the machine's own daemons, and all the files
// are in the namespace's own /tmp. Usage: engine_soundpriority rtkit|none UID GID
#include "vazURIdav.h"
#include "zdsoundthreads.h"
#include "zdspawn.h"
#include "zdtestcamera.h"
#include "zdwaitfor.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// The user's part: two openings of the test camera, without a sound server
// (only the microphone's capture thread asks).
int asUser(uid_t uid, gid_t gid)
{
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
        return fail("becoming the user");
    const std::string home = "/tmp/user";
    mkdir(home.c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    const std::string data = home + "/engine-data";
    void* h = nullptr;
    if (ZD_Initalize(&h, data.c_str(), "/nonexistent/bin", "/nonexistent/Resources", "ZDHelper",
                     "1") != 1)
        return fail("engine");
    for (int opening = 0; opening < 2; ++opening) {
        if (zdtest::openTestCamera(h, nullptr, 320, 240, 15) != 1 ||
            !zdtest::waitFor([] { return !zdtest::soundThreads().empty(); }, 10000))
            return fail("opening");
        std::printf("opening %d: %s\n", opening, zdtest::soundThreadsText().c_str());
        ZD_CloseDevice(h);
    }
    ZD_Release(&h);
    std::ifstream log(data + "/Log.txt");
    for (std::string line; std::getline(log, line);)
        if (line.find("real-time") != std::string::npos)
            std::printf("log: %s\n", line.c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const bool rtkit = std::string(argv[1]) == "rtkit";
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
                return run({"dbus-send", "--system", "--print-reply",
                            "--dest=org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                            "org.freedesktop.DBus.Properties.Get",
                            "string:org.freedesktop.RealtimeKit1", "string:MaxRealtimePriority"}) ==
                           0 &&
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
    std::fflush(stdout);
    const pid_t user = fork();
    if (user == 0)
        _exit(asUser(uid, gid));
    int status = -1;
    const bool ended = user > 0 && waitpid(user, &status, 0) == user;
    for (pid_t* pid : {&rtkitDaemon, &polkit, &dbus})
        zdtest::stopProgram(*pid);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : fail("the user's process");
}
