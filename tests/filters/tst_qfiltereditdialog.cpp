// The filter editor: its pages show what the record holds and store what
// they show, opening a page changes and applies nothing, and every value its
// controls can produce is one that libavfilter takes.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <cstring>

#include "qfiltereditdialog.h"
#include "qfilterswidget.h"
#include "qmycolorpickbutton.h"
#include "qmyfilterhelper.h"
#include "zddialogdriver.h"
#include "zdfilterstore.h"
#include "zdformchild.h"
#include "zdmessageboxes.h"
#include "zdtestmain.h"

// Tests the filter edit dialog against a filter store started once for all cases. Each case builds
// an Editor, which empties one device chain, adds a single record to the chain and the engine, and
// builds the list. It then opens the dialog on the chain's own record with the engine trace
// cleared. The checks find controls by object name, move sliders and click buttons. They then
// compare the record's bytes, its command text and the traced engine calls. Some cases open a
// scripted device or run an installed ffmpeg to check that the values offered are ones libavfilter
// accepts. Q_DECLARE_METATYPE lets FILTERITEM rows pass through QTest data columns.
Q_DECLARE_METATYPE(FILTERITEM)

using zdtest::child;

namespace
{

FILTERITEM make(uint32_t type, uint32_t id = 7)
{
    // The id defaults to 7, which the traced ZD_EditFilter lines below expect as id=7.
    return zdtest::defaultFilter(type, id);
}

// A control of the editor's form by its object name.

// What reached the engine's filters since the trace was cleared.
QStringList filterWrites()
{
    // The calls are grouped by kind: all adds, then all edits, then all deletes. A comparison
    // therefore checks order only within one kind, not across kinds.
    return zdtest::traceCalls("ZD_AddFilter") + zdtest::traceCalls("ZD_EditFilter") +
           zdtest::traceCalls("ZD_DeleteFilter");
}

QByteArray cmdOf(const FILTERITEM& item)
{
    return FilterItemCmd(item);
}

// The editor over a chain's own record, as the list opens it.
struct Editor {
    QWidget host;
    QFiltersWidget* list = nullptr;
    QFilterEditDialog* dlg = nullptr;
    FILTERITEM* item = nullptr;

    // The chain is emptied both in its list and in the engine (FILTER_ID_ALL), so the record is
    // the only filter. A refused add only warns, so the case still runs and fails on its own
    // checks. item points at the chain's stored record, so anything the dialog stores shows up in
    // the chain.
    Editor(const FILTERITEM& record, const QString& key = "Editor cam")
    {
        list = new QFiltersWidget(&host);
        list->resize(261, 111);
        QMyFilters* chain = g_Global.pFilterStore->getDeviceFilters(key);
        chain->filterList.clear();
        ZD_DeleteFilter(g_Global.hCore, chain->pip, FILTER_ID_ALL);
        if (chain->addFilter(record) < 0)
            qWarning("the engine refused %s", cmdOf(record).constData());
        list->InitAll(key, QString());
        item = chain->getFilter(record.id);
        dlg = new QFilterEditDialog(list, &host);
        dlg->item = item;
        dlg->row = list->rows.value(0);
        // The trace is cleared before InitDlg, not after, so the "opening writes nothing" checks
        // also cover what InitDlg itself might send.
        ZDT_ClearTrace();
        dlg->InitDlg(int(record.type));
    }
    // Only the dialog is deleted here. The list was created with host as its parent, so it goes
    // when host, a member, is destroyed after this body runs.
    ~Editor() { delete dlg; }
};

} // namespace

class TestQFilterEditDialog : public QObject
{
    Q_OBJECT
    // What the message boxes said.
    zdtest::MessageBoxScript m_told;

private slots:
    // The store lives for the whole test object and is stopped in cleanupTestCase.
    void initTestCase() { QVERIFY(zdtest::startFilterStore()); }
    void cleanupTestCase() { zdtest::stopFilterStore(); }
    void init()
    {
        // Scripted engine results and recorded message boxes are reset for each case, so a refusal
        // scripted in one case cannot leak into the next.
        ZDT_ClearScript(nullptr);
        m_told.clear();
    }

    // A stored k/10 shows k, whatever float rounding makes of k/10, and a
    // shown k stores k/10 exactly.
    void tenthsRoundTripWithoutDrift()
    {
        // The loop covers -10.0 to 100.0 in tenths. fromTenths(7) is the float nearest 0.7, and
        // tenthsOf must give 7 back from it. If the product with ten fell just below 7, truncating
        // would give 6, and the check demands 7.
        for (int k = -100; k <= 1000; ++k) {
            const float stored = QFilterEditDialog::fromTenths(k);
            QCOMPARE(QFilterEditDialog::tenthsOf(stored), k);
            QCOMPARE(QFilterEditDialog::fromTenths(QFilterEditDialog::tenthsOf(stored)), stored);
        }
        // Negative values round symmetrically: -0.7f must give -7, not -6 or -8.
        QCOMPARE(QFilterEditDialog::tenthsOf(0.7f), 7);
        QCOMPARE(QFilterEditDialog::tenthsOf(-0.7f), -7);
    }

    void openingChangesAndAppliesNothing_data()
    {
        QTest::addColumn<FILTERITEM>("record");
        // UpdateFilterDataText is called after every params change, so the command and the params
        // agree before the editor opens.
        QTest::newRow("custom") << [] {
            FILTERITEM f = make(FILTER_CUSTOM);
            strcpy(f.params.text, "hue=s=0");
            UpdateFilterDataText(&f);
            return f;
        }();
        QTest::newRow("blur") << make(FILTER_BOXBLUR);
        QTest::newRow("balance midtones") << [] {
            FILTERITEM f = make(FILTER_COLORBALANCE);
            // A range of 1 selects the midtone set. Non-default values at r[1] and b[2] show
            // whether the page loads from the selected set.
            f.params.balance.range = 1;
            f.params.balance.r[1] = 0.7f;
            f.params.balance.b[2] = -0.3f;
            UpdateFilterDataText(&f);
            return f;
        }();
        QTest::newRow("equalizer") << [] {
            FILTERITEM f = make(FILTER_EQUALIZER);
            f.params.eq.gamma_b = 0.7f;
            f.params.eq.contrast = 2.9f;
            UpdateFilterDataText(&f);
            return f;
        }();
        QTest::newRow("gray style") << [] {
            FILTERITEM f = make(FILTER_COLORSTYLE);
            f.params.style = 1;
            UpdateFilterDataText(&f);
            return f;
        }();
        QTest::newRow("colour key") << make(FILTER_COLORKEY);
    }

    void openingChangesAndAppliesNothing()
    {
        QFETCH(FILTERITEM, record);
        Editor e(record);
        QVERIFY(e.item);
        // The comparison is byte for byte over the whole record, so opening must not alter any
        // field, including ones the page never shows.
        QCOMPARE(memcmp(e.item, &record, sizeof(record)), 0);
        QCOMPARE(filterWrites(), QStringList());
        // A stored style of 1 must appear as combo index 1.
        if (record.type == FILTER_COLORSTYLE)
            QCOMPARE(child<QComboBox>(e.dlg, "cs_cbx")->currentIndex(), 1);
    }

    // Every slider of every page shows the stored value and stores the shown
    // one: a value reopened is the value stored.
    void slidersRoundTripOnEveryPage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("k");
        // Every tenth is checked on its own above; these rows prove the
        // wiring of each slider, with the values float rounding troubles.
        for (int k : {-10, -9, -7, -3, -1, 0,  1,  3,  6,  7,  9,  10,
                      11,  14, 17, 23, 29, 30, 31, 35, 58, 70, 99, 100})
            QTest::addRow("equalizer %d", k) << int(FILTER_EQUALIZER) << k;
        // Balance rows step through every tenth from -1.0 to 1.0.
        for (int k = -10; k <= 10; ++k)
            QTest::addRow("balance %d", k) << int(FILTER_COLORBALANCE) << k;
        for (int k : {0, 1, 7, 50, 99, 100})
            QTest::addRow("blur %d", k) << int(FILTER_BOXBLUR) << k;
        // Colour key rows start at 1, because the similarity slider does not offer 0.
        for (int k : {1, 7, 30, 100})
            QTest::addRow("colour key %d", k) << int(FILTER_COLORKEY) << k;
    }

    void slidersRoundTripOnEveryPage()
    {
        QFETCH(int, kind);
        QFETCH(int, k);
        FILTERITEM record = make(uint32_t(kind));
        FILTER_PARAMS& p = record.params;
        // in clamps a row value into a slider's own range. For example, k=100 on contrast
        // (-10..30) stores 3.0 and expects the slider to show 30.
        auto in = [](int v, int lo, int hi) { return std::min(std::max(v, lo), hi); };
        // Each slider's own range.
        const int eqRange[8][2] = {{-10, 30}, {-10, 10}, {0, 30},  {1, 100},
                                   {1, 100},  {1, 100},  {1, 100}, {0, 10}};
        // The index pairs up the range, the field and the slider. Entry i here must match eq
        // slider i in the list further down.
        float* eqValues[8] = {&p.eq.contrast, &p.eq.brightness,  &p.eq.saturation,
                              &p.eq.gamma,    &p.eq.gamma_r,     &p.eq.gamma_g,
                              &p.eq.gamma_b,  &p.eq.gamma_weight};
        switch (kind) {
        case FILTER_EQUALIZER:
            for (int i = 0; i < 8; ++i)
                *eqValues[i] = QFilterEditDialog::fromTenths(in(k, eqRange[i][0], eqRange[i][1]));
            break;
        case FILTER_COLORBALANCE:
            for (int r = 0; r < 3; ++r) {
                p.balance.r[r] = QFilterEditDialog::fromTenths(k);
                p.balance.g[r] = QFilterEditDialog::fromTenths(-k);
                // k/2 is integer division and truncates toward zero: k=-7 stores -0.3 for blue,
                // and the blue slider must show -3.
                p.balance.b[r] = QFilterEditDialog::fromTenths(k / 2);
            }
            // A range of 2 selects the third set, which the page must show with balance_radio3
            // checked.
            p.balance.range = 2;
            break;
        case FILTER_BOXBLUR:
            p.radius = k;
            break;
        case FILTER_COLORKEY:
            p.colorKey.similarity = k;
            // Blend is stored as 100-k, so the two sliders hold different values and swapped
            // wiring would fail.
            p.colorKey.blend = 100 - k;
            break;
        }
        UpdateFilterDataText(&record);
        const FILTERITEM before = record;

        Editor e(record);
        QList<QSlider*> sliders;
        QList<int> shown;
        switch (kind) {
        case FILTER_EQUALIZER:
            sliders = {
                child<QSlider>(e.dlg, "eq_slider1"),   child<QSlider>(e.dlg, "eq_slider2"),
                child<QSlider>(e.dlg, "eq_slider3"),   child<QSlider>(e.dlg, "eq_slider4"),
                child<QSlider>(e.dlg, "eq_slider4_2"), child<QSlider>(e.dlg, "eq_slider4_3"),
                child<QSlider>(e.dlg, "eq_slider4_4"), child<QSlider>(e.dlg, "eq_slider4_5")};
            for (int i = 0; i < 8; ++i)
                shown << in(k, eqRange[i][0], eqRange[i][1]);
            // The gamma blue label uses one decimal: k=7 shows "0.7" and k=100 shows "10.0".
            QCOMPARE(child<QLabel>(e.dlg, "eq_v4_4")->text(),
                     QString::asprintf("%.1f", in(k, 1, 100) / 10.0)); // one decimal
            break;
        case FILTER_COLORBALANCE:
            QVERIFY(child<QRadioButton>(e.dlg, "balance_radio3")->isChecked());
            sliders = {child<QSlider>(e.dlg, "balance_slider1"),
                       child<QSlider>(e.dlg, "balance_slider2"),
                       child<QSlider>(e.dlg, "balance_slider3")};
            shown << k << -k << k / 2;
            break;
        case FILTER_BOXBLUR:
            sliders = {child<QSlider>(e.dlg, "blur_slider")};
            shown << k;
            QCOMPARE(child<QLabel>(e.dlg, "blur_value")->text(), QString::number(k));
            break;
        case FILTER_COLORKEY:
            sliders = {child<QSlider>(e.dlg, "colorkey_slider1"),
                       child<QSlider>(e.dlg, "colorkey_slider2")};
            shown << k << 100 - k;
            QCOMPARE(child<QLabel>(e.dlg, "colorkey_v1")->text(), QString::number(k));
            break;
        }
        for (int i = 0; i < sliders.size(); ++i)
            QCOMPARE(sliders[i]->value(), shown[i]);

        // Away and back: the record holds exactly what it held.
        for (int i = 0; i < sliders.size(); ++i) {
            QSlider* s = sliders[i];
            // Each slider goes to an end and back, so valueChanged fires twice and the stored
            // value is recomputed from the shown integer. A slider already at its minimum goes to
            // the maximum instead, because setting the same value emits nothing.
            s->setValue(shown[i] == s->minimum() ? s->maximum() : s->minimum());
            s->setValue(shown[i]);
        }
        // Recomputing k/10 from the shown k must reproduce the original floats bit for bit, and
        // the same command text.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&e.item->params), sizeof(p)),
                 QByteArray(reinterpret_cast<const char*>(&before.params), sizeof(p)));
        QCOMPARE(cmdOf(*e.item), cmdOf(before));
    }

    void balanceRangeSwitchShowsAndStoresNothing()
    {
        FILTERITEM record = make(FILTER_COLORBALANCE);
        record.params.balance.r[0] = 0.3f;
        record.params.balance.r[1] = 0.5f;
        record.params.balance.g[1] = -0.2f;
        UpdateFilterDataText(&record);
        Editor e(record);
        // Slider 1 shows 3, taken from r[0]=0.3, so the record's range selects the first set.
        QCOMPARE(child<QSlider>(e.dlg, "balance_slider1")->value(), 3);

        // Choosing the second set only reloads the sliders from r[1] and g[1]. No filter write is
        // sent and no stored set changes.
        child<QRadioButton>(e.dlg, "balance_radio2")->click();
        QCOMPARE(child<QSlider>(e.dlg, "balance_slider1")->value(), 5);
        QCOMPARE(child<QSlider>(e.dlg, "balance_slider2")->value(), -2);
        QCOMPARE(child<QLabel>(e.dlg, "balance_v1")->text(), QString("0.5"));
        QCOMPARE(filterWrites(), QStringList());
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(e.item->params.balance.r[i], record.params.balance.r[i]);
            QCOMPARE(e.item->params.balance.g[i], record.params.balance.g[i]);
        }

        // A slider move writes only into the selected set, here b[1], and applies once through
        // ZD_EditFilter. The command then carries that set as rm, gm and bm.
        child<QSlider>(e.dlg, "balance_slider3")->setValue(4);
        QCOMPARE(e.item->params.balance.b[1], 0.4f);
        QCOMPARE(e.item->params.balance.r[0], 0.3f);
        QCOMPARE(e.item->params.balance.r[1], 0.5f);
        QVERIFY(cmdOf(*e.item).contains(":rm=0.5:gm=-0.2:bm=0.4:"));
        QCOMPARE(zdtest::traceCalls("ZD_EditFilter").size(), 1);
    }

    void customTextAppliesOnApplyOnly()
    {
        Editor e(make(FILTER_CUSTOM));
        QVERIFY(child<QWidget>(e.dlg, "widget_adv")->isVisibleTo(e.dlg));
        // Typing only edits the line. The record's text stays empty and nothing reaches the engine
        // until adv_btn is clicked.
        QTest::keyClicks(child<QLineEdit>(e.dlg, "adv_edit"), "hue=s=0");
        QCOMPARE(e.item->params.text[0], '\0');
        QCOMPARE(filterWrites(), QStringList());
        child<QPushButton>(e.dlg, "adv_btn")->click();
        QCOMPARE(cmdOf(*e.item), QByteArray("hue=s=0"));
        QCOMPARE(zdtest::traceCalls("ZD_EditFilter"),
                 QStringList("ZD_EditFilter(pip=,id=7,cmd=hue=s=0)"));

        QVERIFY(m_told.boxes.isEmpty());

        // Longer than the record's field: cut at a character, never past it.
        // The engine refuses what is left, which switches the filter off and
        // says so.
        const QString longText = "hue=h=" + QString(300, QChar(0xE9));
        child<QLineEdit>(e.dlg, "adv_edit")->setText(longText);
        child<QPushButton>(e.dlg, "adv_btn")->click();
        // One message box reports the refusal, and the filter is left switched off.
        QCOMPARE(m_told.boxes.size(), 1);
        QCOMPARE(e.item->enabled, 0u);
        // Whatever is kept stays terminated inside the field: at most 255 bytes before the final
        // zero.
        QCOMPARE(e.item->params.text[255], '\0');
        const QByteArray kept(e.item->params.text);
        QVERIFY(kept.size() <= 255);
        // The line edit is reset to what was kept, which must be a prefix of what was typed.
        QCOMPARE(QString::fromUtf8(kept), child<QLineEdit>(e.dlg, "adv_edit")->text());
        QVERIFY(longText.startsWith(child<QLineEdit>(e.dlg, "adv_edit")->text()));
    }

    void styleAndColourApplyAtOnce()
    {
        FILTERITEM gray = make(FILTER_COLORSTYLE);
        gray.params.style = 1;
        UpdateFilterDataText(&gray);
        {
            Editor e(gray);
            QCOMPARE(child<QComboBox>(e.dlg, "cs_cbx")->currentText(), QString("Gray"));
            // Choosing index 2 stores style 2 and applies it at once with a single edit, without
            // any apply button.
            child<QComboBox>(e.dlg, "cs_cbx")->setCurrentIndex(2);
            QCOMPARE(e.item->params.style, 2);
            QCOMPARE(zdtest::traceCalls("ZD_EditFilter").size(), 1);
        }
        {
            Editor e(make(FILTER_COLORKEY));
            // The value is set, then colorChanged is emitted as a pick would emit it. Picking
            // 0x0000FF yields 0xFF0000 in the command, so the command writes the colour's outer
            // bytes in the opposite order.
            child<QMyColorPickButton>(e.dlg, "btncolor")->setColor(0x0000FF);
            emit child<QMyColorPickButton>(e.dlg, "btncolor")->colorChanged(0x0000FF);
            QVERIFY(cmdOf(*e.item).startsWith("colorkey=0xFF0000:"));
            QCOMPARE(zdtest::traceCalls("ZD_EditFilter").size(), 1);
        }
    }

    // libavfilter refuses a colour-key similarity of 0: the slider never
    // offers it, and every value it does offer passes the engine's check.
    void colourKeyOffersOnlyWhatLibavfilterTakes()
    {
        Editor e(make(FILTER_COLORKEY));
        QSlider* similarity = child<QSlider>(e.dlg, "colorkey_slider1");
        QSlider* blend = child<QSlider>(e.dlg, "colorkey_slider2");
        QCOMPARE(similarity->minimum(), 1);
        QCOMPARE(similarity->maximum(), 100);
        QCOMPARE(blend->minimum(), 0);
        QCOMPARE(blend->maximum(), 100);
        // Each similarity is tried at both blend extremes. Each value is probed on a separate
        // chain named "probe" under id 5000, so the edited chain is never touched. The probe
        // filter is deleted again after each try.
        for (int b : {0, 100}) {
            blend->setValue(b);
            for (int s = similarity->minimum(); s <= similarity->maximum(); ++s) {
                similarity->setValue(s);
                QMyFilters probe("probe");
                FILTERITEM copy = *e.item;
                copy.id = 5000;
                QVERIFY2(probe.addFilter(copy) >= 0, cmdOf(copy).constData());
                ZD_DeleteFilter(g_Global.hCore, nullptr, copy.id);
            }
        }
        // A zero from an old file stays refused by the engine.
        FILTERITEM zero = make(FILTER_COLORKEY, 99);
        // Similarity is forced to 0, bypassing the slider, and addFilter must report -1.
        zero.params.colorKey.similarity = 0;
        UpdateFilterDataText(&zero);
        QMyFilters probe("probe");
        QCOMPARE(probe.addFilter(zero), -1);
    }

    // boxblur takes a radius up to half the smaller side of each plane; the
    // slider stops where the open source's frames allow.
    void blurStopsWhereTheFrameAllows_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("limit");
        // The limit is half the smaller side of the chroma planes, capped at 100. For 320x240,
        // 4:2:0 chroma is 160x120, which gives 60. For 176x144 it is 88x72, which gives 36. For
        // 1920x1080 it is 540/2=270, capped to 100. With nothing open, the cap alone applies.
        QTest::newRow("nothing open") << 0 << 0 << 100;
        QTest::newRow("320x240") << 320 << 240 << 60;
        QTest::newRow("176x144") << 176 << 144 << 36;
        QTest::newRow("1920x1080") << 1920 << 1080 << 100;
    }

    void blurStopsWhereTheFrameAllows()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, limit);
        // Any open device is closed first, so only the device opened here can set the limit.
        ZD_CloseDevice(g_Global.hCore);
        if (width > 0) {
            const QByteArray json = QString(R"({"name":"Small Cam","path":"usb-small-%1",)"
                                            R"("kind":1,"formats":[{"width":%1,"height":%2,)"
                                            R"("fps":30,"fourcc":"YUY2","codec":"YUY2"}]})")
                                        .arg(width)
                                        .arg(height)
                                        .toUtf8();
            // A scripted device is registered with one format of the row's size, then opened at
            // that size, so the list can read its frame size.
            QCOMPARE(ZDT_AddDevice(g_Global.hCore, json.constData()), 1);
            DEV_NAME cam{};
            strcpy(cam.name, "Small Cam");
            strcpy(cam.path, QByteArray("usb-small-" + QByteArray::number(width)).constData());
            cam.kind = 1;
            DEV_NAME none{};
            strcpy(none.name, "NULL");
            strcpy(none.path, "NULL");
            DEV_CAPACITY asked{};
            asked.width = width;
            asked.height = height;
            asked.fps = 30;
            QCOMPARE(ZD_OpenDevice(g_Global.hCore, 0, nullptr, 1, 0, &cam, &none, &asked, 1 << 20),
                     1);
        }
        {
            Editor e(make(FILTER_BOXBLUR));
            QCOMPARE(e.list->blurRadiusLimit(), limit);
            QCOMPARE(child<QSlider>(e.dlg, "blur_slider")->maximum(), limit);
            // A layer's frame size is not known here: the full range.
            QMyFilters* layer = g_Global.pFilterStore->getDeviceFilters("4711");
            layer->setPipDevName("4711");
            QFiltersWidget layerList(nullptr);
            layerList.InitAll("4711", "4711");
            QCOMPARE(layerList.blurRadiusLimit(), 100);
        }
        // The device is closed and unregistered so that the next row starts with nothing open.
        ZD_CloseDevice(g_Global.hCore);
        if (width > 0)
            ZDT_RemoveDevice(g_Global.hCore,
                             QByteArray("usb-small-" + QByteArray::number(width)).constData());

        // What libavfilter itself says at that size, when ffmpeg is here.
        if (width == 0)
            return;
        // The ffmpeg check runs only for rows with a frame, and the case is skipped where no
        // ffmpeg executable is found.
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        if (ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed: libavfilter's own answer is not checked");
        // One frame of a solid colour at the row's size and pixel format is pushed through boxblur
        // at the given radius. The run counts as passing only on a normal exit with code 0 within
        // 30 seconds.
        auto runs = [&](int radius, const char* pixfmt) {
            QProcess p;
            p.start(ffmpeg,
                    {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                     QString("color=size=%1x%2,format=%3").arg(width).arg(height).arg(pixfmt),
                     "-vf", QString("boxblur=%1").arg(radius), "-frames:v", "1", "-f", "null",
                     "-"});
            return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit &&
                   p.exitCode() == 0;
        };
        // The offered maximum must pass in planar 4:2:0, packed 4:2:2 and semi-planar layouts
        // alike.
        for (const char* pixfmt : {"yuv420p", "yuyv422", "nv12"})
            QVERIFY2(runs(limit, pixfmt), pixfmt);
        // For capped rows, one past half the smaller luma side must be refused: 121 for 320x240,
        // for instance.
        if (limit < 100)
            QVERIFY(!runs(std::min(width, height) / 2 + 1, "yuv420p"));
    }

    void blurAtZeroAppliesBoxblur0()
    {
        // A radius of 0 is a valid value. It must be applied as boxblur=0 and shown as "0", not
        // dropped.
        Editor e(make(FILTER_BOXBLUR));
        child<QSlider>(e.dlg, "blur_slider")->setValue(0);
        QCOMPARE(zdtest::traceCalls("ZD_EditFilter"),
                 QStringList("ZD_EditFilter(pip=,id=7,cmd=boxblur=0)"));
        QCOMPARE(child<QLabel>(e.dlg, "blur_value")->text(), QString("0"));
    }

    void captionsAndSizes()
    {
        Editor e(make(FILTER_EQUALIZER));
        // Captions come from getLang by id, with the English text as fallback.
        QCOMPARE(child<QLabel>(e.dlg, "eq_s4_4")->text(), getLang(33106, "Gamma blue:"));
        QCOMPARE(child<QLabel>(e.dlg, "eq_s4_5")->text(), getLang(33107, "Gamma weight:"));
        child<QSlider>(e.dlg, "eq_slider3")->setValue(15);
        QCOMPARE(child<QLabel>(e.dlg, "eq_v3")->text(), QString("1.5"));
        // OK and Cancel are hidden because every change applies while the editor is open. The page
        // sits at (0,30) in a 341x341 dialog.
        QVERIFY(child<QWidget>(e.dlg, "btnOK")->isHidden());
        QVERIFY(child<QWidget>(e.dlg, "btnCancel")->isHidden());
        QVERIFY(child<QWidget>(e.dlg, "widget_eq")->isVisibleTo(e.dlg));
        QVERIFY(child<QWidget>(e.dlg, "widget_blur")->isHidden());
        QCOMPARE(e.dlg->size(), QSize(341, 341));
        QCOMPARE(child<QWidget>(e.dlg, "widget_eq")->pos(), QPoint(0, 30));
    }
};

ZD_TEST_MAIN(TestQFilterEditDialog, QApplication)
#include "tst_qfiltereditdialog.moc"
