/*
 * Runs the filter chains that QMyFilters and QMyFilterHelper hold against the engine, which
 * initTestCase starts once and cleanupTestCase releases. Each test checks what reaches the engine
 * through its call trace (ZDT_ReadTrace) or its Log.txt. init clears every filter and the trace
 * before each test, so a trace holds only the calls that test made. The default of each kind, and
 * its parameters at their bounds, must be accepted. A refused colour key and a custom filter that
 * writes a file must show up in the log, whether the filter was typed or loaded from the chain's
 * stored file.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "cpublic.h"
#include "qmyfilterhelper.h"
#include "stdafx.h"
#include "vazURIdav.h"
#include "vazURIdav_test.h"
#include "zdfilterstore.h"
#include "zdtestmain.h"

// Lets QTest data columns carry a whole FILTERITEM per row.
Q_DECLARE_METATYPE(FILTERITEM)

namespace
{

// The id defaults to 1; tests that trace, edit or delete by id pass their own so the trace lines
// can be told apart.
FILTERITEM make(uint32_t type, uint32_t id = 1)
{
    return zdtest::defaultFilter(type, id);
}

// UpdateFilterDataText rebuilds the command and name from the changed parameters; without it the
// item would still carry its default's command and the engine would be tested on the wrong string.
template <typename Change> FILTERITEM variant(uint32_t type, Change change)
{
    FILTERITEM item = make(type);
    change(item.params);
    UpdateFilterDataText(&item);
    return item;
}

QString trace()
{
    // Called with no buffer, ZDT_ReadTrace returns the trace's length; one extra zero byte keeps
    // the text terminated for fromUtf8.
    const int n = ZDT_ReadTrace(nullptr, 0);
    QByteArray buffer(n + 1, '\0');
    ZDT_ReadTrace(buffer.data(), buffer.size());
    return QString::fromUtf8(buffer.constData());
}

QByteArray logText()
{
    // A log that is missing or cannot be opened reads as empty, so the contains checks on it fail
    // instead of the test stopping.
    QFile log(CPublic::GetAppDatePath() + "/Log.txt");
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

} // namespace

// The chains of the filter store against the real engine: what reaches it,
// and that every string the filter kinds build is one libavfilter takes.
class TestFilterEngine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QByteArray data = CPublic::GetAppDatePath().toLocal8Bit();
        // Every test uses this handle, so the whole run depends on ZD_Initalize returning 1 here.
        QCOMPARE(ZD_Initalize(&g_Global.hCore, data.constData(), "/nonexistent", "/nonexistent",
                              "ZDHelper", "test"),
                 1);
    }
    void cleanupTestCase() { ZD_Release(&g_Global.hCore); }
    void init()
    {
        // FILTER_ID_ALL with no layer removes every filter; the trace is cleared after that call,
        // so the delete does not show in the test's own trace.
        ZD_DeleteFilter(g_Global.hCore, nullptr, FILTER_ID_ALL);
        ZDT_ClearTrace();
    }

    void everyKindAtItsExtremes_data()
    {
        QTest::addColumn<FILTERITEM>("item");
        QTest::addColumn<bool>("accepted");
        // Kinds 0 to 8, each with its defaults; the rows after push single parameters to the ends
        // of their ranges.
        for (uint32_t type = 0; type <= 8; ++type)
            QTest::addRow("kind %u default", type) << make(type) << true;
        QTest::newRow("blur 0") << variant(1, [](FILTER_PARAMS& p) { p.radius = 0; }) << true;
        QTest::newRow("blur 100") << variant(1, [](FILTER_PARAMS& p) { p.radius = 100; }) << true;
        for (float v : {-1.0f, 1.0f}) {
            QTest::addRow("balance %+.0f", double(v)) << variant(2, [v](FILTER_PARAMS& p) {
                for (int i = 0; i < 3; ++i)
                    p.balance.r[i] = p.balance.g[i] = p.balance.b[i] = v;
                p.balance.range = 2;
            }) << true;
        }
        QTest::newRow("equalizer low") << variant(4, [](FILTER_PARAMS& p) {
            p.eq = {-1.0f, -1.0f, 0.0f, 0.1f, 0.1f, 0.1f, 0.1f, 0.0f};
        }) << true;
        QTest::newRow("equalizer high") << variant(4, [](FILTER_PARAMS& p) {
            p.eq = {3.0f, 1.0f, 3.0f, 10.0f, 10.0f, 10.0f, 10.0f, 1.0f};
        }) << true;
        for (int style = 0; style <= 2; ++style)
            QTest::addRow("style %d", style)
                << variant(7, [style](FILTER_PARAMS& p) { p.style = style; }) << true;
        QTest::newRow("key white, full") << variant(8, [](FILTER_PARAMS& p) {
            p.colorKey = {0xFFFFFFu, 100, 100};
        }) << true;
        QTest::newRow("key black, no blend") << variant(8, [](FILTER_PARAMS& p) {
            p.colorKey = {0u, 1, 0};
        }) << true;
        // libavfilter takes a similarity from 0.00001 up: the slider's 0 is
        // refused by the engine, and the refusal is logged by both sides.
        QTest::newRow("key similarity 0")
            << variant(8, [](FILTER_PARAMS& p) { p.colorKey.similarity = 0; }) << false;
        QTest::newRow("custom text")
            << variant(0, [](FILTER_PARAMS& p) { strcpy(p.text, "hue=s=0"); }) << true;
    }

    void everyKindAtItsExtremes()
    {
        QFETCH(FILTERITEM, item);
        QFETCH(bool, accepted);
        QMyFilters chain("Extremes");
        const int index = chain.addFilter(item);
        // addFilter returns the new entry's index, or a negative value when refused; a refusal
        // must be logged twice, once by the engine and once by the store, both times with the same
        // command string.
        QCOMPARE(index >= 0, accepted);
        if (!accepted) {
            const QByteArray log = logText();
            const QByteArray cmd = FilterItemCmd(item);
            QVERIFY(log.contains("Filter refused: " + cmd));
            QVERIFY(log.contains("add filter failed. " + cmd));
        }
    }

    // A custom filter that would write a file while libavfilter makes it,
    // entered in the editor or read from a .filter file: the engine refuses
    // it before anything is made, and no file appears.
    void customFilterWritingAFileDoesNothing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString made = dir.filePath("made");
        const QByteArray text = ("metadata=mode=print:file=" + made).toLocal8Bit();
        const FILTERITEM item = variant(
            0, [&](FILTER_PARAMS& p) { qstrncpy(p.text, text.constData(), sizeof(p.text)); });

        QMyFilters typed("Typed");
        FILTERITEM hue = variant(0, [](FILTER_PARAMS& p) { strcpy(p.text, "hue=s=0"); });
        // Giving hue the id 41 lets the refused text also be tried as an edit of an entry that
        // exists: the add returns -1 and the edit returns false.
        hue.id = 41;
        QVERIFY(typed.addFilter(hue) >= 0);
        QCOMPARE(typed.addFilter(item), -1);
        FILTERITEM edited = item;
        edited.id = 41;
        QVERIFY(!typed.EditFilter(41, &edited));

        QMyFilters stored("Stored");
        QVERIFY(QDir().mkpath(QFileInfo(stored.filePath()).path()));
        QFile file(stored.filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The refused item is written in the store's own file format, so loadDeviceFilters reads
        // it back and ApplyAllFilters hands it on, where it must be refused again.
        const QByteArray bytes = QMyFilters::SerializeFilters({item});
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        QVERIFY(stored.loadDeviceFilters());
        stored.ApplyAllFilters();

        QVERIFY(!QFile::exists(made));
        QVERIFY(logText().contains("Filter refused: " + text));
    }

    void applyAllSendsTheChainInOrder()
    {
        QMyFilters chain("Apply");
        QVERIFY(chain.addFilter(make(FILTER_BOXBLUR, 11)) >= 0);
        QVERIFY(chain.addFilter(make(FILTER_VFLIP, 12)) >= 0);
        QVERIFY(chain.addFilter(make(FILTER_HFLIP, 13)) >= 0);
        // A disabled entry keeps its place in the list with enabled 0, and ApplyAllFilters still
        // sends it, marked enabled=0.
        chain.EnableFilter(12, false);
        QCOMPARE(chain.filterList.at(1).enabled, 0u);
        ZDT_ClearTrace();
        chain.ApplyAllFilters();
        // One delete of all (FILTER_ID_ALL prints as 4294967295), then each entry in list order;
        // the blur carries its default radius, 50.
        QCOMPARE(trace(), QString("ZD_DeleteFilter(pip=,id=4294967295)\n"
                                  "ZD_AddFilter(pip=,type=1,enabled=1,cmd=boxblur=50,id=11)\n"
                                  "ZD_AddFilter(pip=,type=5,enabled=0,cmd=vflip,id=12)\n"
                                  "ZD_AddFilter(pip=,type=6,enabled=1,cmd=hflip,id=13)\n"));
    }

    void emptyChainOnlyClears()
    {
        QMyFilterHelper store;
        // The chain for "NULL" holds no filters here, so applying it sends only the clearing
        // delete.
        QMyFilters* chain = store.getDeviceFilters("NULL");
        chain->ApplyAllFilters();
        QCOMPARE(trace(), QString("ZD_DeleteFilter(pip=,id=4294967295)\n"));
    }

    void layerChainsNameTheirLayer()
    {
        QMyFilters chain("4711");
        // setPipDevName fills the pip field of each call; the other chains leave it empty.
        // DelFilter sends one delete for the id and empties the list.
        chain.setPipDevName("4711");
        QVERIFY(chain.addFilter(make(FILTER_VFLIP, 21)) >= 0);
        chain.DelFilter(21);
        QCOMPARE(trace(), QString("ZD_AddFilter(pip=4711,type=5,enabled=1,cmd=vflip,id=21)\n"
                                  "ZD_DeleteFilter(pip=4711,id=21)\n"));
        QVERIFY(chain.filterList.isEmpty());
    }

    void editOnlyForTheSameKind()
    {
        QMyFilters chain("Edit");
        QVERIFY(chain.addFilter(make(FILTER_BOXBLUR, 31)) >= 0);
        ZDT_ClearTrace();
        FILTERITEM other = make(FILTER_COLORSTYLE, 31);
        // The same id with another kind, and an id that is not in the list: neither the edits nor
        // the delete reach the engine.
        chain.EditFilter(31, &other);
        chain.EditFilter(99, &other);
        chain.DelFilter(99);
        QCOMPARE(trace(), QString());
        FILTERITEM blur = chain.filterList.first();
        blur.params.radius = 7;
        // The rebuilt text makes the edit carry boxblur=7, and the list entry takes the new radius
        // too.
        UpdateFilterDataText(&blur);
        chain.EditFilter(31, &blur);
        QCOMPARE(trace(), QString("ZD_EditFilter(pip=,id=31,cmd=boxblur=7)\n"));
        QCOMPARE(chain.filterList.first().params.radius, 7);
    }
};

ZD_TEST_MAIN(TestFilterEngine, QCoreApplication)
#include "tst_filterengine.moc"
