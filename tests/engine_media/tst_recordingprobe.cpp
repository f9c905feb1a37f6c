// A recording read back by ZD_ProbeRecording (by its path) and
// ZD_ProbeRecordingFile (through a descriptor): its length and a picture
// from it, for whole recordings and for recordings cut anywhere, judged
// against what a player decodes from the same file; and what it refuses to
// read.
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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

    // The recording at path read back: as long as what the player decoded
    // (played), within a picture, and the picture asked for past its end
    // the last one that decodes.
    void readsAsPlayed(const QString& path, const mediaprobe::Info& played)
    {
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
        readsAsPlayed(path, mediaprobe::probe(path));
    }

    // A crash may cut an MP4 recording inside a fragment's header, where
    // libavformat's reading of the headers stops with an error: the
    // recording is read as far as its last whole fragment, as a player
    // reads the file that ends before the cut one.
    void cutInAFragmentHeader()
    {
        // Into the second fragment's track header.
        const int fragment = 2;
        const int intoBox = 40;
        const QByteArray bytes = zdtest::readFile(whole(Container::Mp4));
        qsizetype box = -1;
        for (int n = 0; n < fragment; ++n) {
            box = bytes.indexOf("moof", box + 1);
            QVERIFY(box > 4);
        }
        box -= 4;
        const QString path =
            m_dir.filePath(QString("cut-header-%1-%2.mp4").arg(fragment).arg(intoBox));
        const QString whole = path + ".whole.mp4";
        zdtest::writeFile(path, bytes.left(box + intoBox));
        zdtest::writeFile(whole, bytes.left(box));
        readsAsPlayed(path, mediaprobe::probe(whole));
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

    // The file the caller opened is read, whatever its name stands for by
    // the time the engine reads: here another file has taken the name.
    // The descriptor stays the caller's, open and where it stood.
    void throughItsDescriptor()
    {
        const QString path = m_dir.filePath("opened.mp4");
        zdtest::writeFile(path, zdtest::readFile(whole(Container::Mp4)));
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::lseek(fd, 1234, SEEK_SET), off_t(1234));
        zdtest::writeFile(path + ".new", QByteArray("not a recording\n").repeated(1000));
        QVERIFY(::rename(QFile::encodeName(path + ".new").constData(),
                         QFile::encodeName(path).constData()) == 0);

        const QString picture = m_dir.filePath("opened.jpg");
        int64_t lengthMs = -1;
        const int read = ZD_ProbeRecordingFile(fd, &lengthMs, picture.toUtf8().constData(), 2000);
        const off_t offset = ::lseek(fd, 0, SEEK_CUR);
        // Read again through the same descriptor: the same length.
        int64_t again = -1;
        const int readAgain = ZD_ProbeRecordingFile(fd, &again, nullptr, 0);
        ::close(fd);
        QCOMPARE(read, 1);
        QVERIFY2(std::abs(lengthMs - kFrames * 1000 / 30) <= 34,
                 qPrintable(QString::number(lengthMs)));
        QCOMPARE(pictureCode(picture), qint64(60));
        QCOMPARE(offset, off_t(1234));
        QCOMPARE(readAgain, 1);
        QCOMPARE(again, lengthMs);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("open");
        for (const bool open : {false, true}) {
            const char* way = open ? "descriptor" : "path";
            QTest::addRow("missing, %s", way) << "missing" << open;
            QTest::addRow("folder, %s", way) << "folder" << open;
            QTest::addRow("pipe, %s", way) << "pipe" << open;
            QTest::addRow("empty, %s", way) << "empty" << open;
            QTest::addRow("text, %s", way) << "text" << open;
            QTest::addRow("a picture file, %s", way) << "picture" << open;
            QTest::addRow("mp4 header, no picture yet, %s", way) << "header" << open;
            QTest::addRow("ts, first packets only, %s", way) << "ts start" << open;
        }
    }
    // Nothing that is not a recording with a picture in it is read as one,
    // and nothing is written for it, whether named by its path or handed
    // over open; a pipe in the file's place is refused without waiting for
    // a writer.
    void refused()
    {
        QFETCH(QString, kind);
        QFETCH(bool, open);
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
        if (open) {
            // Opened as the program opens a file it is to check: without
            // waiting for a pipe's writer.
            const int fd = ::open(QFile::encodeName(path).constData(),
                                  O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
            QCOMPARE(fd < 0, kind == "missing");
            const int read = ZD_ProbeRecordingFile(fd, &lengthMs, picture.toUtf8().constData(), 0);
            if (fd >= 0)
                ::close(fd);
            QCOMPARE(read, 0);
        } else {
            QCOMPARE(ZD_ProbeRecording(path.toUtf8().constData(), &lengthMs,
                                       picture.toUtf8().constData(), 0),
                     0);
        }
        QCOMPARE(lengthMs, int64_t(-7));
        QVERIFY(!QFileInfo::exists(picture));
        QCOMPARE(ZD_ProbeRecording(nullptr, &lengthMs, nullptr, 0), 0);
    }
};

ZD_TEST_MAIN(TestRecordingProbe, QCoreApplication)
#include "tst_recordingprobe.moc"
