// What a second launch asks of the program that already runs on its data
// folder, as it crosses the folder's instance socket: come forward, with the
// desktop's tokens of that launch, so that the window manager lets the
// window of the first take the focus the user asked for. Text lines:
//
//     forward
//     startup-id=<DESKTOP_STARTUP_ID of the launch>
//     activation-token=<XDG_ACTIVATION_TOKEN of the launch>
//     <empty line>
//
// Both tokens may be left out. The answer is one line: "shown" when the
// window came forward, "starting" while the program has no window yet (the
// second asks again), "ending" when the program is closing (the second then
// waits for the folder's lock and starts in its place).
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

class InstanceRequest
{
public:
    // Requests and tokens are small; a longer one is not ours.
    static constexpr qsizetype kMaxRequestBytes = 2048;
    static constexpr qsizetype kMaxTokenBytes = 512;
    static constexpr char kShown[] = "shown\n";
    static constexpr char kStarting[] = "starting\n";
    static constexpr char kEnding[] = "ending\n";

    QByteArray startupId;
    QByteArray activationToken;

    // The tokens the desktop gave this launch; read before the application
    // object exists, which takes DESKTOP_STARTUP_ID out of the environment.
    static InstanceRequest ofLaunch(const QProcessEnvironment& environment);

    QByteArray serialize() const;
    // Whether bytes hold a whole request (up to its empty line), so that
    // the reader knows when to stop reading.
    static bool isWhole(const QByteArray& bytes);
    // False unless bytes are one whole request within kMaxRequestBytes.
    // Lines it does not know are passed over, and a token that is not
    // usable (see usableToken) is left out: the window still comes forward.
    static bool parse(const QByteArray& bytes, InstanceRequest& out);
    // Printable ASCII without space, quote or backslash, 1 to
    // kMaxTokenBytes: what the desktops hand out, and what goes into a
    // startup-notification message without quoting.
    static bool usableToken(const QByteArray& token);
};
