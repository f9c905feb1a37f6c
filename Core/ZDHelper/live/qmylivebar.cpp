/*
 * Drives the live-mode panel. The working scene "default" is loaded when the panel is first shown
 * (its header sets the canvas size, then its layers are added) and saved when the panel is hidden,
 * when it is destroyed and before the canvas is reopened. Starting a stream turns the ticked items
 * of the server box into engine records by their index into g_Global.pServerList, and may add a
 * timestamped flv copy. A one-second timer then drives the clock until stopSequence. Engine
 * messages come in through event(): they are handed to the scene list first, and failed-server
 * reports go to OnServerStatus.
 */
#include "qmylivebar.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QFont>
#include <QLCDNumber>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>

#include "cpublic.h"
#include "liveinfo.h"
#include "liveserveraddresshelper.h"
#include "mainwindowrequests.h"
#include "msgboxdialog.h"
#include "myevent.h"
#include "qhyperlink.h"
#include "qlivesavenamedlg.h"
#include "qlivescenesetupdlg.h"
#include "qliveservermanagdlg.h"
#include "qlivestateshowwnd.h"
#include "qmyfilterhelper.h"
#include "qmyfilters.h"
#include "qmylivesensebar.h"
#include "qmypushbutton.h"
#include "qmytimerbar.h"
#include "rtmpservercombobox.h"
#include "scenefile.h"
#include "screenscale.h"
#include "stdafx.h"
#include "vazURIdav.h"

namespace
{

// The clock shows the number of timeouts counted, not wall time, so a late timer makes it fall
// behind.
constexpr int kLiveTickMs = 1000;
// The scene that first_show loads and that saveWorkingScene writes back.
const QString kWorkingScene = QStringLiteral("default");

// The four-character code of the canvas picture: "YV12".
constexpr uint32_t kCanvasFourcc = 0x32315659;

// size is the field's whole size, terminator included; the text is stored as UTF-8.
void setFieldText(char* field, int size, const QString& text)
{
    strcpy_s(field, size, text.toUtf8().constData());
}

// "/" and the key appended to what the url field holds, cut at the field's
// last byte before its terminator.
void appendToUrl(RTMPSERVERPARAM& server, const QByteArray& tail)
{
    const size_t used = qstrnlen(server.url, sizeof server.url);
    const size_t room = sizeof server.url - 1 - used;
    const size_t n = qMin(room, size_t(tail.size()));
    std::memcpy(server.url + used, tail.constData(), n);
    server.url[used + n] = '\0';
}

// The returned pointer points into servers and is valid only while that vector lives; the id is
// compared unsigned, as the engine reports it.
const RTMPSERVERPARAM* findServer(const std::vector<RTMPSERVERPARAM>& servers, uint32_t id)
{
    for (const RTMPSERVERPARAM& server : servers) {
        if (uint32_t(server.serverId) == id)
            return &server;
    }
    return nullptr;
}

// Example: 3725 seconds gives 3725/3600 = 1, 125/60 = 2 and 3725%60 = 5, shown as "01:02:05".
QString clockText(int secs)
{
    return QString::asprintf("%02d:%02d:%02d", secs / 3600, secs % 3600 / 60, secs % 60);
}

} // namespace

QMyLiveBar::QMyLiveBar(QWidget* parent) : QMyRecordWidget(parent)
{
    liveLook = 1;
    setStyleSheet(QString::fromUtf8(CPublic::ReadQSSFile(QStringLiteral("normal_combobox.qss"))));

    sceneLabel = new QLabel(this);
    btnSceneMenu = new QMyPushButton(this);
    btnAddLayer = new QMyPushButton(this);
    btnLive = new QMyPushButton(this);
    liveClock = new QLCDNumber(this);
    serverLabel = new QLabel(this);
    serverBox = new RtmpServerComboBox(this);
    btnServerSetup = new QMyPushButton(this);
    roomLink = new QHyperLink(this);
    btnInfo = new QMyPushButton(this);
    // The info button and the clock below appear only while live runs; resizeAll shows and hides
    // them.
    btnInfo->hide();

    QFont bold = font();
    bold.setWeight(QFont::Bold);
    sceneLabel->setFont(bold);
    serverLabel->setFont(bold);
    roomLink->alpha = 150;
    btnLive->fontPointSize = 12;
    btnLive->textLeftRatio = 0.15f;

    senseBar = new QMyLiveSenseBar(this);

    liveClock->setSegmentStyle(QLCDNumber::Flat);
    liveClock->setDigitCount(8);
    liveClock->setFrameShape(QFrame::NoFrame);
    liveClock->setStyleSheet(QStringLiteral("color:rgb(255,0,0);"));
    liveClock->display(QStringLiteral("00:00:00"));
    liveClock->hide();
    btnLive->SetPicture(QStringLiteral(":/images/res/start.png"), 4);

    connect(btnLive, &QPushButton::clicked, this, &QMyLiveBar::liveStartClick);
    connect(btnServerSetup, &QPushButton::clicked, this, &QMyLiveBar::liveServerSetup);
    connect(btnSceneMenu, &QPushButton::clicked, this, &QMyLiveBar::senseStupClick);
    connect(btnAddLayer, &QPushButton::clicked, this, &QMyLiveBar::senseAddClick);
    connect(btnInfo, &QPushButton::clicked, this, &QMyLiveBar::ShowLiveInfoWnd);
    connect(roomLink, &QPushButton::clicked, this, &QMyLiveBar::onLiveRoomClick);

    // The schedule strip is built on the live timers, but showx keeps it hidden.
    timerBar = new QMyTimerBar(this, g_Global.pLiveTimers);
    liveTimer = new QTimer(this);
    connect(liveTimer, &QTimer::timeout, this, &QMyLiveBar::timer_live);

    // btnRecord comes from the record widget; both main buttons get opaque white text.
    for (QMyPushButton* b : {btnRecord, btnLive}) {
        b->textColor = QColor(255, 255, 255, 255);
        b->useTextColor = 1;
    }

    // Fills the server box before the first texts are set; it needs serverBox, which is created
    // above.
    ReloadServerAddress();
    updateLang();
}

QMyLiveBar::~QMyLiveBar()
{
    // Does nothing unless the panel is shown and its working scene is loaded.
    saveWorkingScene();
}

bool QMyLiveBar::saveScene(const QString& name)
{
    // False both when no scene list exists and when the save fails.
    return senseBar && senseBar->SaveSenseFile(name);
}

void QMyLiveBar::saveWorkingScene()
{
    // Until the working scene has been loaded the scene list is empty, not
    // the user's scene: saving it then would write an empty scene over it.
    if (shown && sceneLoaded)
        saveScene(kWorkingScene);
}

void QMyLiveBar::keepDamagedWorkingScene()
{
    // An empty result means nothing was moved aside, and the user is not told anything.
    const QString kept = SceneFile::KeepAsideIfDamaged(SceneFile::PathOf(kWorkingScene));
    if (kept.isEmpty())
        return;
    AddLog(ZD_LOG_NORMAL,
           QStringLiteral("The working scene could not be read whole; kept as ") + kept);
    AfxMessageBox(nullptr,
                  getLang(22018,
                          QStringLiteral("The working scene could not be read whole. It was kept "
                                         "as #v1#."),
                          kept),
                  MSGBOX_ERROR);
}

// ---- Server box ------------------------------------------------------------------

void QMyLiveBar::ReloadServerAddress()
{
    // Each item carries its index into pServerList->servers, which TickedServers maps back, so the
    // box must be rebuilt whenever the list changes. When there is no list, the box stays empty.
    serverBox->Clear();
    if (!g_Global.pServerList)
        return;
    const QList<SERVER_ADDRITEM*>& servers = g_Global.pServerList->servers;
    for (int i = 0; i < servers.size(); ++i) {
        serverBox->AddItem(servers[i]->name, servers[i]->enabled, QVariant(i));
        serverBox->UpdateText();
    }
}

// ---- Layout and texts ------------------------------------------------------------

void QMyLiveBar::resizeAll()
{
    QMyRecordWidget::resizeAll();
    // Sizes are in design units scaled by g_dpi_percent. L is the scene list's height: with d = 1
    // and H = 800, L = 300, the server label sits at 25+300+10 = 335 and the live button at 421.
    const double d = g_dpi_percent;
    const int H = height();
    const int t = int(25 * d);
    const int L = H > 600 * d ? H - 500 : 100;
    // Places a rectangle k scaled units above the panel's bottom edge.
    auto bottom = [&](int x, int k, int w, int h) {
        return scale_rect_bottom2(x, int(H - k * d), w, h);
    };

    btnRecDur->setGeometry(bottom(25, 150, 20, 20));
    elapsedDisplay->setGeometry(bottom(56, 155, 120, 30));
    btnPause->setGeometry(bottom(235, 160, 40, 40));
    // With the pause button visible, the record button shrinks to an icon beside it; otherwise it
    // is wide and shows its text.
    if (!btnPause->isHidden()) {
        btnRecord->setGeometry(bottom(190, 160, 40, 40));
        btnRecord->setText(QString());
    } else {
        btnRecord->setGeometry(bottom(90, 160, 140, 40));
        btnRecord->setText(recordText->text());
    }
    if (timerBar)
        timerBar->setGeometry(bottom(30, 260, 240, 90));

    sceneLabel->setGeometry(scale_rect2(20, 5, 120, 20));
    btnSceneMenu->setGeometry(scale_rect2(260, 5, 20, 20));
    btnAddLayer->setGeometry(scale_rect2(230, 5, 20, 20));
    senseBar->setGeometry(scale_rect2(20, t, 260, L));
    serverLabel->setGeometry(scale_rect2(20, t + L + 10, 260, 18));
    serverBox->setGeometry(scale_rect2(40, t + L + 28, 200, 25));
    btnServerSetup->setGeometry(scale_rect2(250, t + L + 28, 20, 20));
    roomLink->setGeometry(scale_rect2(40, t + L + 58, 200, 20));
    liveClock->setGeometry(scale_rect2(60, t + L + 96, 150, 40));
    btnInfo->setGeometry(scale_rect2(230, t + L + 106, 20, 20));

    // The stopped layout puts Start where the clock would be. While live, the clock takes that
    // place and Stop moves 50 units lower.
    if (!g_Global.liveRunning) {
        btnLive->setText(getLang(19000, QStringLiteral("Start Live")));
        btnLive->setGeometry(scale_rect2(90, t + L + 96, 140, 40));
        liveClock->hide();
        btnLive->SetPicture(QStringLiteral(":/images/res/start.png"), 4);
        btnInfo->hide();
    } else {
        btnLive->setGeometry(scale_rect2(90, t + L + 146, 140, 40));
        btnLive->setText(getLang(19001, QStringLiteral("Stop Live")));
        liveClock->show();
        btnLive->SetPicture(QStringLiteral(":/images/res/live-stop.png"), 4);
        btnInfo->show();
    }

    senseBar->ScreenResizeEvent(nullptr);

    // The pictures and fonts are set only on the first layout.
    if (!livePicturesSet) {
        livePicturesSet = 1;
        btnAddLayer->SetPicture(QStringLiteral(":/images/res/add.png"), 4);
        btnSceneMenu->SetPicture(QStringLiteral(":/images/res/live/menu.png"), 4);
        btnServerSetup->SetPicture(QStringLiteral(":/images/res/setup.png"), 4);
        btnRecDur->SetPicture(QStringLiteral(":/images/res/sch.png"), 4);
        btnInfo->SetPicture(QStringLiteral(":/images/res/live/info.png"), 4);
        btnPause->SetPicture(QStringLiteral(":/images/res/pause2.png"), 4);
        btnRecord->SetPicture(QStringLiteral(":/images/res/rec-start2.png"), 4);
        AdjustFonts(this);
    }
}

void QMyLiveBar::updateLang()
{
    QMyRecordWidget::updateLang();
    serverLabel->setText(getLang(19002, QStringLiteral("Live stream server:")));
    roomLink->setText(getLang(19003, QStringLiteral("Open live room")));
    if (!g_Global.liveRunning)
        btnLive->setText(getLang(19000, QStringLiteral("Start Live")));
    else
        btnLive->setToolTip(getLang(19001, QStringLiteral("Stop Live")));
    sceneLabel->setText(getLang(19004, QStringLiteral("My scene")));
    btnSceneMenu->setToolTip(getLang(19030, QStringLiteral("Setup")));
    btnInfo->setToolTip(getLang(19027, QStringLiteral("Show information")));
    if (timerBar)
        timerBar->updateLang();
    btnAddLayer->setToolTip(getLang(19029, QStringLiteral("Add a device")));
    btnServerSetup->setToolTip(getLang(19038, QStringLiteral("Server setup")));
}

// ---- Showing, the canvas and the working scene -----------------------------------

void QMyLiveBar::showx(bool show)
{
    // On hide the order matters: the save must come while the scene list still holds the layers,
    // since CloseAll empties it. Clearing sceneLoaded then stops later saves, such as the
    // destructor's, from writing an empty scene until first_show loads it again.
    QMyRecordWidget::showx(show);
    if (!show) {
        saveWorkingScene();
        senseBar->CloseAll();
        sceneLoaded = false;
    }
    // The live panel runs no schedules: its strip stays hidden.
    if (timerBar)
        timerBar->showx(false);
    // shown is updated only after the save, so a hide still saves: saveWorkingScene sees the old
    // value 1.
    shown = show ? 1 : 0;
}

void QMyLiveBar::first_show()
{
    // A readable header reopens the canvas at the scene's size, and its layers follow. Otherwise
    // the canvas opens at the current base size with no layers.
    if (LoadSenseFile_basedevice(kWorkingScene))
        senseBar->LoadSenseFile_subdevices(kWorkingScene);
    else
        StartPlay();
    // Before anything can save the working scene over the file.
    keepDamagedWorkingScene();
    sceneLoaded = true;
    // An empty scene gets a default camera; when even that fails, the no-picture message is sent.
    if (senseBar->rowCount() == 0 && !senseBar->AddDefaultCamera())
        SendMessage(nullptr, MSG_NO_DEVICE_PICTURE, 1, 0, nullptr);
}

bool QMyLiveBar::LoadSenseFile_basedevice(QString name)
{
    // The header is checked whole before anything changes: a damaged or
    // foreign file leaves the canvas as it is.
    SCENE_FILE_HEADER header = {};
    const QString path = SceneFile::PathOf(name);
    if (path.isEmpty() || !SceneFile::ReadHeader(path, header))
        return false;
    // The globals change only after the header has been read; StopAll ends live and recording
    // before StartPlay reopens the canvas at the new size.
    g_Global.liveBaseWidth = header.width;
    g_Global.liveBaseHeight = header.height;
    g_Global.liveBaseFps = header.fps;
    StopAll();
    StartPlay();
    return true;
}

void QMyLiveBar::StartPlay()
{
    QWidget* host = AfxGetPlayWindow();
    if (host == nullptr)
        return;
    // Nothing is opened without a play window or when the current device cannot be closed.
    if (!CloseDeviceToReopen())
        return;

    DEV_NAME video;
    std::memset(&video, 0, sizeof video);
    strcpy_s(video.name, int(sizeof video.name), "NULL");
    strcpy_s(video.path, int(sizeof video.path), "NULL");
    // Audio takes the same "NULL" name and path as video.
    DEV_NAME audio = video;
    DEV_CAPACITY capacity;
    std::memset(&capacity, 0, sizeof capacity);
    // The canvas is opened at the live base width, height and fps.
    GetLiveBaseWidthHeightFps(capacity.width, capacity.height, capacity.fps);
    capacity.fourcc = kCanvasFourcc;

    const int r =
        ZD_OpenDevice(g_Global.hCore, ZD_WINDOW_ID(host->winId()), nullptr, g_Global.keepAspect,
                      g_Global.videoRender, &video, &audio, &capacity, 10000000);
    // Only 1 counts as success; any other result is logged and shown to the user, and no filters
    // are applied.
    if (r != 1) {
        ZD_Log(ZD_LOG_ERROR, "ZD_OpenDevice failed.(%s)(%d)", video.name, r);
        ShowOpenDeviceFailure(r, QStringLiteral("NULL"));
        return;
    }
    ApplyDeviceFilters(QStringLiteral("NULL"));
    StartDudLiveWhenSharing();
    UnMute_Audio(true);
}

bool QMyLiveBar::IsCanShowContextMenu()
{
    return senseBar->IsCanShowContextMenu();
}

// ---- Messages ----------------------------------------------------------------------

bool QMyLiveBar::event(QEvent* e)
{
    if (e->type() != MyEvent::EventType)
        return QMyRecordWidget::event(e);
    // Engine messages reach the scene list first, then this switch, then the base class below.
    senseBar->event(e);
    auto* m = static_cast<MyEvent*>(e);
    switch (m->msg) {
    case MSG_DEVICE_OPENED:
        if (m->wParam == 0) {
            // Only the capacity is used; the text the call fills is thrown away.
            char text[ZD_TEXT_BUFFER_BYTES];
            std::memset(text, 0, sizeof text);
            ZD_GetCurrentDeviceCapacity(g_Global.hCore, &canvasFormat, text);
            g_Global.devWidth = canvasFormat.width;
            g_Global.devHeight = canvasFormat.height;
            g_Global.devFps = canvasFormat.fps;
            g_Global.devIsP010 = 0;
            g_Global.videoRenderInUse = 0;
        }
        break;
    case MSG_PICTURE_SAVED:
        if (m->wParam == 0)
            onPictureSavedReport(m->lParam);
        break;
    case MSG_PREVIEW_SETTINGS_CHANGED:
        // Saved first so that first_show reloads the layers the user had, not the state last
        // saved.
        saveWorkingScene();
        first_show();
        break;
    case MSG_LIVE_SERVER_STATUS:
        // wParam carries the server's id; only reports with lParam 1 are handled.
        if (m->lParam == 1)
            OnServerStatus(uint32_t(m->wParam));
        break;
    case MSG_LIVE_FLV_FAILED:
        // The engine reports a copy's failure once; the stream goes on.
        AfxMessageBox(nullptr,
                      getLang(19041,
                              QStringLiteral("The live stream can no longer be saved to the flv "
                                             "file (#v1#). The live broadcast goes on."),
                              QString::fromLocal8Bit(std::strerror(int(m->lParam)))),
                      MSGBOX_ERROR);
        break;
    default:
        break;
    }
    return QMyRecordWidget::event(e);
}

void QMyLiveBar::closeEvent(QCloseEvent* e)
{
    QMyRecordWidget::closeEvent(e);
}

// ---- Live start and stop -------------------------------------------------------------

bool QMyLiveBar::IsCanSwitchRecordLive()
{
    // Both questions come before anything stops, so that a "No" to the
    // second leaves the stream and the recording as they were.
    int living = 0;
    // The last argument tells whether a stream is live.
    ZD_CheckState(g_Global.hCore, nullptr, nullptr, nullptr, nullptr, &living);
    if (living && AfxMessageBoxQuestion(
                      nullptr, getLang(11039, QStringLiteral("The live stream is running, are you "
                                                             "sure to stop and switch the "
                                                             "interface?"))) != 1)
        return false;
    if (!ConfirmStopRecordingToSwitch())
        return false;
    if (living)
        stopSequence();
    StopRecordingToSwitch();
    return true;
}

void QMyLiveBar::stopSequence()
{
    // repaint draws the disabled button at once, before ZD_StopLive runs on this thread.
    btnLive->setEnabled(false);
    btnLive->repaint();
    ZD_StopLive(g_Global.hCore);
    btnLive->setEnabled(true);
    btnLive->setCurState(0);
    btnLive->repaint();
    // liveRunning is cleared before resizeAll so the layout turns back to Start. The clock keeps
    // its last value until the next start resets it.
    g_Global.liveRunning = false;
    resizeAll();
    liveTimer->stop();
}

void QMyLiveBar::liveStop()
{
    stopSequence();
}

void QMyLiveBar::StopAll()
{
    int living = 0;
    ZD_CheckState(g_Global.hCore, nullptr, nullptr, nullptr, nullptr, &living);
    // Live is stopped before the record widget stops its own work.
    if (living)
        stopSequence();
    QMyRecordWidget::StopAll();
}

std::vector<RTMPSERVERPARAM> QMyLiveBar::TickedServers()
{
    std::vector<RTMPSERVERPARAM> servers;
    if (!g_Global.pServerList)
        return servers;
    const QList<SERVER_ADDRITEM*>& list = g_Global.pServerList->servers;
    // Items are read through the index each one carries. An item whose data is not an int, lies
    // out of range or points to a null entry is skipped, so the result can be shorter than the
    // ticks.
    for (const ItemInfo& item : serverBox->GetSelItemsInfo()) {
        bool ok = false;
        const int index = item.data.toInt(&ok);
        if (!ok || index < 0 || index >= list.size() || list[index] == nullptr)
            continue;
        const SERVER_ADDRITEM& entry = *list[index];
        RTMPSERVERPARAM server;
        std::memset(&server, 0, sizeof server);
        // The record names this panel as its owner.
        server.owner = uint64_t(reinterpret_cast<uintptr_t>(this));
        setFieldText(server.name, int(sizeof server.name), entry.name);
        setFieldText(server.url, int(sizeof server.url), entry.address);
        appendToUrl(server, QByteArray("/") + entry.key.toUtf8());
        servers.push_back(server);
    }
    return servers;
}

void QMyLiveBar::liveStartClick()
{
    void* h = g_Global.hCore;
    int previewing = 0;
    int living = 0;
    // The same button starts and stops: while live, a click only stops. A start also needs the
    // preview (the second state) running.
    ZD_CheckState(h, nullptr, &previewing, nullptr, nullptr, &living);
    if (living) {
        stopSequence();
        return;
    }
    if (!previewing) {
        ZD_Log(ZD_LOG_NORMAL, "Can not start living stream, please open device firstlly.");
        return;
    }
    std::vector<RTMPSERVERPARAM> servers = TickedServers();
    if (servers.empty()) {
        AfxMessageBox(nullptr,
                      getLang(19018, QStringLiteral("You have not select any RTMP server.")),
                      MSGBOX_ERROR);
        return;
    }
    btnLive->setEnabled(false);
    btnLive->repaint();

    QByteArray flv;
    bool withFlv = false;
    if (g_Global.liveSaveFlv) {
        // The name is "Live-" followed by the current time to the second, in liveFlvDir.
        const QString path =
            g_Global.liveFlvDir + QStringLiteral("/Live-") +
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) +
            QStringLiteral(".flv");
        flv = path.toUtf8();
        // The engine takes the path from a 256-byte field: a longer one would
        // name another file, so it is as invalid as an unwritable one.
        withFlv = flv.size() < 256 && IsSavePathValid(path);
        if (!withFlv)
            AfxMessageBox(nullptr,
                          getLang(19019, QStringLiteral("The save path of the flv file you set is "
                                                        "incorrect, which will cause the video to "
                                                        "not be saved locally during the live "
                                                        "broadcast.")),
                          MSGBOX_NOTICE);
    }

    // When the flv copy is refused, the stream starts without one rather than not at all.
    const int r = ZD_StartLive(h, servers.data(), int(servers.size()), g_Global.liveWidth,
                               g_Global.liveHeight, g_Global.liveFps, g_Global.liveBitrate,
                               withFlv ? flv.constData() : nullptr);
    // Any positive result is a start. The count restarts at zero before the first tick, and
    // resizeAll switches to the stop layout.
    if (r > 0) {
        liveClock->display(QStringLiteral("00:00:00"));
        g_Global.liveRunning = true;
        resizeAll();
        g_Global.liveElapsedSecs = 0;
        liveTimer->start(kLiveTickMs);
    } else {
        AfxMessageBox(nullptr, getLang(19020, QStringLiteral("Start live stream failed.")),
                      MSGBOX_NOTICE);
    }
    // The button is enabled again whether the start worked or not.
    btnLive->setEnabled(true);
    btnLive->setCurState(0);
    btnLive->repaint();
}

void QMyLiveBar::timer_live()
{
    g_Global.liveElapsedSecs += 1;
    liveClock->display(clockText(g_Global.liveElapsedSecs));
}

void QMyLiveBar::OnServerStatus(uint32_t serverId)
{
    const std::vector<RTMPSERVERPARAM> servers = ReadLiveServers(g_Global.hCore);
    const RTMPSERVERPARAM* server = findServer(servers, serverId);
    if (server == nullptr || server->connected != 0 || serversBeingTold.contains(serverId))
        return;
    // Marked before the box, because its modal loop can deliver further reports for this server,
    // and those must not open a second box.
    serversBeingTold.insert(serverId);
    // The modal box runs an event loop in which the panel may be deleted; alive tells afterwards
    // whether this may still be used.
    const QPointer<QMyLiveBar> alive(this);
    AfxMessageBox(
        nullptr,
        getLang(19028, QStringLiteral("Connect to server #v1# failed."), LiveServerName(*server)),
        MSGBOX_ERROR);
    if (!alive)
        return;
    serversBeingTold.remove(serverId);
    // The engine went on trying while the box stood, so the servers may be
    // back: the stream ends only if every one of them is still failed now.
    // A stream stopped meanwhile, and any started since, no longer holds the
    // server and is left alone.
    const std::vector<RTMPSERVERPARAM> now = ReadLiveServers(g_Global.hCore);
    if (findServer(now, serverId) == nullptr)
        return;
    if (std::all_of(now.begin(), now.end(),
                    [](const RTMPSERVERPARAM& s) { return s.connected == 0; }))
        stopSequence();
}

void QMyLiveBar::ShowLiveInfoWnd()
{
    // Any earlier info window is deleted, so only one exists.
    if (infoWnd) {
        infoWnd->setParent(nullptr);
        delete infoWnd;
        infoWnd = nullptr;
    }
    infoWnd = new QLiveStateShowWnd(this);
    const QPoint corner = mapToGlobal(btnInfo->geometry().bottomRight());
    // The window's top-right corner sits at the button's bottom-right corner.
    infoWnd->move(corner.x() - infoWnd->width(), corner.y());
    infoWnd->show();
}

// ---- Scene menu, layers, servers and room link -------------------------------------

QPoint QMyLiveBar::belowButton(QWidget* button) const
{
    return mapToGlobal(button->geometry().topLeft() + QPoint(0, button->width()));
}

QMenu* QMyLiveBar::CreateSceneMenu()
{
    auto* menu = new QMenu();
    AdjustFonts(menu);
    menu->addAction(getLang(19009, QStringLiteral("Preview Setup")))
        ->setData(int(SceneMenuPreviewSetup));
    menu->addSeparator();
    if (QMenu* load = menu->addMenu(getLang(19010, QStringLiteral("Load")))) {
        AdjustFonts(load);
        QStringList paths;
        QStringList names;
        CPublic::EnumDirFiles(CPublic::GetSceneDataPath(), QString(), &paths, &names);
        // Both lists are refreshed each time the menu is built, and menu_tt indexes sceneNames
        // with the action's data minus SceneMenuFileBase. That index is the position in the full
        // directory listing, files skipped here included: the third file gives data 1002.
        scenePaths = paths;
        sceneNames = names;
        for (int i = 0; i < sceneNames.size(); ++i) {
            if (!SceneFile::IsNamedScene(sceneNames[i]))
                continue;
            load->addAction(sceneNames[i])->setData(int(SceneMenuFileBase) + i);
        }
        load->addSeparator();
        load->addAction(getLang(19011, QStringLiteral("Default")))->setData(int(SceneMenuDefault));
        load->addSeparator();
        load->addAction(getLang(19013, QStringLiteral("Clear all")))
            ->setData(int(SceneMenuClearAll));
    }
    menu->addSeparator();
    menu->addAction(getLang(19012, QStringLiteral("Save")))->setData(int(SceneMenuSave));
    menu->addSeparator();
    menu->setStyleSheet(QStringLiteral(
        "QMenu{background:rgb(71,73,78);color:rgb(240,240,240);} QMenu::Item:selected{background: "
        "#5a69e1;} QMenu::Item:!enabled{color: rgb(130,130,130);background:rgba(0,0,0,0);}"));
    connect(menu, &QMenu::triggered, this, &QMyLiveBar::menu_tt);
    return menu;
}

void QMyLiveBar::senseStupClick()
{
    QMenu* menu = CreateSceneMenu();
    // exec blocks; menu_tt runs through triggered before it returns, so deleting the menu
    // afterwards is fine.
    menu->exec(belowButton(btnSceneMenu));
    delete menu;
}

void QMyLiveBar::menu_tt(QAction* action)
{
    if (action == nullptr)
        return;
    const int choice = action->data().toInt();
    if (choice == SceneMenuPreviewSetup) {
        QLiveSceneSetupDlg dialog(this);
        dialog.width = g_Global.liveBaseWidth;
        dialog.height = g_Global.liveBaseHeight;
        dialog.fps = g_Global.liveBaseFps;
        dialog.InitValues();
        if (dialog.exec() == 1) {
            // Unchanged values leave the canvas alone.
            if (dialog.width == g_Global.liveBaseWidth &&
                dialog.height == g_Global.liveBaseHeight && dialog.fps == g_Global.liveBaseFps)
                return;
            g_Global.liveBaseWidth = dialog.width;
            g_Global.liveBaseHeight = dialog.height;
            g_Global.liveBaseFps = dialog.fps;
            // The scene is saved and reloaded so the canvas reopens at the new base size with its
            // layers.
            saveWorkingScene();
            first_show();
        } else if (deviceFilters) {
            // When the dialog is not accepted, the device filters are read again and reapplied.
            deviceFilters->loadDeviceFilters();
            deviceFilters->ApplyAllFilters();
        }
    } else if (choice == SceneMenuSave) {
        QLiveSaveNameDlg dialog(AfxGetMainWindow());
        if (dialog.exec() != 1)
            return;
        // The scene list refuses a name that cannot be a file name.
        if (!SceneFile::IsValidName(dialog.name)) {
            AfxMessageBox(nullptr, getLang(19015, QStringLiteral("Invalid file name")),
                          MSGBOX_NOTICE);
            return;
        }
        if (saveScene(dialog.name))
            AfxMessageBox(nullptr, getLang(19007, QStringLiteral("Save scene OK.")), MSGBOX_NOTICE);
        else
            AfxMessageBox(nullptr, getLang(19008, QStringLiteral("Save scene failed.")),
                          MSGBOX_NOTICE);
    } else if (choice == SceneMenuDefault || choice >= SceneMenuFileBase) {
        QString name;
        // "Default" loads with an empty name; a file entry takes its name from the list built with
        // the menu, and an index past its end is ignored.
        if (choice >= SceneMenuFileBase) {
            const qsizetype index = qsizetype(choice) - SceneMenuFileBase;
            if (index >= sceneNames.size())
                return;
            name = sceneNames[index];
        }
        // The layers are loaded even when the header is refused and the canvas stays as it was.
        LoadSenseFile_basedevice(name);
        senseBar->LoadSenseFile_subdevices(name);
        // Only the "Default" choice checks for a damaged working scene.
        if (name.isEmpty())
            keepDamagedWorkingScene();
    } else if (choice == SceneMenuClearAll) {
        if (AfxMessageBoxQuestion(
                nullptr,
                getLang(19014, QStringLiteral("Are you sure to delete all scene profile?")),
                getLang(3, QStringLiteral("Yes")), getLang(4, QStringLiteral("No"))) != 1)
            return;
        // Only entries that are named scenes are deleted, and the loop stays inside both lists.
        for (qsizetype i = 0; i < scenePaths.size() && i < sceneNames.size(); ++i) {
            if (SceneFile::IsNamedScene(sceneNames[i]))
                DelFile(scenePaths[i]);
        }
        // The list files only those scenes named go with them.
        senseBar->RemoveUnusedListFiles();
    }
}

void QMyLiveBar::senseAddClick()
{
    senseBar->ShowMenu(belowButton(btnAddLayer));
}

void QMyLiveBar::liveServerSetup()
{
    {
        // The dialog saves each change as it is made; it is closed and destroyed before the box is
        // rebuilt from the list it edited.
        QLiveServerManagDlg dialog(this);
        dialog.exec();
    }
    ReloadServerAddress();
}

void QMyLiveBar::onLiveRoomClick()
{
    // Every entry's room URL is opened, ticked or not; the message appears only when no entry has
    // one.
    bool any = false;
    if (g_Global.pServerList) {
        for (const SERVER_ADDRITEM* entry : std::as_const(g_Global.pServerList->servers)) {
            if (entry == nullptr || entry->roomUrl.isEmpty())
                continue;
            any = true;
            QDesktopServices::openUrl(QUrl(entry->roomUrl, QUrl::TolerantMode));
        }
    }
    if (!any)
        AfxMessageBox(nullptr, getLang(34, QStringLiteral("You have not set live stream room URL")),
                      MSGBOX_NOTICE);
}
