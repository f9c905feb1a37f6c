// Playing a video and opening a picture with the desktop's default program:
// the path reaches the program as one argument, byte for byte, whatever it
// holds, and paths that are not files of ours start nothing.
#include "vazURIdav.h"
#include "zdtestfiles.h"
#include "zdtestmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <functional>

namespace
{

using OpenCall = std::function<int(const char*)>;

// A stand-in for xdg-open that writes its argument count and arguments,
// each followed by a NUL, into the file named by $OPENER_OUT.
const char* const kRecorder = "#!/bin/sh\n"
                              "{ printf '%s\\0' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; "
                              "done; } > \"$OPENER_OUT.part\"\n"
                              "/bin/mv \"$OPENER_OUT.part\" \"$OPENER_OUT\"\n";

using zdtest::waitForFile;

} // namespace

// Registers the std::function type with Qt's meta-type system, so it can be a QTest data column
// and be read back with QFETCH.
Q_DECLARE_METATYPE(OpenCall)

class TstEngineOpener : public QObject
{
    Q_OBJECT

    QString m_out;
    // Folder under HOME where the media files are made; the "folder" row of
    // onlyExistingFilesAreOpened names this same path.
    QString m_files;

private slots:
    void initTestCase()
    {
        // The recorder script is written, made executable for its owner and named in
        // VAZURIDAV_OPENER, and OPENER_OUT tells it where to write; both are set in the process
        // environment before any call, so a started child inherits them.
        const QString script = QDir::homePath() + "/opener.sh";
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kRecorder);
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("VAZURIDAV_OPENER", script.toLocal8Bit());
        m_out = QDir::homePath() + "/opener.out";
        qputenv("OPENER_OUT", m_out.toLocal8Bit());
        m_files = QDir::homePath() + "/media";
        QVERIFY(QDir().mkpath(m_files));
    }

    // Drops the previous output so waitForFile sees only what this row's call writes; a stale file
    // from the row before would otherwise match.
    void init() { QFile::remove(m_out); }

    void pathArrivesAsOneArgument_data()
    {
        QTest::addColumn<OpenCall>("call");
        QTest::addColumn<QByteArray>("name");
        const OpenCall play = ZD_QuickTimePlayMp4;
        const OpenCall open = ZD_OpenPreviewPicture;
        // Rows alternate between the two calls, and each name holds characters that a shell or an
        // argument parser would treat specially.
        QTest::newRow("plain video") << play << QByteArray("Vid20240101120000.mp4");
        QTest::newRow("plain picture") << open << QByteArray("Pic20240101120000.png");
        QTest::newRow("spaces") << play << QByteArray("my  holiday clip.mp4");
        QTest::newRow("quotes") << open << QByteArray("it's \"quoted\".png");
        QTest::newRow("command substitution")
            << play << QByteArray("$(touch pwned) `touch pwned2`.mp4");
        QTest::newRow("shell operators") << open << QByteArray("a;b|c&d>e<f*?.jpg");
        QTest::newRow("leading dash") << play << QByteArray("-rf --help.mp4");
        QTest::newRow("line break and tab") << open << QByteArray("two\nlines\there.bmp");
        QTest::newRow("not UTF-8") << play << QByteArray("caf\xE9 \xFF.ts");
        QTest::newRow("URL-like name") << open << QByteArray("https:x.png");
    }

    void pathArrivesAsOneArgument()
    {
        QFETCH(OpenCall, call);
        QFETCH(QByteArray, name);
        // Built as bytes: the encoded folder plus the raw name, so names that are not UTF-8
        // survive.
        const QByteArray path = QFile::encodeName(m_files) + "/" + name;
        // Made by its raw bytes: a name that is not UTF-8 has no QString.
        FILE* media = fopen(path.constData(), "wb");
        QVERIFY(media);
        fclose(media);

        // 1 means the opener was started.
        QCOMPARE(call(path.constData()), 1);
        const QByteArray got = waitForFile(m_out);
        // The script writes the argument count, then each argument, all NUL-ended; for "my
        // holiday clip.mp4" a split on spaces would give a count of 3 and fail here.
        QCOMPARE(got, QByteArray("1") + '\0' + path + '\0');
        // Nothing of the name was run by a shell.
        QVERIFY(!QFile::exists(QDir::currentPath() + "/pwned"));
        QVERIFY(!QFile::exists(m_files + "/pwned"));
        QVERIFY(!QFile::exists(QDir::homePath() + "/pwned"));
        QVERIFY(!QFile::exists(QDir::homePath() + "/pwned2"));
        // Removes this row's file so the folder holds no leftovers; remove answers 0 on success.
        QCOMPARE(::remove(path.constData()), 0);
    }

    void onlyExistingFilesAreOpened_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("relative") << QByteArray("media/x.mp4");
        QTest::newRow("missing") << QFile::encodeName(QDir::homePath() + "/media/none.mp4");
        QTest::newRow("folder") << QFile::encodeName(QDir::homePath() + "/media");
        QTest::newRow("URL") << QByteArray("https://example.invalid/x.mp4");
        // A path of 5001 bytes.
        QTest::newRow("too long") << QByteArray("/" + QByteArray(5000, 'a'));
    }

    void onlyExistingFilesAreOpened()
    {
        QFETCH(QByteArray, path);
        // Each rejected path, and a null pointer, must answer 0 from both calls.
        QCOMPARE(ZD_QuickTimePlayMp4(path.constData()), 0);
        QCOMPARE(ZD_OpenPreviewPicture(path.constData()), 0);
        QCOMPARE(ZD_QuickTimePlayMp4(nullptr), 0);
        QCOMPARE(ZD_OpenPreviewPicture(nullptr), 0);
        // Waits 300 ms for any output; none may appear, since no opener was started.
        QVERIFY(waitForFile(m_out, 300).isEmpty());
    }

    // Without setsid on the machine the opener is started directly.
    void startsWithoutSetsid()
    {
        // A PATH holding only an empty folder hides setsid from lookup, while the opener is still
        // found by the absolute path in VAZURIDAV_OPENER, and the script calls mv by its full
        // path.
        const QByteArray savedPath = qgetenv("PATH");
        const QString emptyBin = QDir::homePath() + "/empty-bin";
        QVERIFY(QDir().mkpath(emptyBin));
        qputenv("PATH", QFile::encodeName(emptyBin));
        const QByteArray path = QFile::encodeName(m_files + "/direct 'one'.mp4");
        QFile media(QFile::decodeName(path));
        QVERIFY(media.open(QIODevice::WriteOnly));
        media.close();
        // The result is kept and PATH restored before the check, so a failing QCOMPARE, which
        // returns at once, does not leave the empty PATH for later tests.
        const int started = ZD_QuickTimePlayMp4(path.constData());
        qputenv("PATH", savedPath);
        QCOMPARE(started, 1);
        QCOMPARE(waitForFile(m_out), QByteArray("1") + '\0' + path + '\0');
    }

    void missingOpenerStartsNothing()
    {
        const QByteArray saved = qgetenv("VAZURIDAV_OPENER");
        // The opener path is made to not exist while the media file below does, so only the
        // missing opener can make the call answer 0.
        qputenv("VAZURIDAV_OPENER", QFile::encodeName(QDir::homePath() + "/no-such-opener"));
        const QString file = m_files + "/x.mp4";
        QFile media(file);
        QVERIFY(media.open(QIODevice::WriteOnly));
        media.close();
        QCOMPARE(ZD_QuickTimePlayMp4(QFile::encodeName(file).constData()), 0);
        qputenv("VAZURIDAV_OPENER", saved);
    }
};

ZD_TEST_MAIN(TstEngineOpener, QCoreApplication)
#include "tst_engineopener.moc"
