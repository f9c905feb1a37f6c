/*
 * Exercises the per-device filter chains: a store that hands out one chain per exact device key,
 * and each chain's file, which is a four-byte little-endian record count followed by whole
 * FILTERITEM records copied byte for byte. The tests write crafted files with writeFile, then call
 * loadDeviceFilters and saveDeviceFilters and compare the list or the bytes. They also cover how
 * ids are handed out and refused, where the file lands for an awkward key, and how the overlay
 * device name is stored.
 */
#include <QFile>
#include <QtEndian>
#include <QtTest>

#include "qmyfilterhelper.h"
#include "zdfilterstore.h"
#include "zdtestfiles.h"
#include "zdtestmain.h"

namespace
{

// The header of a chain file, e.g. count(2) gives the bytes 02 00 00 00, so a test can fake any
// count, including negative or huge ones.
QByteArray count(qint32 n)
{
    char raw[4];
    qToLittleEndian<qint32>(n, raw);
    return QByteArray(raw, 4);
}

using zdtest::defaultFilter;

// Copies the record's in-memory bytes, padding included, so a crafted file holds exactly what a
// save of the same item would write.
QByteArray raw(const FILTERITEM& item)
{
    return QByteArray(reinterpret_cast<const char*>(&item), sizeof(item));
}

using zdtest::readFile;
using zdtest::writeFile;

} // namespace

class TestQMyFilters : public QObject
{
    Q_OBJECT
private slots:
    // A lookup creates the chain the first time and returns the same pointer for the same key
    // after that; "cam" differs only in case, so it gets a second entry.
    void chainsAreKeyedExactly()
    {
        QMyFilterHelper store;
        QMyFilters* cam = store.getDeviceFilters("Cam");
        QVERIFY(cam);
        QCOMPARE(store.getDeviceFilters("Cam"), cam);
        QVERIFY(store.getDeviceFilters("cam") != cam);
        QCOMPARE(store.deviceFilters.size(), 2);
        QCOMPARE(cam->pip, static_cast<const char*>(nullptr));
        QVERIFY(cam->filterList.isEmpty());
    }

    // A chain with no filters saves as the count alone; loading that file empties a list that
    // already held an item.
    void emptyChainIsTheCountAlone()
    {
        QMyFilters chain("Empty");
        QVERIFY(chain.saveDeviceFilters());
        QCOMPARE(readFile(chain.filePath()), count(0));
        chain.filterList.append(defaultFilter(FILTER_VFLIP, 7));
        QVERIFY(chain.loadDeviceFilters());
        QVERIFY(chain.filterList.isEmpty());
    }

    // Save must write back every byte it loaded, including the filler bytes past the first twelve
    // of params and a disabled flag, so the output equals the input.
    void roundTripIsByteExact()
    {
        QMyFilters chain("Round trip");
        FILTERITEM blur = defaultFilter(FILTER_BOXBLUR, 100);
        FILTERITEM key = defaultFilter(FILTER_COLORKEY, 200);
        key.enabled = 0;
        memset(key.params.raw + 12, 0x5A, sizeof(key.params.raw) - 12); // unused bytes kept
        const QByteArray bytes = count(2) + raw(blur) + raw(key);
        writeFile(chain.filePath(), bytes);
        QVERIFY(chain.loadDeviceFilters());
        QCOMPARE(chain.filterList.size(), 2);
        QCOMPARE(chain.filterList.at(1).enabled, 0u);
        QVERIFY(chain.saveDeviceFilters());
        QCOMPARE(readFile(chain.filePath()), bytes);
    }

    // Each row is a file's bytes and the number of records the load keeps; load returns true for
    // all of them. E.g. a count of 3 over two records keeps 2, and a count of 1 over two keeps 1,
    // so the smaller of the count and the records present wins.
    void load_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("records");
        const QByteArray one = raw(defaultFilter(FILTER_HFLIP, 1));
        const QByteArray two = raw(defaultFilter(FILTER_VFLIP, 2));
        QTest::newRow("count 3, two records") << count(3) + one + two << 2;
        QTest::newRow("trailing partial record") << count(3) + one + two.left(1000) << 1;
        // A count near the int32 maximum with no record bytes behind it gives an empty chain.
        QTest::newRow("huge count in a 4-byte file") << count(0x7FFFFFFF) << 0;
        QTest::newRow("negative count") << count(-4) + one << 0;
        QTest::newRow("count below the records") << count(1) + one + two << 1;
        QTest::newRow("no count") << QByteArray("\x01", 1) << 0;
        QTest::newRow("empty file") << QByteArray() << 0;
    }

    void load()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, records);
        QMyFilters chain("Loaded");
        writeFile(chain.filePath(), bytes);
        QVERIFY(chain.loadDeviceFilters());
        QCOMPARE(chain.filterList.size(), records);
    }

    // A missing file makes load return false, and the list is still emptied.
    void missingFileGivesFalseAndAnEmptyChain()
    {
        QMyFilters chain("Never saved");
        chain.filterList.append(defaultFilter(FILTER_VFLIP, 3));
        QVERIFY(!chain.loadDeviceFilters());
        QVERIFY(chain.filterList.isEmpty());
    }

    // Ids 0, 0 and the all-id are loaded: the first keeps 0, and the others get ids that repeat
    // none and are not the all-id.
    void repeatedIdsFromAFileAreMadeDistinct()
    {
        QMyFilters chain("Old ids");
        const QByteArray bytes = count(3) + raw(defaultFilter(FILTER_HFLIP, 0)) +
                                 raw(defaultFilter(FILTER_VFLIP, 0)) +
                                 raw(defaultFilter(FILTER_SEPIA, FILTER_ID_ALL));
        writeFile(chain.filePath(), bytes);
        QVERIFY(chain.loadDeviceFilters());
        QCOMPARE(chain.filterList.size(), 3);
        QCOMPARE(chain.filterList.at(0).id, 0u);
        QSet<uint32_t> ids;
        for (const FILTERITEM& f : chain.filterList) {
            QVERIFY(f.id != FILTER_ID_ALL);
            ids.insert(f.id);
        }
        QCOMPARE(ids.size(), 3);
    }

    // NewFilterId skips ids in the list; GetIdxByFID is negative for an id that no item has.
    void newIdsAreNeverTakenNorTheAllId()
    {
        QMyFilters chain("Ids");
        const uint32_t first = chain.NewFilterId();
        QVERIFY(first != FILTER_ID_ALL);
        chain.filterList.append(defaultFilter(FILTER_HFLIP, first));
        chain.filterList.append(defaultFilter(FILTER_HFLIP, first + 1));
        chain.filterList.append(defaultFilter(FILTER_HFLIP, first + 2));
        const uint32_t next = chain.NewFilterId();
        QVERIFY(chain.GetIdxByFID(next) < 0);
        QVERIFY(next != FILTER_ID_ALL);
    }

    // addFilter returns -1 and leaves the list as it was, both for an id already in use and for
    // the all-id.
    void addRefusesTheAllIdAndTakenIds()
    {
        QMyFilters chain("Refusals");
        chain.filterList.append(defaultFilter(FILTER_HFLIP, 5));
        QCOMPARE(chain.addFilter(defaultFilter(FILTER_VFLIP, 5)), -1);
        QCOMPARE(chain.addFilter(defaultFilter(FILTER_VFLIP, FILTER_ID_ALL)), -1);
        QCOMPARE(chain.filterList.size(), 1);
        QCOMPARE(chain.filterList.first().type, uint32_t(FILTER_HFLIP));
    }

    // Even with "../" and "/" in the key, the saved file's folder is CacheData.
    void keyWithASlashStaysInTheCacheFolder()
    {
        QMyFilters chain("../USB/Cam");
        QVERIFY(chain.saveDeviceFilters());
        const QFileInfo info(chain.filePath());
        QVERIFY(info.exists());
        QVERIFY(info.absolutePath().endsWith("/CacheData"));
    }

    // A folder sitting at the file's path makes the save fail, and the folder is left in place.
    void failedSaveReportsFalse()
    {
        QMyFilters chain("Blocked");
        QVERIFY(QDir().mkpath(chain.filePath()));
        QVERIFY(!chain.saveDeviceFilters());
        QVERIFY(QFileInfo(chain.filePath()).isDir());
    }

    // pip points at the pipDevName buffer, which keeps at most 255 characters of the name given.
    void overlayNameIsBoundedAndKept()
    {
        QMyFilters chain("Layer");
        chain.setPipDevName("12345");
        QCOMPARE(QByteArray(chain.pip), QByteArray("12345"));
        chain.setPipDevName(QString(300, 'k'));
        QCOMPARE(qstrlen(chain.pip), 255u);
        QCOMPARE(chain.pip, static_cast<const char*>(chain.pipDevName));
    }
};

ZD_TEST_MAIN(TestQMyFilters, QCoreApplication)
#include "tst_qmyfilters.moc"
