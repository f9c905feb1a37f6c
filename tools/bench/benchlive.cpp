// Processor time of the live stream. First, how long the caller's (the GUI)
// thread is held by ZD_StartLive and ZD_StopLive when one of two servers
// takes the connection and never answers. Then the same canvas (1920x1080 at
// 30, a test-pattern camera, a text and a picture layer and the tone
// microphone) streamed to one local nginx-rtmp server and to three, in
// alternating rounds: the encode is shared, so three servers should cost
// little more than one. Prints each run's processor seconds per streamed
// second, the pictures the encoder dropped, the frames each server got and
// the resident memory every 10 s, then the medians and their ratio. Then the
// canvas against the ffmpeg program on equal work: one movie layer covering
// a 1280x720 canvas at 30 streamed to one server, against ffmpeg playing the
// same movie at its pace into the same encoder settings to one server, in
// alternating rounds, with the medians and their ratio. Last, the cost of the
// composition: the big canvas recorded to a file against a plain recording
// of the test-pattern camera at the same size and rate, in alternating
// rounds, with the medians and their ratio. Run it under "taskset -c 0,1" to
// hold every side to the same two processors.
//
// Exits 1 when a run failed and 3 when the sides of a ratio did not do the
// same work (a server or ffmpeg got too few frames, the encoder dropped
// pictures, a recording lacks pictures of its length): such a ratio is
// printed but is no figure.
//
// Usage: zd_bench_live [--seconds N] [--rounds N] [--movie-seconds N]
//                      [--record-seconds N] [--dir FOLDER] [--stall-only]
//                      [--movie-only] [--record-only]
#include "core/engine.h"
#include "core/engineregistry.h"
#include "live/liveoutput.h"
#include "media/avholders.h"
#include "vazURIdav.h"
#include "zdnginxrtmp.h"
#include "zdtestcamera.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

extern char** environ;

namespace
{

double cpuNow()
{
    struct rusage u {
    };
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

long rssKb()
{
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

LIVEPIP_PARAMTERS layer(int x, int y, int w, int h, int z)
{
    LIVEPIP_PARAMTERS p{};
    p.x = x;
    p.y = y;
    p.width = w;
    p.height = h;
    p.alpha = 100;
    p.enabled = 1;
    p.z = z;
    p.volume = 100;
    return p;
}

void writeRedBmp(const std::string& path)
{
    const int w = 320, h = 240, row = w * 3, data = row * h;
    std::vector<unsigned char> b(54 + data, 0);
    auto put = [&](int at, unsigned v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = (v >> (8 * i)) & 0xFF;
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, b.size());
    put(10, 54);
    put(14, 40);
    put(18, w);
    put(22, h);
    b[26] = 1;
    b[28] = 24;
    for (int i = 54; i < 54 + data; i += 3)
        b[i + 2] = 255;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(b.data()), b.size());
}

// Opens the canvas with its four layers.
bool openScene(void* h, const std::string& dir)
{
    DEV_NAME video = zdtest::devName("NULL", "NULL", 0), audio = zdtest::devName("NULL", "NULL", 0);
    DEV_CAPACITY f{};
    f.width = 1920;
    f.height = 1080;
    f.fps = 30;
    if (ZD_OpenDevice(h, 0, nullptr, 1, 0, &video, &audio, &f, 10000000) != 1)
        return false;
    LIVEPIP_PARAMTERS cam = layer(0, 0, 1920, 1080, 0);
    SCENE_DEVICE_PARAMS d{};
    d.device = zdtest::devName("Test Pattern Camera", "VIRTUAL_TEST_PATTERN_CAMERA", 1);
    d.format.width = 1920;
    d.format.height = 1080;
    d.format.fps = 30;
    std::memcpy(cam.kindBlock, &d, sizeof d);
    LIVEPIP_PARAMTERS mic = layer(0, 0, 0, 0, 1);
    SCENE_DEVICE_PARAMS m{};
    m.device = zdtest::devName("Test Tone Microphone", "VIRTUAL_TEST_TONE_MICROPHONE", 2);
    std::memcpy(mic.kindBlock, &m, sizeof m);
    writeRedBmp(dir + "/bench.bmp");
    std::ofstream(dir + "/bench.picture-list") << dir << "/bench.bmp\n";
    LIVEPIP_PARAMTERS pic = layer(1400, 60, 480, 360, 2);
    SCENE_PICTURE_PARAMS pp{};
    std::snprintf(pp.listPath, sizeof pp.listPath, "%s/bench.picture-list", dir.c_str());
    pp.delaySecs = 3;
    std::memcpy(pic.kindBlock, &pp, sizeof pp);
    LIVEPIP_PARAMTERS text = layer(60, 900, 1200, 140, 3);
    SCENE_TEXT_PARAMS t{};
    std::strcpy(t.text, "Live benchmark 12:34");
    std::strcpy(t.font, "DejaVu Sans");
    t.size = 96;
    t.colour = 0xFFFFFF;
    std::memcpy(text.kindBlock, &t, sizeof t);
    return ZD_AddOverlayDevice(h, "1", 0, &cam) == 1 && ZD_AddOverlayDevice(h, "2", 3, &mic) == 1 &&
           ZD_AddOverlayDevice(h, "3", 1, &pic) == 1 && ZD_AddOverlayDevice(h, "4", 4, &text) == 1;
}

struct LiveRun {
    double cpuPerSecond = 0;
    long long encoderDropped = 0;
    std::vector<int> frames, dropped;
    std::vector<long> rss; // resident memory every 10 s, after 10 s of warming up
};

bool streamRun(int servers, int seconds, const std::string& dir, LiveRun& out)
{
    std::vector<zdtest::NginxRtmp> nginx(servers);
    for (int i = 0; i < servers; ++i) {
        if (!nginx[i].start(dir + "/nginx" + std::to_string(i))) {
            std::fprintf(stderr, "nginx did not start\n");
            return false;
        }
    }
    void* h = nullptr;
    ZD_Initalize(&h, dir.c_str(), "/nonexistent", "/nonexistent", "bench", "1");
    bool ok = openScene(h, dir);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::vector<RTMPSERVERPARAM> list(servers);
    for (int i = 0; i < servers; ++i)
        std::snprintf(list[i].url, sizeof list[i].url, "rtmp://127.0.0.1:%d/live/s%d",
                      nginx[i].port(), i);
    ok = ok && ZD_StartLive(h, list.data(), servers, 1920, 1080, 30, 6000000, nullptr) == servers;
    if (ok) {
        // The encoder's look-ahead and the buffers of every thread fill first.
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double c0 = cpuNow();
        const auto t0 = std::chrono::steady_clock::now();
        out.rss.push_back(rssKb());
        for (int done = 0; done < seconds; done += 10) {
            std::this_thread::sleep_for(std::chrono::seconds(std::min(10, seconds - done)));
            out.rss.push_back(rssKb());
        }
        const double c1 = cpuNow();
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        out.cpuPerSecond = (c1 - c0) / wall;
        int n = servers;
        ZD_GetLiveInfo(h, list.data(), &n);
        for (int i = 0; i < n; ++i) {
            out.frames.push_back(list[i].frames);
            out.dropped.push_back(list[i].dropped);
        }
        auto engine = zd::EngineRegistry::find(h);
        if (auto* live = engine ? engine->component<zd::live::LiveOutput>() : nullptr)
            out.encoderDropped = live->encoderDropped();
        ZD_StopLive(h);
    }
    ZD_Release(&h);
    for (auto& n : nginx)
        n.stop();
    return ok;
}

struct StallRun {
    double startMs = 0, stopMs = 0;
    double startCpuMs = 0; // of the calling thread: the rest is waiting
    int connected = 0;     // servers connected when the stop was called
};

// The caller's thread is the GUI thread: every millisecond a call takes is a
// millisecond the window is frozen.
bool stallRun(const std::string& dir, StallRun& out)
{
    zdtest::NginxRtmp nginx;
    if (!nginx.start(dir + "/nginx-stall")) {
        std::fprintf(stderr, "nginx did not start\n");
        return false;
    }
    zdtest::LoopbackListener mute(4);
    void* h = nullptr;
    ZD_Initalize(&h, dir.c_str(), "/nonexistent", "/nonexistent", "bench", "1");
    bool ok = openScene(h, dir) && mute.port > 0;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    RTMPSERVERPARAM list[2] = {};
    std::snprintf(list[0].url, sizeof list[0].url, "rtmp://127.0.0.1:%d/live/mute", mute.port);
    std::snprintf(list[1].url, sizeof list[1].url, "rtmp://127.0.0.1:%d/live/s", nginx.port());
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    const auto threadCpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    };
    const double cpu0 = threadCpuMs();
    auto t0 = Clock::now();
    ok = ok && ZD_StartLive(h, list, 2, 1920, 1080, 30, 6000000, nullptr) > 0;
    out.startMs = ms(Clock::now() - t0);
    out.startCpuMs = threadCpuMs() - cpu0;
    if (ok) {
        // Stopped while the mute server is still being connected to.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        int n = 2;
        ZD_GetLiveInfo(h, list, &n);
        out.connected = list[0].connected + list[1].connected;
        t0 = Clock::now();
        ZD_StopLive(h);
        out.stopMs = ms(Clock::now() - t0);
    }
    ZD_Release(&h);
    nginx.stop();
    return ok;
}

struct RecordRun {
    double cpuPerSecond = 0;
    long frames = 0;    // pictures in the file
    double seconds = 0; // the length of its picture
};

// The pictures of an MP4 recording and how long they last, from its index.
bool countPictures(const std::string& path, long& frames, double& seconds)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return false;
    zd::media::AVFormatInputPtr fmt(raw);
    if (avformat_find_stream_info(fmt.get(), nullptr) < 0)
        return false;
    const int v = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v < 0)
        return false;
    // The demuxer indexes every picture of the file's fragments as it opens.
    AVStream* st = fmt->streams[v];
    frames = avformat_index_get_entries_count(st);
    seconds = st->duration > 0 ? st->duration * av_q2d(st->time_base) : 0;
    return frames > 0;
}

bool recordRun(bool canvas, int seconds, const std::string& dir, RecordRun& out)
{
    void* h = nullptr;
    ZD_Initalize(&h, dir.c_str(), "/nonexistent", "/nonexistent", "bench", "1");
    bool ok;
    if (canvas) {
        ok = openScene(h, dir);
    } else {
        DEV_NAME cam = zdtest::devName("Test Pattern Camera", "VIRTUAL_TEST_PATTERN_CAMERA", 1);
        DEV_NAME mic = zdtest::devName("Test Tone Microphone", "VIRTUAL_TEST_TONE_MICROPHONE", 2);
        DEV_CAPACITY f{};
        f.width = 1920;
        f.height = 1080;
        f.fps = 30;
        ok = ZD_OpenDevice(h, 0, nullptr, 1, 0, &cam, &mic, &f, 10000000) == 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::string path = dir + (canvas ? "/canvas.mp4" : "/camera.mp4");
    ok = ok && ZD_StartRecord(h, path.c_str(), 0, 0, 0, 1920, 1080, 30, 6000000) == 1;
    if (ok) {
        const double c0 = cpuNow();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        out.cpuPerSecond = (cpuNow() - c0) / wall;
        ok = ZD_StopRecord(h) == 1;
    }
    ZD_Release(&h);
    ok = ok && countPictures(path, out.frames, out.seconds);
    std::remove(path.c_str());
    return ok;
}

constexpr int kMovieWidth = 1280, kMovieHeight = 720, kMovieFps = 30;
constexpr int kMovieBitrate = 3000000;

// The movie both sides play: libavfilter's testsrc2 and a tone, H.264 and
// AAC as a user's own file would be.
bool makeMovie(const std::string& path)
{
    const std::string size = std::to_string(kMovieWidth) + "x" + std::to_string(kMovieHeight);
    pid_t pid = zdtest::spawnProgram(
        {"ffmpeg",    "-hide_banner",
         "-loglevel", "error",
         "-nostdin",  "-y",
         "-f",        "lavfi",
         "-i",        "testsrc2=size=" + size + ":rate=" + std::to_string(kMovieFps) + ":d=20",
         "-f",        "lavfi",
         "-i",        "sine=frequency=440:sample_rate=48000:d=20",
         "-c:v",      "libx264",
         "-preset",   "veryfast",
         "-g",        std::to_string(kMovieFps),
         "-pix_fmt",  "yuv420p",
         "-c:a",      "aac",
         "-ac",       "2",
         "-shortest", path});
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

struct MovieRun {
    double cpuPerSecond = 0;
    long long frames = 0; // pictures that reached the server (engine) or were sent (ffmpeg)
    long long dropped = 0;
};

// The engine's side: the canvas with one movie layer over all of it.
bool engineMovieRun(int seconds, const std::string& dir, const std::string& movie, MovieRun& out)
{
    zdtest::NginxRtmp nginx;
    if (!nginx.start(dir + "/nginx-movie")) {
        std::fprintf(stderr, "nginx did not start\n");
        return false;
    }
    void* h = nullptr;
    ZD_Initalize(&h, dir.c_str(), "/nonexistent", "/nonexistent", "bench", "1");
    DEV_NAME video = zdtest::devName("NULL", "NULL", 0), audio = zdtest::devName("NULL", "NULL", 0);
    DEV_CAPACITY f{};
    f.width = kMovieWidth;
    f.height = kMovieHeight;
    f.fps = kMovieFps;
    const std::string list = dir + "/bench.movie-list";
    std::ofstream(list) << movie << "\n";
    LIVEPIP_PARAMTERS p = layer(0, 0, kMovieWidth, kMovieHeight, 0);
    SCENE_MOVIE_PARAMS m{};
    std::snprintf(m.listPath, sizeof m.listPath, "%s", list.c_str());
    m.loopMode = 1;
    std::memcpy(p.kindBlock, &m, sizeof m);
    bool ok = h && ZD_OpenDevice(h, 0, nullptr, 1, 0, &video, &audio, &f, 10000000) == 1 &&
              ZD_AddOverlayDevice(h, "1", 2, &p) == 1;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    RTMPSERVERPARAM server{};
    std::snprintf(server.url, sizeof server.url, "rtmp://127.0.0.1:%d/live/m", nginx.port());
    ok = ok && ZD_StartLive(h, &server, 1, kMovieWidth, kMovieHeight, kMovieFps, kMovieBitrate,
                            nullptr) == 1;
    if (ok) {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        int n = 1;
        ZD_GetLiveInfo(h, &server, &n);
        const long long frames0 = server.frames;
        const double c0 = cpuNow();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double c1 = cpuNow();
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        n = 1;
        ZD_GetLiveInfo(h, &server, &n);
        ok = n == 1;
        out.cpuPerSecond = (c1 - c0) / wall;
        out.frames = server.frames - frames0;
        out.dropped = server.dropped;
        auto engine = zd::EngineRegistry::find(h);
        if (auto* live = engine ? engine->component<zd::live::LiveOutput>() : nullptr)
            out.dropped += live->encoderDropped();
        ZD_StopLive(h);
    }
    ZD_Release(&h);
    nginx.stop();
    return ok;
}

// Processor seconds a child has used so far, from /proc.
double childCpu(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < text.size()) {
        const size_t end = std::min(text.find(' ', at), text.size());
        fields.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // utime and stime are the 14th and 15th fields; the state is the 3rd.
    if (fields.size() < 13)
        return -1;
    return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / sysconf(_SC_CLK_TCK);
}

long long progressFrames(const std::string& path)
{
    std::ifstream f(path);
    std::string line;
    long long frames = -1;
    while (std::getline(f, line)) {
        if (line.rfind("frame=", 0) == 0)
            frames = std::atoll(line.c_str() + 6);
    }
    return frames;
}

// The ffmpeg program's side: the same movie, at its own pace, into the
// encoder settings the canvas's stream uses, to one server.
bool ffmpegMovieRun(int seconds, const std::string& dir, const std::string& movie, MovieRun& out)
{
    zdtest::NginxRtmp nginx;
    if (!nginx.start(dir + "/nginx-ffmpeg")) {
        std::fprintf(stderr, "nginx did not start\n");
        return false;
    }
    const std::string progress = dir + "/ffmpeg-progress.txt";
    std::remove(progress.c_str());
    const int warm = 7; // as the engine's side: 2 s of opening, 5 s of starting the stream
    pid_t pid =
        zdtest::spawnProgram({"ffmpeg",
                              "-hide_banner",
                              "-loglevel",
                              "error",
                              "-nostdin",
                              "-re",
                              "-stream_loop",
                              "-1",
                              "-i",
                              movie,
                              "-t",
                              std::to_string(warm + seconds + 3),
                              "-map",
                              "0:v",
                              "-map",
                              "0:a",
                              "-c:v",
                              "libx264",
                              "-preset",
                              "veryfast",
                              "-b:v",
                              std::to_string(kMovieBitrate),
                              "-g",
                              std::to_string(kMovieFps),
                              "-pix_fmt",
                              "yuv420p",
                              "-c:a",
                              "aac",
                              "-b:a",
                              "160k",
                              "-ac",
                              "2",
                              "-ar",
                              "48000",
                              "-progress",
                              progress,
                              "-f",
                              "flv",
                              "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live/m"});
    if (pid <= 0)
        return false;
    std::this_thread::sleep_for(std::chrono::seconds(warm));
    const long long frames0 = progressFrames(progress);
    const double c0 = childCpu(pid);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double c1 = childCpu(pid);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const long long frames1 = progressFrames(progress);
    int status = 0;
    const bool ended =
        waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    nginx.stop();
    out.cpuPerSecond = (c1 - c0) / wall;
    out.frames = frames1 - frames0;
    if (!ended || c0 < 0 || c1 < 0 || frames0 < 0 || frames1 < 0) {
        std::fprintf(stderr, "ffmpeg did not stream the movie\n");
        return false;
    }
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 60, rounds = 3, movieSeconds = 30, recordSeconds = 20;
    bool stallOnly = false, movieOnly = false, recordOnly = false;
    std::string dir = "/tmp/zd_bench_live";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--stall-only") {
            stallOnly = true;
            continue;
        }
        if (a == "--movie-only") {
            movieOnly = true;
            continue;
        }
        if (a == "--record-only") {
            recordOnly = true;
            continue;
        }
        if (i + 1 >= argc)
            break;
        ++i;
        if (a == "--seconds")
            seconds = std::atoi(argv[i]);
        else if (a == "--rounds")
            rounds = std::max(1, std::atoi(argv[i]));
        else if (a == "--movie-seconds")
            movieSeconds = std::max(5, std::atoi(argv[i]));
        else if (a == "--record-seconds")
            recordSeconds = std::atoi(argv[i]);
        else if (a == "--dir")
            dir = argv[i];
    }
    mkdir(dir.c_str(), 0700);
    bool unequal = false;
    if (!movieOnly && !recordOnly) {
        double worstStart = 0, worstStop = 0;
        for (int run = 0; run < 5; ++run) {
            StallRun r;
            if (!stallRun(dir, r))
                return 1;
            std::printf("start live with a server that never answers: ZD_StartLive %.1f ms "
                        "(%.1f ms of processor), ZD_StopLive %.1f ms (%d of 2 connected)\n",
                        r.startMs, r.startCpuMs, r.stopMs, r.connected);
            worstStart = std::max(worstStart, r.startMs);
            worstStop = std::max(worstStop, r.stopMs);
        }
        std::printf("GUI thread held at most: start %.1f ms, stop %.1f ms\n", worstStart,
                    worstStop);
        if (stallOnly)
            return 0;
        auto print = [](int round, int servers, const LiveRun& r) {
            std::printf("round %d, %d server(s): %.3f cpu s per s, encoder dropped %lld, memory "
                        "(kB) every 10 s:",
                        round, servers, r.cpuPerSecond, r.encoderDropped);
            for (long kb : r.rss)
                std::printf(" %ld", kb);
            std::printf(", frames/dropped per server:");
            for (size_t i = 0; i < r.frames.size(); ++i)
                std::printf(" %d/%d", r.frames[i], r.dropped[i]);
            std::printf("\n");
            std::fflush(stdout);
        };
        // Every server had the whole run's pictures, less at most a second.
        const int due = (seconds + 10) * 30;
        auto complete = [due](const LiveRun& r, int servers) {
            if (static_cast<int>(r.frames.size()) != servers || r.encoderDropped > 0)
                return false;
            for (size_t i = 0; i < r.frames.size(); ++i) {
                if (r.frames[i] < due - 30 || r.dropped[i] > 0)
                    return false;
            }
            return true;
        };
        std::vector<double> one, three;
        for (int round = 1; round <= rounds; ++round) {
            // One then three in odd rounds, three then one in even ones: a
            // change in the machine's load falls on both alike.
            for (int servers : round % 2 ? std::vector<int>{1, 3} : std::vector<int>{3, 1}) {
                LiveRun r;
                if (!streamRun(servers, seconds, dir, r)) {
                    std::fprintf(stderr, "the stream to %d server(s) failed\n", servers);
                    return 1;
                }
                print(round, servers, r);
                if (!complete(r, servers)) {
                    std::printf("round %d, %d server(s): pictures were lost\n", round, servers);
                    unequal = true;
                }
                (servers == 1 ? one : three).push_back(r.cpuPerSecond);
            }
        }
        std::printf("median cpu s per s: 1 server %.3f, 3 servers %.3f, ratio 3/1: %.3f\n",
                    median(one), median(three), median(three) / median(one));
    }

    if (!recordOnly) {
        const std::string movie = dir + "/bench-movie.mp4";
        if (!makeMovie(movie)) {
            std::fprintf(stderr, "ffmpeg did not make the movie\n");
            return 1;
        }
        std::vector<double> engineCpu, ffmpegCpu;
        for (int round = 1; round <= rounds; ++round) {
            MovieRun ours, theirs;
            // The engine first in odd rounds, ffmpeg first in even ones.
            const bool engineFirst = round % 2;
            if ((engineFirst && !engineMovieRun(movieSeconds, dir, movie, ours)) ||
                !ffmpegMovieRun(movieSeconds, dir, movie, theirs) ||
                (!engineFirst && !engineMovieRun(movieSeconds, dir, movie, ours))) {
                std::fprintf(stderr, "a movie stream failed\n");
                return 1;
            }
            std::printf(
                "movie round %d: engine %.3f cpu s per s (%lld frames, %lld dropped), ffmpeg "
                "%.3f (%lld frames)\n",
                round, ours.cpuPerSecond, ours.frames, ours.dropped, theirs.cpuPerSecond,
                theirs.frames);
            std::fflush(stdout);
            const long long due = static_cast<long long>(movieSeconds) * kMovieFps;
            if (ours.dropped > 0 || ours.frames < due - kMovieFps ||
                theirs.frames < due - kMovieFps || ours.frames > due + kMovieFps ||
                theirs.frames > due + kMovieFps) {
                std::printf("movie round %d: the sides did not stream the same pictures\n", round);
                unequal = true;
            }
            engineCpu.push_back(ours.cpuPerSecond);
            ffmpegCpu.push_back(theirs.cpuPerSecond);
        }
        std::printf("movie layer %dx%d@%d to one server, median cpu s per s: engine %.3f, ffmpeg "
                    "%.3f, ratio engine/ffmpeg %.3f\n",
                    kMovieWidth, kMovieHeight, kMovieFps, median(engineCpu), median(ffmpegCpu),
                    median(engineCpu) / median(ffmpegCpu));
    }

    if (!movieOnly) {
        std::vector<double> plain, composed;
        for (int round = 1; round <= rounds; ++round) {
            // The camera first in odd rounds, the canvas first in even ones.
            for (bool canvas :
                 round % 2 ? std::vector<bool>{false, true} : std::vector<bool>{true, false}) {
                RecordRun r;
                const char* side = canvas ? "canvas of 4 layers" : "camera alone";
                if (!recordRun(canvas, recordSeconds, dir, r)) {
                    std::fprintf(stderr, "the recording of the %s failed\n", side);
                    return 1;
                }
                std::printf("record round %d, %s: %.3f cpu s per s, %ld pictures in %.1f s\n",
                            round, side, r.cpuPerSecond, r.frames, r.seconds);
                std::fflush(stdout);
                // The file holds the whole run, and a picture for every
                // frame of its length, less at most a second's.
                if (r.seconds < recordSeconds - 1 || r.frames < std::lround(r.seconds * 30) - 30) {
                    std::printf("record round %d, %s: pictures were lost\n", round, side);
                    unequal = true;
                }
                (canvas ? composed : plain).push_back(r.cpuPerSecond);
            }
        }
        std::printf("recording 1920x1080@30, median cpu s per s: camera alone %.3f, canvas of 4 "
                    "layers %.3f, ratio %.3f\n",
                    median(plain), median(composed), median(composed) / median(plain));
    }
    if (unequal) {
        std::printf("the sides of a ratio did not do the same work: no figure to trust\n");
        return 3;
    }
    return 0;
}
