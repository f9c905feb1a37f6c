// The stores the panels share through g_Global: the two schedule lists, the
// filter store, the files catalog and the server list. Their classes belong
// to the rooms above the foundation, so the shell makes them once the
// foundation's start-up (InitGlobalSettings) has read the settings, and
// frees them before its shut-down (ReleaseGlobalSettings) releases the
// engine; the panels find them in g_Global.
#pragma once

// Makes and loads the stores. A first start leaves an empty schedule list on
// disk.
void OpenSharedStores();
// Frees the stores; the files catalog and the server list save themselves.
void CloseSharedStores();
