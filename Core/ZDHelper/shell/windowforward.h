// Brings the program's window forward for a launch that found the program
// running: shown again when minimised (as maximised or full screen as it
// was), raised and given the focus.
//
// Window managers that guard against focus stealing hand the focus only to
// a request as recent as the user's last action, and this program's last
// action is older than the click that made the launch. The launch's startup
// id (X11, DESKTOP_STARTUP_ID) ends with the time of that click: the request
// carries it. The launch's startup notification is completed here, since
// the launched program ends without a window that would complete it, and
// the desktop's busy cursor would turn until the desktop gives up. Under
// Wayland the launch's activation token is handed to Qt, which asks the
// compositor with it.
#pragma once

class InstanceRequest;
class QWidget;

class WindowForward
{
public:
    // False, and nothing done, when the window is not shown: the program
    // is closing.
    static bool bringForward(QWidget* window, const InstanceRequest& launch);
};
