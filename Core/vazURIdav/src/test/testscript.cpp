#include "test/testscript.h"

#include "core/text.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace zd::test
{

namespace
{

struct Scripts {
    std::mutex mutex;
    std::map<std::string, long long> results;
};

Scripts& scripts()
{
    static Scripts* s = new Scripts;
    return *s;
}

// Off until a test scripts a result: every call of the program then costs
// one flag test, no lock and no look-up.
std::atomic<bool> g_any{false};

} // namespace

void TestScript::set(const char* call, long long value)
{
    if (!call)
        return;
    std::lock_guard<std::mutex> lock(scripts().mutex);
    scripts().results[boundedText(call, 256)] = value;
    g_any = true;
}

void TestScript::clear(const char* call)
{
    std::lock_guard<std::mutex> lock(scripts().mutex);
    if (call)
        scripts().results.erase(boundedText(call, 256));
    else
        scripts().results.clear();
    g_any = !scripts().results.empty();
}

bool TestScript::lookup(const char* call, long long& value)
{
    if (!g_any.load(std::memory_order_relaxed) || !call)
        return false;
    std::lock_guard<std::mutex> lock(scripts().mutex);
    auto it = scripts().results.find(call);
    if (it == scripts().results.end())
        return false;
    value = it->second;
    return true;
}

} // namespace zd::test
