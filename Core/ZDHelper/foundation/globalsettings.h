// Start-up and shut-down of the foundation's shared state: the engine handle
// and the settings object over setting.ini. The stores the panels share are
// the shell's to make and free between the two (shell/sharedstores.h).
#pragma once

#include <QString>

// Edition hook called first by the program entry; this edition defines
// nothing.
void OEM_define();

// Brings up the engine, reads setting.ini and starts the share server when
// the settings ask for it; called once before the first window is built.
void InitGlobalSettings();
// Where InitGlobalSettings kept a setting.ini it could not read (the
// program then started from the default settings); empty otherwise.
QString SettingsKeptAside();
// Saves setting.ini, logs the exit line and releases the engine; called once
// after the event loop has returned and the shared stores are freed.
void ReleaseGlobalSettings();

// Usage statistics: the launch calls, and the two closing calls.
void GA_Init();
void GA_Release();
