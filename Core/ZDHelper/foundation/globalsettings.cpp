/*
 * Brings up the engine with the application-data, program and resource folders, then opens
 * setting.ini under g_iniLock and publishes it as g_pIni before ReadSetupConfig runs, and only
 * then hands the read values (language string, share server, hardware data, audio render devices)
 * to the engine and starts the usage statistics. ReleaseGlobalSettings walks the same path
 * backwards: save, drop the settings object under the lock, log, release the engine.
 */
#include "globalsettings.h"

#include <QMutexLocker>
#include <QSettings>

#include "cpublic.h"
#include "qmysettingsfile.h"
#include "stdafx.h"
#include "vazURIdav.h"

namespace
{

// Copied from the settings object when it is opened; SettingsKeptAside returns it.
QString g_settingsKeptAside;

} // namespace

void OEM_define() {}

void GA_Init()
{
    GA_SetAppInfo("tarnex", APP_NAME.toLocal8Bit().constData(),
                  APP_VERSION.toLocal8Bit().constData());
    GA_help_event_launch(GA_RELEASE_DATE.toLocal8Bit().constData(), 1);
}

void GA_Release()
{
    GA_help_exit();
    GA_SubmitByDelayExe();
}

void InitGlobalSettings()
{
    // Kept once, since it also locates setting.ini below.
    const QString appData = CPublic::GetAppDatePath();
    const QByteArray appDataLocal = appData.toLocal8Bit();
    const QByteArray programLocal = CPublic::GetExePath().toLocal8Bit();
    const QByteArray resourcesLocal = CPublic::GetResourcePath().toLocal8Bit();
    ZD_Initalize(&g_Global.hCore, appDataLocal.constData(), programLocal.constData(),
                 resourcesLocal.constData(), APP_NAME.toLocal8Bit().constData(),
                 APP_VERSION.toLocal8Bit().constData());
    // Pictures of recordings a killed run never listed.
    CPublic::RemoveTempLeftovers();

    {
        QMutexLocker lock(&g_iniLock);
        QMySettingsFile* settings = QMySettingsFile::Open(appData + "/setting.ini");
        g_settingsKeptAside = settings->keptAside();
        g_pIni = settings;
    }
    ReadSetupConfig();

    ZD_SetLocalString(23, getLang(23, QString()).toUtf8().constData());

    // dudRunning becomes 1 only when the start returns exactly 1; any other result leaves it 0.
    if (g_Global.dudEnableServer)
        g_Global.dudRunning =
            ZD_StartDUD_Server(g_Global.hCore, g_Global.dudServerPort) == 1 ? 1 : 0;

    ZD_SetHWData(g_Global.hwCap[0], g_Global.hwCap[1], g_Global.hwCap[2], g_Global.hwCap[6]);
    ZD_SetAudioRenderDevices(g_Global.hCore, g_Global.audioRender.toUtf8().constData());
    GA_Init();
}

QString SettingsKeptAside()
{
    return g_settingsKeptAside;
}

void ReleaseGlobalSettings()
{
    // Saved while g_pIni still exists, before it is deleted below.
    SaveSetupConfig();
    {
        // The news thread may still be reading a profile value; it holds the
        // same lock, so it sees either the settings object or none.
        QMutexLocker lock(&g_iniLock);
        delete g_pIni;
        g_pIni = nullptr;
    }

    ZD_Log(ZD_LOG_NORMAL, "******************EXIT************************");
    ZD_Release(&g_Global.hCore);
    // The same two closing calls as GA_Release.
    GA_help_exit();
    GA_SubmitByDelayExe();
}
