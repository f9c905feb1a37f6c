// What the rooms below the shell may ask of the main window: the one window
// above them all, which they never name. The main window implements it and
// registers itself at its construction, as it registers itself as the
// receiver of untargeted messages; every request is made and answered at
// once on the GUI thread.
#pragma once

#include <QString>

class QWidget;

class MainWindowRequests
{
public:
    // The pages the settings window can be opened at.
    enum class SettingsPage { First, Share };

    virtual ~MainWindowRequests();

    // The widget the engine draws the preview into.
    virtual QWidget* previewHost() = 0;
    // Starts a recording into targetPath (the user's name for the file;
    // empty: an automatic name in the recordings folder), stopped by itself
    // after autoStopSecs of recording when above 0. 1 started; 0 refused;
    // otherwise the engine's failure code.
    virtual int startRecord(const QString& targetPath, int autoStopSecs) = 0;
    // Stops the recording and lists it: 1 stopped; 0 when nothing records,
    // or when a stop the user asked for comes in a recording's first two
    // seconds.
    virtual int stopRecord(bool userAsked) = 0;
    // Slides the side bar with the panels out of sight.
    virtual void hideBar() = 0;
    // The settings window, modal over the main window, at a page.
    virtual void openSettings(SettingsPage page) = 0;
    // listener receives MSG_MOUSE_ACTIVITY for the program's raw mouse
    // activity and MSG_MAIN_WINDOW_DEACTIVATED from now on, for as long as
    // it lives.
    virtual void listenToMouse(QWidget* listener) = 0;
};

// The main window's requests. Without a main window (a panel tested alone)
// each is answered as nothing: 0, null, and nothing opens.
MainWindowRequests& AfxMainWindowRequests();
// Called by the main window with itself once built, and with null as it goes.
void AfxSetMainWindowRequests(MainWindowRequests* requests);

// The main window's preview host; null without a main window.
QWidget* AfxGetPlayWindow();
