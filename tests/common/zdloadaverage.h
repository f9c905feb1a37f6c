// The machine's load average (1, 5 and 15 minutes), for benchmarks to print
// beside their figures. Plain C++, so that the benchmarks without Qt use it.
#pragma once

#include <fstream>
#include <string>

namespace zdtest
{

inline std::string loadAverage()
{
    std::ifstream f("/proc/loadavg");
    std::string one, five, fifteen;
    f >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace zdtest
