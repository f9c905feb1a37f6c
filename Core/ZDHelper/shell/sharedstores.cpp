#include "sharedstores.h"

#include <QFileInfo>

#include "liveserveraddresshelper.h"
#include "qmyfileshelper.h"
#include "qmyfilterhelper.h"
#include "qmytimerhelper.h"
#include "recordkeeper.h"
#include "stdafx.h"

namespace
{

QMyTimerHelper* makeScheduleStore(const QString& name)
{
    auto* store = new QMyTimerHelper(nullptr, name);
    store->loadSchedules();
    // A first start leaves the empty store on disk, so that every list the
    // program keeps exists from then on; an existing file is never replaced
    // here, damaged or not.
    if (!QFileInfo::exists(store->filePath()))
        store->saveSchedules();
    return store;
}

} // namespace

void OpenSharedStores()
{
    g_Global.pRecordTimers = makeScheduleStore("RecordTimer");
    g_Global.pLiveTimers = makeScheduleStore("LiveRecTimer");
    g_Global.pFilterStore = new QMyFilterHelper(nullptr);
    g_Global.pFilesCatalog = new QMyFilesHelper(nullptr);
    g_Global.pFilesCatalog->LoadAllFiles();
    // Recordings a killed run (or a lost power) never ended and listed.
    RecordKeeper::listCutRecordings(g_Global.pFilesCatalog);
    g_Global.pServerList = new QLiveServerAddressHelper();
}

void CloseSharedStores()
{
    delete g_Global.pRecordTimers;
    g_Global.pRecordTimers = nullptr;
    delete g_Global.pLiveTimers;
    g_Global.pLiveTimers = nullptr;
    delete g_Global.pFilterStore;
    g_Global.pFilterStore = nullptr;
    delete g_Global.pFilesCatalog; // saves files.dat
    g_Global.pFilesCatalog = nullptr;
    delete g_Global.pServerList; // saves rtmpserver
    g_Global.pServerList = nullptr;
}
