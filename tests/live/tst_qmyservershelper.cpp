// The streaming-service presets: the menu and address list made from
// services.xconfig, on good, missing and malformed files, and the shipped one.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QUrl>

#include "cpublic.h"
#include "qmyservershelper.h"
#include "zdtestmain.h"

namespace
{

// Writes the bytes to services.xconfig in the home folder, cutting off whatever was there, and
// returns its path. Every test that calls it overwrites the same file, so each load reads only
// that test's contents. A file that cannot be opened stops the whole run through qFatal instead of
// failing one test.
QString writePresets(const QByteArray& bytes)
{
    const QString path = QDir::homePath() + "/services.xconfig";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    return path;
}

const QByteArray kTwoByTwo =
    "{"
    "  \"A\": {\"servers\": {\"a1\": \"rtmp://a/1\", \"a2\": \"rtmp://a/2\"}},"
    "  \"B\": {\"servers\": {\"b1\": \"rtmp://b/1\", \"b2\": \"rtmp://b/2\"}, \"other\": 5}"
    "}";

// The log that the loader writes its "not used" reasons to, inside the application's data folder.
QString logPath()
{
    return CPublic::GetAppDatePath() + "/Log.txt";
}

// Returns the whole log, or an empty string when it cannot be opened, as after QFile::remove when
// no line has been written since.
QString logText()
{
    QFile log(logPath());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace

class TestQMyServersHelper : public QObject
{
    Q_OBJECT

private slots:
    void menuInReverseKeyOrderWithOwnAddresses()
    {
        QMenu menu;
        // A stale entry to show that loading replaces the list: four addresses remain afterwards,
        // not five.
        QList<QString> urls{"left over"};
        QVERIFY(qmyservershelper::LoadServersFrom(writePresets(kTwoByTwo), &menu, urls));
        QCOMPARE(menu.actions().size(), 2);
        // Services come in reverse key order, so B comes before A.
        QCOMPARE(menu.actions()[0]->text(), QString("B"));
        QCOMPARE(menu.actions()[1]->text(), QString("A"));
        QStringList entries;
        QList<int> data;
        for (QAction* service : menu.actions()) {
            for (QAction* server : service->menu()->actions()) {
                entries << server->text();
                // Each server entry's data is its index into urls.
                data << server->data().toInt();
                QCOMPARE(urls.at(server->data().toInt()),
                         "rtmp://" + server->text().left(1) + "/" + server->text().mid(1));
            }
        }
        // Servers are reversed within each service as well, while the indices count up in menu
        // order, so urls[0] holds b2's address.
        QCOMPARE(entries, QStringList({"b2", "b1", "a2", "a1"}));
        QCOMPARE(data, QList<int>({0, 1, 2, 3}));
        QCOMPARE(urls.size(), 4);
    }

    void secondLoadReplacesTheAddresses()
    {
        // One list is shared by two loads into two menus. After the second load only C's single
        // address remains.
        QList<QString> urls;
        QMenu first;
        QVERIFY(qmyservershelper::LoadServersFrom(writePresets(kTwoByTwo), &first, urls));
        QMenu second;
        QVERIFY(qmyservershelper::LoadServersFrom(
            writePresets("{\"C\": {\"servers\": {\"c\": \"rtmp://c\"}}}"), &second, urls));
        QCOMPARE(urls, QList<QString>{"rtmp://c"});
    }

    void missingFileChangesNothing()
    {
        QMenu menu;
        QList<QString> urls{"kept"};
        // A missing file gives false and leaves both the list and the menu untouched.
        QVERIFY(
            !qmyservershelper::LoadServersFrom(QDir::homePath() + "/none.xconfig", &menu, urls));
        QCOMPARE(urls, QList<QString>{"kept"});
        QVERIFY(menu.actions().isEmpty());
    }

    // What cannot be used gives an empty menu, and the log says why.
    void unusableContents_data()
    {
        // Columns: the file's bytes, the expected number of top-level menu entries and urls
        // entries, and the reason expected after "not used: ".
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("services");
        QTest::addColumn<int>("addresses");
        QTest::addColumn<QString>("why"); // empty: no log line
        QTest::newRow("malformed")
            << QByteArray("{\"A\": {\"servers\": ") << 0 << 0 << "not JSON (";
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) << 0 << 0
                                << "not JSON (";
        QTest::newRow("empty") << QByteArray() << 0 << 0 << "not JSON (";
        QTest::newRow("array") << QByteArray("[1, 2]") << 0 << 0
                               << "its top level is not an object";
        QTest::newRow("null") << QByteArray("null") << 0 << 0 << "not JSON (";
        QTest::newRow("no service") << QByteArray("{}") << 0 << 0 << "it names no service";
        // From this row on, the top level names a service, so that service still gets a menu entry
        // and no reason is logged.
        QTest::newRow("no servers") << QByteArray("{\"A\": {\"x\": 1}}") << 1 << 0 << QString();
        QTest::newRow("servers not an object")
            << QByteArray("{\"A\": {\"servers\": [1]}}") << 1 << 0 << QString();
        QTest::newRow("service not an object") << QByteArray("{\"A\": 7}") << 1 << 0 << QString();
        // A server whose address is not a string still takes one urls entry, and the loop below
        // requires that entry to be empty.
        QTest::newRow("address not a string")
            << QByteArray("{\"A\": {\"servers\": {\"s\": 1}}}") << 1 << 1 << QString();
    }

    void unusableContents()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, services);
        QFETCH(int, addresses);
        QFETCH(QString, why);
        // With the log removed first, any "Streaming-service presets" line found afterwards came
        // from this load.
        QFile::remove(logPath());
        QMenu menu;
        QList<QString> urls{"old"};
        const QString path = writePresets(bytes);
        // Unusable contents still give true, unlike a missing file, and the stale "old" entry must
        // be gone.
        QVERIFY(qmyservershelper::LoadServersFrom(path, &menu, urls));
        QCOMPARE(int(menu.actions().size()), services);
        QCOMPARE(int(urls.size()), addresses);
        // Any entries that remain must be empty strings: neither the old address nor part of a new
        // one.
        for (const QString& url : urls)
            QVERIFY(url.isEmpty());
        const QString log = logText();
        if (why.isEmpty())
            QVERIFY2(!log.contains("Streaming-service presets"), qPrintable(log));
        else
            QVERIFY2(log.contains("Streaming-service presets " + path + " not used: " + why),
                     qPrintable(log));
    }

    void oversizedFileIsNotRead()
    {
        QByteArray big = kTwoByTwo;
        // Pads valid JSON with MaxFileBytes spaces, which puts the file over the limit. The load
        // still gives true, but it takes no address and logs that the file cannot be read.
        big.append(QByteArray(qmyservershelper::MaxFileBytes, ' '));
        QList<QString> urls;
        QMenu menu;
        QFile::remove(logPath());
        QVERIFY(qmyservershelper::LoadServersFrom(writePresets(big), &menu, urls));
        QVERIFY(urls.isEmpty());
        QVERIFY(logText().contains("not used: it cannot be read"));
    }

    // The file the program ships: the real ingest servers of the services
    // people stream to, each an RTMP address with a host, and the local
    // server kept for streaming to this computer.
    void shippedPresets()
    {
        QVERIFY(QFile::exists(qmyservershelper::filePath()));
        qmyservershelper loader;
        QMenu menu;
        QList<QString> urls;
        // A default loader reads the file at filePath().
        QVERIFY(loader.LoadServers(&menu, urls));
        QStringList services;
        for (QAction* service : menu.actions())
            services << service->text();
        for (const char* name :
             {"YouTube Live", "Twitch", "Facebook Live", "Vimeo", "Restream", "This computer"})
            QVERIFY2(services.contains(name), name);
        QVERIFY(urls.contains("rtmp://127.0.0.1/live"));
        for (const QString& url : urls) {
            // StrictMode rejects loosely formed addresses that the default tolerant mode would
            // accept.
            const QUrl parsed(url, QUrl::StrictMode);
            QVERIFY2(parsed.isValid(), qPrintable(url));
            QVERIFY2(parsed.scheme() == "rtmp" || parsed.scheme() == "rtmps", qPrintable(url));
            const QString host = parsed.host();
            QVERIFY2(!host.isEmpty(), qPrintable(url));
            // Rejects hosts in the example domains.
            QVERIFY2(!host.startsWith("example.") && !host.contains(".example."), qPrintable(url));
            // The live panel appends "/" and the stream key.
            QVERIFY2(!url.endsWith('/'), qPrintable(url));
        }
    }
};

// QMenu is a widget, so the test needs a QApplication rather than a core application.
ZD_TEST_MAIN(TestQMyServersHelper, QApplication)
#include "tst_qmyservershelper.moc"
