#include "core/realtimekit.h"

#include <cstring>
#include <memory>

#include <dbus/dbus.h>

namespace zd
{

namespace
{

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kObject = "/org/freedesktop/RealtimeKit1";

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

// Errors of the bus, not rtkit's answer: nobody there, or no word in time.
bool unreachableError(const char* name)
{
    for (const char* gone : {DBUS_ERROR_SERVICE_UNKNOWN, DBUS_ERROR_NAME_HAS_NO_OWNER,
                             DBUS_ERROR_NO_REPLY, DBUS_ERROR_TIMEOUT, DBUS_ERROR_TIMED_OUT,
                             DBUS_ERROR_DISCONNECTED, DBUS_ERROR_NO_SERVER, DBUS_ERROR_NO_MEMORY})
        if (std::strcmp(name, gone) == 0)
            return true;
    return std::strncmp(name, "org.freedesktop.DBus.Error.Spawn", 32) == 0;
}

// The answer to call, or null with error and unreachable set.
MessagePtr send(DBusConnection* bus, DBusMessage* call, int timeoutMs, std::string& error,
                bool& unreachable)
{
    Error failed;
    MessagePtr reply(dbus_connection_send_with_reply_and_block(bus, call, timeoutMs, failed.get()));
    if (!reply) {
        error = failed.message();
        unreachable = unreachableError(failed.name());
    }
    return reply;
}

} // namespace

RealtimeKit::RealtimeKit(int timeoutMs) : m_timeoutMs(timeoutMs)
{
    Error error;
    m_bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, error.get());
    if (!m_bus) {
        m_error = error.message();
        m_unreachable = true;
        return;
    }
    // A bus that goes away must not end the program, as libdbus would.
    dbus_connection_set_exit_on_disconnect(m_bus, FALSE);
}

RealtimeKit::~RealtimeKit()
{
    if (!m_bus)
        return;
    dbus_connection_close(m_bus);
    dbus_connection_unref(m_bus);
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
    MessagePtr call(dbus_message_new_method_call(kService, kObject, "org.freedesktop.RealtimeKit1",
                                                 "MakeThreadRealtime"));
    if (!call)
        return false;
    DBusMessageIter args;
    dbus_message_iter_init_append(call.get(), &args);
    const dbus_uint64_t thread = static_cast<dbus_uint64_t>(tid);
    const dbus_uint32_t level = static_cast<dbus_uint32_t>(priority);
    if (!dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT64, &thread) ||
        !dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &level))
        return false;
    return send(m_bus, call.get(), m_timeoutMs, m_error, m_unreachable) != nullptr;
}

bool RealtimeKit::property(const char* name, long long* value)
{
    if (!m_bus)
        return false;
    MessagePtr call(
        dbus_message_new_method_call(kService, kObject, "org.freedesktop.DBus.Properties", "Get"));
    if (!call)
        return false;
    DBusMessageIter args;
    dbus_message_iter_init_append(call.get(), &args);
    const char* interface = kService;
    if (!dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &interface) ||
        !dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &name))
        return false;
    const MessagePtr reply = send(m_bus, call.get(), m_timeoutMs, m_error, m_unreachable);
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
