// The record keeper on its own, with a plain window in the main window's
// place: the messages a recording's start, clock and stop send to the
// window, and the entry of the finished file.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include "capturetestsupport.h"
#include "qmyfileshelper.h"
#include "zdtestmain.h"

using namespace capturetest;

class TestRecordKeeper : public QObject
{
    Q_OBJECT

    QWidget* m_main = nullptr;
    MessageSpy* m_spy = nullptr;
    RecordKeeper* m_keeper = nullptr;

    const FILE_ITEM* lastEntry() const
    {
        const QList<FILE_ITEM*>& files = g_Global.pFilesCatalog->files;
        return files.isEmpty() ? nullptr : files.last();
    }

private slots:
    void initTestCase()
    {
        InitGlobalSettings();
        m_main = new QWidget;
        AfxSetMainWindow(m_main);
        m_spy = new MessageSpy(m_main);
        m_keeper = new RecordKeeper(m_main);
    }

    void cleanupTestCase()
    {
        AfxSetMainWindow(nullptr);
        delete m_main;
        ReleaseGlobalSettings();
    }

    void init()
    {
        ZDT_ClearScript(nullptr);
        ZDT_ScriptResult("ZD_StartRecord", 1);
        g_Global.recSaveTo = CPublic::GetMyVideoPath();
        g_Global.recFormat = 0;
        g_Global.recSplitMB = 0;
        g_Global.recWidth = 640;
        g_Global.recHeight = 360;
        g_Global.recFps = 25;
        g_Global.recTargetPath.clear();
        g_Global.recAutoStopSecs = 0;
        QCoreApplication::processEvents();
        m_spy->seen.clear();
    }

    void cleanup()
    {
        m_keeper->stop();
        QVERIFY(!m_keeper->clock()->isActive());
    }

    // The window hears the start, the clock's seconds as they pass, and the
    // stop before stop() returns; the file is listed with its size and
    // settings.
    void startClockAndStopReachTheWindow()
    {
        QElapsedTimer ran;
        ran.start();
        QCOMPARE(m_keeper->start(), 1);
        const QString path = g_Global.recFilePath;
        writeFile(path, QByteArray(5000, 'v'));
        QTRY_COMPARE_WITH_TIMEOUT(m_spy->of(MSG_RECORD_STATE).size() >= 2, true, 5000);
        QCOMPARE(m_spy->of(MSG_RECORD_STATE).first().wParam, 0);
        const Seen second = m_spy->of(MSG_RECORD_STATE).at(1);
        QCOMPARE(second.wParam, 2);
        // Whole seconds of the wall clock: at most those that have passed.
        QVERIFY2(second.lParam >= 0 && second.lParam <= ran.elapsed() / 1000 + 1,
                 qPrintable(QString::number(second.lParam)));

        const int before = int(g_Global.pFilesCatalog->files.size());
        QCOMPARE(m_keeper->stop(), 1);
        QCOMPARE(m_spy->of(MSG_RECORD_STATE).last().wParam, 1);
        QVERIFY(!m_keeper->clock()->isActive());
        QCOMPARE(int(g_Global.pFilesCatalog->files.size()), before + 1);
        QCOMPARE(FileItemPath(lastEntry()), path);
        const QString info = FileItemText(lastEntry()->info, sizeof lastEntry()->info);
        QVERIFY2(info.contains(",640x360,25fps,"), qPrintable(info));
        QVERIFY(QFileInfo::exists(path));
    }
};

ZD_TEST_MAIN(TestRecordKeeper, GlobalApplication)
#include "tst_recordkeeper.moc"
