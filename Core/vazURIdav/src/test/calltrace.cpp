/*
 * Keeps one bounded, process-wide list of trace lines. add formats a line while s_on is set and
 * appends it under the mutex, text joins the lines with newlines, and clear empties the list. All
 * three work on the single Trace that trace() returns.
 */
#include "test/calltrace.h"

#include "core/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

namespace zd::test
{

namespace
{

struct Trace {
    std::mutex mutex;
    std::deque<std::string> lines;
};

Trace& trace()
{
    // Allocated once and never freed, so the trace stays usable while statics are destroyed at
    // exit.
    static Trace* t = new Trace;
    return *t;
}

} // namespace

std::atomic<bool> CallTrace::s_on{false};

std::string traceText(const char* s)
{
    return boundedText(s, 256);
}

void CallTrace::add(const char* format, ...) noexcept
{
    if (!on())
        return;
    try {
        char line[kMaxLineBytes];
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        if (n < 0)
            return;
        // vsnprintf returns the full length even when it cuts the text, so a 1500-byte result
        // keeps only 1023 bytes.
        std::string text(line, std::min(static_cast<size_t>(n), sizeof line - 1));
        // One call, one line, whatever the arguments hold.
        for (char& c : text) {
            if (c == '\n' || c == '\r')
                c = ' ';
        }
        std::lock_guard<std::mutex> lock(trace().mutex);
        trace().lines.push_back(std::move(text));
        // The line that passes kMaxLines pushes out the oldest one.
        if (trace().lines.size() > kMaxLines)
            trace().lines.pop_front();
    } catch (...) {
    }
}

std::string CallTrace::text()
{
    std::lock_guard<std::mutex> lock(trace().mutex);
    std::string all;
    for (const std::string& line : trace().lines) {
        all += line;
        all += '\n';
    }
    return all;
}

void CallTrace::clear()
{
    std::lock_guard<std::mutex> lock(trace().mutex);
    trace().lines.clear();
}

} // namespace zd::test
