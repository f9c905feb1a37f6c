// Waiting for a condition that another process or thread makes true, with a
// margin that a loaded machine keeps: true once cond holds, false when the
// time ran out. Plain C++, so that helper programs without Qt use it too.
#pragma once

#include <chrono>
#include <thread>

namespace zdtest
{

template <typename Cond> bool waitFor(Cond cond, int timeoutMs = 15000, int pollMs = 10)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return true;
}

} // namespace zdtest
