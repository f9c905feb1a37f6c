// A real RTMP server for the live tests and benchmarks: nginx in the
// foreground with Debian's RTMP module and one "live" application, started on
// a free loopback port from a configuration written into its own folder (which
// also holds its log and PID file, and what it records when asked to), and
// stopped (or killed) by its PID.
// Plain C++, so that the benchmarks without Qt start the same server; with Qt
// it also takes and gives QStrings.
#pragma once

#include "zdloopbackport.h"
#include "zdspawn.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifdef QT_CORE_LIB
#include <QString>
#endif

namespace zdtest
{

constexpr const char* kNginxRtmpModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

// With record, every stream published is written to <folder>/<stream>.flv,
// appended to across the server's restarts, so that the file grows exactly
// while pictures reach the server.
inline std::string nginxRtmpConfig(const std::string& folder, int port, bool record = false)
{
    const std::string recording =
        record ? "record all; record_path " + folder + "; record_unique off; record_append on; "
               : std::string("record off; ");
    return std::string("load_module ") + kNginxRtmpModule +
           ";\n"
           "daemon off;\n"
           "master_process off;\n"
           "worker_processes 1;\n"
           "error_log " +
           folder + "/error.log info;\n" + "pid " + folder +
           "/nginx.pid;\n"
           "events { worker_connections 64; }\n"
           "rtmp { server { listen 127.0.0.1:" +
           std::to_string(port) +
           "; chunk_size 4096;\n"
           "  application live { live on; " +
           recording + "} } }\n";
}

class NginxRtmp
{
public:
    NginxRtmp() = default;
    NginxRtmp(const NginxRtmp&) = delete;
    NginxRtmp& operator=(const NginxRtmp&) = delete;
    ~NginxRtmp() { stop(); }

    // Streams published from the next start on are recorded (see
    // nginxRtmpConfig).
    void recordStreams(bool on) { m_record = on; }

    // The nginx program (sbin is often not on a user's PATH); empty when
    // there is none.
    static std::string program()
    {
        for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx"}) {
            if (access(path, X_OK) == 0)
                return path;
        }
        return onPath("nginx") ? "nginx" : std::string();
    }

    static bool available() { return !program().empty() && access(kNginxRtmpModule, R_OK) == 0; }

    // Starts the server in folder (made when missing), on port or on a free
    // one; false when it does not start, or exits or does not listen within
    // the time. A server stopped or killed starts again on its port with
    // start(folder, port()).
    bool start(const std::string& folder, int port = 0)
    {
        stop();
        for (size_t slash = folder.find('/', 1); slash != std::string::npos;
             slash = folder.find('/', slash + 1))
            mkdir(folder.substr(0, slash).c_str(), 0700);
        mkdir(folder.c_str(), 0700);
        m_port = port > 0 ? port : freeLoopbackPort();
        const std::string conf = folder + "/nginx.conf";
        {
            std::ofstream f(conf, std::ios::trunc);
            f << nginxRtmpConfig(folder, m_port, m_record);
            if (!f)
                return false;
        }
        const std::string nginx = program();
        if (nginx.empty())
            return false;
        m_folder = folder;
        m_pid = spawnProgram({nginx, "-p", folder, "-e", folder + "/error.log", "-c", conf});
        if (m_pid <= 0) {
            m_pid = -1;
            return false;
        }
        for (int i = 0; i < 1500; ++i) {
            if (loopbackAccepts(m_port))
                return true;
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    int port() const { return m_port; }

    // The server dies at once, as a crashed or unplugged one would.
    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    // The server stops reading, as one behind a congested link does.
    void pause() { signal(SIGSTOP); }
    void resume() { signal(SIGCONT); }

    // Asks the server to end (a paused one too); killed when it has not
    // within 10 s.
    void stop()
    {
        if (m_pid <= 0)
            return;
        signal(SIGCONT);
        signal(SIGTERM);
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill();
    }

#ifdef QT_CORE_LIB
    bool start(const QString& folder, int port = 0)
    {
        return start(folder.toStdString(), port);
    }
    QString url(const QString& stream) const
    {
        return QStringLiteral("rtmp://127.0.0.1:%1/live/%2").arg(m_port).arg(stream);
    }
    // Where a recording server writes the stream.
    QString recordedFile(const QString& stream) const
    {
        return QString::fromStdString(m_folder) + "/" + stream + ".flv";
    }
#endif

private:
    void signal(int sig)
    {
        if (m_pid > 0)
            ::kill(m_pid, sig);
    }

    pid_t m_pid = -1;
    int m_port = 0;
    bool m_record = false;
    std::string m_folder;
};

} // namespace zdtest
