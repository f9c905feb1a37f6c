/*
 * Tests QMyTimerHelper, which keeps timer schedules in a .dat file and reports the next timer to
 * run. The helpers below build that file by hand: a 4-byte little-endian schedule count, then for
 * each schedule a 4-byte enabled flag, a 256-byte name field, a 4-byte timer count and that many
 * raw EVTIMER records. The tests write such bytes, load them, and check what the store keeps and
 * whether the load reports success. They also save and reload, compare saved bytes and sizes, and
 * check the next-timer text against a clock fixed through ScheduleClock. cleanup clears that clock
 * after every test, and the first test must run first because every store draws untitled names
 * from one shared counter.
 */
#include <QDateTime>
#include <QFile>
#include <QtEndian>
#include <QtTest>

#include "cpublic.h"
#include "qmytimerhelper.h"
#include "zdtestfiles.h"
#include "zdtestmain.h"

namespace
{

// Encodes v as its 4 little-endian bytes, the layout of every integer field in the files these
// tests build; for example 1 gives the bytes 01 00 00 00.
QByteArray i32(qint32 v)
{
    char raw[4];
    qToLittleEndian<qint32>(v, raw);
    return QByteArray(raw, 4);
}

// Builds the fixed 256-byte name field: the name's bytes, then zeros up to 256. A name of 256
// bytes fills the field with no terminator, and a longer one is cut to 256.
QByteArray nameField(const QByteArray& name)
{
    QByteArray f(256, '\0');
    memcpy(f.data(), name.constData(), qMin<qsizetype>(name.size(), 256));
    return f;
}

// An enabled timer with every other byte zeroed first, so padding and unused fields are zero and
// saved bytes can be compared exactly. Its name is the nine bytes "Untilte-1" followed by zeros.
EVTIMER timer(uint32_t id, uint32_t repeat, uint32_t startTime, uint32_t duration)
{
    EVTIMER t;
    memset(&t, 0, sizeof(t));
    t.id = id;
    t.enabled = 1;
    t.repeat = repeat;
    t.startTime = startTime;
    t.duration = duration;
    memcpy(t.name, "Untilte-1", 9);
    return t;
}

// The timer's in-memory bytes, used as its record in the file. The sizes checked in
// sizesOfSavedFiles imply 160 bytes per record.
QByteArray raw(const EVTIMER& t)
{
    return QByteArray(reinterpret_cast<const char*>(&t), sizeof(t));
}

// Builds one schedule's bytes: flag, name field, timer count, then the timers. A count of 0 or
// more is written in place of the real number, so a row can declare more or fewer timers than
// follow; the default -1 writes timers.size().
QByteArray schedule(qint32 enabled, const QByteArray& name, const QList<EVTIMER>& timers,
                    qint32 count = -1)
{
    // For example, with two timers and no count given, this writes 4 + 256 + 4 bytes of header
    // before the two records.
    QByteArray out = i32(enabled) + nameField(name) + i32(count < 0 ? timers.size() : count);
    for (const EVTIMER& t : timers)
        out += raw(t);
    return out;
}

using zdtest::readFile;
using zdtest::writeFile;

// Seconds since the epoch for a date and time taken as UTC. nextTimerString sets TZ to UTC, so
// this value and the local wall-clock time agree.
quint32 local(int y, int m, int d, int h = 0, int mi = 0)
{
    return quint32(QDateTime(QDate(y, m, d), QTime(h, mi), Qt::UTC).toSecsSinceEpoch());
}

} // namespace

class TestQMyTimerHelper : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test, so a clock fixed by one test never reaches the next.
    void cleanup() { ScheduleClock::setUtcSource(nullptr); }

    // Runs first: the name counter starts at 1 in every run and is shared.
    void newScheduleNamesShareOneCounter()
    {
        // Two stores with different names take names from the same counter: the first schedule
        // created is Untitled-1 and the next is Untitled-2.
        QMyTimerHelper record(nullptr, "RecordTimer");
        QMyTimerHelper live(nullptr, "LiveRecTimer");
        unsigned int start = 0, duration = 0;
        // With no schedule, asking for the next timer creates one enabled default schedule and
        // returns an empty text. None of this writes the file.
        QCOMPARE(record.getNextTimerString(&start, &duration), QString());
        QCOMPARE(record.schedules.size(), 1);
        QCOMPARE(record.schedules.first()->name, QString("Untitled-1"));
        QVERIFY(record.schedules.first()->enabled);
        QCOMPARE(live.addNewSchedule()->name, QString("Untitled-2"));
        QVERIFY(!QFile::exists(record.filePath()));
    }

    void filePathIsInTheCacheFolder()
    {
        QMyTimerHelper store(nullptr, "RecordTimer");
        QVERIFY(store.filePath().endsWith("/CacheData/RecordTimer.dat"));
    }

    // Each row gives the file's bytes, whether loadSchedules reports success, how many schedules
    // the store then holds, and how many timers the first one has.
    void load_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("schedules");
        QTest::addColumn<int>("timersOfFirst");
        const EVTIMER t = timer(1, TIMER_REPEAT_DAILY, 3600, 60);
        const QByteArray two = schedule(1, "Two", {t, timer(2, 1, 7200, 60)});
        QTest::newRow("count 0") << i32(0) << true << 0 << 0;
        // A negative schedule count loads as an empty store and counts as success, so the bytes
        // after it are never read.
        QTest::newRow("negative count") << i32(-3) + two << true << 0 << 0;
        // A count far larger than the 4-byte file can hold makes the load fail.
        QTest::newRow("huge count in a 4-byte file") << i32(0x7FFFFFFF) << false << 0 << 0;
        QTest::newRow("no count") << QByteArray("\x01\x00", 2) << false << 0 << 0;
        // A schedule with zero timers must consume only its header. Otherwise the schedule "Two"
        // after it would be read from the wrong offset.
        QTest::newRow("timer count 0, next read right after")
            << i32(2) + schedule(1, "Empty", {}) + two << true << 2 << 0;
        QTest::newRow("negative timer count")
            << i32(2) + schedule(0, "Neg", {}, -5) + two << true << 2 << 0;
        // The cut leaves the 4-byte flag, the 256-byte name, the 4-byte count, two 160-byte timers
        // and 50 bytes of the third timer: 634 bytes in all. The load fails and keeps no schedule.
        QTest::newRow("cut inside the third timer")
            << i32(1) + schedule(1, "Cut", {t, t, t}, 3).left(4 + 256 + 4 + 2 * 160 + 50) << false
            << 0 << 0;
        // The 100 bytes of the second schedule end inside its name field. The load still fails,
        // but the first, complete schedule stays with its 2 timers.
        QTest::newRow("second schedule cut, first kept")
            << i32(2) + two + schedule(1, "Cut", {t}).left(100) << false << 1 << 2;
        // A declared count of 0x7FFFFFFF timers with only one timer's bytes present fails the
        // load.
        QTest::newRow("timer count beyond the bytes")
            << i32(1) + schedule(1, "Liar", {t}, 0x7FFFFFFF) << false << 0 << 0;
        // Trailing bytes after the declared schedules are ignored, and the load succeeds.
        QTest::newRow("bytes after the last schedule") << i32(1) + two + "junk" << true << 1 << 2;
    }

    void load()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        QFETCH(int, schedules);
        QFETCH(int, timersOfFirst);
        QMyTimerHelper store(nullptr, "RecordTimer");
        store.addNewSchedule(); // loading replaces what the store held
        writeFile(store.filePath(), bytes);
        // The bytes go to the store's own file path, so loadSchedules reads exactly this row's
        // data.
        QCOMPARE(store.loadSchedules(), ok);
        QCOMPARE(store.schedules.size(), schedules);
        // The first schedule's timer count is checked only when a schedule remains. Rows that
        // expect 0 schedules leave timersOfFirst unused.
        if (schedules)
            QCOMPARE(store.schedules.first()->timers.size(), timersOfFirst);
    }

    void missingFileIsAnEmptyStore()
    {
        QMyTimerHelper store(nullptr, "NoSuchStore");
        store.addNewSchedule();
        // A missing file reports failure and still empties the store of the schedule added just
        // before.
        QVERIFY(!store.loadSchedules());
        QVERIFY(store.schedules.isEmpty());
    }

    void sizesOfSavedFiles()
    {
        QMyTimerHelper store(nullptr, "Sizes");
        // Saving an empty store writes only the schedule count 0: 4 bytes.
        QVERIFY(store.saveSchedules());
        QCOMPARE(readFile(store.filePath()), i32(0));
        QTimerSchedule* s = store.addNewSchedule();
        s->timers.append(timer(1, TIMER_REPEAT_DAILY, 60, 60));
        s->timers.append(timer(2, TIMER_REPEAT_WEEKLY, 120, 60));
        QVERIFY(store.saveSchedules());
        // 588 = 4 for the count + 4 flag + 256 name + 4 timer count + 2 × 160-byte timers.
        QCOMPARE(readFile(store.filePath()).size(), 588);
    }

    void roundTripIsByteExact()
    {
        // Every byte of this monthly timer is set: the name, both mode fields and the reserved
        // area. A round trip therefore has to carry each byte through unchanged.
        EVTIMER full = timer(7, TIMER_REPEAT_MONTHLY, 86399, 86399);
        memset(full.name, 'N', sizeof(full.name)); // a full name has no terminator
        full.monthDay = 30;
        full.weekDay = 4; // kept although the mode does not use it
        memset(full.reserved, 0xEE, sizeof(full.reserved));
        // Three schedules: one with a multi-byte UTF-8 name and two timers; a disabled one whose
        // 256-byte name fills its field and has no timers; and one holding the full timer.
        const QByteArray bytes =
            i32(3) + schedule(1, "\xC3\xA9t\xC3\xA9", {timer(1, 0, 5, 5), full}) +
            schedule(0, QByteArray(256, 'x'), {}) + schedule(1, "Third", {full});
        QMyTimerHelper store(nullptr, "RoundTrip");
        writeFile(store.filePath(), bytes);
        QVERIFY(store.loadSchedules());
        QCOMPARE(store.schedules.size(), 3);
        QCOMPARE(store.schedules.at(0)->name, QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
        QVERIFY(!store.schedules.at(1)->enabled);
        QCOMPARE(store.schedules.at(1)->name, QString(256, 'x'));
        QVERIFY(store.saveSchedules());
        // Saving must write exactly the bytes that were loaded, including the disabled flag and
        // the full-width name.
        QCOMPARE(readFile(store.filePath()), bytes);
    }

    void longNameIsCutToItsField()
    {
        QMyTimerHelper store(nullptr, "LongName");
        // 200 characters of two UTF-8 bytes each make 400 bytes. The 256-byte field holds 128
        // whole characters, so that is what reads back.
        store.addNewSchedule()->name = QString(200, QChar(0x00E9)); // 400 bytes of UTF-8
        QVERIFY(store.saveSchedules());
        QVERIFY(store.loadSchedules());
        QCOMPARE(store.schedules.first()->name, QString(128, QChar(0x00E9)));
    }

    // Three timers where the first two share id 0 and the third has id 1.
    void repeatedTimerIdsAreMadeDistinct()
    {
        QMyTimerHelper store(nullptr, "OldIds");
        writeFile(store.filePath(), i32(1) + schedule(1, "Old",
                                                      {timer(0, 1, 10, 10), timer(0, 1, 20, 10),
                                                       timer(1, 1, 30, 10)}));
        QVERIFY(store.loadSchedules());
        const QList<EVTIMER>& timers = store.schedules.first()->timers;
        QCOMPARE(timers.at(0).id, 0u);
        // After loading, the first id 0 stays. The repeated one gets an id that is neither 0 nor
        // 1, and timer 1 keeps its id.
        QVERIFY(timers.at(1).id != 0u && timers.at(1).id != 1u);
        QCOMPARE(timers.at(2).id, 1u);
    }

    void failuresAreLoggedWithTheStoreName()
    {
        // The log file that both failures below are expected to be written to.
        const QString logPath = CPublic::GetAppDatePath() + "/Log.txt";
        QMyTimerHelper store(nullptr, "RecordTimer");
        const EVTIMER t = timer(1, TIMER_REPEAT_DAILY, 3600, 60);
        // The 598 bytes kept of the schedule are its 264-byte header, two 160-byte timers and 14
        // bytes of the third. The load fails, keeps nothing, and logs the store's name.
        writeFile(store.filePath(), i32(1) + schedule(1, "Cut", {t, t, t}).left(4 + 264 + 330));
        QVERIFY(!store.loadSchedules());
        QVERIFY(store.schedules.isEmpty());
        QVERIFY(readFile(logPath).contains("Read timer schedule data RecordTimer failed."));

        // A directory made at the store's file path makes the save fail. The failure is logged and
        // the directory is left in place.
        QMyTimerHelper blocked(nullptr, "Blocked");
        QVERIFY(QDir().mkpath(blocked.filePath()));
        QVERIFY(!blocked.saveSchedules());
        QVERIFY(readFile(logPath).contains("Save timer schedule Blocked failed."));
        QVERIFY(QFileInfo(blocked.filePath()).isDir());
    }

    void nextTimerString()
    {
        // Fixes the current time at 08:00 on 2024-05-07 UTC.
        ScheduleClock::setUtcSource([] { return qint64(local(2024, 5, 7, 8)); });
        qputenv("TZ", "UTC");
        QMyTimerHelper store(nullptr, "Next");
        QTimerSchedule* s = store.addNewSchedule();
        // This disabled daily timer at 09:00 would otherwise be the earliest to start, so the
        // result shows that it is skipped.
        EVTIMER off = timer(1, TIMER_REPEAT_DAILY, 9 * 3600, 10);
        off.enabled = 0;
        // Two enabled daily timers start at 10:00. The one listed earlier, lasting 600 s, is the
        // one reported, and the once timer with date 0 is already in the past.
        s->timers = {off, timer(2, TIMER_REPEAT_DAILY, 10 * 3600, 600),
                     timer(3, TIMER_REPEAT_DAILY, 10 * 3600, 1200),
                     timer(4, TIMER_REPEAT_ONCE, 9 * 3600, 10)}; // once on 1970: past
        unsigned int start = 0, duration = 0;
        QCOMPARE(store.getNextTimerString(&start, &duration),
                 QString("Next start time:\n\t2024-05-07 10:00:00\nRecord duration:\n\t00:10:00"));
        QCOMPARE(start, local(2024, 5, 7, 10));
        QCOMPARE(duration, 600u);
        // Null output pointers are accepted, and the text is still returned.
        QVERIFY(!store.getNextTimerString(nullptr, nullptr).isEmpty());

        // With only the disabled timer there is no next start. The text is empty and both outputs
        // keep the value 5 they held before the call.
        s->timers = {off};
        start = duration = 5;
        QCOMPARE(store.getNextTimerString(&start, &duration), QString());
        QCOMPARE(start, 5u);
        QCOMPARE(duration, 5u);
    }
};

ZD_TEST_MAIN(TestQMyTimerHelper, QCoreApplication)
#include "tst_qmytimerhelper.moc"
