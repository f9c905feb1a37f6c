// A sound server of the test's own: PulseAudio with one null sink (or two,
// the second the server's default, so that a sound that ignores the output
// it was given is heard on the wrong one), reached
// only through a private socket in a folder of the test, started in the
// foreground and stopped by its PID. What reaches the sink is recorded from
// its monitor by parec into a file, as raw 48 kHz stereo float. The process
// that starts it points libpulse at it (PULSE_SERVER), so the engine in the
// same process plays there and nowhere else. Plain C++, so that the
// benchmarks without Qt use the same server.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <limits>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "zdspawn.h"
#include "zdstallwatch.h"

namespace zdtest
{

constexpr const char* kPulseSink = "zdtest";
// The server's default when it has two sinks.
constexpr const char* kPulseDefaultSink = "zdtest_default";
constexpr int kPulseRate = 48000;

// Why the sound tests cannot run here, or nullptr when they can.
inline const char* pulseToolsMissing()
{
    return onPath("pulseaudio") && onPath("parec")
               ? nullptr
               : "pulseaudio and parec (pulseaudio-utils) are not installed";
}

inline bool unixSocketAccepts(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        close(fd);
        return false;
    }
    path.copy(address.sun_path, path.size());
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

struct PulseServer {
    pid_t pid = -1;
    std::string folder;
    std::string socketPath;

    ~PulseServer() { stop(); }

    // Starts the server in folder and points this process's libpulse at it;
    // withDefaultSink: a second null sink, kPulseDefaultSink, is the default.
    bool start(const std::string& serverFolder, bool withDefaultSink = false)
    {
        folder = serverFolder;
        mkdir(folder.c_str(), 0700);
        const std::string home = folder + "/home", runtime = folder + "/runtime";
        mkdir(home.c_str(), 0700);
        mkdir(runtime.c_str(), 0700);
        socketPath = folder + "/native";
        // As root (CI) PulseAudio would otherwise take itself for the
        // system-wide server and refuse the per-user modules.
        std::vector<std::string> args = {"pulseaudio",
                                         "-n",
                                         "--daemonize=no",
                                         "--system=false",
                                         "--exit-idle-time=-1",
                                         "--disallow-exit",
                                         "--use-pid-file=no",
                                         "--disable-shm=yes",
                                         "--log-target=file:" + folder + "/pulse.log",
                                         std::string("--load=module-null-sink sink_name=") +
                                             kPulseSink + " rate=48000"};
        if (withDefaultSink)
            args.push_back(std::string("--load=module-null-sink sink_name=") + kPulseDefaultSink +
                           " rate=48000");
        args.push_back("--load=module-native-protocol-unix auth-anonymous=1 socket=" + socketPath);
        const std::vector<std::string> env = {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime,
                                              "PULSE_RUNTIME_PATH=" + runtime,
                                              "XDG_CONFIG_HOME=" + home};
        pid = spawnProgram(args, "", env);
        if (pid <= 0)
            return false;
        for (int i = 0; i < 500; ++i) {
            if (unixSocketAccepts(socketPath)) {
                setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);
                scheduleAllLikeSinks(withDefaultSink ? 2 : 1);
                return !withDefaultSink || setDefaultSink(kPulseDefaultSink);
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void stop() { stopProgram(pid); }

    // The server's threads now, with their names.
    std::vector<std::pair<pid_t, std::string>> threads() const
    {
        std::vector<std::pair<pid_t, std::string>> out;
        const std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
        DIR* dir = opendir(taskDir.c_str());
        if (!dir)
            return out;
        while (const dirent* entry = readdir(dir)) {
            const pid_t tid = pid_t(std::atoi(entry->d_name));
            if (tid <= 0)
                continue;
            std::string name;
            std::getline(std::ifstream(taskDir + "/" + entry->d_name + "/comm"), name);
            out.emplace_back(tid, name);
        }
        closedir(dir);
        return out;
    }

    // Only the server's sink threads take real-time scheduling; the main
    // thread, which takes a client's sound off the socket and hands it to
    // them, stays at normal priority, and on a busy machine is held up long
    // enough for the sink to run dry: the test's peer would be at fault, not
    // the client. So where this process may (root, as in CI), every thread
    // of the server gets the sinks' own scheduling, as read from them, and
    // keeps up with its client as a desktop server does. Where the sinks run
    // at normal priority, or this process may not change the server's, it
    // is left as it is.
    void scheduleAllLikeSinks(size_t sinks)
    {
        const auto realtime = [](int policy) {
            policy &= ~SCHED_RESET_ON_FORK;
            return policy == SCHED_RR || policy == SCHED_FIFO;
        };
        // A sink's thread takes its scheduling as it starts, which may come
        // after the server accepts; where this process could not pass it on,
        // it is not waited for.
        if (!mayTakeRealTime())
            return;
        int policy = -1;
        sched_param param{};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            size_t realtimeSinks = 0;
            for (const auto& [tid, name] : threads()) {
                const int p = sched_getscheduler(tid);
                if (name == "null-sink" && realtime(p) && sched_getparam(tid, &param) == 0) {
                    policy = p;
                    ++realtimeSinks;
                }
            }
            if (realtimeSinks >= sinks)
                break;
            if (std::chrono::steady_clock::now() > deadline)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (const auto& thread : threads())
            if (!realtime(sched_getscheduler(thread.first)))
                sched_setscheduler(thread.first, policy, &param);
    }

    bool setDefaultSink(const std::string& sink)
    {
        pid_t pactl = spawnProgram({"pactl", "set-default-sink", sink});
        int status = -1;
        if (pactl <= 0 || waitpid(pactl, &status, 0) != pactl)
            return false;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

// What the null sink plays, from its monitor, as interleaved stereo floats.
struct PulseRecording {
    pid_t pid = -1;
    std::string path;

    ~PulseRecording() { stop(); }

    bool start(const std::string& rawPath, const std::string& sink = kPulseSink)
    {
        path = rawPath;
        pid = spawnProgram({"parec", "--raw", "--format=float32le", "--rate=48000", "--channels=2",
                            "--latency-msec=20", "--device=" + sink + ".monitor"},
                           path);
        return pid > 0;
    }

    void stop() { stopProgram(pid); }

    // Seconds recorded so far.
    double recordedS() const
    {
        struct stat st {
        };
        return stat(path.c_str(), &st) == 0 ? double(st.st_size) / (2 * sizeof(float)) / kPulseRate
                                            : 0.0;
    }

    // Waits until parec records (up to timeoutMs): a sink that nobody listens
    // to or plays on renders far ahead, and a stream that comes then waits
    // for that to pass (a null sink takes back only what its latency holds),
    // up to two seconds; one that is recorded keeps the latency asked.
    bool waitRecording(int timeoutMs = 10000) const
    {
        // A deadline on the clock: on a loaded machine each sleep overruns.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (recordedS() < 0.05) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Root mean square of the last seconds heard, -1 before that much was.
    double lastRms(double seconds = 0.4) const;

    std::vector<float> samples() const
    {
        std::ifstream f(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(f)),
                                std::istreambuf_iterator<char>());
        std::vector<float> out(bytes.size() / sizeof(float));
        std::copy_n(bytes.data(), out.size() * sizeof(float), reinterpret_cast<char*>(out.data()));
        return out;
    }
};

// Where a recording's moments were played, on the steady clock (steadyS()
// of zdstallwatch.h): the file is watched as it grows, and a moment was
// played no later than the first time the file was seen to hold it. The
// sink plays on the same clock, so the earliest of those sightings, less the
// moment's place in the recording, is the offset for the whole recording, off
// by no more than the least a sighting came late: a piece of the sink's
// rendering (it plays its buffer a piece at a time) and parec's latency.
class RecordingTimeline
{
public:
    explicit RecordingTimeline(const PulseRecording& recording)
        : m_recording(recording), m_thread([this] { run(); })
    {
    }
    ~RecordingTimeline()
    {
        m_stop = true;
        m_thread.join();
    }
    RecordingTimeline(const RecordingTimeline&) = delete;
    RecordingTimeline& operator=(const RecordingTimeline&) = delete;

    // Where second recordedS of the recording was played; NaN before the
    // file was first seen to grow.
    double steadyOf(double recordedS) const { return recordedS + m_offsetS.load(); }

private:
    void run()
    {
        double seen = -1.0;
        while (!m_stop) {
            const double recorded = m_recording.recordedS();
            const double now = steadyS();
            // Only the sighting of new sound dates it; the same size seen
            // again is only later.
            const double offset = m_offsetS.load();
            if (recorded > seen && seen >= 0.0 && !(now - recorded >= offset))
                m_offsetS = now - recorded;
            seen = std::max(seen, recorded);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    const PulseRecording& m_recording;
    std::atomic<double> m_offsetS{std::numeric_limits<double>::quiet_NaN()};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Root mean square of interleaved stereo samples from second fromS to toS.
inline double rmsBetween(const std::vector<float>& stereo, double fromS, double toS)
{
    const size_t from = std::min(stereo.size(), size_t(fromS * kPulseRate) * 2);
    const size_t to = std::min(stereo.size(), size_t(toS * kPulseRate) * 2);
    if (to <= from)
        return 0.0;
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(stereo[i]) * stereo[i];
    return std::sqrt(sum / double(to - from));
}

// What was heard in a recording of a sink, judged apart: when sound first
// came, whether it then went on without gaps, and its pitch. Silence is what
// a sink plays when a stream runs dry: exact zeros on both channels.
struct SoundFacts {
    double firstSoundS = -1.0; // -1: nothing was heard
    double lastSoundS = -1.0;
    // Silent runs of at least the asked length between the first sound and
    // the last.
    int silentRuns = 0;
    double longestSilentS = 0.0;
    double silentS = 0.0;
    // Where each silent run began (seconds into the recording) and how long.
    std::vector<std::pair<double, double>> silences;
    // From the spacing of the left channel's rising zero crossings (their
    // median), only within sound (a gap in between is not taken for a long
    // period); 0 when there are too few.
    double pitchHz = 0.0;
    int periods = 0;
    // Periods more than 5 % off the median within sound: where the tone
    // jumped (sound skipped or played again) without a silent run between.
    int seams = 0;
    // Root mean square from the first sound to the last, and of the sound
    // alone (the silent runs left out): the level it is played at.
    double rms = 0.0;
    double soundRms = 0.0;
};

inline SoundFacts soundFacts(const std::vector<float>& stereo, double fromS = 0.0, double toS = 1e9,
                             double minSilentS = 0.005)
{
    SoundFacts facts;
    const size_t frames = stereo.size() / 2;
    const size_t from = std::min(frames, size_t(std::max(0.0, fromS) * kPulseRate));
    const size_t to = std::min(frames, size_t(std::max(0.0, toS) * kPulseRate));
    auto silent = [&](size_t i) { return stereo[2 * i] == 0.0f && stereo[2 * i + 1] == 0.0f; };
    size_t first = to, last = to;
    for (size_t i = from; i < to; ++i)
        if (!silent(i)) {
            first = i;
            break;
        }
    if (first == to)
        return facts;
    for (size_t i = to; i-- > first;)
        if (!silent(i)) {
            last = i;
            break;
        }
    facts.firstSoundS = double(first) / kPulseRate;
    facts.lastSoundS = double(last) / kPulseRate;
    const size_t minRun = size_t(minSilentS * kPulseRate);
    size_t run = 0;
    double sum = 0.0, lastCrossing = -1.0;
    std::vector<double> periods;
    size_t silentFrames = 0;
    for (size_t i = first; i <= last; ++i) {
        const float l = stereo[2 * i], r = stereo[2 * i + 1];
        sum += double(l) * l + double(r) * r;
        if (silent(i)) {
            ++run;
            ++silentFrames;
            lastCrossing = -1.0;
            continue;
        }
        if (run >= minRun) {
            ++facts.silentRuns;
            facts.silences.emplace_back(double(i - run) / kPulseRate, double(run) / kPulseRate);
            facts.silentS += double(run) / kPulseRate;
            facts.longestSilentS = std::max(facts.longestSilentS, double(run) / kPulseRate);
        }
        run = 0;
        // The first sound may be the recording's first sample: nothing before.
        const float before = i > first ? stereo[2 * (i - 1)] : 0.0f;
        if (before < 0.0f && l >= 0.0f) {
            const double at = double(i - 1) + double(-before) / (double(l) - before);
            if (lastCrossing >= 0.0) {
                periods.push_back(at - lastCrossing);
            }
            lastCrossing = at;
        }
    }
    facts.rms = std::sqrt(sum / (2.0 * double(last - first + 1)));
    facts.soundRms = std::sqrt(sum / (2.0 * double(last - first + 1 - silentFrames)));
    // The median: a period across a seam (sound skipped or repeated without
    // a silent run) has any length.
    facts.periods = int(periods.size());
    if (facts.periods >= 10) {
        std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
        const double medianPeriod = periods[periods.size() / 2];
        facts.pitchHz = kPulseRate / medianPeriod;
        facts.seams = int(std::count_if(periods.begin(), periods.end(), [&](double p) {
            return std::abs(p - medianPeriod) > medianPeriod * 0.05;
        }));
    }
    return facts;
}

inline double PulseRecording::lastRms(double seconds) const
{
    const std::vector<float> heard = samples();
    const double end = double(heard.size()) / 2 / kPulseRate;
    return end < seconds ? -1.0 : rmsBetween(heard, end - seconds, end);
}

} // namespace zdtest
