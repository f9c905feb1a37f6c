// The timer editor: a new timer's defaults, the checks of OK (duration, a
// start in the future, conflicts with the schedule's other timers but not
// with itself), the calendar date kept across time zones, the mode fields,
// and a name cut to its 64-byte field.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeEdit>
#include <QtTest>

#include <cstring>

#include "qtimereditwnd.h"
#include "qtimerschedule.h"
#include "scheduleclock.h"
#include "stdafx.h"
#include "zdformchild.h"
#include "zdmessageboxes.h"
#include "zdtestmain.h"

using zdtest::child;

namespace
{

// Seconds since the epoch for a date and time read as UTC. A timer's date is stored in this form,
// as calendarDateKeptInEveryZone checks in three zones.
quint32 local(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return quint32(QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch());
}

// Puts the schedule clock at a local wall-clock time of the current zone.
void setLocalNow(quint32 localSecs)
{
    // Finds the UTC instant whose local time is localSecs. The first pass subtracts the offset
    // taken at localSecs itself, and the second takes the offset again at the corrected instant.
    // This settles the cases where the two offsets differ, such as near a daylight-saving change.
    qint64 utc = localSecs;
    for (int i = 0; i < 2; ++i)
        utc = qint64(localSecs) - ScheduleClock::localOffsetAt(utc);
    // utc is captured by value, so the clock stays fixed at that instant after this function
    // returns.
    ScheduleClock::setUtcSource([utc] { return utc; });
}

// An enabled timer with every other field zero. strncpy leaves no terminator when the name is as
// long as the 64-byte field.
EVTIMER timer(uint32_t id, const char* name, uint32_t repeat, uint32_t startTime, uint32_t duration)
{
    EVTIMER t;
    std::memset(&t, 0, sizeof t);
    t.id = id;
    std::strncpy(t.name, name, sizeof t.name);
    t.enabled = 1;
    t.repeat = repeat;
    t.startTime = startTime;
    t.duration = duration;
    return t;
}

} // namespace

class TestQTimerEditWnd : public QObject
{
    Q_OBJECT

    zdtest::MessageBoxScript m_boxes;

private slots:
    void init()
    {
        // Every test runs in UTC with the current time fixed at 09:00 on 2030-05-06, and with no
        // message boxes left over from before.
        qputenv("TZ", "UTC");
        m_boxes.clear();
        setLocalNow(local(2030, 5, 6, 9, 0));
    }
    // Clears the fixed clock once, after the last test of the case.
    void cleanupTestCase() { ScheduleClock::setUtcSource(nullptr); }

    void newTimerDefaults()
    {
        // A zeroed timer with only an id and a name: repeat 0, date 0 and both times 0.
        EVTIMER t;
        std::memset(&t, 0, sizeof t);
        t.id = 7;
        std::strcpy(t.name, "Untilte-1");
        QTimerEditWnd w(nullptr);
        // A date of 0 shows as today's date, and both time fields start at 00:00.
        w.InitValues(t);
        QVERIFY(child<QRadioButton>(&w, "radio1")->isChecked());
        QCOMPARE(child<QDateEdit>(&w, "dateEdit")->date(), QDate(2030, 5, 6));
        QCOMPARE(child<QTimeEdit>(&w, "timeEdit_rec")->time(), QTime(0, 0));
        QCOMPARE(child<QTimeEdit>(&w, "timeEdit_start")->time(), QTime(0, 0));
        // The enable box starts unchecked. The duration field and the weekly button are disabled,
        // while the name field stays editable.
        QVERIFY(!child<QCheckBox>(&w, "chk_enabled")->isChecked());
        QVERIFY(!child<QTimeEdit>(&w, "timeEdit_rec")->isEnabled());
        QVERIFY(!child<QRadioButton>(&w, "radio3")->isEnabled());
        QVERIFY(child<QLineEdit>(&w, "edit_name")->isEnabled());
        // OK on a switched-off timer accepts without a message, although its duration is 0 and
        // 00:00 has already passed today.
        w.onOKClick();
        QCOMPARE(w.result(), 1);
        const EVTIMER back = w.GetValues();
        QCOMPARE(back.id, 7u);
        QCOMPARE(back.enabled, 0);
        QCOMPARE(back.repeat, uint32_t(TIMER_REPEAT_ONCE));
        // The date comes back as midnight of today's calendar date, in the stored form.
        QCOMPARE(back.date, local(2030, 5, 6));
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    // The repeat buttons and the schedule text share three texts: the
    // buttons show them without the colon the schedule text starts with,
    // from the English file as without one.
    void repeatButtonsWithoutColon_data()
    {
        // Each row builds the window under one language setting: the English file from the test
        // resources, or no file.
        QTest::addColumn<QString>("langFile");
        QTest::newRow("English file") << QString(ZD_TEST_RESOURCES_DIR "/lang/English.txt");
        QTest::newRow("no file") << QString();
    }
    void repeatButtonsWithoutColon()
    {
        QFETCH(QString, langFile);
        // The language path is set before the window is built, which is when it takes its texts.
        // It is cleared at the end so later tests see no file.
        g_Global.langFile = langFile;
        QTimerEditWnd w(nullptr);
        QCOMPARE(child<QRadioButton>(&w, "radio2")->text(), QString("Every day"));
        QCOMPARE(child<QRadioButton>(&w, "radio3")->text(), QString("Every week"));
        QCOMPARE(child<QRadioButton>(&w, "radio4")->text(), QString("Every month"));
        EVTIMER t;
        std::memset(&t, 0, sizeof t);
        t.repeat = TIMER_REPEAT_DAILY;
        t.startTime = 3600;
        t.duration = 60;
        // For a daily timer at 3600 s, the schedule text starts with the same words followed by a
        // colon.
        QVERIFY(QTimerSchedule::getTimerInfo(t).startsWith("Every day: 01:00:00"));
        g_Global.langFile.clear();
    }

    void okChecks_data()
    {
        // Each row gives the duration and start time to enter, and the one message OK must show,
        // or empty when OK must accept.
        QTest::addColumn<QTime>("duration");
        QTest::addColumn<QTime>("start");
        QTest::addColumn<QString>("message");
        // 5 s is the shortest accepted duration, and 09:01 is one minute after the fixed current
        // time.
        QTest::newRow("5 s, a minute ahead") << QTime(0, 0, 5) << QTime(9, 1) << "";
        QTest::newRow("4 s") << QTime(0, 0, 4) << QTime(9, 1)
                             << "The record duration should be greater than 5 seconds";
        QTest::newRow("start passed today")
            << QTime(0, 10) << QTime(8, 0) << "The time settings is invalid";
        // A start equal to the current time is refused, just like one that has already passed
        // today.
        QTest::newRow("start is now")
            << QTime(0, 10) << QTime(9, 0) << "The time settings is invalid";
    }
    void okChecks()
    {
        QFETCH(QTime, duration);
        QFETCH(QTime, start);
        QFETCH(QString, message);
        QTimerEditWnd w(nullptr);
        w.InitValues(timer(1, "T", TIMER_REPEAT_ONCE, 0, 0));
        child<QCheckBox>(&w, "chk_enabled")->setChecked(true);
        // setChecked only changes the box's state, so onEnableClick is called directly, as a click
        // on the box would.
        w.onEnableClick();
        child<QTimeEdit>(&w, "timeEdit_rec")->setTime(duration);
        child<QTimeEdit>(&w, "timeEdit_start")->setTime(start);
        w.onOKClick();
        // Acceptance gives result 1 with no message box. A refusal gives 0 and exactly the row's
        // message.
        QCOMPARE(w.result(), message.isEmpty() ? 1 : 0);
        QCOMPARE(m_boxes.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    void conflicts()
    {
        QTimerSchedule schedule;
        // A runs 10:00–11:00 and B runs 10:30–10:40.
        schedule.timers << timer(1, "A", TIMER_REPEAT_DAILY, 10 * 3600, 3600)
                        << timer(2, "B", TIMER_REPEAT_DAILY, 10 * 3600 + 1800, 600);
        // B lies inside A: neither end of A falls within B, so B is fine.
        {
            QTimerEditWnd w(nullptr);
            // The editor checks the timer against the timers of the schedule it is given.
            w.schedule = &schedule;
            w.InitValues(schedule.timers.at(1));
            w.onOKClick();
            QCOMPARE(w.result(), 1);
        }
        // A holds B's start: a conflict with timer 2, shown and logged.
        {
            QTimerEditWnd w(nullptr);
            w.schedule = &schedule;
            w.InitValues(schedule.timers.at(0));
            w.onOKClick();
            QCOMPARE(w.result(), 0);
            // The conflict message names the id of the timer that collides.
            QCOMPARE(m_boxes.texts(), QStringList{"The time settings is conflict with timer 2"});
        }
        // A timer of its own does not collide with its stored copy.
        QTimerSchedule alone;
        // A one-timer schedule, to show that a timer does not conflict with its own copy.
        alone.timers << timer(1, "A", TIMER_REPEAT_DAILY, 10 * 3600, 3600);
        QTimerEditWnd w(nullptr);
        w.schedule = &alone;
        w.InitValues(alone.timers.at(0));
        w.onOKClick();
        QCOMPARE(w.result(), 1);
    }

    void calendarDateKeptInEveryZone_data()
    {
        // At +14 and at -8/-7, local midnight falls on a different UTC day than UTC midnight, so
        // any shift of the date between stored form and local time would show.
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("+14") << QByteArray("Pacific/Kiritimati");
        QTest::newRow("-8/-7") << QByteArray("America/Los_Angeles");
    }
    void calendarDateKeptInEveryZone()
    {
        QFETCH(QByteArray, zone);
        qputenv("TZ", zone);
        EVTIMER t = timer(3, "Once", TIMER_REPEAT_ONCE, 20 * 3600, 600);
        // December 31 in the stored form: the editor must show that calendar date and return the
        // same value.
        t.date = local(2030, 12, 31);
        QTimerEditWnd w(nullptr);
        w.InitValues(t);
        QCOMPARE(child<QDateEdit>(&w, "dateEdit")->date(), QDate(2030, 12, 31));
        QCOMPARE(w.GetValues().date, local(2030, 12, 31));
        // The start time of day, 20 × 3600 = 72000 s, passes through unchanged.
        QCOMPARE(w.GetValues().startTime, 20u * 3600);
    }

    void modeFieldsResetAndOtherFieldsStay()
    {
        // A weekly timer with weekDay 4 and one reserved byte marked, to see which fields a mode
        // change touches.
        EVTIMER t = timer(4, "Weekly", TIMER_REPEAT_WEEKLY, 3600, 600);
        t.weekDay = 4;
        t.reserved[10] = 0x5A;
        QTimerEditWnd w(nullptr);
        w.InitValues(t);
        QCOMPARE(child<QComboBox>(&w, "cbx")->count(), 7);
        // weekDay 4 selects the fifth of the seven entries, "Fri.", so entry 0 is Monday.
        QCOMPARE(child<QComboBox>(&w, "cbx")->currentText(), QString("Fri."));
        child<QRadioButton>(&w, "radio4")->setChecked(true);
        w.onRadio4();
        // Monthly mode refills the list with 31 days, the first labelled "1th".
        QCOMPARE(child<QComboBox>(&w, "cbx")->count(), 31);
        QCOMPARE(child<QComboBox>(&w, "cbx")->itemText(0), QString("1th"));
        child<QComboBox>(&w, "cbx")->setCurrentIndex(30);
        EVTIMER back = w.GetValues();
        QCOMPARE(back.repeat, uint32_t(TIMER_REPEAT_MONTHLY));
        // monthDay is stored as the list index, so the 31st entry, index 30, gives 30.
        QCOMPARE(back.monthDay, 30u);
        // weekDay and the reserved byte are kept, although monthly mode does not use them.
        QCOMPARE(back.weekDay, 4u);
        QCOMPARE(back.reserved[10], uint8_t(0x5A));
        child<QRadioButton>(&w, "radio3")->setChecked(true);
        // Switching back to weekly puts the list on its first entry and shows it in place of the
        // date field.
        w.onRadio3();
        QCOMPARE(child<QComboBox>(&w, "cbx")->currentIndex(), 0);
        QVERIFY(child<QDateEdit>(&w, "dateEdit")->isHidden());
        QVERIFY(!child<QComboBox>(&w, "cbx")->isHidden());
    }

    void longNameFillsTheField()
    {
        QTimerEditWnd w(nullptr);
        w.InitValues(timer(5, "x", TIMER_REPEAT_DAILY, 0, 60));
        // 70 ASCII letters are more than the 64-byte name field can hold, and GetValues keeps the
        // first 64.
        child<QLineEdit>(&w, "edit_name")->setText(QString(70, 'n'));
        const EVTIMER back = w.GetValues();
        QCOMPARE(QByteArray(back.name, 64), QByteArray(64, 'n'));
        // A name of 64 bytes has no terminator and reads back whole.
        QTimerEditWnd again(nullptr);
        again.InitValues(back);
        // Reading the name must stop at the end of the field, giving exactly 64 letters.
        QCOMPARE(child<QLineEdit>(&again, "edit_name")->text(), QString(64, 'n'));
    }
};

ZD_TEST_MAIN(TestQTimerEditWnd, QApplication)
#include "tst_qtimereditwnd.moc"
