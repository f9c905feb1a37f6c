#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <csignal>
#include <cstdio>

#include "cpublic.h"
#include "globalsettings.h"
#include "instancerequest.h"
#include "myevent.h"
#include "qglobalapplication.h"
#include "quitsignalwatcher.h"
#include "sharedstores.h"
#include "singleinstance.h"
#include "stdafx.h"
#include "vazURIdav.h"
#include "windowforward.h"
#include "zdhelpergui.h"

namespace
{

// Start-up stops here: the text goes to standard error and into a box,
// and the program leaves with status once the box is closed (or the
// session's signal closes it), having written nothing.
int tellAndLeave(const QString& text, int status)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    QMessageBox::information(nullptr, "Veltrano Helper", text, QMessageBox::Ok);
    return status;
}

QString unusableFolderText(const QString& folder, const QString& problem)
{
    return QStringLiteral("The application data folder \"%1\" cannot be used: %2")
        .arg(folder, problem);
}

} // namespace

int main(int argc, char** argv)
{
    // The desktop's tokens of this launch, read before the application
    // object takes DESKTOP_STARTUP_ID out of the environment.
    const InstanceRequest launch =
        InstanceRequest::ofLaunch(QProcessEnvironment::systemEnvironment());

    struct sigaction pipeAction {
    };
    pipeAction.sa_handler = handle_PIPE_SIG;
    sigemptyset(&pipeAction.sa_mask);
    pipeAction.sa_flags = 0;
    sigaction(SIGPIPE, &pipeAction, nullptr);

    OEM_define();
    GlobalApplication app(argc, argv);
    // Ties the windows to the installed desktop entry, so the desktop shows
    // the entry's name and icon for them.
    QGuiApplication::setDesktopFileName(QStringLiteral(ZD_APP_ID));
    g_dpi_percent = 1.0;

    // A SIGTERM or SIGINT from here on ends the program through the normal
    // shut-down once an event loop runs (the start-up message's too).
    QuitSignalWatcher quitWatcher;

    // The program's own file may be read-only: packages install it so. What
    // the program needs is its data folder; when that cannot be made or
    // written, it says where and why and leaves everything as it was.
    const QString dataFolder = CPublic::AppDataLocation();
    const QString problem = CPublic::FolderWriteProblem(dataFolder);
    if (!problem.isEmpty())
        return tellAndLeave(unusableFolderText(dataFolder, problem), 0);

    // One program per data folder, decided before anything may open a
    // device or read or write a setting, a list or the log: a program that
    // already runs there brings its window forward, and this one ends.
    SingleInstance instance(dataFolder);
    switch (instance.claim(launch)) {
    case SingleInstance::Outcome::First:
        break;
    case SingleInstance::Outcome::Forwarded:
        return 0;
    case SingleInstance::Outcome::NoAnswer:
        return tellAndLeave(
            QStringLiteral("Veltrano Helper already runs with the application data folder \"%1\" "
                           "but does not answer. Close it, or end it, and start the program "
                           "again.")
                .arg(dataFolder),
            1);
    case SingleInstance::Outcome::Unusable:
        return tellAndLeave(unusableFolderText(dataFolder, instance.problem()), 0);
    }

    InitGlobalSettings();
    OpenSharedStores();
    QGuiApplication::setWindowIcon(QIcon(MAIN_ICON));
    ZD_SetMainMessageCallBack(zd_message_callback, nullptr);

    // The main window registers itself as the receiver of untargeted
    // messages and stays until after the shared state has been released.
    ZDHelperGUI window(nullptr);
    QObject::connect(&quitWatcher, &QuitSignalWatcher::quitRequested, &window,
                     &ZDHelperGUI::closeWithoutQuestion);
    instance.serve([&window](const InstanceRequest& later) {
        return WindowForward::bringForward(&window, later);
    });
    window.show();

    const int result = app.exec();
    // A launch from here on waits for the lock, which goes with the process
    // after everything has been written, and then starts in its place.
    instance.stopServing();
    CloseSharedStores();
    ReleaseGlobalSettings();
    return result;
}
