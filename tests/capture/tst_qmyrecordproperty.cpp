// The recording information dialog: the auto-stop fields from and back into
// the record keeper, the invalid time, the name the finished file is to get
// (with the recording's own extension), and a dialog that outlives its
// recording.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "qmyrecordproperty.h"
#include "recordkeeper.h"
#include "stdafx.h"
#include "vazURIdav_test.h"
#include "zdformchild.h"
#include "zdmessageboxes.h"
#include "zdprogramstate.h"
#include "zdtestmain.h"

using zdtest::child;

// Each test gets, from init(), a fresh keeper recording an .mp4 that began ten seconds ago.
// m_boxes collects the texts of the message boxes the dialog shows and is cleared before each
// test, so texts() holds only that test's boxes.
class TestQMyRecordProperty : public QObject
{
    Q_OBJECT

    zdtest::MessageBoxScript m_boxes;
    // Reset in cleanup() and cleanupTestCase(). targetName replaces it through startRecording, and
    // make_unique frees the keeper it held before.
    std::unique_ptr<RecordKeeper> m_keeper;
    // The keeper's clock: the second the recording started.
    static constexpr qint64 kStart = 1900000000;

    // A keeper whose recording writes file (its format's extension) and
    // began `secs` seconds ago; the engine's start is scripted.
    void startRecording(const QString& file, int secs = 10)
    {
        m_keeper = std::make_unique<RecordKeeper>();
        // Set before start() so the recording takes the format that matches its file: 4 for a .ts
        // file, 0 otherwise. The ts rows of targetName depend on it.
        g_Global.recFormat = file.endsWith(".ts") ? 4 : 0;
        // During start() the clock reads kStart, so the recording begins at kStart. startedAgo
        // later moves the clock, not the start.
        m_keeper->setClock([] { return kStart; });
        // The engine's start is scripted to return 1, so start() succeeds with no camera.
        ZDT_ScriptResult("ZD_StartRecord", 1);
        QCOMPARE(m_keeper->start(file), 1);
        // Cleared after the start so every test begins with no target name.
        m_keeper->setTargetPath(QString());
        startedAgo(secs);
    }
    void startedAgo(qint64 secs)
    {
        // secs is captured by value, so the clock returns kStart + secs and the recording has run
        // secs seconds. For example, startedAgo(11045) shows 03:04:05.
        m_keeper->setClock([secs] { return kStart + secs; });
    }

private slots:
    void initTestCase() { zdtest::startProgram(); }
    void cleanupTestCase()
    {
        m_keeper.reset();
        zdtest::stopProgram();
    }
    void init()
    {
        m_boxes.clear();
        // Every test begins with this .mp4 recording; targetName restarts with its own row's file.
        startRecording("/videos/Vid20300506090000.mp4");
    }
    void cleanup()
    {
        m_keeper.reset();
        // Drops the scripted engine results so none carry into the next test.
        ZDT_ClearScript(nullptr);
    }

    void fieldsFromTheAutoStop()
    {
        // 3725 / 3600 = 1 hour, leaving 125 s = 2 min 5 s. The fields show these unpadded, as 1, 2
        // and 5.
        m_keeper->setAutoStopSecs(3725);
        QMyRecordProperty d(nullptr, m_keeper.get());
        QCOMPARE(child<QLineEdit>(&d, "edit_hour")->text(), QString("1"));
        QCOMPARE(child<QLineEdit>(&d, "edit_minute")->text(), QString("2"));
        QCOMPARE(child<QLineEdit>(&d, "edit_second")->text(), QString("5"));
        QVERIFY(child<QCheckBox>(&d, "chk_stop")->isChecked());
        QVERIFY(child<QLineEdit>(&d, "edit_hour")->isEnabled());
        QCOMPARE(child<QLineEdit>(&d, "edit_title")->text(), QString("Vid20300506090000.mp4"));

        // Zero means no auto-stop: the fields are empty, the box is unticked and the fields are
        // disabled.
        m_keeper->setAutoStopSecs(0);
        QMyRecordProperty none(nullptr, m_keeper.get());
        QVERIFY(child<QLineEdit>(&none, "edit_hour")->text().isEmpty());
        QVERIFY(!child<QCheckBox>(&none, "chk_stop")->isChecked());
        QVERIFY(!child<QLineEdit>(&none, "edit_second")->isEnabled());
    }

    void tickedWithoutATime()
    {
        QMyRecordProperty d(nullptr, m_keeper.get());
        child<QCheckBox>(&d, "chk_stop")->setChecked(true);
        // The click handler is called directly after setChecked, so the fields follow the box
        // without a real click.
        d.onCheckStopClick();
        d.onOKClick();
        // Ticked with every field empty, OK is refused: one box is shown, the dialog's result
        // stays 0 and the keeper's auto-stop stays 0.
        QCOMPARE(m_boxes.texts(), QStringList{"Your time setting is invalid"});
        QCOMPARE(d.result(), 0);
        QCOMPARE(m_keeper->autoStopSecs(), 0);
    }

    void autoStopStored()
    {
        QMyRecordProperty d(nullptr, m_keeper.get());
        child<QCheckBox>(&d, "chk_stop")->setChecked(true);
        d.onCheckStopClick();
        child<QLineEdit>(&d, "edit_minute")->setText("2");
        child<QLineEdit>(&d, "edit_second")->setText("30");
        d.onOKClick();
        QCOMPARE(d.result(), 1);
        // 2 min 30 s gives 2 * 60 + 30 = 150 s.
        QCOMPARE(m_keeper->autoStopSecs(), 150);
        // Unticking clears the fields and the stop.
        m_keeper->setAutoStopSecs(150);
        QMyRecordProperty again(nullptr, m_keeper.get());
        child<QCheckBox>(&again, "chk_stop")->setChecked(false);
        again.onCheckStopClick();
        QVERIFY(child<QLineEdit>(&again, "edit_minute")->text().isEmpty());
        again.onOKClick();
        QCOMPARE(m_keeper->autoStopSecs(), 0);
    }

    void targetName_data()
    {
        QTest::addColumn<QString>("recording");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("target");
        const QString mp4 = "/videos/Vid20300506090000.mp4";
        const QString ts = "/videos/Vid20300506090000.ts";
        // The typed name takes the recording's extension. A name already ending in it, in any
        // case, gets the recording's own letters, so Show.MP4 becomes Show.mp4.
        QTest::newRow("no extension") << mp4 << "Show"
                                      << "/videos/Show.mp4";
        // The files list tells a video by its extension's exact letters.
        QTest::newRow("capital extension") << mp4 << "Show.MP4"
                                           << "/videos/Show.mp4";
        // Any other extension stays part of the name, and the recording's extension is appended
        // after it.
        QTest::newRow("another extension") << mp4 << "Show.mov"
                                           << "/videos/Show.mov.mp4";
        QTest::newRow("ts recording stays ts") << ts << "Show"
                                               << "/videos/Show.ts";
        QTest::newRow("ts typed as mp4") << ts << "Show.mp4"
                                         << "/videos/Show.mp4.ts";
        // Typing the recording's own name sets no target, so the marker from targetName is left in
        // place.
        QTest::newRow("own name") << mp4 << "Vid20300506090000.mp4"
                                  << "unchanged";
        // An empty name clears the target.
        QTest::newRow("cleared") << mp4 << ""
                                 << "";
    }
    void targetName()
    {
        QFETCH(QString, recording);
        QFETCH(QString, typed);
        QFETCH(QString, target);
        startRecording(recording);
        // A marker target: rows that leave the target alone show it as "unchanged".
        m_keeper->setTargetPath("unchanged");
        QMyRecordProperty d(nullptr, m_keeper.get());
        child<QLineEdit>(&d, "edit_title")->setText(typed);
        d.onOKClick();
        QCOMPARE(d.result(), 1);
        QCOMPARE(m_keeper->targetPath(), target);
    }

    void nameThatIsAPathIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        // Any slash, or a bare "..", is refused with a box. The result stays 0 and the target
        // stays empty.
        QTest::newRow("up") << "../Show";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("dot dot") << "..";
    }
    void nameThatIsAPathIsRefused()
    {
        QFETCH(QString, typed);
        QMyRecordProperty d(nullptr, m_keeper.get());
        child<QLineEdit>(&d, "edit_title")->setText(typed);
        d.onOKClick();
        QCOMPARE(d.result(), 0);
        QCOMPARE(m_boxes.texts(), QStringList{"Invalid file name"});
        QVERIFY(m_keeper->targetPath().isEmpty());
    }

    void clockAndEndOfTheRecording()
    {
        // 3 * 3600 + 4 * 60 + 5 = 11045 s, shown as 03:04:05.
        startedAgo(3 * 3600 + 4 * 60 + 5);
        QMyRecordProperty d(nullptr, m_keeper.get());
        d.timer1();
        QCOMPARE(child<QLabel>(&d, "lab_dur")->text(), QString("03:04:05"));
        // Hours are neither wrapped at 24 nor held to two digits: 360000 s shows as 100:00:00.
        startedAgo(100 * 3600);
        d.timer1();
        QCOMPARE(child<QLabel>(&d, "lab_dur")->text(), QString("100:00:00"));
        // The recording ends (stopped by its duration) while the dialog is
        // open: its name and duration would land on the next recording.
        QCOMPARE(m_keeper->stop(), 1);
        // The first tick after the stop disables OK, and a later OK sets no target on the keeper.
        d.timer1();
        QVERIFY(!child<QPushButton>(&d, "btnOK")->isEnabled());
        child<QLineEdit>(&d, "edit_title")->setText("Late");
        d.onOKClick();
        QVERIFY(m_keeper->targetPath().isEmpty());
    }
};

// The dialog's widgets need a QApplication, so the test's main is built with one.
ZD_TEST_MAIN(TestQMyRecordProperty, QApplication)
#include "tst_qmyrecordproperty.moc"
