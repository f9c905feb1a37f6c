/*
 * Edits one EVTIMER in a dialog. InitValues copies the record into the fields and picks the repeat
 * button, whose handler shows either the date field or the day list. GetValues builds a record
 * back from the kept copy plus the fields. The caller sets the public schedule pointer before
 * exec, so that OK can test the new times against the other timers. OK closes with 1 only when its
 * checks pass, and Cancel closes with 0; InitValues must run before GetValues, because its copy
 * supplies every field the dialog does not show.
 */
#include "qtimereditwnd.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstring>

#include "msgboxdialog.h"
#include "screenscale.h"
#include "stdafx.h"
#include "ui_qtimereditwnd.h"
#include "vazURIdav.h"

namespace
{

// Schedule days are local calendar days counted as if they were UTC.
QDate todayLocal()
{
    return QDateTime::fromSecsSinceEpoch(time_now_loca(), Qt::UTC).date();
}

QTime timeOfSeconds(uint32_t value)
{
    // Hours wrap at 24: 90061 seconds is 25 hours, 1 minute and 1 second, shown as 01:01:01.
    return QTime(int(value / 3600 % 24), int(value % 3600 / 60), int(value % 60));
}

uint32_t secondsOfTime(const QTime& t)
{
    // The reverse of timeOfSeconds, giving 0 to 86399 for a valid time.
    return uint32_t(t.hour() * 3600 + t.minute() * 60 + t.second());
}

// A text without its closing colon (ASCII or full-width), as a label that
// stands alone shows it.
QString withoutColon(QString text)
{
    // Trimmed first, so that a colon followed by blanks is still found: "Every day: " becomes
    // "Every day".
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A)))
        text.chop(1);
    return text.trimmed();
}

} // namespace

QTimerEditWnd::QTimerEditWnd(QWidget* parent) : MyDialog(parent), ui(new Ui::QTimerEditWnd)
{
    ui->setupUi(this);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QTimerEditWnd::onCancelClick);
    connect(ui->btnOK, &QPushButton::clicked, this, &QTimerEditWnd::onOKClick);
    connect(ui->radio1, &QRadioButton::clicked, this, &QTimerEditWnd::onRadio1);
    connect(ui->radio2, &QRadioButton::clicked, this, &QTimerEditWnd::onRadio2);
    connect(ui->radio3, &QRadioButton::clicked, this, &QTimerEditWnd::onRadio3);
    connect(ui->radio4, &QRadioButton::clicked, this, &QTimerEditWnd::onRadio4);
    connect(ui->chk_enabled, &QCheckBox::clicked, this, &QTimerEditWnd::onEnableClick);

    ui->s1->setText(getLang(12100, QStringLiteral("Name:")));
    ui->chk_enabled->setText(getLang(12101, QStringLiteral("Enabled")));
    ui->s2->setText(getLang(12102, QStringLiteral("Record duration:")));
    ui->s3->setText(getLang(12103, QStringLiteral("Start time:")));
    ui->s4->setText(getLang(12104, QStringLiteral("Repeat:")));
    ui->radio1->setText(getLang(12105, QStringLiteral("Once")));
    // The schedule text starts with the same three texts, colon and all; a
    // button shows them without it.
    ui->radio2->setText(withoutColon(getLang(12106, QStringLiteral("Every day:"))));
    ui->radio3->setText(withoutColon(getLang(12107, QStringLiteral("Every week:"))));
    ui->radio4->setText(withoutColon(getLang(12108, QStringLiteral("Every month:"))));
    ui->btnOK->setText(getLang(1, QStringLiteral("OK")));
    ui->btnCancel->setText(getLang(2, QStringLiteral("Cancel")));
    setWindowTitle(getLang(12110, QStringLiteral("Timer")));

    AdjustFonts(this);
    AdjustRects(this, true);
    FitColumnToText({ui->s1, ui->s2, ui->s3, ui->s4, ui->s5});
    FitRowToText({ui->chk_enabled});
    FitRowToText({ui->radio1, ui->radio2, ui->radio3, ui->radio4});
    CenterWindow(this, parent ? parent->window() : nullptr);
    GA_TrackScreen("timer");
}

QTimerEditWnd::~QTimerEditWnd()
{
    delete ui;
}

void QTimerEditWnd::InitValues(const EVTIMER& timer)
{
    // Kept whole, so that GetValues returns the id, and the day fields of the repeat kinds not
    // chosen, unchanged.
    m_timer = timer;
    // A name that fills every byte has no terminating zero, so the length is capped at the field
    // size.
    const QByteArray name(timer.name, qstrnlen(timer.name, sizeof timer.name));
    ui->edit_name->setText(QString::fromLocal8Bit(name));
    ui->chk_enabled->setChecked(timer.enabled >= 1);
    ui->timeEdit_rec->setTime(timeOfSeconds(timer.duration));
    ui->timeEdit_start->setTime(timeOfSeconds(timer.startTime));

    // A repeat value other than the three named cases is shown as monthly.
    switch (timer.repeat) {
    case TIMER_REPEAT_DAILY:
        ui->radio2->setChecked(true);
        // setChecked does not emit clicked, so the handler that shows the matching fields is
        // called by hand; the same holds in every case below.
        onRadio2();
        break;
    case TIMER_REPEAT_ONCE:
        ui->radio1->setChecked(true);
        // onRadio1 puts today in the date field, and a stored date of zero keeps it.
        onRadio1();
        if (timer.date != 0)
            ui->dateEdit->setDate(
                QDateTime::fromSecsSinceEpoch(qint64(timer.date), Qt::UTC).date());
        break;
    case TIMER_REPEAT_WEEKLY:
        ui->radio3->setChecked(true);
        onRadio3();
        // onRadio3 has already filled the seven-entry list; the index is held to 6, so an
        // out-of-range day still selects an entry.
        ui->cbx->setCurrentIndex(int(qMin<uint32_t>(timer.weekDay, 6)));
        break;
    default:
        ui->radio4->setChecked(true);
        onRadio4();
        // The thirty-one entries are 0-based, so index 30 is the 31st day.
        ui->cbx->setCurrentIndex(int(qMin<uint32_t>(timer.monthDay, 30)));
        break;
    }
    // Greys the fields out when the loaded timer is disabled.
    onEnableClick();
}

EVTIMER QTimerEditWnd::GetValues() const
{
    EVTIMER t = m_timer;
    // The name field holds 64 bytes; a longer name is cut there, at a
    // character boundary so that the stored text stays readable.
    const QString text = ui->edit_name->text();
    QByteArray name = text.toLocal8Bit();
    // For example, 70 ASCII characters give 70 bytes, so chars steps down to 64; with a multibyte
    // local encoding it steps until the encoded prefix fits, so no character is split.
    if (name.size() > int(sizeof t.name)) {
        int chars = text.size();
        while (chars > 0 && text.left(chars).toLocal8Bit().size() > int(sizeof t.name))
            --chars;
        name = text.left(chars).toLocal8Bit();
    }
    // Cleared first, so that a shorter name leaves none of the previous bytes behind; a name of
    // exactly 64 bytes fills the field with no zero.
    std::memset(t.name, 0, sizeof t.name);
    std::memcpy(t.name, name.constData(), size_t(name.size()));
    t.enabled = ui->chk_enabled->isChecked() ? 1 : 0;
    t.duration = secondsOfTime(ui->timeEdit_rec->time());
    t.startTime = secondsOfTime(ui->timeEdit_start->time());
    // Only the field of the chosen repeat kind is written; the others keep what InitValues loaded.
    if (ui->radio1->isChecked()) {
        t.repeat = TIMER_REPEAT_ONCE;
        // The date is stored as seconds at UTC midnight: 1970-01-03 is 2 days, so 172800.
        const qint64 days = QDate(1970, 1, 1).daysTo(ui->dateEdit->date());
        t.date = uint32_t(days * 86400);
    } else if (ui->radio2->isChecked()) {
        t.repeat = TIMER_REPEAT_DAILY;
    } else if (ui->radio3->isChecked()) {
        t.repeat = TIMER_REPEAT_WEEKLY;
        // currentIndex is -1 on an empty list and is held to 0.
        t.weekDay = uint32_t(qMax(0, ui->cbx->currentIndex()));
    } else {
        t.repeat = TIMER_REPEAT_MONTHLY;
        t.monthDay = uint32_t(qMax(0, ui->cbx->currentIndex()));
    }
    return t;
}

void QTimerEditWnd::onCancelClick()
{
    done(0);
}

void QTimerEditWnd::onOKClick()
{
    const EVTIMER t = GetValues();
    // A disabled timer is accepted without any check of its times.
    if (t.enabled == 0) {
        done(1);
        return;
    }
    // A duration of four seconds or less is refused, and the dialog stays open.
    if (t.duration <= 4) {
        AfxMessageBox(this, QStringLiteral("The record duration should be greater than 5 seconds"),
                      MSGBOX_NOTICE);
        return;
    }
    unsigned int next = 0;
    int duration = 0;
    // A result of zero or less means no next start was found for these settings; next and duration
    // are not used further here.
    const int r = QTimerSchedule::getTimerNext(t, next, duration, 0);
    if (r <= 0) {
        ZD_Log(ZD_LOG_ERROR, "QTimerEditWnd: getTimerNext return %d", r);
        AfxMessageBox(this, QStringLiteral("The time settings is invalid"), MSGBOX_NOTICE);
        return;
    }
    // Without a schedule there is nothing to test for a conflict.
    if (schedule == nullptr) {
        done(1);
        return;
    }
    int index = -1;
    if (!schedule->isDateTimeConflict(t, &index)) {
        done(1);
        return;
    }
    // index is 0-based and shown 1-based; the dialog stays open after a conflict.
    ZD_Log(ZD_LOG_ERROR, "QTimerEditWnd: DateTime conflict with timer %d.", index + 1);
    AfxMessageBox(this,
                  QStringLiteral("The time settings is conflict with timer ") +
                      QString::number(index + 1),
                  MSGBOX_NOTICE);
}

void QTimerEditWnd::onRadio1()
{
    ui->s5->setText(getLang(12109, QStringLiteral("Date")));
    ui->s5->show();
    ui->dateEdit->show();
    ui->cbx->hide();
    // Each click sets today again, so moving away from Once and back drops a chosen date.
    ui->dateEdit->setDate(todayLocal());
}

void QTimerEditWnd::onRadio2()
{
    ui->s5->hide();
    ui->dateEdit->hide();
    ui->cbx->hide();
}

void QTimerEditWnd::onRadio3()
{
    ui->s5->setText(getLang(12115, QStringLiteral("Week:")));
    ui->s5->show();
    ui->cbx->show();
    ui->dateEdit->hide();
    // Cleared so that the week and month lists never mix; adding to the empty list makes the first
    // entry current.
    ui->cbx->clear();
    for (const char* day : {"Mon.", "Tue.", "Wed.", "Thu.", "Fri.", "Sat.", "Sun."})
        ui->cbx->addItem(QString::fromLatin1(day));
}

void QTimerEditWnd::onRadio4()
{
    ui->s5->setText(getLang(12116, QStringLiteral("Day:")));
    ui->s5->show();
    ui->cbx->show();
    ui->dateEdit->hide();
    ui->cbx->clear();
    for (int day = 1; day <= 31; ++day)
        ui->cbx->addItem(QString::asprintf("%dth", day));
}

void QTimerEditWnd::onEnableClick()
{
    const bool on = ui->chk_enabled->isChecked();
    // The name field and the checkbox itself stay editable, so a disabled timer can still be
    // renamed and enabled again.
    for (QWidget* w :
         {static_cast<QWidget*>(ui->timeEdit_rec), static_cast<QWidget*>(ui->timeEdit_start),
          static_cast<QWidget*>(ui->radio1), static_cast<QWidget*>(ui->radio2),
          static_cast<QWidget*>(ui->radio3), static_cast<QWidget*>(ui->radio4),
          static_cast<QWidget*>(ui->dateEdit), static_cast<QWidget*>(ui->cbx)})
        w->setEnabled(on);
}
