/*
 * Checks how the server list is stored on disk: a four-byte header followed by fixed-size records,
 * each made of four 1024-byte fields (name, address, key, room) and one flag byte. The helpers
 * build such bytes by hand and write them to the list's path. The tests then read the file back
 * after a QLiveServerAddressHelper has loaded it, changed it or been destroyed. Each test starts
 * with nothing at that path, and the inner scopes end each list's life before the file is
 * compared.
 */
#include <QFile>
#include <QtTest>

#include "liveserveraddresshelper.h"
#include "zdtestfiles.h"
#include "zdtestmain.h"

namespace
{

QByteArray header()
{
    // The header a loaded list must start with; any other four bytes, or fewer than four, give an
    // empty list (see load_data).
    return QByteArray("\xF5\xFF\xFF\xFF", 4);
}

QByteArray field(const QByteArray& text)
{
    // A zero-filled 1024-byte slot; text longer than 1024 bytes is cut, and text of exactly 1024
    // bytes fills it with no zero left after it.
    QByteArray f(1024, '\0');
    memcpy(f.data(), text.constData(), qMin<qsizetype>(text.size(), 1024));
    return f;
}

QByteArray record(const QByteArray& name, const QByteArray& address, const QByteArray& key,
                  const QByteArray& room, char flag)
{
    // 4 × 1024 + 1 = 4097 bytes per record, in the order name, address, key, room, then the flag
    // byte.
    return field(name) + field(address) + field(key) + field(room) + QByteArray(1, flag);
}

// The server list's file, as a test lays it out and reads it back.
void writeFile(const QByteArray& bytes)
{
    zdtest::writeFile(QLiveServerAddressHelper::filePath(), bytes);
}

QByteArray readFile()
{
    return zdtest::readFile(QLiveServerAddressHelper::filePath());
}

} // namespace

class TestLiveServerAddressHelper : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // failedSaveIsReportedAndLeavesThePlace leaves a directory at this path, and QFile::remove
        // does not delete directories, so removeRecursively clears it too.
        QFile::remove(QLiveServerAddressHelper::filePath());
        QDir(QLiveServerAddressHelper::filePath()).removeRecursively();
    }

    void missingFileGivesEmptyListAndHeaderOnlyFile()
    {
        {
            QLiveServerAddressHelper list;
            QCOMPARE(list.servers.size(), 0);
            // A missing file is an empty list, not a failed load, and afterwards the file holds
            // the header alone.
            QVERIFY(!list.loadFailed());
        }
        QCOMPARE(readFile(), header());
    }

    void load_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count");
        const QByteArray one = record("Home", "rtmp://server/live", "k", "", 1);
        QTest::newRow("header only") << header() << 0;
        // Records after a wrong header are not read.
        QTest::newRow("other header") << QByteArray("\xF4\xFF\xFF\xFF", 4) + one << 0;
        QTest::newRow("short header") << QByteArray("\xF5\xFF", 2) << 0;
        // Trailing bytes shorter than one 4097-byte record are ignored, as is a record cut just
        // before its flag byte (4096 bytes).
        QTest::newRow("one record and 100 bytes") << header() + one + QByteArray(100, 'x') << 1;
        QTest::newRow("record without its flag") << header() + one + one.left(4096) << 1;
        QTest::newRow("two records") << header() + one + one << 2;
    }

    void load()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        writeFile(bytes);
        QLiveServerAddressHelper list;
        QCOMPARE(list.servers.size(), count);
        if (count)
            QCOMPARE(list.servers.first()->name, QString("Home"));
    }

    void roundTripIsByteExact()
    {
        // 1023 bytes plus the terminating zero exactly fill the name field; 1024 does not fit (see
        // the next test).
        const QByteArray name1023(1023, 'n');
        const QByteArray bytes = header() +
                                 record("Home", "rtmp://server/live", "secret", "https://room", 1) +
                                 record(name1023, "rtmp://b", "", "", 0) +
                                 record("\xC3\xA9t\xC3\xA9", "rtmp://c", "k2", "", 1);
        writeFile(bytes);
        {
            QLiveServerAddressHelper list;
            QCOMPARE(list.servers.size(), 3);
            QCOMPARE(list.servers.at(0)->key, QString("secret"));
            QCOMPARE(list.servers.at(0)->roomUrl, QString("https://room"));
            QVERIFY(list.servers.at(0)->enabled);
            QCOMPARE(list.servers.at(1)->name.size(), 1023);
            QVERIFY(!list.servers.at(1)->enabled);
            QCOMPARE(list.servers.at(2)->name, QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
        }
        // After the list is destroyed the file matches the input byte for byte, so loading and
        // writing keep every field, both flag values and multi-byte text.
        QCOMPARE(readFile(), bytes);
    }

    void valueTooLongForItsFieldIsStoredEmpty()
    {
        {
            QLiveServerAddressHelper list;
            // Add still succeeds with a 1024-character name and a 2000-character room; those
            // values are written as empty fields rather than cut.
            QVERIFY(list.Add(QString(1024, 'n'), "rtmp://a", "k", true, QString(2000, 'r')));
            QVERIFY(list.Add(QString(1023, 'n'), "rtmp://b", "k", true, ""));
            QVERIFY(list.Save());
        }
        const QByteArray bytes = readFile();
        // Header plus two 4097-byte records: 4 + 8194 = 8198.
        QCOMPARE(bytes.size(), 4 + 2 * 4097);
        // Offset 4 is the first record's name field and 4 + 3072 is its room field; both stay all
        // zero.
        QCOMPARE(bytes.mid(4, 1024), QByteArray(1024, '\0'));
        QCOMPARE(bytes.mid(4 + 3072, 1024), QByteArray(1024, '\0'));
        QLiveServerAddressHelper list;
        QCOMPARE(list.servers.at(0)->name, QString());
        QCOMPARE(list.servers.at(0)->address, QString("rtmp://a"));
        QCOMPARE(list.servers.at(1)->name, QString(1023, 'n'));
    }

    void unreadableListSurvivesExitUntilChanged()
    {
        // Wrong first four bytes make the load fail and the list start empty.
        const QByteArray damaged = QByteArray("\x00\x01\x02\x03", 4) + QByteArray(5000, 'z');
        writeFile(damaged);
        {
            QLiveServerAddressHelper list;
            QVERIFY(list.loadFailed());
            QCOMPARE(list.servers.size(), 0);
        }
        // A list whose load failed and which was not changed leaves the file untouched when
        // destroyed.
        QCOMPARE(readFile(), damaged);
        {
            QLiveServerAddressHelper list;
            QVERIFY(list.Add("New", "rtmp://new", "k", true, ""));
        }
        // Once the list is changed, the damaged bytes are replaced by a file holding only the new
        // entry.
        QCOMPARE(readFile(), header() + record("New", "rtmp://new", "k", "", 1));
    }

    void failedSaveIsReportedAndLeavesThePlace()
    {
        QLiveServerAddressHelper list;
        QVERIFY(list.Add("A", "rtmp://a", "", false, ""));
        // A directory at the file's path makes writing fail; Save returns false and the directory
        // is left in place.
        QVERIFY(QDir().mkpath(QLiveServerAddressHelper::filePath()));
        QVERIFY(!list.Save());
        QVERIFY(QFileInfo(QLiveServerAddressHelper::filePath()).isDir());
    }

    void addRefusesTheSameAddressAndKey()
    {
        QLiveServerAddressHelper list;
        QVERIFY(list.Add("Home", "rtmp://server/live", "key", true, ""));
        // The same address and key are refused whatever the name or flag; a new key or a
        // differently cased address is accepted, so the comparison is case-sensitive.
        QVERIFY(!list.Add("Other name", "rtmp://server/live", "key", false, ""));
        QVERIFY(list.Add("Home", "rtmp://server/live", "key2", true, ""));
        QVERIFY(list.Add("Home", "RTMP://server/live", "key", true, ""));
        QCOMPARE(list.servers.size(), 3);
        // The last argument is an index that IsDouble skips: with 0 the only match, entry 0, is
        // ignored; with 1 it is found.
        QVERIFY(!list.IsDouble("x", "rtmp://server/live", "key", 0));
        QVERIFY(list.IsDouble("x", "rtmp://server/live", "key", 1));
    }

    void rowsHideTheKey()
    {
        QLiveServerAddressHelper list;
        QVERIFY(list.Add("Home", "rtmp://server/live", "verysecret", true, "https://room"));
        QList<QString> rows{"stale"};
        list.getStrings(rows);
        QCOMPARE(rows, QList<QString>{"Home (rtmp://server/live/*******)"});
        QString name = "n", address, key, room;
        bool enabled = false;
        // An index past the end returns false and leaves the output arguments as they were.
        QVERIFY(!list.getAt(1, name, address, key, enabled, room));
        QCOMPARE(name, QString("n"));
        QVERIFY(list.getAt(0, name, address, key, enabled, room));
        QCOMPARE(key, QString("verysecret"));
        QVERIFY(enabled);
        QCOMPARE(room, QString("https://room"));
    }
};

ZD_TEST_MAIN(TestLiveServerAddressHelper, QCoreApplication)
#include "tst_liveserveraddresshelper.moc"
