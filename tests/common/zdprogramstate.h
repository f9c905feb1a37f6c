// The program's shared state brought up and taken down as main() does: the
// foundation's engine and settings, then the shell's stores the panels share.
#pragma once

#include "globalsettings.h"
#include "sharedstores.h"

namespace zdtest
{

inline void startProgram()
{
    InitGlobalSettings();
    OpenSharedStores();
}

inline void stopProgram()
{
    CloseSharedStores();
    ReleaseGlobalSettings();
}

} // namespace zdtest
