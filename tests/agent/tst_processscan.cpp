// The instance tag the agent reads from another process's environment
// (/proc/<pid>/environ) is the one that process itself goes by: the C
// library's getenv, which takes the first entry of a name. Each environment
// is also put in place as this process's own, so that getenv is asked too.
#include "processscan.h"

#include <QtTest>

#include <unistd.h>

extern char** environ;

namespace
{

// The environment's bytes as /proc gives them: each entry ends with NUL.
QByteArray environBytes(const QByteArrayList& entries)
{
    QByteArray bytes;
    for (const QByteArray& entry : entries)
        bytes += entry + '\0';
    return bytes;
}

InstanceTagScan scanInPieces(const QByteArray& bytes, qsizetype piece)
{
    InstanceTagScan scan;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        ScanInstanceTag(scan, bytes.constData() + at, size_t(qMin(piece, bytes.size() - at)));
    return scan;
}

// The tag a process with this environment goes by ("" for none).
QByteArray ownTagUnder(QByteArrayList entries)
{
    std::vector<char*> environment;
    for (QByteArray& entry : entries)
        environment.push_back(entry.data());
    environment.push_back(nullptr);
    char** const saved = environ;
    environ = environment.data();
    const QByteArray tag = zd_instance_tag();
    environ = saved;
    return tag;
}

} // namespace

class TstProcessScan : public QObject
{
    Q_OBJECT

private slots:
    void instanceTagAsTheProcessReadsIt_data()
    {
        QTest::addColumn<QByteArrayList>("entries");
        QTest::addColumn<QByteArray>("tag");
        const QByteArray longest(ZD_INSTANCE_TAG_MAX, 'a');
        QTest::newRow("none") << QByteArrayList{"PATH=/usr/bin", "HOME=/root"} << QByteArray();
        QTest::newRow("one") << QByteArrayList{"PATH=/usr/bin", "ZD_INSTANCE_TAG=ci_1", "HOME=/"}
                             << QByteArray("ci_1");
        QTest::newRow("twice: the first")
            << QByteArrayList{"ZD_INSTANCE_TAG=first", "PATH=/usr/bin", "ZD_INSTANCE_TAG=second"}
            << QByteArray("first");
        QTest::newRow("an empty first: none")
            << QByteArrayList{"ZD_INSTANCE_TAG=", "ZD_INSTANCE_TAG=second"} << QByteArray();
        QTest::newRow("an unfit first: none")
            << QByteArrayList{"ZD_INSTANCE_TAG=a/b", "ZD_INSTANCE_TAG=second"} << QByteArray();
        QTest::newRow("a longer name and a bare name are not the tag")
            << QByteArrayList{"ZD_INSTANCE_TAGS=x", "ZD_INSTANCE_TAG", "XZD_INSTANCE_TAG=y",
                              "ZD_INSTANCE_TAG=t-2"}
            << QByteArray("t-2");
        QTest::newRow("the longest") << QByteArrayList{"ZD_INSTANCE_TAG=" + longest} << longest;
        QTest::newRow("one over the longest")
            << QByteArrayList{"ZD_INSTANCE_TAG=" + longest + "b", "ZD_INSTANCE_TAG=second"}
            << QByteArray();
        QTest::newRow("longer than the scan keeps of an entry")
            << QByteArrayList{"ZD_INSTANCE_TAG=" + QByteArray(200, 'a'), "ZD_INSTANCE_TAG=second"}
            << QByteArray();
        QTest::newRow("after an entry longer than a read")
            << QByteArrayList{"X=" + QByteArray(5000, 'x'), "ZD_INSTANCE_TAG=late"}
            << QByteArray("late");
    }
    void instanceTagAsTheProcessReadsIt()
    {
        QFETCH(QByteArrayList, entries);
        QFETCH(QByteArray, tag);
        QCOMPARE(ownTagUnder(entries), tag);
        const QByteArray bytes = environBytes(entries);
        // Read whole, byte by byte, and in the agent's 4096-byte reads.
        for (qsizetype piece : {bytes.size(), qsizetype(1), qsizetype(4096)}) {
            const InstanceTagScan scan = scanInPieces(bytes, piece);
            QCOMPARE(QByteArray(scan.tag), tag);
        }
    }
};

QTEST_GUILESS_MAIN(TstProcessScan)
#include "tst_processscan.moc"
