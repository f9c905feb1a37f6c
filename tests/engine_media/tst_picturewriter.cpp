// Still pictures of test-pattern frames, read back with FFmpeg's decoders.
#include "mediaprobe.h"
#include "patternframes.h"
#include "zdtestmain.h"

#include "media/picturewriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace zd::media;

namespace
{

// Root writes into any folder through CAP_DAC_OVERRIDE. This thread lays it
// down while the object lives (a thread's capabilities are its own), so that
// a folder without write permission holds for root too, as it does for the
// user who runs the program.
class WithoutDacOverride
{
public:
    WithoutDacOverride()
    {
        if (syscall(SYS_capget, &m_header, m_caps) != 0)
            return;
        m_effective = m_caps[0].effective;
        m_caps[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        m_lowered = syscall(SYS_capset, &m_header, m_caps) == 0;
    }
    ~WithoutDacOverride()
    {
        if (!m_lowered)
            return;
        m_caps[0].effective = m_effective;
        syscall(SYS_capset, &m_header, m_caps);
    }
    WithoutDacOverride(const WithoutDacOverride&) = delete;
    WithoutDacOverride& operator=(const WithoutDacOverride&) = delete;
    bool lowered() const { return m_lowered; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_caps[_LINUX_CAPABILITY_U32S_3]{};
    uint32_t m_effective = 0;
    bool m_lowered = false;
};

// 0 when a file can be made in folder now (and leaves none), else the errno
// of the attempt.
int createIn(const QString& folder)
{
    const QByteArray probe = QFile::encodeName(folder + "/probe");
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(probe.constData());
    return 0;
}

} // namespace

class TestPictureWriter : public QObject
{
    Q_OBJECT
private slots:
    void writesFormatByExtension_data();
    void writesFormatByExtension();
    void failedWriteLeavesNothing();
    void writesLaterAndTellsWhenDone();

private:
    QTemporaryDir m_dir;
};

void TestPictureWriter::writesFormatByExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QByteArray>("magic");
    QTest::newRow("bmp") << "p.bmp"
                         << "bmp" << QByteArray("BM");
    QTest::newRow("png") << "p.png"
                         << "png" << QByteArray("\x89PNG");
    QTest::newRow("jpg") << "p.jpg"
                         << "mjpeg" << QByteArray("\xFF\xD8\xFF");
    QTest::newRow("JPEG upper case") << "p2.JPEG"
                                     << "mjpeg" << QByteArray("\xFF\xD8\xFF");
    QTest::newRow("other extension: bitmap") << "p.tmp"
                                             << "bmp" << QByteArray("BM");
}

void TestPictureWriter::writesFormatByExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, codec);
    QFETCH(QByteArray, magic);
    FramePool pool;
    AVFramePtr frame = patternframes::make(pool, 352, 288);
    const QString path = m_dir.filePath(name);
    QVERIFY(PictureWriter::write(frame.get(), path.toStdString()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.read(magic.size()) == magic);

    const mediaprobe::Info info = mediaprobe::probe(path, false);
    QVERIFY(info.opened);
    QCOMPARE(info.videoCodec, codec);
    QCOMPARE(info.width, 352);
    QCOMPARE(info.height, 288);
    QCOMPARE(info.videoFrames, 1);
}

void TestPictureWriter::failedWriteLeavesNothing()
{
    FramePool pool;
    AVFramePtr frame = patternframes::make(pool, 64, 48);
    QVERIFY(!PictureWriter::write(frame.get(), m_dir.filePath("missing/p.png").toStdString()));
    QVERIFY(!PictureWriter::write(nullptr, m_dir.filePath("none.png").toStdString()));
    QVERIFY(!QFile::exists(m_dir.filePath("none.png")));
    // A folder that cannot be written: no picture and no half-written temporary.
    const QString locked = m_dir.filePath("locked");
    QVERIFY(QDir().mkpath(locked));
    // The new mode must be taken and read back, so that a folder that still
    // takes a file afterwards can only be the file system's doing.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(locked).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0500));
    const WithoutDacOverride asTheUser;
    // Laying a capability down is always allowed, so only a file system that
    // ignores modes is left as a reason to skip.
    QVERIFY2(asTheUser.lowered(), "the thread could not lay down CAP_DAC_OVERRIDE");
    const int probe = createIn(locked);
    if (probe == 0)
        QSKIP("the folder can be written whatever its permissions say: a file system that "
              "ignores them");
    QVERIFY2(probe == EACCES, strerror(probe));
    QVERIFY(!PictureWriter::write(frame.get(), (locked + "/p.png").toStdString()));
    QVERIFY(QDir(locked).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestPictureWriter::writesLaterAndTellsWhenDone()
{
    FramePool pool;
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> done;
    const QString path = m_dir.filePath("later.png");
    {
        PictureWriter writer;
        QVERIFY(writer.writeLater(patternframes::make(pool, 160, 120), path.toStdString(),
                                  [&](const std::string& p, bool ok) {
                                      std::lock_guard<std::mutex> lock(mutex);
                                      // The file is complete when this runs.
                                      done.emplace_back(
                                          p, ok && QFile(QString::fromStdString(p)).size() > 100);
                                  }));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                return !done.empty();
            }(),
            5000);
    }
    QCOMPARE(done.size(), size_t(1));
    QCOMPARE(QString::fromStdString(done[0].first), path);
    QVERIFY(done[0].second);
}

ZD_TEST_MAIN(TestPictureWriter, QCoreApplication)
#include "tst_picturewriter.moc"
