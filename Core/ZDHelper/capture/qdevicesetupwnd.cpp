/*
 * Lets the user choose a capture format, a frame rate and, for devices that IsIt4k30Dev accepts,
 * the HDR switch for one capture device. The caller sets device, curCapacity, capacities and
 * capacityCount after construction, then calls InitDlg before exec. The format list is built from
 * the capacities: each item's data is its index into capacities, or -1 for "Default". OK writes
 * the choice back into curCapacity, and raises reopenNeeded when the HDR switch changed the global
 * HDR setting. The caller reads both once exec returns 1. formatGuard keeps the HDR switch's own
 * format change from unticking the switch.
 */
#include "qdevicesetupwnd.h"

#include <QComboBox>
#include <QLineEdit>
#include <cstring>

#include "cpublic.h"
#include "qdevicecontrolwnd.h"
#include "qfilterswidget.h"
#include "qmypushbutton.h"
#include "qscenecamerasetup.h"
#include "screenscale.h"
#include "stdafx.h"
#include "ui_qdevicesetupwnd.h"
#include "vazURIdav.h"

namespace
{

// The codec field may fill its whole array with no NUL, so it is read only up to its size.
QString codecText(const DEV_CAPACITY& c)
{
    return QString::fromUtf8(c.codecName, qstrnlen(c.codecName, sizeof(c.codecName)));
}

} // namespace

QDeviceSetupWnd::QDeviceSetupWnd(QWidget* parent)
    : MyDialog(parent, true), ui(new Ui::QDeviceSetupWnd)
{
    // Zeroed so that formatOfItem and OK have defined values to fall back on until the caller
    // fills these fields.
    memset(&curCapacity, 0, sizeof(curCapacity));
    memset(&device, 0, sizeof(device));
    setStyleSheet(QString::fromUtf8(g_Public.ReadQSSFile("popupwnd.qss")));
    ui->setupUi(this);

    reopenNeeded = 0;
    formatGuard = false;
    ui->edit_dev_name->setEnabled(false);
    ui->btnSetup_2->hide();

    ui->label_dev_name->setText(getLang(21102, "Video capture device:"));
    ui->label_dev_format->setText(getLang(21104, "Video format:"));
    ui->label_dev_fps->setText(getLang(21108, "FPS:"));
    ui->checkhdr->setText(getLang(21109, "Enable HDR"));
    setWindowTitle(getLang(13010, "Device setup"));

    QFont small = font();
    small.setPointSize(8);
    ui->labelhdr->setFont(small);

    // The rate box is editable so a rate can be typed; "Default" parses as 0 on OK, which keeps
    // the format's own rate.
    ui->comb_dev_fps->addItem("Default");
    ui->comb_dev_fps->setEditable(true);

    ui->btnOk->setText(getLang(1, "OK"));
    ui->btnCancel->setText(getLang(2, "Cancel"));

    AdjustRects(this, true);
    AdjustFonts(this);
    FitColumnToText({ui->label_dev_name, ui->label_dev_format, ui->label_dev_fps});
    CenterWindow(this, nullptr);

    ui->btnSetup->SetPicture(":/images/res/setup.png", 4);
    GA_TrackScreen("devicesetup");
}

QDeviceSetupWnd::~QDeviceSetupWnd()
{
    delete ui;
}

DEV_CAPACITY QDeviceSetupWnd::formatOfItem(int index) const
{
    // The "Default" item carries -1 and a missing row gives -1 too, so both fall back to
    // curCapacity, as do indices outside capacities.
    const int capacity = index >= 0 ? ui->comb_dev_format->itemData(index).toInt() : -1;
    if (capacity >= 0 && capacity < capacityCount && capacities)
        return capacities[capacity];
    return curCapacity;
}

// Returns the first item whose text contains part, matching case, or -1 when no item does.
int QDeviceSetupWnd::findFormatItemContaining(const QString& part) const
{
    for (int i = 0; i < ui->comb_dev_format->count(); ++i) {
        if (ui->comb_dev_format->itemText(i).contains(part, Qt::CaseSensitive))
            return i;
    }
    return -1;
}

void QDeviceSetupWnd::InitDlg()
{
    // A negative count or a null array is treated as no formats. The list still gets its "Default"
    // item but is disabled.
    if (capacityCount < 0 || !capacities)
        capacityCount = 0;
    ui->edit_dev_name->setText(QString::fromUtf8(device.name, qstrnlen(device.name, 256)));
    if (capacityCount == 0)
        ui->comb_dev_format->setEnabled(false);
    ui->comb_dev_format->addItem("Default", -1);
    for (int i = 0; i < capacityCount; ++i) {
        const DEV_CAPACITY& c = capacities[i];
        // Formats that differ only in frame rate give the same text. For example, YUY2 1920x1080
        // at 30 and at 60 fps both read "YUY2: 1920x1080".
        const QString text =
            QString::asprintf("%s: %dx%d", codecText(c).toUtf8().constData(), c.width, c.height);
        // Formats that differ only in frame rate share one item, the first.
        if (ui->comb_dev_format->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
            continue;
        ui->comb_dev_format->addItem(text, i);
        // The item that matches the caller's current format becomes the selected one.
        if (QSceneCameraSetup::isEqueDeviceFormat(&curCapacity, &c))
            ui->comb_dev_format->setCurrentText(text);
    }
    if (curCapacity.fps != 0)
        ui->comb_dev_fps->setCurrentText(QString::number(curCapacity.fps));
    else
        ui->comb_dev_fps->setCurrentText("Default");

    const QString name = QString::fromUtf8(device.name, qstrnlen(device.name, sizeof(device.name)));
    ui->filterwd->InitAll(name, QString());
    LoadDeviceIco(name);
}

void QDeviceSetupWnd::LoadDeviceIco(QString name)
{
    Q_UNUSED(name);
    // name is unused. Other devices lose the HDR group, and the filter area keeps its full height.
    if (!QSceneCameraSetup::IsIt4k30Dev(&device)) {
        ui->widget_4k30->hide();
        return;
    }
    QRect r = ui->filterwd->geometry();
    // The filter area gives up 30 points, scaled for the screen, to make room for the HDR group.
    r.setBottom(int(r.bottom() - 30 * g_dpi_percent));
    ui->filterwd->setGeometry(r);
    ui->widget_4k30->show();

    int flag = 0;
    // The box starts ticked only when the call returns nonzero and the flag it reads is set.
    if (ZD_4k30_hdr_getset_hdrflag(g_Global.hCore, 0, &flag) != 0 && flag != 0)
        ui->checkhdr->setChecked(true);

    SOURCE_INFO_4K30 info;
    memset(&info, 0, sizeof(info));
    // A return of 0 means the source info could not be read. The switch is disabled and the
    // formats are not pruned.
    if (ZD_4k30_hdr_getSourceInfo(g_Global.hCore, &info) == 0) {
        ZD_Log(ZD_LOG_NORMAL, "ZD_4k30_hdr_getSourceInfo get info failed.");
        ui->checkhdr->setEnabled(false);
        return;
    }
    const bool hdrSource = info.hdr != 0;
    if (hdrSource) {
        // With an HDR source, the filters stay usable only while the device's HDR flag is off.
        ui->filterwd->setEnabled(flag == 0);
        ui->checkhdr->setEnabled(true);
        ui->labelhdr->setText(QString::asprintf("HDMI Source: %dx%d@%dfps,%dbit,HDR", info.width,
                                                info.height, info.fps, info.bitDepth));
    } else {
        ui->checkhdr->setEnabled(false);
        ui->checkhdr->setToolTip(getLang(21110, "Please turn on HDR of source player firstly."));
        ui->labelhdr->setText(QString::asprintf("HDMI Source: %dx%d@%dfps,%dbit,SDR", info.width,
                                                info.height, info.fps, info.bitDepth));
        ui->labelhdr->setEnabled(false);
        ui->checkhdr->setChecked(false);
    }

    // The list is walked from its end so that removing an item does not shift the items still to
    // be checked.
    for (int i = ui->comb_dev_format->count() - 1; i >= 0; --i) {
        const DEV_CAPACITY f = formatOfItem(i);
        // For example, with a 1080-line source a 2160-line format is removed and a 1080-line one
        // stays. When the source height is 0, nothing is removed for height.
        const bool tooTall = f.height > 1080 && info.height != 0 && f.height > info.height;
        const bool hdrWithoutSource =
            !hdrSource && ui->comb_dev_format->itemText(i).contains("P010", Qt::CaseSensitive);
        if (tooTall || hdrWithoutSource)
            ui->comb_dev_format->removeItem(i);
    }
    // The group stays on screen: its switch is what this part of the dialog
    // is for, and OK reads it only while the group is shown.
}

void QDeviceSetupWnd::onVideoSizeChange(int index)
{
    ui->comb_dev_fps->clear();
    const DEV_CAPACITY f = formatOfItem(index);
    const bool it9910 = QSceneCameraSetup::IsIt9910Dev(&device);
    // For these devices the rates are fixed by height. Other heights leave the rate box empty and
    // unchanged in editability.
    if (it9910) {
        QStringList rates;
        if (f.height == 480 || f.height == 1080)
            rates = {"Default", "30"};
        else if (f.height == 720)
            rates = {"Default", "60", "50", "30"};
        if (!rates.isEmpty()) {
            ui->comb_dev_fps->setEditable(false);
            ui->comb_dev_fps->addItems(rates);
        }
    } else {
        ui->comb_dev_fps->addItem("Default");
        for (int rate : f.fpsChoices)
            ui->comb_dev_fps->addItem(QString::number(rate));
        // The "Default" item resolves to curCapacity, so its rate shows the current one.
        ui->comb_dev_fps->setCurrentText(QString::number(f.fps));
        // Picking a non-P010 format unticks HDR unless on4k30_hdrenable is making the change
        // itself.
        if (!formatGuard &&
            !ui->comb_dev_format->itemText(index).contains("P010", Qt::CaseSensitive))
            ui->checkhdr->setChecked(false);
    }
}

void QDeviceSetupWnd::on4k30_hdrenable(bool ticked)
{
    // Unticking changes no format and does not re-enable the filters.
    if (!ticked)
        return;
    const int p010 = findFormatItemContaining("P010");
    if (p010 >= 0) {
        // The guard keeps the format change below from unticking the box that caused it.
        formatGuard = true;
        ui->comb_dev_format->setCurrentText(ui->comb_dev_format->itemText(p010));
        formatGuard = false;
    }
    ui->filterwd->setEnabled(false);
}

void QDeviceSetupWnd::onOKClick()
{
    const int fps = ui->comb_dev_fps->currentText().trimmed().toInt();
    const int current = ui->comb_dev_format->currentIndex();
    if (current >= 0) {
        // Width, height and fps are zeroed first, so "Default" leaves a format with no size and no
        // rate. The caller treats that as "let the device choose".
        curCapacity.width = 0;
        curCapacity.height = 0;
        curCapacity.fps = 0;
        const int capacity = ui->comb_dev_format->itemData(current).toInt();
        // For example, the item for YUY2 1920x1080 with "50" typed in gives that capacity at 50
        // fps.
        if (capacity >= 0 && capacity < capacityCount && capacities) {
            curCapacity = capacities[capacity];
            if (fps > 0)
                curCapacity.fps = fps;
        }
    }
    ui->filterwd->SaveFilters();

    // The HDR part applies only to devices whose HDR group LoadDeviceIco left shown.
    if (!ui->widget_4k30->isHidden()) {
        const bool hdr = ui->checkhdr->isChecked();
        // HDR needs a P010 format: the first P010 item replaces the choice at 60 fps. If there is
        // no P010 item, the choice stays as it is.
        if (hdr && codecText(curCapacity) != "P010") {
            const int p010 = findFormatItemContaining("P010");
            if (p010 >= 0) {
                const int capacity = ui->comb_dev_format->itemData(p010).toInt();
                if (capacity >= 0 && capacity < capacityCount && capacities) {
                    curCapacity = capacities[capacity];
                    curCapacity.fps = 60;
                }
            }
        }
        // The counter tells the caller to reopen the device even when the format is unchanged.
        if ((g_Global.hdr4k30 != 0) != hdr) {
            g_Global.hdr4k30 = hdr ? 1 : 0;
            ++reopenNeeded;
        }
    }
    // exec returns 1 only from here, and the caller reads curCapacity only on that value.
    done(1);
}

void QDeviceSetupWnd::onCancelClick()
{
    done(0);
}

void QDeviceSetupWnd::onSetupClick()
{
    QDeviceControlWnd dlg(this, nullptr);
    dlg.exec();
}

void QDeviceSetupWnd::onSetup2Click()
{
    QDeviceControlWnd dlg(this, nullptr);
    dlg.exec();
}
