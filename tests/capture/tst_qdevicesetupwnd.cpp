// The device setup dialog: one format item per codec and size, the frame
// rates each format offers, what OK hands back, and on a 4K30 box the HDR
// switch, the source line and the formats the source cannot fill.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "qdevicecontrolwnd.h"
#include "qdevicesetupwnd.h"
#include "qfilterswidget.h"
#include "qmyfilterhelper.h"
#include "qmypushbutton.h"
#include "zddialogdriver.h"
#include "zdfilterstore.h"
#include "zdtestmain.h"

namespace
{

// Builds a zeroed capability. fourcc takes the first four bytes of codec, so codec must be at
// least four characters long. codecName gets the same text, cut to fit with a closing zero. c0 and
// c1 fill the two further rate choices that the dialog lists after Default.
DEV_CAPACITY fmt(const char* codec, int w, int h, int fps, int c0 = 0, int c1 = 0)
{
    DEV_CAPACITY c;
    memset(&c, 0, sizeof(c));
    c.width = w;
    c.height = h;
    c.fps = fps;
    memcpy(&c.fourcc, codec, 4);
    strncpy(c.codecName, codec, sizeof(c.codecName) - 1);
    c.fpsChoices[0] = c0;
    c.fpsChoices[1] = c1;
    return c;
}

// Builds a zeroed device record whose name and path are cut to fit their fields, so each keeps a
// closing zero. kind is set to 3 for every device built here.
DEV_NAME dev(const char* name, const char* path)
{
    DEV_NAME d;
    memset(&d, 0, sizeof(d));
    strncpy(d.name, name, sizeof(d.name) - 1);
    strncpy(d.path, path, sizeof(d.path) - 1);
    d.kind = 3;
    return d;
}

QComboBox* formats(QWidget* d)
{
    return d->findChild<QComboBox*>("comb_dev_format");
}
QComboBox* rates(QWidget* d)
{
    return d->findChild<QComboBox*>("comb_dev_fps");
}
QCheckBox* hdrBox(QWidget* d)
{
    return d->findChild<QCheckBox*>("checkhdr");
}
QFiltersWidget* filterList(QWidget* d)
{
    return d->findChild<QFiltersWidget*>("filterwd");
}

// Returns the item texts in order, so a whole combo can be checked in one QCOMPARE.
QStringList texts(QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// Path of the scripted box. The 4K30 cases pass it to both boxJson and dev, and cleanup removes it
// after every case.
const char* const kBoxPath = "usb-VID_048D&PID_9310-1";

// The engine answers the 4K30 calls for a scripted box with source info.
QByteArray boxJson(int width, int height, int depth, int fps, int hdr)
{
    // The chained arg calls fill %1 to %6 in order. An hdr of 1 is the case the tests expect to
    // enable the HDR switch and keep the P010 items.
    return QString(R"({"name":"Veltrano Box 4K","path":"%1","kind":3,
                       "sourceInfo":{"signal":1,"width":%2,"height":%3,"bitDepth":%4,
                                     "fps":%5,"interlaced":0,"hdr":%6}})")
        .arg(kBoxPath)
        .arg(width)
        .arg(height)
        .arg(depth)
        .arg(fps)
        .arg(hdr)
        .toUtf8();
}

// Gives 4K and 1080p formats in both YUY2 and P010, plus one NV12 720p format, five in all. An SDR
// 1080p source leaves only the YUY2 1080p and NV12 items.
QList<DEV_CAPACITY> boxFormats()
{
    return {fmt("YUY2", 3840, 2160, 30), fmt("P010", 3840, 2160, 30), fmt("YUY2", 1920, 1080, 60),
            fmt("P010", 1920, 1080, 60), fmt("NV12", 1280, 720, 60)};
}

// A dialog set up as the record panel does it.
struct Setup {
    // Owns the offered formats that dlg.capacities points into. It is declared before dlg, so it
    // is built first and destroyed after the dialog.
    QList<DEV_CAPACITY> list;
    QDeviceSetupWnd dlg{nullptr};

    Setup(const DEV_NAME& device, const DEV_CAPACITY& current, const QList<DEV_CAPACITY>& offered)
        : list(offered)
    {
        dlg.device = device;
        dlg.curCapacity = current;
        // An empty list passes nullptr with a count of 0, rather than the data pointer of an empty
        // list.
        dlg.capacities = list.isEmpty() ? nullptr : list.data();
        dlg.capacityCount = int(list.size());
        // InitDlg comes after every field it reads is set. The tests inspect the filled combos
        // right after construction.
        dlg.InitDlg();
    }
};

} // namespace

class TestQDeviceSetupWnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(zdtest::startFilterStore()); }
    void cleanupTestCase() { zdtest::stopFilterStore(); }
    void init()
    {
        // Each case starts with the HDR setting off and an empty call trace.
        g_Global.hdr4k30 = 0;
        ZDT_ClearTrace();
    }
    void cleanup()
    {
        // Removes the scripted box and writes 0 through the same set call that
        // switchingHdrOffAsksForAReopen uses to turn the engine's HDR flag on.
        ZDT_RemoveDevice(g_Global.hCore, kBoxPath);
        int off = 0;
        ZD_4k30_hdr_getset_hdrflag(g_Global.hCore, 1, &off);
    }

    void formatsShareAnItemAcrossFrameRates()
    {
        Setup s(dev("Cam", "usb-cam"), fmt("YUY2", 1920, 1080, 60),
                {fmt("YUY2", 1920, 1080, 30, 25, 24), fmt("YUY2", 1920, 1080, 60, 50, 0),
                 fmt("MJPG", 1280, 720, 30)});
        QComboBox* f = formats(&s.dlg);
        // The YUY2 1080p capabilities at 30 and 60 fps share one item. Its data is the index of
        // the first one, 0. The MJPG item carries 2 and Default carries -1. The current 60 fps
        // capability selects item 1.
        QCOMPARE(texts(f), QStringList({"Default", "YUY2: 1920x1080", "MJPG: 1280x720"}));
        QCOMPARE(f->itemData(0).toInt(), -1);
        QCOMPARE(f->itemData(1).toInt(), 0); // the first of the two
        QCOMPARE(f->itemData(2).toInt(), 2);
        QCOMPARE(f->currentIndex(), 1);
        // The item's rates; the rate in use is shown.
        QCOMPARE(texts(rates(&s.dlg)), QStringList({"Default", "25", "24"}));
        // The rates come from the item's first capability (25 and 24), not from the 60 fps one
        // (50). The rate in use, 60, is not in the list but still shows as the editable text.
        QCOMPARE(rates(&s.dlg)->currentText(), QString("60"));
        QVERIFY(rates(&s.dlg)->isEditable());

        f->setCurrentIndex(2);
        // MJPG was built with no further rates, so both show as 0, and its own 30 becomes the
        // text.
        QCOMPARE(texts(rates(&s.dlg)), QStringList({"Default", "0", "0"}));
        QCOMPARE(rates(&s.dlg)->currentText(), QString("30"));
        QCOMPARE(s.dlg.findChild<QLineEdit*>("edit_dev_name")->text(), QString("Cam"));
        QVERIFY(!s.dlg.findChild<QLineEdit*>("edit_dev_name")->isEnabled());
        // A plain camera keeps the name read-only and the 4K30 group hidden.
        QVERIFY(s.dlg.findChild<QWidget*>("widget_4k30")->isHidden());
    }

    // Every format offers its two further rates as the engine gave them,
    // and shows its own rate, 0 included, as a number.
    void zeroRatesShowAsNumbers()
    {
        Setup s(dev("Cam", "usb-cam"), fmt("YUY2", 1920, 1080, 60),
                {fmt("YUY2", 1920, 1080, 60, 30, 0), fmt("MJPG", 1280, 720, 0, 0, 15)});
        QCOMPARE(texts(rates(&s.dlg)), QStringList({"Default", "30", "0"}));
        QCOMPARE(rates(&s.dlg)->currentText(), QString("60"));
        formats(&s.dlg)->setCurrentIndex(2);
        QCOMPARE(texts(rates(&s.dlg)), QStringList({"Default", "0", "15"}));
        QCOMPARE(rates(&s.dlg)->currentText(), QString("0"));
    }

    void aFormatNotInUseLeavesDefault()
    {
        // A size of 0x0 matches no offered format, so both combos stay on Default.
        Setup s(dev("Cam", "usb-cam"), fmt("YUY2", 0, 0, 0), {fmt("YUY2", 1920, 1080, 30)});
        QCOMPARE(formats(&s.dlg)->currentText(), QString("Default"));
        QCOMPARE(rates(&s.dlg)->currentText(), QString("Default"));
    }

    void okHandsBackTheChoice_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("typedRate");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("fps");
        QTest::addColumn<QString>("codec");
        // A typed 25 wins over MJPG's own 30, and Default keeps that 30. Text that is not a number
        // falls back to the item's first capability (YUY2 at 30, not the current 60). The Default
        // format hands back zero size and rate, while the codec stays YUY2.
        QTest::newRow("format, typed rate") << 2 << "25" << 1280 << 720 << 25 << "MJPG";
        QTest::newRow("format, its own rate") << 2 << "Default" << 1280 << 720 << 30 << "MJPG";
        QTest::newRow("format, not a number") << 1 << "fast" << 1920 << 1080 << 30 << "YUY2";
        QTest::newRow("Default ignores a rate") << 0 << "25" << 0 << 0 << 0 << "YUY2";
    }

    void okHandsBackTheChoice()
    {
        QFETCH(int, item);
        QFETCH(QString, typedRate);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, fps);
        QFETCH(QString, codec);
        Setup s(
            dev("Cam", "usb-cam"), fmt("YUY2", 1920, 1080, 60),
            {fmt("YUY2", 1920, 1080, 30), fmt("YUY2", 1920, 1080, 60), fmt("MJPG", 1280, 720, 30)});
        formats(&s.dlg)->setCurrentIndex(item);
        rates(&s.dlg)->setCurrentText(typedRate);
        s.dlg.findChild<QPushButton*>("btnOk")->click();
        QCOMPARE(s.dlg.result(), 1);
        QCOMPARE(s.dlg.curCapacity.width, width);
        QCOMPARE(s.dlg.curCapacity.height, height);
        QCOMPARE(s.dlg.curCapacity.fps, fps);
        QCOMPARE(QString(s.dlg.curCapacity.codecName), codec);
        // OK returns 1, and with no HDR change on a plain camera no reopen is asked for.
        QCOMPARE(s.dlg.reopenNeeded, 0);
    }

    void noFormatsGiveZeros()
    {
        Setup s(dev("Cam", "usb-cam"), fmt("YUY2", 1920, 1080, 60), {});
        // With no formats the combo is disabled and holds only Default. OK then yields zero size
        // and rate even though the current capability was 1080p60.
        QVERIFY(!formats(&s.dlg)->isEnabled());
        QCOMPARE(texts(formats(&s.dlg)), QStringList("Default"));
        s.dlg.onOKClick();
        QCOMPARE(s.dlg.curCapacity.width, 0);
        QCOMPARE(s.dlg.curCapacity.height, 0);
        QCOMPARE(s.dlg.curCapacity.fps, 0);
    }

    void it9910RatesAreFixed()
    {
        Setup s(dev("IT9910", "usb-VID_048D&PID_9910-1"), fmt("YUY2", 1280, 720, 60),
                {fmt("YUY2", 1280, 720, 60, 25, 24), fmt("YUY2", 640, 480, 30)});
        // This device path gets a fixed, non-editable list. The 720p item shows 60, 50 and 30
        // instead of the engine's 25 and 24, and the 640x480 item shows only 30.
        QCOMPARE(texts(rates(&s.dlg)), QStringList({"Default", "60", "50", "30"}));
        QVERIFY(!rates(&s.dlg)->isEditable());
        formats(&s.dlg)->setCurrentIndex(2);
        QCOMPARE(texts(rates(&s.dlg)), QStringList({"Default", "30"}));
    }

    void cancelEndsWithZero()
    {
        Setup s(dev("Cam", "usb-cam"), fmt("YUY2", 1920, 1080, 60), {fmt("YUY2", 1920, 1080, 60)});
        const DEV_CAPACITY before = s.dlg.curCapacity;
        formats(&s.dlg)->setCurrentIndex(0);
        s.dlg.findChild<QPushButton*>("btnCancel")->click();
        QCOMPARE(s.dlg.result(), 0);
        // Cancel returns 0 and leaves curCapacity byte for byte as before, even though the format
        // combo was moved to Default.
        QCOMPARE(memcmp(&s.dlg.curCapacity, &before, sizeof(before)), 0);
    }

    // Filters edited in the dialog reach the file on OK only.
    void filtersAreSavedOnOk()
    {
        Setup s(dev("Saving Cam", "usb-save"), fmt("YUY2", 1920, 1080, 60), {});
        QMyFilters* chain = g_Global.pFilterStore->getDeviceFilters("Saving Cam");
        // The dialog's filter list holds the very chain object the store returns for this device
        // name.
        QCOMPARE(filterList(&s.dlg)->filters, chain);
        FILTERITEM flip;
        memset(&flip, 0, sizeof(flip));
        flip.type = FILTER_VFLIP;
        flip.enabled = 1;
        flip.id = chain->NewFilterId();
        InitFilterDataDefault(&flip);
        QVERIFY(chain->addFilter(flip) >= 0);
        filterList(&s.dlg)->AddFilterItem(flip);
        // Adding the filter to the chain and the list writes nothing, and Cancel writes nothing
        // either. Only OK creates the chain's file.
        QVERIFY(!QFile::exists(chain->filePath()));
        s.dlg.onCancelClick();
        QVERIFY(!QFile::exists(chain->filePath()));
        s.dlg.onOKClick();
        QVERIFY(QFile::exists(chain->filePath()));
    }

    // An SDR source: no HDR formats, nothing taller than the source, the
    // switch off with its reason, and the group still on screen.
    void anSdrSourcePrunesAndExplains()
    {
        // ZDT_AddDevice returns 1 once the scripted box is accepted, here with an SDR source of
        // 1920x1080, 8 bit, 60 fps.
        QCOMPARE(ZDT_AddDevice(g_Global.hCore, boxJson(1920, 1080, 8, 60, 0).constData()), 1);
        Setup s(dev("Veltrano Box 4K", kBoxPath), fmt("YUY2", 1920, 1080, 60), boxFormats());
        // Both P010 items and both 4K items are dropped. YUY2 1080p stays selected as the current
        // format.
        QCOMPARE(texts(formats(&s.dlg)),
                 QStringList({"Default", "YUY2: 1920x1080", "NV12: 1280x720"}));
        QCOMPARE(formats(&s.dlg)->currentText(), QString("YUY2: 1920x1080"));
        QCheckBox* hdr = hdrBox(&s.dlg);
        QVERIFY(!hdr->isEnabled());
        QVERIFY(!hdr->isChecked());
        QCOMPARE(hdr->toolTip(), getLang(21110, "Please turn on HDR of source player firstly."));
        auto* line = s.dlg.findChild<QLabel*>("labelhdr");
        // The source line is built from the source info and is disabled for an SDR source.
        QCOMPARE(line->text(), QString("HDMI Source: 1920x1080@60fps,8bit,SDR"));
        QVERIFY(!line->isEnabled());
        QVERIFY(!s.dlg.findChild<QWidget*>("widget_4k30")->isHidden());
        // bottom() is y + height - 1, so the sum expects the filter list's bottom edge at 240 with
        // the group shown.
        QCOMPARE(filterList(&s.dlg)->geometry().bottom(), 160 + 111 - 1 - 30);
    }

    // An HDR source: the switch can be changed after the source was read;
    // ticking it picks the first HDR format and locks the filters, and OK
    // hands the new setting over and asks for a reopen.
    void theHdrSwitchCanBeChanged()
    {
        QCOMPARE(ZDT_AddDevice(g_Global.hCore, boxJson(3840, 2160, 10, 30, 1).constData()), 1);
        Setup s(dev("Veltrano Box 4K", kBoxPath), fmt("YUY2", 1920, 1080, 60), boxFormats());
        // A 4K 10-bit HDR source keeps all five formats, which makes six items with Default.
        QCOMPARE(formats(&s.dlg)->count(), 6);
        QCOMPARE(s.dlg.findChild<QLabel*>("labelhdr")->text(),
                 QString("HDMI Source: 3840x2160@30fps,10bit,HDR"));
        QCheckBox* hdr = hdrBox(&s.dlg);
        QVERIFY(!s.dlg.findChild<QWidget*>("widget_4k30")->isHidden());
        QVERIFY(hdr->isEnabled());
        QVERIFY(!hdr->isChecked());
        QVERIFY(filterList(&s.dlg)->isEnabled());

        s.dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.dlg));
        // The dialog is shown and exposed first so that a real mouse click, near the left edge at
        // mid height, reaches the box.
        QTest::mouseClick(hdr, Qt::LeftButton, {}, QPoint(5, hdr->height() / 2));
        QVERIFY(hdr->isChecked());
        // Ticking the box selects P010 4K, the first P010 entry in boxFormats, and locks the
        // filter list.
        QCOMPARE(formats(&s.dlg)->currentText(), QString("P010: 3840x2160"));
        QVERIFY(!filterList(&s.dlg)->isEnabled());

        s.dlg.findChild<QPushButton*>("btnOk")->click();
        // OK writes the new setting to hdr4k30, asks for a reopen and hands back the P010 4K
        // format.
        QCOMPARE(g_Global.hdr4k30, 1);
        QCOMPARE(s.dlg.reopenNeeded, 1);
        QCOMPARE(QString(s.dlg.curCapacity.codecName), QString("P010"));
        QCOMPARE(s.dlg.curCapacity.height, 2160);
    }

    void switchingHdrOffAsksForAReopen()
    {
        QCOMPARE(ZDT_AddDevice(g_Global.hCore, boxJson(3840, 2160, 10, 30, 1).constData()), 1);
        int on = 1;
        // The engine's HDR flag is turned on (the call returns 1) and hdr4k30 is set to match, so
        // the dialog opens ticked with the filters locked. cleanup writes the flag back to 0.
        QCOMPARE(ZD_4k30_hdr_getset_hdrflag(g_Global.hCore, 1, &on), 1);
        g_Global.hdr4k30 = 1;
        Setup s(dev("Veltrano Box 4K", kBoxPath), fmt("P010", 3840, 2160, 30), boxFormats());
        QCheckBox* hdr = hdrBox(&s.dlg);
        QVERIFY(hdr->isChecked());
        QVERIFY(hdr->isEnabled());
        QVERIFY(!filterList(&s.dlg)->isEnabled());
        // A format without HDR switches it off.
        formats(&s.dlg)->setCurrentText("YUY2: 1920x1080");
        QVERIFY(!hdr->isChecked());
        s.dlg.onOKClick();
        // OK clears hdr4k30, still asks for a reopen because the setting changed, and hands back
        // the 1080p YUY2 format.
        QCOMPARE(g_Global.hdr4k30, 0);
        QCOMPARE(s.dlg.reopenNeeded, 1);
        QCOMPARE(s.dlg.curCapacity.width, 1920);
    }

    void unreadableSourceKeepsEveryFormat()
    {
        // A box the engine has no source information for.
        Setup s(dev("Veltrano Box 4K", "usb-VID_6B4F&PID_3210-1"), fmt("YUY2", 1920, 1080, 60),
                boxFormats());
        QCOMPARE(formats(&s.dlg)->count(), 6);
        QVERIFY(!hdrBox(&s.dlg)->isEnabled());
        QVERIFY(!s.dlg.findChild<QWidget*>("widget_4k30")->isHidden());
        QVERIFY(zdtest::engineLog().contains("ZD_4k30_hdr_getSourceInfo get info failed."));
    }

    // The ProcAmp button opens the picture controls of the open device;
    // with none open there is nothing to read and nothing is written.
    void procAmpButtonOpensThePictureControls()
    {
        Setup s(dev("Cam", "usb-cam"), fmt("YUY2", 1920, 1080, 60), {});
        bool opened = false;
        // The handler runs on the modal control window. Its cancel click closes the window so the
        // btnSetup click below can return. With no device open, deviceName is null and the warning
        // widget is shown.
        zdtest::whenModal<QDeviceControlWnd>([&](QDeviceControlWnd* amp) {
            opened = true;
            QCOMPARE(amp->deviceName, static_cast<const char*>(nullptr));
            QVERIFY(!amp->findChild<QWidget*>("widget_war")->isHidden());
            amp->findChild<QMyPushButton*>("btn_cancel")->click();
        });
        ZDT_ClearTrace();
        s.dlg.findChild<QMyPushButton*>("btnSetup")->click();
        QVERIFY(opened);
        // After cancelling, no ZD_SetCaptureAmpValue call appears in the trace, and the second
        // setup button stays hidden.
        QCOMPARE(zdtest::traceCalls("ZD_SetCaptureAmpValue"), QStringList());
        QVERIFY(s.dlg.findChild<QMyPushButton*>("btnSetup_2")->isHidden());
    }
};

ZD_TEST_MAIN(TestQDeviceSetupWnd, QApplication)
#include "tst_qdevicesetupwnd.moc"
