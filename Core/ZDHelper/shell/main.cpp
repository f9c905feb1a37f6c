#include <QApplication>
#include <QIcon>
#include <QLabel>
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

// Shown when the running program has been starting or closing for this
// long: a launch that shows nothing for longer looks as if it failed.
constexpr qint64 kWaitNoticeAfterMs = 2000;

QString waitText(SingleInstance::Holder said, const QString& folder)
{
    if (said == SingleInstance::Holder::Starting)
        return QStringLiteral("Veltrano Helper is starting with the application data folder "
                              "\"%1\". This launch waits for it to finish starting, and then "
                              "brings its window forward.")
            .arg(folder);
    return QStringLiteral("Veltrano Helper is closing with the application data folder \"%1\" "
                          "and finishing what it writes. This launch waits for it to finish "
                          "closing, and then starts the program again.")
        .arg(folder);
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
    // A program that starts or closes is waited for as long as it takes
    // (ending it while it closes would cut the recording it writes); after
    // a while this launch says on the screen what it waits for. Closing
    // that word, or the session's signal, gives the launch up.
    SingleInstance instance(dataFolder);
    QLabel notice;
    notice.setWindowTitle(QStringLiteral("Veltrano Helper"));
    notice.setWordWrap(true);
    notice.setMargin(24);
    notice.setMinimumWidth(420);
    SingleInstance::Holder noticeSays = SingleInstance::Holder::Silent;
    bool givenUp = false;
    QObject::connect(&quitWatcher, &QuitSignalWatcher::quitRequested, &notice,
                     [&givenUp] { givenUp = true; });
    const auto waitForHolder = [&](SingleInstance::Holder said, qint64 waitedMs) {
        if (said != SingleInstance::Holder::Silent && waitedMs >= kWaitNoticeAfterMs &&
            said != noticeSays) {
            const QString text = waitText(said, dataFolder);
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
            notice.setText(text);
            notice.show();
            noticeSays = said;
        }
        QCoreApplication::processEvents();
        const bool noticeClosed =
            noticeSays != SingleInstance::Holder::Silent && !notice.isVisible();
        return !givenUp && !noticeClosed;
    };
    const SingleInstance::Outcome outcome =
        instance.claim(launch, SingleInstance::kAnswerWaitMs, waitForHolder);
    notice.hide();
    switch (outcome) {
    case SingleInstance::Outcome::First:
        break;
    case SingleInstance::Outcome::Forwarded:
    case SingleInstance::Outcome::Withdrawn:
        return 0;
    case SingleInstance::Outcome::NoAnswer:
        // It may be busy writing a user's file: the box does not advise
        // ending it.
        return tellAndLeave(
            QStringLiteral("Veltrano Helper already runs with the application data folder \"%1\" "
                           "but does not answer. It may be busy with a long task; wait until "
                           "its window answers again, and then start the program again.")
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
    QObject::connect(&window, &ZDHelperGUI::closing, &window, [&instance] { instance.closing(); });
    instance.serve([&window](const InstanceRequest& later) {
        return WindowForward::bringForward(&window, later);
    });
    window.show();

    const int result = app.exec();
    // A launch from here on is told that this program closes, waits for the
    // lock, which goes with the process after everything has been written,
    // and then starts in its place.
    instance.closing();
    CloseSharedStores();
    ReleaseGlobalSettings();
    return result;
}
