// The preview's sound on a sound server of the benchmark's own (PulseAudio
// with a null sink on a private socket, tests/common/zdpulseserver.h):
//  0. openings as the application makes them (--opening-runs, first, each
//     in an engine of its own: the callback set, the default output, the
//     first camera and microphone the engine lists opened at 640x360, the
//     volume at 100, 12 s, closed) on a sink that nobody listened to till
//     parec began to record it, 16-bit mono at parec's own latency, half a
//     second before the engine started: such a sink rendered far ahead
//     while idle, and leaves a new stream waiting up to seconds before it
//     plays. Counts the silent runs heard, the restarts (the server's
//     buffer dropped while it played and filled again) and the flushes
//     before the start (what the server held and had not played dropped for
//     newer sound) the engine counted; quiet, then with one busy loop per
//     processor;
//  1. gaps heard at the sink: the sink's monitor is recorded (parec) while
//     the test camera opens and plays its tone for 12 s from its first
//     sound, and the silent runs of 5 ms or more in those 12 s are counted,
//     with the time from the opening to the first sound, the delay held at
//     the end, what the engine counted of it, the scheduling its sound
//     threads got (real-time where the system grants it) and the longest
//     this process's threads were kept from running, one at normal priority
//     and one at the sound threads' scheduling on each processor (a
//     processor held by the kernel, or stopped by a virtual machine's host,
//     holds up even a real-time thread); --gap-runs openings on the machine
//     as it is,
//     then as many with one busy loop per processor this program may run on
//     (processes of its own, stopped by their PIDs);
//  2. its delay as the engine itself estimates it (from libpulse's latency,
//     not measured at the sink), from a captured sample to its playing and
//     in the server's buffer, at the start and once a minute for --minutes,
//     with the test camera's tone microphone;
//  3. the processor time monitoring adds to a recording of the test camera
//     at 1080p30: rounds alternate between a recording heard on the server
//     and one made with no server to hear it, so that a change in the
//     machine's load touches both alike. Prints the medians of processor
//     seconds per recorded second, their difference as a share of one core
//     (within the machine's noise), the share of the monitor's own thread
//     (libpulse's loop, where all its work is done), and the sound server's
//     own share while it plays.
//
// Exit status 1 when a measurement could not be made: the sound server or the
// engine does not start, the test camera (or the first camera listed) does
// not open, the sink was not recorded, or nothing or less tone was heard
// than asked.
//
// Usage: zd_bench_sound [--opening-runs N] [--gap-runs N] [--minutes N] [--rounds N]
//                       [--seconds N] [--dir FOLDER]
#include "vazURIdav.h"
#include "vazURIdav_test.h"
#include "zdloadaverage.h"
#include "zdpulseserver.h"
#include "zdsoundthreads.h"
#include "zdstallwatch.h"
#include "zdtestcamera.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

struct Options {
    int openingRuns = 3;
    int gapRuns = 3;
    int minutes = 5;
    int rounds = 3;
    int seconds = 20;
    std::string dir = "/tmp";
};

double processSeconds()
{
    struct rusage u {
    };
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Processor seconds of a process or thread, from its /proc stat file.
double statSeconds(const std::string& statPath)
{
    std::ifstream f(statPath);
    std::string line;
    std::getline(f, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0.0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double childSeconds(pid_t pid)
{
    return statSeconds("/proc/" + std::to_string(pid) + "/stat");
}

// Processor seconds of this process's threads of libpulse's threaded main
// loop (named "threaded-ml"): where the monitor does all its work.
double soundThreadSeconds()
{
    double total = 0.0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return 0.0;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(task + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == "threaded-ml")
            total += statSeconds(task + "/stat");
    }
    closedir(tasks);
    return total;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void sleepSeconds(double s)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(long(s * 1000)));
}

// The processors this program may run on (taskset narrows them).
int processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                       : int(sysconf(_SC_NPROCESSORS_ONLN));
}

// One process per processor that only spins, as long as the object lives:
// the machine a user has when a game or an encoder runs beside.
class BusyLoops
{
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spins = 0;
                for (;;)
                    spins = spins + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyLoops()
    {
        for (const pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (const pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;
    int count() const { return int(m_pids.size()); }

private:
    std::vector<pid_t> m_pids;
};

// The tone asked for at the sink in each opening, from its first sound.
constexpr double kToneS = 12.0;

// A measurement that could not be made: told, and the exit status says so.
bool g_failed = false;

void failure(const std::string& what)
{
    std::printf("FAILED: %s\n", what.c_str());
    std::fflush(stdout);
    g_failed = true;
}

// When the recording first held sound after fromS, on the steady clock (as
// near as parec's latency tells); false when none came within timeoutS.
bool waitFirstSound(const zdtest::PulseRecording& recording, double fromS, double timeoutS,
                    std::chrono::steady_clock::time_point* at)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + duration<double>(timeoutS);
    while (steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(50));
        const std::vector<float> heard = recording.samples();
        const auto now = steady_clock::now();
        const double endS = double(heard.size()) / 2 / zdtest::kPulseRate;
        const zdtest::SoundFacts f = zdtest::soundFacts(heard, fromS);
        if (f.firstSoundS >= 0) {
            *at =
                now - duration_cast<steady_clock::duration>(duration<double>(endS - f.firstSoundS));
            return true;
        }
    }
    return false;
}

void silentRuns(void* engine, const Options& o, const std::string& folder, bool busy)
{
    std::printf("gaps, %s: load average %s\n", busy ? "busy" : "quiet",
                zdtest::loadAverage().c_str());
    int worstRuns = 0, openingsWithGaps = 0, allRuns = 0;
    double worstGap = 0.0, latestStartS = 0.0, worstStallS = 0.0, worstSoundStallS = 0.0;
    std::vector<double> held;
    std::string scheduling = "none";
    int loops = 0;
    for (int run = 0; run < o.gapRuns; ++run) {
        std::unique_ptr<BusyLoops> busyLoops;
        if (busy) {
            busyLoops = std::make_unique<BusyLoops>(processors());
            loops = busyLoops->count();
            sleepSeconds(1);
        }
        zdtest::StallWatch stalls;
        zdtest::PulseRecording recording;
        const std::string raw = folder + "/gaps.raw";
        // The sink's silence is being recorded: how much of it there is at
        // the opening tells where in the recording the opening began.
        if (!recording.start(raw) || !recording.waitRecording()) {
            failure("the sink is not recorded (parec)");
            return;
        }
        const double openingAtS = recording.recordedS();
        const auto opening = std::chrono::steady_clock::now();
        if (zdtest::openTestCamera(engine, nullptr, 1920, 1080, 30) != 1) {
            failure("the test camera does not open");
            return;
        }
        const double openedS =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - opening).count();
        std::chrono::steady_clock::time_point firstAt;
        if (!waitFirstSound(recording, openingAtS, 10.0, &firstAt)) {
            ZD_CloseDevice(engine);
            failure("nothing was heard in 10 s after the opening");
            return;
        }
        // From the first sound on, the stalls a thread scheduled like the
        // sound threads suffers, on whichever processor it runs.
        const std::vector<pid_t> soundTids = zdtest::soundThreads();
        const zdtest::ThreadScheduling soundScheduling =
            soundTids.empty() ? zdtest::ThreadScheduling{}
                              : zdtest::schedulingOf(soundTids.front());
        const zdtest::StallWatches soundStalls(
            soundScheduling.realtime() ? soundScheduling.policy : SCHED_OTHER,
            soundScheduling.realtime() ? soundScheduling.priority : 0);
        // A little more than the tone asked, so that its end is known.
        std::this_thread::sleep_until(firstAt + std::chrono::milliseconds(12500));
        scheduling = zdtest::soundThreadsText();
        long long serverUs = -1, sampleUs = -1;
        ZDT_MonitorLatency(engine, &serverUs, &sampleUs);
        long long dryRuns = -1, lateUs = -1, restarts = -1, restartSilenceUs = -1, flushes = -1;
        ZDT_MonitorGaps(engine, &dryRuns, &lateUs, &restarts, &restartSilenceUs, &flushes, nullptr);
        ZD_CloseDevice(engine);
        sleepSeconds(0.3);
        recording.stop();
        busyLoops.reset();
        // Where the sound first came tells how long the opening and the
        // start took (within parec's own latency, 20 ms).
        const std::vector<float> heard = recording.samples();
        unlink(raw.c_str());
        const zdtest::SoundFacts all = zdtest::soundFacts(heard, openingAtS);
        const zdtest::SoundFacts facts =
            zdtest::soundFacts(heard, all.firstSoundS - 0.001, all.firstSoundS + kToneS);
        const zdtest::SoundFacts beyond =
            zdtest::soundFacts(heard, all.firstSoundS - 0.001, all.firstSoundS + kToneS + 0.4);
        const double startS = all.firstSoundS - openingAtS;
        std::printf("gaps, %s, opening %d: %d silent runs of 5 ms or more in %.1f s of tone "
                    "(longest %.1f ms, %.1f ms in all), pitch %.2f Hz; first sound %.0f ms after "
                    "the opening began (the opening took %.0f ms); delay held %.1f ms in the "
                    "server, %.1f ms from capture; this process's worst stall %.1f ms at normal "
                    "priority, %.1f ms at the sound threads' on any processor%s\n",
                    busy ? "busy" : "quiet", run, facts.silentRuns,
                    facts.lastSoundS - facts.firstSoundS, facts.longestSilentS * 1000.0,
                    facts.silentS * 1000.0, facts.pitchHz, startS * 1000.0, openedS * 1000.0,
                    serverUs / 1000.0, sampleUs / 1000.0, stalls.worstS() * 1000.0,
                    soundStalls.worstS() * 1000.0,
                    soundStalls.scheduled() ? "" : " (not granted to the watch)");
        std::printf("    the engine counted %lld dry runs (blocks %.1f ms late in all), %lld "
                    "restarts (%.1f ms) and %lld flushes before the start; its sound threads: "
                    "%s\n",
                    dryRuns, lateUs / 1000.0, restarts, restartSilenceUs / 1000.0, flushes,
                    scheduling.c_str());
        for (const auto& [at, length] : facts.silences)
            std::printf("    %.1f ms of silence %.3f s after the first sound\n", length * 1000.0,
                        at - facts.firstSoundS);
        std::fflush(stdout);
        if (beyond.lastSoundS < all.firstSoundS + kToneS) {
            failure("less tone than asked: " + std::to_string(beyond.lastSoundS - all.firstSoundS) +
                    " s of " + std::to_string(kToneS));
            return;
        }
        if (std::abs(facts.pitchHz - 440.0) > 4.4) {
            failure("not the test tone: " + std::to_string(facts.pitchHz) + " Hz");
            return;
        }
        worstRuns = std::max(worstRuns, facts.silentRuns);
        allRuns += facts.silentRuns;
        openingsWithGaps += facts.silentRuns > 0 ? 1 : 0;
        worstGap = std::max(worstGap, facts.longestSilentS);
        latestStartS = std::max(latestStartS, startS);
        worstStallS = std::max(worstStallS, stalls.worstS());
        worstSoundStallS = std::max(worstSoundStallS, soundStalls.worstS());
        held.push_back(serverUs / 1000.0);
    }
    std::printf("gaps, %s%s: %d silent runs in %d openings (%d with any, at most %d in one), the "
                "longest %.1f ms; first sound at most %.0f ms after the opening began; delay held "
                "%.1f to %.1f ms (median %.1f); sound threads %s; worst stall %.1f ms at normal "
                "priority, %.1f ms at the sound threads' on any processor\n",
                busy ? "busy" : "quiet",
                busy ? (" (" + std::to_string(loops) + " busy loops)").c_str() : "", allRuns,
                o.gapRuns, openingsWithGaps, worstRuns, worstGap * 1000.0, latestStartS * 1000.0,
                held.empty() ? 0.0 : *std::min_element(held.begin(), held.end()),
                held.empty() ? 0.0 : *std::max_element(held.begin(), held.end()), median(held),
                scheduling.c_str(), worstStallS * 1000.0, worstSoundStallS * 1000.0);
}

// The sink recorded as a user's own recorder often does: parec's default
// latency, 16-bit mono; read back as stereo floats for soundFacts().
class ListenerRecording
{
public:
    explicit ListenerRecording(std::string path) : m_path(std::move(path)) {}
    ~ListenerRecording() { stop(); }
    ListenerRecording(const ListenerRecording&) = delete;
    ListenerRecording& operator=(const ListenerRecording&) = delete;

    bool start()
    {
        m_pid = zdtest::spawnProgram({"parec", "--raw", "--format=s16le", "--channels=1",
                                      "--rate=48000",
                                      std::string("--device=") + zdtest::kPulseSink + ".monitor"},
                                     m_path);
        return m_pid > 0;
    }
    void stop() { zdtest::stopProgram(m_pid); }

    std::vector<float> samples() const
    {
        std::ifstream f(m_path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(f)),
                                std::istreambuf_iterator<char>());
        std::vector<float> stereo;
        stereo.reserve(bytes.size());
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            int16_t v = 0;
            std::memcpy(&v, bytes.data() + i, sizeof v);
            stereo.push_back(v / 32768.0f);
            stereo.push_back(v / 32768.0f);
        }
        return stereo;
    }

private:
    std::string m_path;
    pid_t m_pid = -1;
};

void ignoreReport(int, void*, unsigned int, unsigned long, long long, void*, void*) {}

// One opening as the application makes it, in an engine of its own, on a
// sink that nobody listened to till recording began half a second before.
void openingRuns(const Options& o, const std::string& folder, bool busy)
{
    std::printf("openings, %s: load average %s\n", busy ? "busy" : "quiet",
                zdtest::loadAverage().c_str());
    int restarts = 0, withRestart = 0, allRuns = 0, withGaps = 0, flushes = 0, withFlush = 0;
    double worstGap = 0.0;
    std::vector<double> held;
    for (int run = 0; run < o.openingRuns && !g_failed; ++run) {
        std::unique_ptr<BusyLoops> busyLoops;
        if (busy) {
            busyLoops = std::make_unique<BusyLoops>(processors());
            sleepSeconds(1);
        }
        // Nobody listens or plays: the sink renders far ahead again.
        sleepSeconds(0.5);
        const std::string raw = folder + "/opening.raw";
        ListenerRecording recording(raw);
        if (!recording.start()) {
            failure("the sink is not recorded (parec)");
            return;
        }
        sleepSeconds(0.5);
        void* engine = nullptr;
        const std::string dataDir = folder + "/opening" + std::to_string(run);
        if (ZD_Initalize(&engine, dataDir.c_str(), "", "", "zd_bench_sound", "1") != 1) {
            failure("the engine does not start");
            return;
        }
        ZD_SetMainMessageCallBack(&ignoreReport, nullptr);
        ZD_SetAudioRenderDevices(engine, "");
        if (zdtest::openFirstListed(engine, nullptr, 640, 360, 30) != 1) {
            ZD_Release(&engine);
            failure("the first camera the engine lists does not open");
            return;
        }
        ZD_AdjustVolume(engine, 100);
        sleepSeconds(kToneS);
        long long serverUs = -1;
        ZDT_MonitorLatency(engine, &serverUs, nullptr);
        long long dryRuns = -1, lateUs = -1, restartCount = -1, restartSilenceUs = -1,
                  flushCount = -1;
        ZDT_MonitorGaps(engine, &dryRuns, &lateUs, &restartCount, &restartSilenceUs, &flushCount,
                        nullptr);
        ZD_CloseDevice(engine);
        ZD_Release(&engine);
        ZD_SetMainMessageCallBack(nullptr, nullptr);
        sleepSeconds(0.3);
        recording.stop();
        busyLoops.reset();
        const std::vector<float> heard = recording.samples();
        unlink(raw.c_str());
        const zdtest::SoundFacts facts = zdtest::soundFacts(heard);
        if (facts.firstSoundS < 0) {
            failure("nothing was heard of an opening");
            return;
        }
        std::printf("openings, %s, opening %d: %d silent runs of 5 ms or more in %.1f s of tone "
                    "(longest %.1f ms); the engine counted %lld restarts (%.1f ms), %lld flushes "
                    "before the start and %lld dry runs (blocks %.1f ms late in all); delay held "
                    "%.1f ms in the server\n",
                    busy ? "busy" : "quiet", run, facts.silentRuns,
                    facts.lastSoundS - facts.firstSoundS, facts.longestSilentS * 1000.0,
                    restartCount, restartSilenceUs / 1000.0, flushCount, dryRuns, lateUs / 1000.0,
                    serverUs / 1000.0);
        for (const auto& [at, length] : facts.silences)
            std::printf("    %.1f ms of silence %.3f s after the first sound\n", length * 1000.0,
                        at - facts.firstSoundS);
        std::fflush(stdout);
        restarts += int(restartCount);
        withRestart += restartCount > 0 ? 1 : 0;
        flushes += int(flushCount);
        withFlush += flushCount > 0 ? 1 : 0;
        allRuns += facts.silentRuns;
        withGaps += facts.silentRuns > 0 ? 1 : 0;
        worstGap = std::max(worstGap, facts.longestSilentS);
        held.push_back(serverUs / 1000.0);
    }
    if (g_failed)
        return;
    std::printf("openings, %s: %d restarts in %d openings (%d with any); %d flushes before the "
                "start (%d openings with any); %d silent runs (%d openings with any), the longest "
                "%.1f ms; delay held %.1f to %.1f ms\n",
                busy ? "busy" : "quiet", restarts, o.openingRuns, withRestart, flushes, withFlush,
                allRuns, withGaps, worstGap * 1000.0,
                held.empty() ? 0.0 : *std::min_element(held.begin(), held.end()),
                held.empty() ? 0.0 : *std::max_element(held.begin(), held.end()));
}

void latency(void* engine, const Options& o)
{
    if (zdtest::openTestCamera(engine, nullptr, 1920, 1080, 30) != 1) {
        failure("the test camera does not open");
        return;
    }
    long long server = -1, sample = -1;
    for (int i = 0; i < 50 && !ZDT_MonitorLatency(engine, &server, &sample); ++i)
        sleepSeconds(0.1);
    sleepSeconds(1.1);
    long long startServer = -1, startSample = -1;
    ZDT_MonitorLatency(engine, &startServer, &startSample);
    std::printf("delay as the engine estimates it (libpulse's latency and capture times), not "
                "measured at the sink:\n");
    std::printf("delay   0 min: capture to playing %6.1f ms, server buffer %6.1f ms\n",
                startSample / 1000.0, startServer / 1000.0);
    long long worst = 0;
    for (int minute = 1; minute <= o.minutes; ++minute) {
        for (int s = 0; s < 60; s += 5) {
            sleepSeconds(5);
            if (ZDT_MonitorLatency(engine, &server, &sample) == 1)
                worst = std::max(worst, std::llabs(sample - startSample));
        }
        std::printf("delay %3d min: capture to playing %6.1f ms, server buffer %6.1f ms\n", minute,
                    sample / 1000.0, server / 1000.0);
        std::fflush(stdout);
    }
    std::printf("capture to playing moved by at most %.1f ms in %d min\n", worst / 1000.0,
                o.minutes);
    ZD_CloseDevice(engine);
}

double recordRound(void* engine, const Options& o, bool heard, const std::string& serverAddress,
                   int round, double* monitorShare = nullptr)
{
    setenv("PULSE_SERVER", heard ? serverAddress.c_str() : "unix:/nonexistent/native", 1);
    if (zdtest::openTestCamera(engine, nullptr, 1920, 1080, 30) != 1)
        return -1.0;
    sleepSeconds(1);
    const std::string file =
        o.dir + "/zd_bench_sound_" + std::to_string(round) + (heard ? "_heard.mp4" : "_quiet.mp4");
    const double before = processSeconds();
    if (ZD_StartRecord(engine, file.c_str(), 0, 0, 2, 1920, 1080, 30, 8000000) != 1)
        return -1.0;
    const double monitorBefore = soundThreadSeconds();
    sleepSeconds(o.seconds);
    if (monitorShare)
        *monitorShare = (soundThreadSeconds() - monitorBefore) / o.seconds;
    ZD_StopRecord(engine);
    const double used = processSeconds() - before;
    ZD_CloseDevice(engine);
    unlink(file.c_str());
    return used / o.seconds;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--opening-runs")
            o.openingRuns = std::atoi(argv[i + 1]);
        else if (key == "--gap-runs")
            o.gapRuns = std::atoi(argv[i + 1]);
        else if (key == "--minutes")
            o.minutes = std::atoi(argv[i + 1]);
        else if (key == "--rounds")
            o.rounds = std::atoi(argv[i + 1]);
        else if (key == "--seconds")
            o.seconds = std::atoi(argv[i + 1]);
        else if (key == "--dir")
            o.dir = argv[i + 1];
    }
    const std::string folder = o.dir + "/zd_bench_sound_" + std::to_string(getpid());
    zdtest::PulseServer server;
    if (!server.start(folder)) {
        std::printf("pulseaudio does not start in %s\n", folder.c_str());
        return 1;
    }
    const std::string serverAddress = "unix:" + server.socketPath;
    // Before the benchmark's own engine, as each is a program's only one.
    if (o.openingRuns > 0) {
        openingRuns(o, folder, false);
        if (!g_failed)
            openingRuns(o, folder, true);
        if (g_failed)
            return 1;
    }
    void* engine = nullptr;
    const std::string dataDir = folder + "/engine";
    if (ZD_Initalize(&engine, dataDir.c_str(), "", "", "zd_bench_sound", "1") != 1) {
        std::printf("the engine does not start\n");
        return 1;
    }
    // Played where the recording listens, whichever sink the server takes
    // for its default.
    ZD_SetAudioRenderDevices(engine, zdtest::kPulseSink);

    if (o.gapRuns > 0) {
        silentRuns(engine, o, folder, false);
        if (!g_failed)
            silentRuns(engine, o, folder, true);
    }
    if (o.minutes > 0 && !g_failed)
        latency(engine, o);
    if (o.rounds <= 0 || g_failed) {
        ZD_Release(&engine);
        return g_failed ? 1 : 0;
    }

    std::vector<double> heard, quiet, serverShare, monitorShare;
    recordRound(engine, o, true, serverAddress, -1); // warms up, not counted
    for (int round = 0; round < o.rounds; ++round) {
        const double serverBefore = childSeconds(server.pid);
        double monitor = 0.0;
        const double h = recordRound(engine, o, true, serverAddress, round, &monitor);
        monitorShare.push_back(monitor);
        serverShare.push_back((childSeconds(server.pid) - serverBefore) / (o.seconds + 1));
        const double q = recordRound(engine, o, false, serverAddress, round);
        if (h < 0 || q < 0) {
            failure("the test camera does not open or record");
            break;
        }
        std::printf("round %d: heard %.3f, not heard %.3f processor s per recorded s\n", round, h,
                    q);
        heard.push_back(h);
        quiet.push_back(q);
    }
    std::printf("median: heard %.3f, not heard %.3f; monitoring adds %.2f %% of one core "
                "(its own thread: %.2f %%; the sound server itself: %.2f %%)\n",
                median(heard), median(quiet), (median(heard) - median(quiet)) * 100.0,
                median(monitorShare) * 100.0, median(serverShare) * 100.0);
    ZD_Release(&engine);
    return g_failed ? 1 : 0;
}
