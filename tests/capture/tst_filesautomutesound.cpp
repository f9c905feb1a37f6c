// "Mute while the files manager is open", heard: the main window plays the
// test camera's tone on a sound server of the test's own; opening the files
// manager silences it, closing it brings the tone back.
#include <QTemporaryDir>

#include "capturetestsupport.h"
#include "qfilesmanagerdlg.h"
#include "qmyrecordbar.h"
#include "zdpulseserver.h"
#include "zdtestcamera.h"
#include "zdtestmain.h"

using namespace capturetest;

class TestFilesAutoMuteSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // When pulseToolsMissing returns a reason, the whole case is skipped before any server or
        // program state exists. cleanupTestCase only stops the program when m_server.pid is
        // positive.
        if (const char* why = zdtest::pulseToolsMissing())
            QSKIP(why);
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.start(m_dir.filePath("pulse").toStdString()));
        zdtest::startProgram();
        ZD_SetMainMessageCallBack(zd_message_callback, nullptr);
    }

    void cleanupTestCase()
    {
        if (m_server.pid > 0)
            zdtest::stopProgram();
    }

    void filesManagerSilencesThePreviewWhileOpen()
    {
        const DEV_NAME camera = zdtest::testCamera();
        // The profile keys are written before the window is built, so the record panel finds the
        // test camera and its microphone as the defaults.
        AfxWriteProfileString("Record", "default-video-device-name", camera.name);
        AfxWriteProfileString("Record", "default-video-device-path", camera.path);
        AfxWriteProfileString(camera.name, "audio-device-name", zdtest::testMicrophone().name);
        // Both flags are set before ZDHelperGUI is constructed: the auto-mute option and the
        // record interface the window opens on.
        g_Global.autoMuteWhenShowFilesDlg = 1;
        g_Global.isRecordInterface = 1;
        auto* win = new ZDHelperGUI(nullptr);
        auto* bar = qobject_cast<QMyRecordBar*>(win->recordPanel());
        QVERIFY(bar);
        QVERIFY(m_recording.start(m_dir.filePath("heard.raw").toStdString()));
        win->show();
        // The RMS of a sine with peak 0.12 is 0.12 / √2 ≈ 0.085. The waits count the tone as heard
        // above 80% of that, about 0.068.
        const double tone = 0.12 / 1.41421356;
        QVERIFY2(QTest::qWaitFor([&] { return m_recording.lastRms() > tone * 0.8; }, 8000),
                 qPrintable(QString::number(m_recording.lastRms())));

        bar->btnFilesClick();
        QVERIFY(QFilesManagerDlg::openInstance());
        // lastRms() >= 0 keeps a negative reading from passing as silence. Only a level below 1e-4
        // counts as muted.
        QVERIFY(QTest::qWaitFor(
            [&] { return m_recording.lastRms() >= 0 && m_recording.lastRms() < 1e-4; }, 5000));

        QFilesManagerDlg::openInstance()->close();
        // QTRY_VERIFY polls because the open instance does not clear at once after close().
        QTRY_VERIFY(!QFilesManagerDlg::openInstance());
        QVERIFY(QTest::qWaitFor([&] { return m_recording.lastRms() > tone * 0.8; }, 5000));

        m_recording.stop();
        // The engine is quieted before the window is deleted, after the recording has already been
        // stopped.
        quietEngine();
        delete win;
    }

private:
    QTemporaryDir m_dir;
    zdtest::PulseServer m_server;
    zdtest::PulseRecording m_recording;
};

ZD_TEST_MAIN(TestFilesAutoMuteSound, GlobalApplication)
#include "tst_filesautomutesound.moc"
