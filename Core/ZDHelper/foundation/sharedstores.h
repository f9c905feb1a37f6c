// The stores the panels share through g_Global: the two schedule lists, the
// filter store, the files catalog and the server list. Start-up and shut-down
// (globalsettings.h) open and close them here without knowing their classes,
// which belong to the panels above the foundation.
#pragma once

// Makes and loads the stores. A first start leaves an empty schedule list on
// disk.
void OpenSharedStores();
// Frees the stores; the files catalog and the server list save themselves.
void CloseSharedStores();
