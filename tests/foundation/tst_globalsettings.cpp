/*
 * Runs the whole program in this process through zdtest::startProgram and stopProgram, and checks
 * the files it writes and the globals it sets. init wipes the data folder before every test, so
 * each run starts with no settings, lists or log. The tests cover a fresh start writing every
 * store, prepared lists read back and written out unchanged, damaged lists left untouched, profile
 * reads racing the shutdown, and the share port deciding g_Global.dudRunning.
 */
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QThread>
#include <QtEndian>
#include <QtTest>
#include <atomic>

#include "cpublic.h"
#include "globalsettings.h"
#include "liveserveraddresshelper.h"
#include "qmyfileshelper.h"
#include "qmyfilterhelper.h"
#include "qmytimerhelper.h"
#include "stdafx.h"
#include "vazURIdav.h"
#include "zdloopbackport.h"
#include "zdprogramstate.h"
#include "zdtestfiles.h"
#include "zdtestmain.h"

namespace
{

QString dataPath(const QString& name)
{
    // Paths are built under the program's data folder, the one init clears.
    return CPublic::GetAppDatePath() + "/" + name;
}

using zdtest::readFile;
using zdtest::writeFile;

// Builds one 4097-byte, zero-filled server record. The name starts at offset 0, the address at
// offset 1024, and byte 4096 is set to 1. The name must fit in 1024 bytes and the address in 3072.
QByteArray serverRecord(const QByteArray& name, const QByteArray& address)
{
    QByteArray r(4097, '\0');
    memcpy(r.data(), name.constData(), name.size());
    memcpy(r.data() + 1024, address.constData(), address.size());
    r[4096] = 1;
    return r;
}

QString lastLogLine()
{
    // trimmed() drops the final newline, so the last element is the last line written. A missing
    // or empty log yields an empty string.
    const QList<QByteArray> lines = readFile(dataPath("Log.txt")).trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromUtf8(lines.last());
}

} // namespace

class TestGlobalSettings : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QDir data(CPublic::GetAppDatePath());
        // Removed and made again, so every test starts from an empty data folder.
        data.removeRecursively();
        QDir().mkpath(data.path());
    }

    void freshStartAndShutDownWriteEveryStore()
    {
        zdtest::startProgram();
        QVERIFY(g_Global.hCore);
        QVERIFY(g_pIni);
        QVERIFY(g_Global.pRecordTimers && g_Global.pLiveTimers && g_Global.pFilterStore &&
                g_Global.pFilesCatalog && g_Global.pServerList);
        QCOMPARE(g_Global.pRecordTimers->name, QString("RecordTimer"));
        QCOMPARE(g_Global.pLiveTimers->name, QString("LiveRecTimer"));
        QCOMPARE(g_Global.dudRunning, 0);
        // Both timer files are written at start as four zero bytes.
        QCOMPARE(readFile(dataPath("CacheData/RecordTimer.dat")), QByteArray(4, '\0'));
        QCOMPARE(readFile(dataPath("CacheData/LiveRecTimer.dat")), QByteArray(4, '\0'));

        zdtest::stopProgram();
        // After stop, every global pointer is null, and profile reads return the given default
        // because no settings object is left.
        QVERIFY(!g_pIni);
        QVERIFY(!g_Global.hCore);
        QVERIFY(!g_Global.pRecordTimers && !g_Global.pLiveTimers && !g_Global.pFilterStore &&
                !g_Global.pFilesCatalog && !g_Global.pServerList);
        QCOMPARE(AfxGetProfileInt("RECORD", "width", 5), 5);

        QSettings ini(dataPath("setting.ini"), QSettings::IniFormat);
        // The key count must match the full set of defaults written at shutdown, so adding or
        // dropping a default changes this number.
        QCOMPARE(ini.allKeys().size(), 49);
        QCOMPARE(ini.value("DUD/server-port").toInt(), 9875);
        QVERIFY(QFileInfo::exists(dataPath("files.dat")));
        QCOMPARE(readFile(dataPath("files.dat")).size(), 0);
        QCOMPARE(readFile(dataPath("rtmpserver")), QByteArray("\xF5\xFF\xFF\xFF", 4));
        QVERIFY(QFileInfo(dataPath("Thumbs")).isDir());
        // Only the last 46 characters are compared, the exit banner, whatever precedes it on the
        // line.
        QCOMPARE(lastLogLine().right(46),
                 QString("******************EXIT************************"));
    }

    void storesKeepTheUsersLists()
    {
        QDir().mkpath(dataPath("CacheData"));
        // A server list made of the same header that a fresh run writes, followed by one record.
        const QByteArray servers =
            QByteArray("\xF5\xFF\xFF\xFF", 4) + serverRecord("Home", "rtmp://127.0.0.1/live");
        writeFile(dataPath("rtmpserver"), servers);
        const QString clip = dataPath("clip.mp4");
        writeFile(clip, "x");
        // A 464-byte catalog entry with the path of an existing file at offset 192.
        QByteArray entry(464, '\0');
        memcpy(entry.data() + 192, clip.toUtf8().constData(), clip.toUtf8().size());
        writeFile(dataPath("files.dat"), entry);
        // Two little-endian 32-bit ones at offsets 0 and 4, then the name at offset 8, for 268
        // bytes in all.
        QByteArray schedule(4 + 264, '\0');
        qToLittleEndian<qint32>(1, schedule.data());
        qToLittleEndian<qint32>(1, schedule.data() + 4);
        memcpy(schedule.data() + 8, "Mine", 4);
        writeFile(dataPath("CacheData/RecordTimer.dat"), schedule);

        zdtest::startProgram();
        QCOMPARE(g_Global.pServerList->servers.size(), 1);
        QCOMPARE(g_Global.pFilesCatalog->files.size(), 1);
        QCOMPARE(g_Global.pRecordTimers->schedules.size(), 1);
        QCOMPARE(g_Global.pRecordTimers->schedules.first()->name, QString("Mine"));
        zdtest::stopProgram();

        // Each store must be written back byte for byte as it was prepared.
        QCOMPARE(readFile(dataPath("rtmpserver")), servers);
        QCOMPARE(readFile(dataPath("files.dat")), entry);
        QCOMPARE(readFile(dataPath("CacheData/RecordTimer.dat")), schedule);
    }

    void damagedListsSurviveARun()
    {
        QDir().mkpath(dataPath("CacheData"));
        // This server list doesn't start with the header a fresh run writes; it must load no
        // servers and stay on disk unchanged.
        const QByteArray damaged("\x01\x02\x03\x04garbage", 11);
        writeFile(dataPath("rtmpserver"), damaged);
        // A timer file of only four bytes, which must also survive the run unchanged.
        writeFile(dataPath("CacheData/LiveRecTimer.dat"), QByteArray("\x05\x00\x00\x00", 4));
        zdtest::startProgram();
        QCOMPARE(g_Global.pServerList->servers.size(), 0);
        zdtest::stopProgram();
        QCOMPARE(readFile(dataPath("rtmpserver")), damaged);
        QCOMPARE(readFile(dataPath("CacheData/LiveRecTimer.dat")),
                 QByteArray("\x05\x00\x00\x00", 4));
    }

    // The news thread reads one profile value while the program may be
    // closing; the read must see the settings object or none, never a freed
    // one.
    void profileReadsDuringShutDownAreSafe()
    {
        zdtest::startProgram();
        // The reader accepts 1, the value written here, or 0, the default once the settings are
        // gone. Any other value stops the whole run through qFatal.
        AfxWriteProfileInt("POPUPAD", "42", 1);
        std::atomic<bool> stop{false};
        std::atomic<int> reads{0};
        QThread* reader = QThread::create([&] {
            while (!stop) {
                const int v = AfxGetProfileInt("POPUPAD", "42", 0);
                if (v != 0 && v != 1)
                    qFatal("profile read gave %d", v);
                ++reads;
            }
        });
        reader->start();
        // Waits until reads are running, so that stopProgram overlaps them.
        QTRY_VERIFY(reads > 100);
        zdtest::stopProgram();
        const int after = reads;
        // Reads must go on for at least 100 more after the shutdown, so a read that hangs or
        // crashes fails here.
        QTRY_VERIFY(reads > after + 100);
        QCOMPARE(AfxGetProfileInt("POPUPAD", "42", 7), 7);
        // The loop is told to stop before the wait; without it the wait would time out.
        stop = true;
        QVERIFY(reader->wait(5000));
        delete reader;
    }

    void sharePortDecidesDudRunning_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::newRow("taken port") << true;
        QTest::newRow("free port") << false;
    }

    void sharePortDecidesDudRunning()
    {
        QFETCH(bool, taken);
        // holder listens on a loopback port. For the free row it is released before the program
        // starts, so the same port number is free.
        zdtest::LoopbackListener holder;
        QVERIFY(holder.port > 0);
        if (!taken)
            holder.release();
        {
            // The scope ends before startProgram, so this QSettings writes the file before the
            // program reads it.
            QSettings ini(dataPath("setting.ini"), QSettings::IniFormat);
            ini.setValue("DUD/enable-server", 1);
            ini.setValue("DUD/server-port", holder.port);
        }
        zdtest::startProgram();
        // A taken port gives 0 and a free one gives 1, both in the global and in ZD_IsDUDRunning,
        // which returns a positive value when it has written the state.
        QCOMPARE(g_Global.dudRunning, taken ? 0 : 1);
        int running = -1;
        QVERIFY(ZD_IsDUDRunning(g_Global.hCore, &running) > 0);
        QCOMPARE(running, taken ? 0 : 1);
        zdtest::stopProgram();
        QCOMPARE(lastLogLine().right(46),
                 QString("******************EXIT************************"));
        // Reset so that the next row starts from 0.
        g_Global.dudRunning = 0;
    }
};

ZD_TEST_MAIN(TestGlobalSettings, QApplication)
#include "tst_globalsettings.moc"
