/*
 * This is the recording panel. It lists capture devices in a video box and an audio box, opens the
 * chosen pair through the engine into the play window, and reacts to the engine's reports.
 * enumerate and DeviceChanged fill devices and deviceCount, and each combo item's data is an index
 * into devices, so the list must be refilled before the combos use it. StartPlay fills formats for
 * the opened device and reads the saved format into currentFormat. The device-opened report then
 * overwrites currentFormat with what the engine actually uses. The loading flag keeps the combo
 * handlers from opening devices while LoadDevices rebuilds the lists. The chosen devices and each
 * device's last format are kept in the profile.
 */
#include "qmyrecordbar.h"

#include <QComboBox>
#include <QLCDNumber>
#include <QLabel>
#include <QStyle>
#include <QStyleFactory>

#include <cstring>

#include "cpublic.h"
#include "mainwindowrequests.h"
#include "msgboxdialog.h"
#include "myevent.h"
#include "qdevicesetupwnd.h"
#include "qmyfilterhelper.h"
#include "qmyfilters.h"
#include "qmypushbutton.h"
#include "qmytimerbar.h"
#include "qscenecamerasetup.h"
#include "screenscale.h"
#include "stdafx.h"
#include "vazURIdav.h"

namespace
{

// A fixed text field up to its first NUL or its end.
QByteArray fieldBytes(const char* field, size_t size)
{
    // For example, a name field holding "Cam" and a NUL gives "Cam", and a field with no NUL gives
    // all of its bytes.
    const void* nul = std::memchr(field, 0, size);
    return QByteArray(field, nul ? static_cast<const char*>(nul) - field : qsizetype(size));
}

QString deviceName(const DEV_NAME& d)
{
    return QString::fromUtf8(fieldBytes(d.name, sizeof d.name));
}

QString devicePath(const DEV_NAME& d)
{
    return QString::fromLocal8Bit(fieldBytes(d.path, sizeof d.path));
}

QString codecName(const DEV_CAPACITY& f)
{
    return QString::fromLatin1(fieldBytes(f.codecName, sizeof f.codecName));
}

// The main window's stop, as the program's own; nothing without one.
void stopRecord()
{
    AfxMainWindowRequests().stopRecord(false);
}

// Texts carried by the engine's reports are NUL-terminated; read them with a
// bound all the same.
QString reportText(const void* text)
{
    // A null report text becomes an empty string, and at most 4096 bytes are read.
    if (text == nullptr)
        return QString();
    const char* p = static_cast<const char*>(text);
    return QString::fromUtf8(p, qsizetype(qstrnlen(p, 4096)));
}

} // namespace

QMyRecordBar::QMyRecordBar(QWidget* parent) : QMyRecordWidget(parent)
{
    // Cleared here; first_show reloads the device list only while this is set.
    reloadPending = 0;
    setStyleSheet(QString::fromUtf8(CPublic::ReadQSSFile(QStringLiteral("normal_combobox.qss"))));

    videoLabel = new QLabel(this);
    videoCombo = new QComboBox(this);
    formatLine = new QLabel(this);
    btnVideoSetup = new QMyPushButton(this);
    audioLabel = new QLabel(this);
    audioCombo = new QComboBox(this);
    descriptionLine = new QLabel(this);
    btnAudioSetup = new QMyPushButton(this);
    btnAudioSetup->hide();
    timerBar = new QMyTimerBar(this, g_Global.pRecordTimers);

    for (QComboBox* combo : {videoCombo, audioCombo}) {
        // The style may not exist on the platform, in which case the combo keeps its own.
        // Parenting the style to the combo deletes it along with the combo.
        if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) {
            style->setParent(combo);
            combo->setStyle(style);
        }
    }
    const QString lineSheet = QStringLiteral("color: rgba(200,200,200,150);");
    formatLine->setStyleSheet(lineSheet);
    descriptionLine->setStyleSheet(lineSheet);
    // The engine's description of a device may be wider than the line under
    // this platform's fonts: it wraps, and the line grows down to hold it.
    descriptionLine->setWordWrap(true);
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    videoLabel->setFont(bold);
    audioLabel->setFont(bold);

    connect(btnVideoSetup, &QPushButton::clicked, this, &QMyRecordBar::btnVideoDevSetupClick);
    connect(videoCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &QMyRecordBar::comboVideoChanged);
    connect(audioCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &QMyRecordBar::comboAudioChanged);

    updateLang();

    // A zero width marks "no format yet" for the code that reads currentFormat.
    currentFormat.width = 0;
    // The list is filled but no device is opened: first_show or a combo change does that.
    enumerate();
    LoadDevices(false);
}

QMyRecordBar::~QMyRecordBar() = default;

void QMyRecordBar::placeDescriptionLine()
{
    descriptionLine->setGeometry(scale_rect2(30, 155, 220, 20));
    // The wrapped text's height depends on the width set just before, so the two steps stay in
    // this order.
    FitHeightToText(descriptionLine);
}

int QMyRecordBar::enumerate()
{
    // The engine is asked for at most ZD_MAX_DEVICES. Failure counts as none, and the clamp keeps
    // later loops inside devices whatever count comes back.
    deviceCount = ZD_MAX_DEVICES;
    if (ZD_GetCaptureDevices(g_Global.hCore, devices, &deviceCount, g_Global.ignoreVD) != 1)
        deviceCount = 0;
    deviceCount = qBound(0, deviceCount, ZD_MAX_DEVICES);
    return deviceCount;
}

void QMyRecordBar::resizeAll()
{
    QMyRecordWidget::resizeAll();
    const double s = g_dpi_percent;
    // The panel's own bottom edge: the controls hang from it whatever the
    // panel's place in the right bar.
    const int y = int(rect().bottom() - 30 * s);
    elapsedDisplay->setGeometry(scale_rect_bottom2(70, int(y - 170 * s), 160, 40));
    btnRecDur->setGeometry(scale_rect_bottom2(250, int(y - 160 * s), 25, 25));
    btnPause->setGeometry(scale_rect_bottom2(160, int(y - 120 * s), 45, 45));
    // With the pause button shown, record is a small icon button without text. Otherwise it is a
    // wide button carrying the record text.
    if (!btnPause->isHidden()) {
        btnRecord->setGeometry(scale_rect_bottom2(95, int(y - 120 * s), 45, 45));
        btnRecord->setText(QString());
    } else {
        btnRecord->setGeometry(scale_rect_bottom2(90, int(y - 150 * s), 140, 40));
        btnRecord->setText(recordText->text());
    }
    videoLabel->setGeometry(scale_rect2(30, 10, 220, 20));
    videoCombo->setGeometry(scale_rect2(30, 35, 220, 25));
    btnVideoSetup->setGeometry(scale_rect2(260, 37, 20, 20));
    formatLine->setGeometry(scale_rect2(30, 65, 220, 20));
    audioLabel->setGeometry(scale_rect2(30, 100, 220, 20));
    audioCombo->setGeometry(scale_rect2(30, 125, 220, 25));
    btnAudioSetup->setGeometry(scale_rect2(260, 127, 20, 20));
    placeDescriptionLine();
    timerBar->setGeometry(scale_rect2(30, 230, 240, 90));

    // Pictures and fonts are set once, on the first resize.
    if (!barPicturesLoaded) {
        barPicturesLoaded = 1;
        btnVideoSetup->SetPicture(QStringLiteral(":/images/res/setup.png"), 4);
        btnPause->SetPicture(QStringLiteral(":/images/res/pause.png"), 4);
        btnRecord->SetPicture(QStringLiteral(":/images/res/rec-start.png"), 4);
        btnRecDur->SetPicture(QStringLiteral(":/images/res/sch.png"), 4);
        AdjustFonts(this);
    }
}

void QMyRecordBar::updateLang()
{
    QMyRecordWidget::updateLang();
    videoLabel->setText(getLang(13000, QStringLiteral("Video capture device")));
    audioLabel->setText(getLang(13001, QStringLiteral("Audio capture device")));
    btnVideoSetup->setToolTip(getLang(13010, QStringLiteral("Device setup")));
    timerBar->updateLang();
}

void QMyRecordBar::LoadDevices(bool open)
{
    if (deviceCount > 0)
        g_Global.noDevicePicture = 0;
    // While loading is set, the combo changes below do not reach comboVideoChanged or
    // comboAudioChanged, so no device opens half-way through.
    loading = 1;
    videoCombo->clear();
    audioCombo->clear();
    const QString savedName = AfxGetProfileString(
        QStringLiteral("Record"), QStringLiteral("default-video-device-name"), QString());
    const QString savedPath = AfxGetProfileString(
        QStringLiteral("Record"), QStringLiteral("default-video-device-path"), QString());
    const int count = qBound(0, deviceCount, ZD_MAX_DEVICES);
    for (int i = 0; i < count; ++i) {
        const DEV_NAME& d = devices[i];
        // Audio-only devices and devices IsMyDevice rejects are left out of the video list.
        if (d.kind == ZD_DEVICE_KIND_AUDIO || !QSceneCameraSetup::IsMyDevice(&d))
            continue;
        videoCombo->addItem(deviceName(d), i);
        // By its place, not its text: two boxes of one model share a name,
        // and only the path tells the remembered one.
        if (deviceName(d) == savedName && devicePath(d) == savedPath)
            videoCombo->setCurrentIndex(videoCombo->count() - 1);
    }
    // "Auto" carries -1, which StartPlay turns into an empty audio record.
    audioCombo->addItem(QStringLiteral("Auto"), -1);
    for (int i = 0; i < count; ++i) {
        if (devices[i].kind == ZD_DEVICE_KIND_AUDIO)
            audioCombo->addItem(deviceName(devices[i]), i);
    }
    // When no saved name and path matched, the first video item stays selected.
    if (videoCombo->count() > 0) {
        const int index = videoCombo->currentData().toInt();
        // A device that carries its own audio fixes the audio box at "Auto" and disables it.
        // Otherwise the audio device remembered for this video name is restored.
        if (index >= 0 && index < count && devices[index].kind == ZD_DEVICE_KIND_VIDEO_WITH_AUDIO) {
            audioCombo->setCurrentIndex(0);
            audioCombo->setEnabled(false);
        } else {
            const QString audio = AfxGetProfileString(
                videoCombo->currentText(), QStringLiteral("audio-device-name"), QString());
            if (!audio.isEmpty()) {
                const int found = audioCombo->findText(audio);
                if (found >= 0)
                    audioCombo->setCurrentIndex(found);
            }
        }
    }
    // The device opens while loading is still set, so any audio selection StartPlay causes does
    // not reopen it again.
    if (open)
        StartPlay();
    loading = 0;
}

void QMyRecordBar::comboVideoChanged(int index)
{
    // Index -1 comes from clearing the combo, and hidden or loading panels ignore changes.
    if (index == -1 || !isVisible() || loading)
        return;
    const int i = videoCombo->itemData(index).toInt();
    if (i >= 0 && i < deviceCount && devices[i].kind == ZD_DEVICE_KIND_VIDEO_WITH_AUDIO) {
        audioCombo->setCurrentIndex(0);
        audioCombo->setEnabled(false);
    } else {
        audioCombo->setEnabled(true);
        const QString audio = AfxGetProfileString(videoCombo->currentText(),
                                                  QStringLiteral("audio-device-name"), QString());
        if (!audio.isEmpty()) {
            const int found = audioCombo->findText(audio);
            if (found >= 0)
                audioCombo->setCurrentIndex(found);
        }
    }
    StartPlay();
}

void QMyRecordBar::comboAudioChanged(int index)
{
    if (index == -1 || !isVisible() || loading)
        return;
    // "Auto" is stored as an empty string, keyed by the video device's name.
    const QString audio = index == 0 ? QString() : audioCombo->itemText(index);
    if (!videoCombo->currentText().isEmpty())
        AfxWriteProfileString(videoCombo->currentText(), QStringLiteral("audio-device-name"),
                              audio);
    StartPlay();
}

void QMyRecordBar::first_show()
{
    // Without a pending reload the current choice is simply opened. With one, the list is read
    // again and opened.
    if (!reloadPending) {
        StartPlay();
        return;
    }
    reloadPending = 0;
    enumerate();
    LoadDevices(true);
}

void QMyRecordBar::DeviceChanged(bool arrived, int unused)
{
    Q_UNUSED(unused);
    ZD_Log(ZD_LOG_NORMAL, "Device changed: %s", arrived ? "Insert" : "Remove");
    int count = ZD_MAX_DEVICES;
    // The devices array is refilled before the comparison, even when this returns early.
    if (ZD_GetCaptureDevices(g_Global.hCore, devices, &count, g_Global.ignoreVD) != 1)
        count = 0;
    count = qBound(0, count, ZD_MAX_DEVICES);
    ZD_Log(ZD_LOG_NORMAL, "DeviceChanged: find device %d", count);
    // With the same count and no device lost, the lists are left as they are.
    if (count == deviceCount && !deviceLost)
        return;
    deviceCount = count;
    if (videoCombo->count() > 0) {
        ZD_Log(ZD_LOG_NORMAL, "DeviceChanged: Refresh device list.");
        // The lists are reloaded, and the device is reopened only when the open one was lost. When
        // the video list was empty, the first device that appears is opened.
        LoadDevices(deviceLost != 0);
    } else {
        ZD_Log(ZD_LOG_NORMAL, "DeviceChanged: Load new device");
        LoadDevices(true);
    }
}

DEV_CAPACITY QMyRecordBar::GetDeviceLastCapacity(const QString& device) const
{
    DEV_CAPACITY f;
    std::memset(&f, 0, sizeof f);
    // Missing entries read as 0, so a device never saved has width 0, meaning no saved format.
    f.width = AfxGetProfileInt(device, QStringLiteral("last-width"), 0);
    f.height = AfxGetProfileInt(device, QStringLiteral("last-height"), 0);
    f.fps = AfxGetProfileInt(device, QStringLiteral("last-fps"), 0);
    f.fourcc = uint32_t(AfxGetProfileInt(device, QStringLiteral("last-codec"), 0));
    const QByteArray name =
        AfxGetProfileString(device, QStringLiteral("last-codec-name"), QString()).toLatin1();
    // The codec name is cut to the field's size, and a full field gets no NUL.
    std::memcpy(f.codecName, name.constData(),
                size_t(qMin<qsizetype>(name.size(), sizeof f.codecName)));
    return f;
}

void QMyRecordBar::SaveDeviceLastCapacity(const QString& device)
{
    // Keyed by the device's display name, the same key GetDeviceLastCapacity reads.
    AfxWriteProfileInt(device, QStringLiteral("last-width"), currentFormat.width);
    AfxWriteProfileInt(device, QStringLiteral("last-height"), currentFormat.height);
    AfxWriteProfileInt(device, QStringLiteral("last-fps"), currentFormat.fps);
    AfxWriteProfileInt(device, QStringLiteral("last-codec"), int(currentFormat.fourcc));
    AfxWriteProfileString(device, QStringLiteral("last-codec-name"),
                          QString::fromLocal8Bit(
                              fieldBytes(currentFormat.codecName, sizeof currentFormat.codecName)));
}

void QMyRecordBar::StartPlay()
{
    QWidget* host = AfxGetPlayWindow();
    if (videoCombo->currentText().isEmpty() || host == nullptr)
        return;
    // StartPlay stops here unless CloseDeviceToReopen reports true.
    if (!CloseDeviceToReopen())
        return;
    void* h = g_Global.hCore;

    const int videoIndex = videoCombo->currentData().toInt();
    const int audioIndex = audioCombo->count() > 0 ? audioCombo->currentData().toInt() : -1;
    if (videoIndex < 0 || videoIndex >= qBound(0, deviceCount, ZD_MAX_DEVICES))
        return;
    openDevice = devices[videoIndex];
    currentFormat = GetDeviceLastCapacity(videoCombo->currentText());

    formatCount = ZD_MAX_CAPACITIES;
    // Failure leaves no formats and is only logged; the device is still opened below.
    if (ZD_GetCaptureDeviceCapacity(h, &openDevice, formats, &formatCount) != 1) {
        formatCount = 0;
        ZD_Log(ZD_LOG_NORMAL, "ZD_GetCaptureDeviceCapacity: %s failed.",
               videoCombo->currentText().toLocal8Bit().constData());
    }
    formatCount = qBound(0, formatCount, ZD_MAX_CAPACITIES);

    const DEV_CAPACITY* format = nullptr;
    if (QSceneCameraSetup::IsIt4k30Dev(&openDevice)) {
        // Mode 1 passes g_Global.hdr4k30, where the setup dialog reads the flag with 0. deviceHDR
        // stays 0 until an HDR report arrives.
        ZD_4k30_hdr_getset_hdrflag(h, 1, &g_Global.hdr4k30);
        g_Global.deviceHDR = 0;
        btnRecord->SetPicture(getRecordStartButtonPng(), 4);
        // Such a device with no saved format opens at 1920x1080, 60 fps, YUY2.
        if (currentFormat.width == 0) {
            currentFormat.width = 1920;
            currentFormat.height = 1080;
            currentFormat.fps = 60;
            currentFormat.fourcc = 0x32595559; // "YUY2"
        }
        format = &currentFormat;
    } else if (currentFormat.width != 0) {
        format = &currentFormat;
    }

    DEV_NAME audio;
    // "Auto", or an index outside the list, gives a zeroed record marked as audio.
    if (audioIndex >= 0 && audioIndex < qBound(0, deviceCount, ZD_MAX_DEVICES)) {
        audio = devices[audioIndex];
    } else {
        std::memset(&audio, 0, sizeof audio);
        audio.kind = ZD_DEVICE_KIND_AUDIO;
    }

    const QByteArray openName = fieldBytes(openDevice.name, sizeof openDevice.name);
    GA_TrackLogging("opendev", openName.constData());
    // The reports go to the main window: a null target names it for the
    // engine, and names whichever main window exists when a report arrives,
    // never one that has gone.
    const int r = ZD_OpenDevice(h, ZD_WINDOW_ID(host->winId()), nullptr, g_Global.keepAspect,
                                g_Global.videoRender, &openDevice, &audio, format, 10000000);
    if (r == 1) {
        g_Global.videoRenderInUse = g_Global.videoRender;
        ApplyDeviceFilters(videoCombo->currentText());
        // The name and path are saved only after a successful open; LoadDevices matches them to
        // restore this choice.
        AfxWriteProfileString(QStringLiteral("Record"), QStringLiteral("default-video-device-name"),
                              deviceName(openDevice));
        AfxWriteProfileString(QStringLiteral("Record"), QStringLiteral("default-video-device-path"),
                              devicePath(openDevice));
        StartDudLiveWhenSharing();
        UnMute_Audio(true);
        deviceLost = 0;
        return;
    }

    GA_TrackError("open_device");
    ZD_Log(ZD_LOG_ERROR, "ZD_OpenDevice failed.(%s)(%d)", openName.constData(), r);
    ShowOpenDeviceFailure(r, deviceName(openDevice));
}

void QMyRecordBar::btnVideoDevSetupClick()
{
    if (videoCombo->currentIndex() < 0)
        return;
    const int index = videoCombo->currentData().toInt();
    if (index < 0 || index >= qBound(0, deviceCount, ZD_MAX_DEVICES))
        return;
    formatCount = ZD_MAX_CAPACITIES;
    // The capacities are read from openDevice, the device StartPlay last opened.
    if (ZD_GetCaptureDeviceCapacity(g_Global.hCore, &openDevice, formats, &formatCount) != 1) {
        formatCount = 0;
        ZD_Log(ZD_LOG_NORMAL, "ZD_GetCaptureDeviceCapacity: %s failed.",
               fieldBytes(devices[index].name, sizeof devices[index].name).constData());
    }
    formatCount = qBound(0, formatCount, ZD_MAX_CAPACITIES);
    // The dialog's fields are set after construction, and InitDlg must run after them and before
    // exec.
    QDeviceSetupWnd dialog(this);
    dialog.device = devices[index];
    dialog.curCapacity = currentFormat;
    dialog.capacities = formats;
    dialog.capacityCount = formatCount;
    dialog.InitDlg();
    if (dialog.exec() == 1) {
        const DEV_CAPACITY& chosen = dialog.curCapacity;
        // Only the first four bytes of the codec name are compared.
        const bool changed =
            chosen.width != currentFormat.width || chosen.height != currentFormat.height ||
            chosen.fps != currentFormat.fps || chosen.fourcc != currentFormat.fourcc ||
            std::memcmp(chosen.codecName, currentFormat.codecName, 4) != 0;
        if (changed) {
            currentFormat = chosen;
            SaveDeviceLastCapacity(videoCombo->currentText());
            StartPlay();
        } else if (dialog.reopenNeeded != 0) {
            StartPlay();
        }
    } else if (deviceFilters) {
        // The dialog's filter page changed the filters live; they go back
        // to what was saved.
        deviceFilters->loadDeviceFilters();
        deviceFilters->ApplyAllFilters();
    }
}

void QMyRecordBar::SetDeviceInfo(bool withFormat, const QString& text)
{
    if (withFormat) {
        // The text only decides between clearing the line and showing currentFormat, as in "YUY2:
        // 1920x1080@60fps".
        if (text.isEmpty())
            formatLine->clear();
        else
            formatLine->setText(
                QString::asprintf("%s: %dx%d@%dfps", codecName(currentFormat).toUtf8().constData(),
                                  currentFormat.width, currentFormat.height, currentFormat.fps));
    } else {
        descriptionLine->setText(text);
        placeDescriptionLine();
    }
}

void QMyRecordBar::handleHdr(int flag)
{
    ZD_Log(ZD_LOG_NORMAL, "Receive HDR notify : %d", flag);
    g_Global.deviceHDR = flag;
    int previewing = 0;
    int recording = 0;
    ZD_CheckState(g_Global.hCore, nullptr, &previewing, &recording, nullptr, nullptr);
    // While recording, only a switch to SDR matters, and it stops the recording. The preview is
    // left alone.
    if (recording) {
        if (flag == 0) {
            ZD_Log(ZD_LOG_NORMAL, "HDMI source changed to SDR, so stop HDR recored.");
            stopRecord();
        }
        return;
    }
    btnRecord->SetPicture(getRecordStartButtonPng(), 4);
    // A source that turns SDR during preview clears the HDR setting and reopens, so the preview
    // leaves HDR.
    if (flag == 0 && previewing) {
        ZD_Log(ZD_LOG_NORMAL, "HDMI source changed to SDR, so restart preview.");
        g_Global.hdr4k30 = 0;
        StartPlay();
    }
}

void QMyRecordBar::handlePreviewError(long long code)
{
    const QString error = reportText(ZD_GetUERRString(int(code)));
    // Code 6 gets its own language text, and every other code gets the generic message with the
    // engine's error text.
    if (code != 6)
        AfxMessageBox(nullptr, getLang(-1, QStringLiteral("Start preview failed. (#v1#)"), error),
                      MSGBOX_NOTICE);
    else
        AfxMessageBox(nullptr, getLang(20, QString()), MSGBOX_NOTICE);
    GA_TrackError("open_device");
}

void QMyRecordBar::handleDeviceChanged(bool arrived, void* notification)
{
    // On removal the engine is asked whether the open device is the one that went. If so, the main
    // window is told, and deviceLost makes DeviceChanged reload and reopen.
    if (!arrived) {
        int lost = 0;
        if (ZD_QueryDeviceLost(g_Global.hCore, nullptr, notification, &lost) == 1 && lost != 0) {
            ZD_Log(ZD_LOG_NORMAL, "Device lost.");
            if (QWidget* main = AfxGetMainWindow())
                PostMessage(main, MSG_DEVICE_LOST, 0, 0, nullptr);
            DeviceLost();
            deviceLost = 1;
        }
    }
    DeviceChanged(arrived, 0);
}

bool QMyRecordBar::event(QEvent* e)
{
    if (e->type() != MyEvent::EventType)
        return QMyRecordWidget::event(e);
    auto* m = static_cast<MyEvent*>(e);
    switch (m->msg) {
    case MSG_PICTURE_SAVED:
        if (m->wParam == 0)
            onPictureSavedReport(m->lParam);
        break;
    case MSG_DEVICE_OPENED:
        if (m->wParam == 0) {
            char text[ZD_TEXT_BUFFER_BYTES];
            std::memset(text, 0, sizeof text);
            // The engine's actual format replaces the requested one, so the format line and the
            // global size, rate and P010 flag describe what is really captured.
            ZD_GetCurrentDeviceCapacity(g_Global.hCore, &currentFormat, text);
            SetDeviceInfo(false, QString::fromUtf8(fieldBytes(text, sizeof text)));
            // Any non-empty text makes SetDeviceInfo show currentFormat.
            SetDeviceInfo(true, QStringLiteral("check"));
            g_Global.devWidth = currentFormat.width;
            g_Global.devHeight = currentFormat.height;
            g_Global.devFps = currentFormat.fps;
            g_Global.devIsP010 =
                fieldBytes(currentFormat.codecName, sizeof currentFormat.codecName) == "P010" ? 1
                                                                                              : 0;
        }
        break;
    case MSG_DEVICE_CLOSED:
        if (m->wParam == 0) {
            SetDeviceInfo(true, QString());
            SetDeviceInfo(false, QString());
        }
        break;
    case MSG_HDR_STATE:
        if (m->wParam == 0)
            handleHdr(int(m->lParam));
        break;
    case MSG_PREVIEW_ERROR_CODE:
        if (m->wParam == 0)
            handlePreviewError(m->lParam);
        break;
    case MSG_PREVIEW_SETTINGS_CHANGED:
        StartPlay();
        break;
    case MSG_DEVICE_INFO_CLEAR:
        SetDeviceInfo(false, QString());
        break;
    case MSG_DEVICE_CHANGED:
        // A wParam of 0 marks a device that arrived.
        handleDeviceChanged(m->wParam == 0, m->ptr);
        break;
    default:
        break;
    }
    // Handled reports still go on to the base class.
    return QMyRecordWidget::event(e);
}
