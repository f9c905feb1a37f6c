/*
 * Edits one filter record in place. InitDlg picks the page for the filter's kind, fills its
 * controls from the record and only then connects them, so filling applies nothing. Each later
 * change of a control reaches its slot, which refreshes the value label and calls upatefilterdata.
 * That reads the whole page back into the record, rebuilds the record's texts and hands the record
 * to the owning list with its row. Most sliders hold tenths of the stored floats (tenthsOf and
 * fromTenths); the blur radius and the colour-key sliders hold the stored integers unscaled. The
 * colour-balance page shows one of three ranges at a time and writes back only that range.
 */
#include "qfiltereditdialog.h"

#include <QSignalBlocker>
#include <cmath>
#include <cstring>

#include "qfilterswidget.h"
#include "screenscale.h"
#include "stdafx.h"
#include "ui_qfiltereditdialog.h"
#include "vazURIdav.h"

namespace
{

QString oneDecimal(double v)
{
    return QString::asprintf("%.1f", v);
}

// libavfilter's colorkey takes a similarity from 0.00001 up; the filter
// string carries hundredths, so 1 is the smallest the editor offers.
constexpr int kColorKeySimilarityMin = 1;

} // namespace

QFilterEditDialog::QFilterEditDialog(QFiltersWidget* filters, QWidget* anchor)
    : MyDialog(filters, true), ui(new Ui::QFilterEditDialog), owner(filters), centerOn(anchor)
{
    ui->setupUi(this);
    ui->widget_blur->hide();
    ui->widget_balance->hide();
    ui->widget_eq->hide();
    ui->widget_adv->hide();
    // Only the kind's page is shown; the others would lie beside it.
    ui->widget_cs->hide();
    ui->widget_colorkey->hide();
    setWindowTitle(getLang(32000, ""));

    // The colour-key title is not in this list, so it keeps the weight the form gives it.
    for (QWidget* title :
         {ui->blur_title, ui->balance_title, ui->eq_title, ui->adv_title, ui->cs_title}) {
        QFont f = title->font();
        f.setWeight(QFont::Bold);
        title->setFont(f);
    }
    ui->balance_s1->setText(getLang(33004, "Yellow"));
    ui->balance_s1_2->setText(getLang(33005, "Blue"));
    ui->balance_s1_3->setText(getLang(33007, "Green"));
    ui->balance_s1_4->setText(getLang(33009, "Red"));
    ui->balance_s2->setText(getLang(33006, "Magenta"));
    ui->balance_s3->setText(getLang(33008, "Cyan"));
    ui->balance_radio1->setText(getLang(33001, "Shadows"));
    ui->balance_radio2->setText(getLang(33002, "Midtones"));
    ui->balance_radio3->setText(getLang(33003, "Highlights"));
    ui->eq_s1->setText(getLang(33100, "Contrast:"));
    ui->eq_s2->setText(getLang(33101, "Brightness:"));
    ui->eq_s3->setText(getLang(33102, "Saturation:"));
    ui->eq_s4->setText(getLang(33103, "Gamma:"));
    ui->eq_s4_2->setText(getLang(33104, "Gamma red:"));
    ui->eq_s4_3->setText(getLang(33105, "Gamma green:"));
    ui->eq_s4_4->setText(getLang(33106, "Gamma blue:"));
    ui->eq_s4_5->setText(getLang(33107, "Gamma weight:"));
    ui->colorkey_title->setText(getLang(33300, "Remove Color"));
    ui->colorkey_s1->setText(getLang(33301, "Color:"));
    ui->colorkey_s2->setText(getLang(33302, "Similarity:"));
    ui->colorkey_s3->setText(getLang(33303, "Blend:"));
}

QFilterEditDialog::~QFilterEditDialog()
{
    delete ui;
}

int QFilterEditDialog::tenthsOf(float value)
{
    // Rounded, not cut: 0.7f is 0.69999999 and would show as 6.
    const double t = std::round(double(value) * 10.0);
    // NaN fails both comparisons, and infinities and huge values fail one. Each of these shows as
    // 0 instead of reaching the int conversion, whose result would be undefined.
    if (!(t > -1e6 && t < 1e6))
        return 0;
    return int(t);
}

float QFilterEditDialog::fromTenths(int tenths)
{
    // Divides as a double before narrowing: 7 gives 0.7, the same float that tenthsOf rounds back
    // to 7.
    return float(tenths / 10.0);
}

void QFilterEditDialog::InitDlg(int kind)
{
    GA_TrackLogging("filter", QByteArray::number(kind).constData());

    QWidget* page = nullptr;
    // Without a record no page is chosen, and the dialog takes the small size used by the kinds
    // that have no controls.
    if (item) {
        FILTER_PARAMS& p = item->params;
        switch (kind) {
        case FILTER_BOXBLUR: {
            page = ui->widget_blur;
            ui->blur_title->setText(getLang(32003, ""));
            // The owner's limit is clamped into 0..100: a limit of 250 gives 100 and one of -5
            // gives 0. Without an owner the top is 100.
            const int limit = owner ? owner->blurRadiusLimit() : 100;
            const int top = std::max(0, std::min(limit, 100));
            ui->blur_slider->setRange(0, top);
            ui->blur_slider->setSingleStep(1);
            // setValue clamps a stored radius that is outside the range, and the label reads the
            // slider back, so it shows the clamped value. Connecting afterwards keeps this from
            // applying anything.
            ui->blur_slider->setValue(p.radius);
            ui->blur_value->setText(QString::number(ui->blur_slider->value()));
            connect(ui->blur_slider, &QSlider::valueChanged, this,
                    &QFilterEditDialog::blru_slider_changed);
            break;
        }
        case FILTER_COLORBALANCE: {
            page = ui->widget_balance;
            ui->balance_title->setText(getLang(32004, ""));
            // A range outside 0..2 would index past the three per-range values, so it is reset to
            // shadows in the record itself.
            if (p.balance.range < 0 || p.balance.range > 2)
                p.balance.range = 0;
            // Slider steps are tenths, so -10..10 covers -1.0 to 1.0.
            for (QSlider* s : {ui->balance_slider1, ui->balance_slider2, ui->balance_slider3})
                s->setRange(-10, 10);
            // Filled before the connections below, so showing the stored values sends nothing.
            showBalanceRange(p.balance.range);
            connect(ui->balance_slider1, &QSlider::valueChanged, this,
                    &QFilterEditDialog::balance_slider1_changed);
            connect(ui->balance_slider2, &QSlider::valueChanged, this,
                    &QFilterEditDialog::balance_slider2_changed);
            connect(ui->balance_slider3, &QSlider::valueChanged, this,
                    &QFilterEditDialog::balance_slider3_changed);
            break;
        }
        case FILTER_EQUALIZER: {
            page = ui->widget_eq;
            ui->eq_title->setText(getLang(32005, ""));
            // One row per equalizer slider, with its range in tenths, the stored value and the
            // slot. For example, contrast's -10..30 is -1.0 to 3.0 and gamma's 1..100 is 0.1 to
            // 10.0.
            const struct {
                QSlider* slider;
                QLabel* label;
                float value;
                int lo, hi;
                void (QFilterEditDialog::*slot)(int);
            } rows[] = {
                {ui->eq_slider1, ui->eq_v1, p.eq.contrast, -10, 30,
                 &QFilterEditDialog::eq_slider1_changed},
                {ui->eq_slider2, ui->eq_v2, p.eq.brightness, -10, 10,
                 &QFilterEditDialog::eq_slider2_changed},
                {ui->eq_slider3, ui->eq_v3, p.eq.saturation, 0, 30,
                 &QFilterEditDialog::eq_slider3_changed},
                {ui->eq_slider4, ui->eq_v4, p.eq.gamma, 1, 100,
                 &QFilterEditDialog::eq_slider4_changed},
                {ui->eq_slider4_2, ui->eq_v4_2, p.eq.gamma_r, 1, 100,
                 &QFilterEditDialog::eq_slider4_2_changed},
                {ui->eq_slider4_3, ui->eq_v4_3, p.eq.gamma_g, 1, 100,
                 &QFilterEditDialog::eq_slider4_3_changed},
                {ui->eq_slider4_4, ui->eq_v4_4, p.eq.gamma_b, 1, 100,
                 &QFilterEditDialog::eq_slider4_4_changed},
                {ui->eq_slider4_5, ui->eq_v4_5, p.eq.gamma_weight, 0, 10,
                 &QFilterEditDialog::eq_slider4_5_changed},
            };
            // Every row is filled before any slot is connected, so no slider can trigger an apply
            // while the others still hold their old positions.
            for (const auto& r : rows) {
                r.slider->setRange(r.lo, r.hi);
                r.slider->setValue(tenthsOf(r.value));
                // The label shows the stored value itself, while setValue clamps the slider to the
                // row's range.
                r.label->setText(oneDecimal(r.value));
            }
            for (const auto& r : rows)
                connect(r.slider, &QSlider::valueChanged, this, r.slot);
            break;
        }
        case FILTER_COLORSTYLE: {
            page = ui->widget_cs;
            ui->cs_title->setText(getLang(32008, ""));
            // The form connects the list's index changes: filling it and
            // selecting the stored style must neither change nor apply.
            const QSignalBlocker blocker(ui->cs_cbx);
            ui->cs_cbx->setStyleSheet("QComboBox { background: rgb(35, 35, 35);}\nQComboBox "
                                      "QAbstractItemView { background: rgb(35, 35, 35);}");
            ui->cs_cbx->setIconSize(QSize(100, 60));
            ui->cs_cbx->clear();
            ui->cs_cbx->addItem(QIcon(":/images/res/filters/ba-1.png"), getLang(33200, "None"));
            ui->cs_cbx->addItem(QIcon(":/images/res/filters/ba-2.png"), getLang(33201, "Gray"));
            ui->cs_cbx->addItem(QIcon(":/images/res/filters/ba-3.png"), getLang(33202, "Old film"));
            // A style outside the list leaves the first entry selected, because adding to the
            // emptied list selects index 0. The record keeps its stored style until the page is
            // next applied.
            if (p.style >= 0 && p.style < ui->cs_cbx->count())
                ui->cs_cbx->setCurrentIndex(p.style);
            break;
        }
        case FILTER_COLORKEY: {
            page = ui->widget_colorkey;
            ui->colorkey_title->setText(getLang(33300, "Remove Color"));
            // The similarity slider starts at kColorKeySimilarityMin. Both sliders hold the stored
            // integers unscaled.
            ui->colorkey_slider1->setRange(kColorKeySimilarityMin, 100);
            ui->colorkey_slider2->setRange(0, 100);
            ui->colorkey_slider1->setSingleStep(1);
            ui->colorkey_slider2->setSingleStep(1);
            // Only the low 24 bits are used as the colour; whatever the top byte holds is dropped.
            ui->btncolor->setColor(p.colorKey.color & 0xFFFFFFu);
            ui->colorkey_slider1->setValue(p.colorKey.similarity);
            ui->colorkey_slider2->setValue(p.colorKey.blend);
            // The labels read the sliders back, so a stored value outside a range shows as
            // clamped.
            ui->colorkey_v1->setText(QString::number(ui->colorkey_slider1->value()));
            ui->colorkey_v2->setText(QString::number(ui->colorkey_slider2->value()));
            connect(ui->colorkey_slider1, &QSlider::valueChanged, this,
                    &QFilterEditDialog::colorkey_slider1_changed);
            connect(ui->colorkey_slider2, &QSlider::valueChanged, this,
                    &QFilterEditDialog::colorkey_slider2_changed);
            connect(ui->btncolor, &QMyColorPickButton::colorChanged, this,
                    &QFilterEditDialog::colorkey_color_changed);
            break;
        }
        // These kinds have no page: page stays null and the dialog is sized 291 by 60 below.
        case FILTER_SEPIA:
        case FILTER_VFLIP:
        case FILTER_HFLIP:
            // Nothing to set: the dialog shows only its title strip.
            break;
        default:
            page = ui->widget_adv;
            ui->adv_title->setText(getLang(32009, ""));
            // qstrnlen bounds the read by the field, so a field with no terminator is read to its
            // end and no further.
            ui->adv_edit->setText(QString::fromLocal8Bit(p.text, qstrnlen(p.text, sizeof(p.text))));
            break;
        }
    }

    // The page sits under a 30-pixel title strip, and the dialog takes the page's size plus that
    // strip.
    if (page) {
        const int pw = page->width();
        const int ph = page->height();
        resize(pw, ph + 30);
        page->move(0, 30);
        // x splits the width left beside two 60-wide buttons into three equal gaps. A 300-wide
        // page gives x = 60, which puts OK at 60 and Cancel at 180. Both buttons are then hidden;
        // edits apply as they are made.
        const int x = (pw - 120) / 3;
        ui->btnOK->setGeometry(x, ph + 40, 60, 25);
        ui->btnCancel->setGeometry(2 * x + 60, ph + 40, 60, 25);
        ui->btnOK->hide();
        ui->btnCancel->hide();
        CenterWindow(this, centerOn);
        page->show();
    } else {
        ui->btnOK->hide();
        ui->btnCancel->hide();
        resize(291, 60);
    }
    AdjustRects(this, true);
    AdjustFonts(this);
    if (page == ui->widget_balance)
        FitRowToText({ui->balance_radio1, ui->balance_radio2, ui->balance_radio3});
    if (page == ui->widget_eq)
        FitColumnToText({ui->eq_s1, ui->eq_s2, ui->eq_s3, ui->eq_s4, ui->eq_s4_2, ui->eq_s4_3,
                         ui->eq_s4_4, ui->eq_s4_5});
    CenterWindow(this, this);
}

void QFilterEditDialog::showBalanceRange(int range)
{
    // Needs item set and range within 0..2, since range indexes the record's per-range arrays
    // directly.
    const FILTER_BALANCE_PARAMS& b = item->params.balance;
    // Blocked because setting slider1 alone would fire upatefilterdata. That reads the radios,
    // already showing the new range, and all three sliders, two of which still hold the old
    // range's values, and it would write those into the new range.
    const QSignalBlocker b1(ui->balance_slider1);
    const QSignalBlocker b2(ui->balance_slider2);
    const QSignalBlocker b3(ui->balance_slider3);
    ui->balance_radio1->setChecked(range == 0);
    ui->balance_radio2->setChecked(range == 1);
    ui->balance_radio3->setChecked(range == 2);
    // A stored 0.3 puts the slider at 3 and the label at 0.3.
    ui->balance_slider1->setValue(tenthsOf(b.r[range]));
    ui->balance_slider2->setValue(tenthsOf(b.g[range]));
    ui->balance_slider3->setValue(tenthsOf(b.b[range]));
    ui->balance_v1->setText(oneDecimal(b.r[range]));
    ui->balance_v2->setText(oneDecimal(b.g[range]));
    ui->balance_v3->setText(oneDecimal(b.b[range]));
}

void QFilterEditDialog::upatefilterdata()
{
    if (!item)
        return;
    FILTER_PARAMS& p = item->params;
    // The page read back is chosen by the record's type, not by the kind InitDlg was given.
    switch (item->type) {
    case FILTER_CUSTOM: {
        // The field holds 255 bytes and its terminator; a longer text is cut
        // at a character, and the field shows what was kept.
        QByteArray text = ui->adv_edit->text().toLocal8Bit();
        qsizetype n = std::min<qsizetype>(text.size(), sizeof(p.text) - 1);
        if (n < text.size()) {
            // A cut that lands inside a multi-byte character steps back to that character's lead
            // byte, which is dropped with the rest. If bytes 254 and 255 form one character, n
            // moves from 255 to 254 and 254 bytes are kept.
            while (n > 0 && (uchar(text.at(n)) & 0xC0) == 0x80)
                --n;
            text.truncate(n);
            ui->adv_edit->setText(QString::fromLocal8Bit(text));
        }
        // Zeroing first means the last byte of the field is always a terminator, since at most the
        // field size minus one is copied in.
        memset(p.text, 0, sizeof(p.text));
        memcpy(p.text, text.constData(), text.size());
        break;
    }
    case FILTER_BOXBLUR:
        p.radius = ui->blur_slider->value();
        break;
    case FILTER_COLORBALANCE: {
        // When neither of the first two radios is checked, the range is highlights (2).
        const int range = ui->balance_radio1->isChecked()   ? 0
                          : ui->balance_radio2->isChecked() ? 1
                                                            : 2;
        p.balance.range = range;
        // Only the shown range is written; the other two ranges keep their stored values.
        p.balance.r[range] = fromTenths(ui->balance_slider1->value());
        p.balance.g[range] = fromTenths(ui->balance_slider2->value());
        p.balance.b[range] = fromTenths(ui->balance_slider3->value());
        break;
    }
    case FILTER_EQUALIZER:
        p.eq.contrast = fromTenths(ui->eq_slider1->value());
        p.eq.brightness = fromTenths(ui->eq_slider2->value());
        p.eq.saturation = fromTenths(ui->eq_slider3->value());
        p.eq.gamma = fromTenths(ui->eq_slider4->value());
        p.eq.gamma_r = fromTenths(ui->eq_slider4_2->value());
        p.eq.gamma_g = fromTenths(ui->eq_slider4_3->value());
        p.eq.gamma_b = fromTenths(ui->eq_slider4_4->value());
        p.eq.gamma_weight = fromTenths(ui->eq_slider4_5->value());
        break;
    case FILTER_COLORSTYLE:
        p.style = ui->cs_cbx->currentIndex();
        break;
    case FILTER_COLORKEY:
        p.colorKey.color = ui->btncolor->Color() & 0xFFFFFFu;
        p.colorKey.similarity = ui->colorkey_slider1->value();
        p.colorKey.blend = ui->colorkey_slider2->value();
        break;
    // Other kinds change nothing here, but their texts are still rebuilt and handed on.
    default:
        break;
    }
    // The texts are rebuilt before the owner gets the record, so the list receives the new filter
    // string.
    UpdateFilterDataText(item);
    dbg("filter cmd = %s\n", FilterItemCmd(*item).constData());
    // Without an owner the record is changed in place but reaches no list.
    if (owner)
        owner->EditFilterByFilterDlg(row, item);
}

void QFilterEditDialog::blru_slider_changed(int v)
{
    ui->blur_value->setText(QString::number(v));
    upatefilterdata();
}

void QFilterEditDialog::balance_slider1_changed(int v)
{
    // Shows the slider's tenths as one decimal, so 7 reads 0.7. The stored value is written by
    // upatefilterdata, not here.
    ui->balance_v1->setText(oneDecimal(v / 10.0));
    upatefilterdata();
}

void QFilterEditDialog::balance_slider2_changed(int v)
{
    ui->balance_v2->setText(oneDecimal(v / 10.0));
    upatefilterdata();
}

void QFilterEditDialog::balance_slider3_changed(int v)
{
    ui->balance_v3->setText(oneDecimal(v / 10.0));
    upatefilterdata();
}

void QFilterEditDialog::eq_slider1_changed(int v)
{
    ui->eq_v1->setText(oneDecimal(v / 10.0));
    upatefilterdata();
}

void QFilterEditDialog::eq_slider2_changed(int v)
{
    ui->eq_v2->setText(oneDecimal(v / 10.0));
    upatefilterdata();
}

void QFilterEditDialog::eq_slider3_changed(int v)
{
    ui->eq_v3->setText(oneDecimal(v / 10.0));
    upatefilterdata();
}

void QFilterEditDialog::eq_slider4_changed(int v)
{
    ui->eq_v4->setText(oneDecimal(v / 10.0));
    upatefilterdata();
}

void QFilterEditDialog::eq_slider4_2_changed(int v)
{
    ui->eq_v4_2->setText(oneDecimal(v / 10.0));
    upatefilterdata();
}

void QFilterEditDialog::eq_slider4_3_changed(int v)
{
    ui->eq_v4_3->setText(oneDecimal(v / 10.0));
    upatefilterdata();
}

void QFilterEditDialog::eq_slider4_4_changed(int v)
{
    ui->eq_v4_4->setText(oneDecimal(v / 10.0));
    upatefilterdata();
}

void QFilterEditDialog::eq_slider4_5_changed(int v)
{
    ui->eq_v4_5->setText(oneDecimal(v / 10.0));
    upatefilterdata();
}

void QFilterEditDialog::colorkey_slider1_changed(int v)
{
    // %.0f of a whole number prints it without decimals, for example 35.
    ui->colorkey_v1->setText(QString::asprintf("%.0f", double(v)));
    upatefilterdata();
}

void QFilterEditDialog::colorkey_slider2_changed(int v)
{
    ui->colorkey_v2->setText(QString::asprintf("%.0f", double(v)));
    upatefilterdata();
}

void QFilterEditDialog::colorkey_color_changed(unsigned int c)
{
    // upatefilterdata reads the colour from the button itself, so the argument is not needed.
    Q_UNUSED(c);
    upatefilterdata();
}

void QFilterEditDialog::onCsCombo(int index)
{
    // upatefilterdata reads the index from the list again.
    Q_UNUSED(index);
    upatefilterdata();
}

void QFilterEditDialog::onAdvApplyClick()
{
    // Applies the whole page. On the custom page this is where the edited text reaches the record.
    upatefilterdata();
}

void QFilterEditDialog::onBalanceRadio1()
{
    // Switching range changes only the record's range and what is shown. Nothing reaches the list
    // until a value changes.
    if (!item)
        return;
    item->params.balance.range = 0;
    showBalanceRange(0);
}

void QFilterEditDialog::onBalanceRadio2()
{
    if (!item)
        return;
    item->params.balance.range = 1;
    showBalanceRange(1);
}

void QFilterEditDialog::onBalanceRadio3()
{
    if (!item)
        return;
    item->params.balance.range = 2;
    showBalanceRange(2);
}

void QFilterEditDialog::onOKClick()
{
    // Either button only ends the dialog with its code; every edit was already applied as it was
    // made.
    done(1);
}

void QFilterEditDialog::onCancelClick()
{
    done(0);
}
