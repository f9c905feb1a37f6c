// How long this process's threads were kept from running: a thread that
// asks to wake every millisecond and notes the worst lateness. A gap in
// sound no longer than the process's own worst stall is the machine's, not
// the code's. Plain C++, so that the benchmarks may use it too.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace zdtest
{

class StallWatch
{
public:
    StallWatch() : m_thread([this] { run(); }) {}
    ~StallWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // The longest this thread woke later than asked, in seconds.
    double worstS() const { return double(m_worstUs.load()) / 1e6; }

private:
    void run()
    {
        using namespace std::chrono;
        auto last = steady_clock::now();
        while (!m_stop) {
            std::this_thread::sleep_for(milliseconds(1));
            const auto now = steady_clock::now();
            const long long late = duration_cast<microseconds>(now - last).count() - 1000;
            m_worstUs = std::max(m_worstUs.load(), late);
            last = now;
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_worstUs{0};
    std::thread m_thread;
};

} // namespace zdtest
