// A recording read back by ZD_ProbeRecording: its length and a picture from
// it, for whole recordings and for recordings cut anywhere, judged against
// what a player decodes from the same file; and what it refuses to read.
#include "mediaprobe.h"
#include "patternfile.h"
#include "zdtestfiles.h"
#include "zdtestmain.h"

#include "vazURIdav.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <sys/stat.h>

using namespace zd::media;

namespace
{

constexpr int kFrames = 150; // five seconds at 30 pictures a second
constexpr double kFrameS = 1.0 / 30;

// The frame number drawn into a picture file (the JPEG's luma plane).
qint64 pictureCode(const QString& path)
{
    const mediaprobe::Info info = mediaprobe::probe(path);
    return info.codes.isEmpty() ? -1 : info.codes.first();
}

} // namespace

class TestRecordingProbe : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_whole[2];

    QString whole(Container container) const
    {
        return m_whole[container == Container::Mp4 ? 0 : 1];
    }

private slots:
    void initTestCase()
    {
        m_whole[0] = m_dir.filePath("whole.mp4");
        m_whole[1] = m_dir.filePath("whole.ts");
        QCOMPARE(patternfile::writePatternFile(m_whole[0], Container::Mp4, 0, kFrames), 0);
        QCOMPARE(patternfile::writePatternFile(m_whole[1], Container::MpegTs, 0, kFrames), 0);
    }

    void wholeRecording_data()
    {
        QTest::addColumn<int>("container");
        QTest::addColumn<qint64>("atMs");
        QTest::addColumn<qint64>("code");
        for (int c : {int(Container::Mp4), int(Container::MpegTs)}) {
            const char* name = c == int(Container::Mp4) ? "mp4" : "ts";
            QTest::addRow("%s, first picture", name) << c << qint64(0) << qint64(0);
            QTest::addRow("%s, at 2 s", name) << c << qint64(2000) << qint64(60);
            QTest::addRow("%s, at 3.5 s", name) << c << qint64(3500) << qint64(105);
            QTest::addRow("%s, beyond its end", name) << c << qint64(60000) << qint64(kFrames - 1);
        }
    }
    // The length is the pictures' (five seconds), and the picture the one
    // shown at the time asked for: a seek to the key frame before it and
    // decoding on to it.
    void wholeRecording()
    {
        QFETCH(int, container);
        QFETCH(qint64, atMs);
        QFETCH(qint64, code);
        const QString picture = m_dir.filePath(QString("whole-%1-%2.jpg").arg(container).arg(atMs));
        int64_t lengthMs = -1;
        QCOMPARE(ZD_ProbeRecording(whole(Container(container)).toUtf8().constData(), &lengthMs,
                                   picture.toUtf8().constData(), atMs),
                 1);
        QVERIFY2(std::abs(lengthMs - kFrames * 1000 / 30) <= 34,
                 qPrintable(QString::number(lengthMs)));
        QCOMPARE(pictureCode(picture), code);
    }

    void cutRecording_data()
    {
        QTest::addColumn<int>("container");
        QTest::addColumn<int>("percent");
        for (int c : {int(Container::Mp4), int(Container::MpegTs)}) {
            for (int percent : {30, 55, 71, 96}) {
                QTest::addRow("%s cut at %d %%", c == int(Container::Mp4) ? "mp4" : "ts", percent)
                    << c << percent;
            }
        }
    }
    // A recording cut anywhere, as a crash leaves it (mid-fragment, mid
    // picture): the length is what a player decodes, within a picture, not
    // what the cut fragment's header promised; the picture asked for past
    // the end is the last one that decodes.
    void cutRecording()
    {
        QFETCH(int, container);
        QFETCH(int, percent);
        const QByteArray bytes = zdtest::readFile(whole(Container(container)));
        const QString path =
            m_dir.filePath(QString("cut-%1-%2.%3")
                               .arg(percent)
                               .arg(container)
                               .arg(container == int(Container::Mp4) ? "mp4" : "ts"));
        zdtest::writeFile(path, bytes.left(bytes.size() * percent / 100));
        const mediaprobe::Info played = mediaprobe::probe(path);
        QVERIFY(played.opened && !played.codes.isEmpty());

        const QString picture = path + ".jpg";
        int64_t lengthMs = -1;
        QCOMPARE(ZD_ProbeRecording(path.toUtf8().constData(), &lengthMs,
                                   picture.toUtf8().constData(), 60000),
                 1);
        const QString text = QString("%1 ms read, %2 s decoded").arg(lengthMs).arg(played.duration);
        QVERIFY2(std::abs(lengthMs / 1000.0 - played.duration) <= kFrameS + 0.001,
                 qPrintable(text));
        QCOMPARE(pictureCode(picture), played.codes.last());
    }

    // A picture that cannot be written is told apart from a file that cannot
    // be read: the length is there all the same.
    void pictureNotWritten()
    {
        int64_t lengthMs = -1;
        QCOMPARE(ZD_ProbeRecording(whole(Container::Mp4).toUtf8().constData(), &lengthMs,
                                   m_dir.filePath("no folder/picture.bmp").toUtf8().constData(),
                                   1000),
                 -1);
        QVERIFY(lengthMs > 4000);
        // Without a picture asked for, the length alone.
        lengthMs = -1;
        QCOMPARE(
            ZD_ProbeRecording(whole(Container::MpegTs).toUtf8().constData(), &lengthMs, nullptr, 0),
            1);
        QVERIFY(lengthMs > 4000);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("folder") << "folder";
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("empty") << "empty";
        QTest::newRow("text") << "text";
        QTest::newRow("a picture file") << "picture";
        QTest::newRow("mp4 header, no picture yet") << "header";
        QTest::newRow("ts, first packets only") << "ts start";
    }
    // Nothing that is not a recording with a picture in it is read as one,
    // and nothing is written for it; a pipe in the file's place is refused
    // without waiting for a writer.
    void refused()
    {
        QFETCH(QString, kind);
        const QString path = m_dir.filePath("refused-" + kind);
        QFile::remove(path);
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "pipe") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "empty") {
            zdtest::writeFile(path, QByteArray());
        } else if (kind == "text") {
            zdtest::writeFile(path, QByteArray("00:00:05,1920x1080,30fps,1.2 MB\n").repeated(100));
        } else if (kind == "picture") {
            int64_t ignored = 0;
            QCOMPARE(ZD_ProbeRecording(whole(Container::Mp4).toUtf8().constData(), &ignored,
                                       (path + ".png").toUtf8().constData(), 0),
                     1);
            QVERIFY(QFile::rename(path + ".png", path));
        } else if (kind == "header") {
            // Up to the first fragment: what a recording killed in its first
            // moments holds.
            const QByteArray bytes = zdtest::readFile(whole(Container::Mp4));
            const qsizetype moof = bytes.indexOf("moof");
            QVERIFY(moof > 4);
            zdtest::writeFile(path, bytes.left(moof - 4));
        } else if (kind == "ts start") {
            zdtest::writeFile(path, zdtest::readFile(whole(Container::MpegTs)).left(188 * 4));
        }
        const QString picture = path + "-picture.bmp";
        int64_t lengthMs = -7;
        QCOMPARE(ZD_ProbeRecording(path.toUtf8().constData(), &lengthMs,
                                   picture.toUtf8().constData(), 0),
                 0);
        QCOMPARE(lengthMs, int64_t(-7));
        QVERIFY(!QFileInfo::exists(picture));
        QCOMPARE(ZD_ProbeRecording(nullptr, &lengthMs, nullptr, 0), 0);
    }
};

ZD_TEST_MAIN(TestRecordingProbe, QCoreApplication)
#include "tst_recordingprobe.moc"
