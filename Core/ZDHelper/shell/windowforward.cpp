#include "windowforward.h"

#include <QGuiApplication>
#include <QWidget>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

#include "instancerequest.h"

namespace
{

// The X server time at the end of a startup id ("..._TIME<decimal>"), the
// time of the user's action that made the launch; 0 when it has none.
quint32 launchTime(const QByteArray& startupId)
{
    const qsizetype at = startupId.lastIndexOf("_TIME");
    if (at < 0)
        return 0;
    bool ok = false;
    const qulonglong time = startupId.mid(at + 5).toULongLong(&ok);
    return ok && time <= 0xffffffffULL ? quint32(time) : 0;
}

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window)
{
    const std::unique_ptr<xcb_get_geometry_reply_t, FreeReply> reply(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    return reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
}

// _NET_ACTIVE_WINDOW, as an application's request, at the launch's time.
void activate(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, quint32 time)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(connection, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 1;
    event.data.data32[1] = time;
    event.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// The startup-notification message "remove: ID=<id>", NUL-terminated, in
// pieces of 20 bytes: the first as _NET_STARTUP_INFO_BEGIN, the others as
// _NET_STARTUP_INFO. The id needs no quoting (InstanceRequest::usableToken).
void completeStartup(xcb_connection_t* connection, xcb_window_t root, const QByteArray& id)
{
    const QByteArray message = QByteArrayLiteral("remove: ID=") + id + '\0';
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    constexpr qsizetype kPiece = 20;
    for (qsizetype sent = 0; sent < message.size(); sent += kPiece) {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = root;
        event.type = sent == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + sent,
                    size_t(qMin(kPiece, message.size() - sent)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
}

// The X11 part; false when this is no X11 session or there is no launch time
// to ask with, and Qt's own request is to be made.
bool forwardOnX11(QWidget* window, const InstanceRequest& launch)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || launch.startupId.isEmpty())
        return false;
    xcb_connection_t* connection = x11->connection();
    const auto id = xcb_window_t(window->winId());
    const xcb_window_t root = rootOf(connection, id);
    if (root == XCB_WINDOW_NONE)
        return false;
    const quint32 time = launchTime(launch.startupId);
    if (time != 0)
        activate(connection, root, id, time);
    completeStartup(connection, root, launch.startupId);
    xcb_flush(connection);
    return time != 0;
}

} // namespace

bool WindowForward::bringForward(QWidget* window, const InstanceRequest& launch)
{
    // A minimised window counts as shown; a closed one is hidden.
    if (!window || !window->isVisible())
        return false;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    if (forwardOnX11(window, launch))
        return true;
    // Qt's Wayland window reads the token from the environment as it asks
    // the compositor; no program started later is to find it there.
    const bool withToken = !launch.activationToken.isEmpty() &&
                           QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (withToken)
        qputenv("XDG_ACTIVATION_TOKEN", launch.activationToken);
    window->activateWindow();
    if (withToken)
        qunsetenv("XDG_ACTIVATION_TOKEN");
    return true;
}
