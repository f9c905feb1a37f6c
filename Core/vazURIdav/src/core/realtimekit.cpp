#include "core/realtimekit.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <dbus/dbus.h>

namespace zd
{

namespace
{

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kObject = "/org/freedesktop/RealtimeKit1";
// Where the system bus is when DBUS_SYSTEM_BUS_ADDRESS does not say.
constexpr const char* kSystemBus = "unix:path=/var/run/dbus/system_bus_socket";

struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<DBusMessage, MessageUnref>;

class Error
{
public:
    Error() { dbus_error_init(&m_error); }
    ~Error() { dbus_error_free(&m_error); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;

    DBusError* get() { return &m_error; }
    const char* name() const { return m_error.name ? m_error.name : ""; }
    const char* message() const { return m_error.message ? m_error.message : "no answer"; }

private:
    DBusError m_error;
};

bool oneOf(const char* name, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(),
                       [name](const char* n) { return std::strcmp(name, n) == 0; });
}

// Errors of a bus or a machine that did not keep up, not rtkit's answer: a
// later request may well be answered.
bool lateError(const char* name)
{
    return oneOf(name, {DBUS_ERROR_NO_REPLY, DBUS_ERROR_TIMEOUT, DBUS_ERROR_TIMED_OUT,
                        DBUS_ERROR_DISCONNECTED, DBUS_ERROR_NO_MEMORY, DBUS_ERROR_LIMITS_EXCEEDED,
                        DBUS_ERROR_SPAWN_FORK_FAILED, DBUS_ERROR_SPAWN_NO_MEMORY});
}

// Errors of the bus that say there is no rtkit on it, nor one it could
// start.
bool nobodyError(const char* name)
{
    return oneOf(name, {DBUS_ERROR_SERVICE_UNKNOWN, DBUS_ERROR_NAME_HAS_NO_OWNER}) ||
           std::strncmp(name, "org.freedesktop.DBus.Error.Spawn", 32) == 0;
}

struct PendingUnref {
    void operator()(DBusPendingCall* pending) const { dbus_pending_call_unref(pending); }
};
using PendingPtr = std::unique_ptr<DBusPendingCall, PendingUnref>;

void closeBus(DBusConnection* bus)
{
    if (!bus)
        return;
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}

std::string msText(int ms)
{
    return std::to_string(ms) + " ms";
}

// libdbus connects with a blocking connect(), which a bus whose backlog is
// full (a daemon that stopped taking connections) holds for good, so the
// connection is made on a thread of its own. Waited for until the deadline;
// a thread that is not done by then is left to end by itself, and closes
// what it gets. It touches nothing but this and abandonedOpeners.
struct Opening {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    DBusConnection* bus = nullptr;
    std::string error;
    bool late = false;
};

// Threads still held in connect() after their request gave up. While one
// is, the bus takes no connection, and a further try would only leave one
// more thread waiting beside it.
std::atomic<int> abandonedOpeners{0};

// The bus, or null with error set, and late when another try may get
// through.
DBusConnection* connectWithin(const std::string& address,
                              std::chrono::steady_clock::time_point deadline, int timeoutMs,
                              std::string& error, bool& late)
{
    late = true;
    if (abandonedOpeners.load() > 0) {
        error = "the system bus has not yet taken an earlier connection";
        return nullptr;
    }
    auto opening = std::make_shared<Opening>();
    std::thread opener;
    try {
        opener = std::thread([opening, address] {
            Error failed;
            DBusConnection* bus = dbus_connection_open_private(address.c_str(), failed.get());
            if (bus)
                // A bus that goes away must not end the program, as libdbus
                // would.
                dbus_connection_set_exit_on_disconnect(bus, FALSE);
            std::unique_lock<std::mutex> lock(opening->mutex);
            if (opening->abandoned) {
                abandonedOpeners.fetch_sub(1);
                lock.unlock();
                closeBus(bus);
                return;
            }
            opening->bus = bus;
            opening->error = bus ? "" : failed.message();
            // A refusal says no bus listens there, unless it was for want of
            // memory or time.
            opening->late = !bus && lateError(failed.name());
            opening->finished = true;
            opening->done.notify_all();
        });
    } catch (const std::system_error&) {
        error = "no thread to connect with";
        return nullptr;
    }
    std::unique_lock<std::mutex> lock(opening->mutex);
    if (!opening->done.wait_until(lock, deadline, [&] { return opening->finished; })) {
        opening->abandoned = true;
        abandonedOpeners.fetch_add(1);
        lock.unlock();
        opener.detach();
        error = "the system bus took no connection within " + msText(timeoutMs);
        return nullptr;
    }
    lock.unlock();
    opener.join();
    error = opening->error;
    late = opening->late;
    return opening->bus;
}

} // namespace

RealtimeKit::RealtimeKit(int timeoutMs)
    : m_timeoutMs(timeoutMs),
      m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs))
{
    // libdbus sets up its locks on first use, unguarded, and sound threads
    // ask side by side: once, before anything else of it.
    static std::once_flag threads;
    std::call_once(threads, [] { dbus_threads_init_default(); });
    // As libdbus finds the system bus (not trusted in a program that runs
    // with more rights than its user's).
    const char* named = secure_getenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::string why;
    bool late = false;
    m_bus = connectWithin(named && *named ? named : kSystemBus, m_deadline, m_timeoutMs, why, late);
    if (!m_bus) {
        fail(late ? Reach::Late : Reach::Nobody, why);
        return;
    }
    // The bus answers nothing else before it has been greeted.
    const MessagePtr hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                        DBUS_INTERFACE_DBUS, "Hello"));
    const MessagePtr answer(hello ? call(hello.get()) : nullptr);
    if (!answer) {
        if (!hello)
            fail(Reach::Late, "out of memory");
        closeBus(m_bus);
        m_bus = nullptr;
    }
}

RealtimeKit::~RealtimeKit()
{
    closeBus(m_bus);
}

int RealtimeKit::leftMs() const
{
    using namespace std::chrono;
    return static_cast<int>(std::max<long long>(
        0, duration_cast<milliseconds>(m_deadline - steady_clock::now()).count()));
}

void RealtimeKit::fail(Reach reach, std::string why)
{
    m_error = std::move(why);
    m_reach = reach;
}

DBusMessage* RealtimeKit::call(DBusMessage* message)
{
    const int timeoutMs = leftMs();
    DBusPendingCall* sent = nullptr;
    if (timeoutMs <= 0 || !dbus_connection_send_with_reply(m_bus, message, &sent, timeoutMs) ||
        !sent) {
        fail(Reach::Late, timeoutMs <= 0 ? "no answer within " + msText(m_timeoutMs)
                                         : std::string("the system bus closed the connection"));
        return nullptr;
    }
    const PendingPtr pending(sent);
    // libdbus's blocking call ignores its time-out while the bus has not yet
    // taken the connection's credentials (poll without a bound): reading and
    // writing here keeps to the time left in every state.
    while (!dbus_pending_call_get_completed(pending.get())) {
        const int left = leftMs();
        if (left <= 0 || !dbus_connection_read_write_dispatch(m_bus, left))
            break;
    }
    if (!dbus_pending_call_get_completed(pending.get())) {
        dbus_pending_call_cancel(pending.get());
        fail(Reach::Late, dbus_connection_get_is_connected(m_bus)
                              ? "no answer within " + msText(m_timeoutMs)
                              : std::string("the system bus closed the connection"));
        return nullptr;
    }
    MessagePtr reply(dbus_pending_call_steal_reply(pending.get()));
    Error failed;
    if (!reply || dbus_set_error_from_message(failed.get(), reply.get())) {
        fail(lateError(failed.name())     ? Reach::Late
             : nobodyError(failed.name()) ? Reach::Nobody
                                          : Reach::Answered,
             failed.message());
        return nullptr;
    }
    return reply.release();
}

bool RealtimeKit::maxPriority(long long* priority)
{
    return property("MaxRealtimePriority", priority);
}

bool RealtimeKit::maxRealtimeUs(long long* us)
{
    return property("RTTimeUSecMax", us);
}

bool RealtimeKit::makeRealtime(pid_t tid, int priority)
{
    if (!m_bus)
        return false;
    MessagePtr request(dbus_message_new_method_call(
        kService, kObject, "org.freedesktop.RealtimeKit1", "MakeThreadRealtime"));
    if (!request)
        return false;
    DBusMessageIter args;
    dbus_message_iter_init_append(request.get(), &args);
    const dbus_uint64_t thread = static_cast<dbus_uint64_t>(tid);
    const dbus_uint32_t level = static_cast<dbus_uint32_t>(priority);
    if (!dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT64, &thread) ||
        !dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &level))
        return false;
    return MessagePtr(call(request.get())) != nullptr;
}

bool RealtimeKit::property(const char* name, long long* value)
{
    if (!m_bus)
        return false;
    MessagePtr request(
        dbus_message_new_method_call(kService, kObject, "org.freedesktop.DBus.Properties", "Get"));
    if (!request)
        return false;
    DBusMessageIter args;
    dbus_message_iter_init_append(request.get(), &args);
    const char* interface = kService;
    if (!dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &interface) ||
        !dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &name))
        return false;
    const MessagePtr reply(call(request.get()));
    if (!reply)
        return false;
    DBusMessageIter answer, variant;
    if (!dbus_message_iter_init(reply.get(), &answer) ||
        dbus_message_iter_get_arg_type(&answer) != DBUS_TYPE_VARIANT)
        return false;
    dbus_message_iter_recurse(&answer, &variant);
    switch (dbus_message_iter_get_arg_type(&variant)) {
    case DBUS_TYPE_INT32: {
        dbus_int32_t v = 0;
        dbus_message_iter_get_basic(&variant, &v);
        *value = v;
        return true;
    }
    case DBUS_TYPE_INT64: {
        dbus_int64_t v = 0;
        dbus_message_iter_get_basic(&variant, &v);
        *value = v;
        return true;
    }
    default:
        return false;
    }
}

} // namespace zd
