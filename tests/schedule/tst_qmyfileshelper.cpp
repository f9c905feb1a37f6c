/*
 * Tests the helper that keeps a list of added media files as fixed-size FILE_ITEM records, stored
 * back to back in the file at listFilePath. Each record's thumbnail lives under a Thumbs folder
 * and is named by the hex text of its idTime and idTick. The tests write raw record bytes, then
 * load, save, add and delete through the helper and compare the files on disk. Deleting a helper
 * can write the list, so each test starts from a list path that has been cleared.
 */
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QtTest>

#include "qmyfileshelper.h"
#include "zdtestfiles.h"
#include "zdtestmain.h"

namespace
{

// Zeroes the record first, so unused bytes are zero. The name is the part after the last slash, or
// the whole path when there is none, since lastIndexOf gives -1. A full 128- or 256-byte text is
// copied with no terminator. reserved is set to known bytes so a save can be shown to keep them.
FILE_ITEM makeItem(const QByteArray& path, uint32_t idTime, uint32_t idTick)
{
    FILE_ITEM item;
    memset(&item, 0, sizeof(item));
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    memcpy(item.name, name.constData(), qMin<qsizetype>(name.size(), 128));
    memcpy(item.path, path.constData(), qMin<qsizetype>(path.size(), 256));
    memcpy(item.info, "00:00:05,1920x1080,30fps,1.00MB", 31);
    item.addedTime = 0x65000000;
    item.idTime = idTime;
    item.idTick = idTick;
    memcpy(item.reserved, "keepthis", 8);
    return item;
}

// The record's in-memory bytes, which the tests treat as exactly what one record looks like in the
// list file.
QByteArray raw(const FILE_ITEM& item)
{
    return QByteArray(reinterpret_cast<const char*>(&item), sizeof(item));
}

using zdtest::readFile;
using zdtest::writeFile;

// The one-byte "x" content is not a readable image, whatever the suffix.
QString touch(const QString& name)
{
    const QString path = QDir::temp().absoluteFilePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}

// QImage::save picks the format from the file's suffix.
QString picture(const QString& name, int w, int h)
{
    const QString path = QDir::temp().absoluteFilePath(name);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.save(path);
    return path;
}

} // namespace

class TestQMyFilesHelper : public QObject
{
    Q_OBJECT
private slots:
    // The probe is destroyed before the removal, because destroying a helper can write the list
    // file. removeRecursively also clears a directory left at that path by
    // unreadableListSurvivesExit.
    void init()
    {
        QString path;
        {
            QMyFilesHelper probe;
            path = probe.listFilePath;
        }
        QFile::remove(path);
        QDir(path).removeRecursively();
    }

    // The first word gives 8 digits and 0x1234 gives "1234". A small first word is padded to at
    // least 4 digits ("0005"), and the hex digits are lower case.
    void guidTextIsFourDigitWordsAtLeast()
    {
        const uint32_t a[2] = {0x65000000u, 0x1234u};
        QCOMPARE(GetGUIDString(a), QString("650000001234"));
        const uint32_t b[2] = {0x5u, 0xABCDEF01u};
        QCOMPARE(GetGUIDString(b), QString("0005abcdef01"));
        FILE_ITEM item = makeItem("/x/y.mp4", 0x65000000u, 0x1234u);
        QVERIFY(getFileItemThumbPicture(&item).endsWith("/Thumbs/650000001234.png"));
    }

    // The match is case-sensitive and needs no dot: "axmp4" counts. A bare "mp4" path does not.
    void isVideo_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("video");
        QTest::newRow("mp4") << QByteArray("/m/a.mp4") << true;
        QTest::newRow("ts") << QByteArray("/m/a.ts") << true;
        QTest::newRow("mov") << QByteArray("/m/a.mov") << true;
        QTest::newRow("upper MP4") << QByteArray("/m/a.MP4") << false;
        QTest::newRow("xmp4") << QByteArray("/m/axmp4") << true;
        QTest::newRow("png") << QByteArray("/m/a.png") << false;
        QTest::newRow("short") << QByteArray("mp4") << false;
        // 253 + 3 = 256 bytes fill the path field with no terminator, and the check must still see
        // the ending.
        QTest::newRow("full field") << QByteArray(253, 'p') + "mp4" << true;
    }

    void isVideo()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, video);
        const FILE_ITEM item = makeItem(path, 1, 2);
        QCOMPARE(QMyFilesHelper::IsVideoItem(&item), video);
    }

    // Both files exist, so neither record is dropped on load. Saving must reproduce every byte,
    // including addedTime, idTick and reserved.
    void roundTripIsByteExact()
    {
        const QString a = touch("a.mp4");
        const QString b = touch("b.png");
        FILE_ITEM full = makeItem(b.toUtf8(), 3, 4);
        memset(full.name, 'n', sizeof(full.name)); // a full field has no terminator
        memset(full.info, 'i', sizeof(full.info));
        const QByteArray bytes = raw(makeItem(a.toUtf8(), 1, 2)) + raw(full);
        QMyFilesHelper list;
        writeFile(list.listFilePath, bytes);
        QVERIFY(list.LoadAllFiles());
        QCOMPARE(list.files.size(), 2);
        // The name is read up to the field size, not up to a terminator.
        QCOMPARE(FileItemText(list.files.at(1)->name, 128), QString(128, 'n'));
        QVERIFY(list.SaveAllFiles());
        QCOMPARE(readFile(list.listFilePath), bytes);
    }

    // (1000 - 72) / 2 = 464 bytes per record, so the 72-byte remainder is not a whole record.
    void trailingPieceIsIgnoredAndGoneFilesDropped()
    {
        const QString kept = touch("kept.ts");
        QMyFilesHelper list;
        const FILE_ITEM gone = makeItem("/nowhere/gone.png", 9, 9);
        const QString goneThumb = getFileItemThumbPicture(&gone);
        writeFile(goneThumb, "png");
        // 1000 bytes: two records and 72 bytes more.
        writeFile(list.listFilePath,
                  raw(makeItem(kept.toUtf8(), 1, 1)) + raw(gone) + QByteArray(72, '\x7F'));
        QVERIFY(list.LoadAllFiles());
        QCOMPARE(list.files.size(), 1);
        QVERIFY(!QFile::exists(goneThumb));
        QCOMPARE(readFile(list.listFilePath).size(), 1000); // left for the next save
    }

    // A missing list makes LoadAllFiles return false but still creates the thumbnail folder.
    // Destroying the helper then writes an empty list.
    void missingListIsEmptyAndWrittenAtExit()
    {
        QString path;
        {
            QMyFilesHelper list;
            path = list.listFilePath;
            QVERIFY(!list.LoadAllFiles());
            QVERIFY(list.files.isEmpty());
            QVERIFY(QFileInfo(list.thumbsPath).isDir());
        }
        QVERIFY(QFile::exists(path));
        QCOMPARE(readFile(path).size(), 0);
    }

    // Loading fails, and destroying the helper does not replace the directory with a file.
    void unreadableListSurvivesExit()
    {
        QString path;
        {
            QMyFilesHelper list;
            path = list.listFilePath;
            QVERIFY(QDir().mkpath(path)); // exists, cannot be read as a file
            QVERIFY(!list.LoadAllFiles());
        }
        QVERIFY(QFileInfo(path).isDir());
    }

    // The source is 1920x1080 and the thumbnail is 160x90, the same 16:9 shape. The list file is
    // rewritten at once and holds just this record.
    void addFileFillsTheEntry()
    {
        const QString video = touch("clip.mp4");
        const QString still = picture("thumbsource.bmp", 1920, 1080);
        QMyFilesHelper list;
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        FILE_ITEM* item = list.AddFile(video, "00:00:01,640x480,30fps,1KB", still);
        QVERIFY(item);
        QCOMPARE(FileItemText(item->name, 128), QString("clip.mp4"));
        QCOMPARE(FileItemPath(item), video);
        QCOMPARE(FileItemText(item->info, 60), QString("00:00:01,640x480,30fps,1KB"));
        QVERIFY(qint64(item->idTime) >= before);
        QCOMPARE(uint32_t(item->addedTime), item->idTime);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(item->reserved), 8), QByteArray(8, '\0'));
        const QImage thumb(getFileItemThumbPicture(item));
        QCOMPARE(thumb.size(), QSize(160, 90));
        QCOMPARE(readFile(list.listFilePath), raw(*item));
    }

    // The portrait 1080x1920 picture scaled to 90 pixels high is about 50 pixels wide and centred
    // around x = 80. That leaves x = 5 in a black border and x = 80 white.
    void addFileThumbnailRules()
    {
        QMyFilesHelper list;
        // A video whose thumbnail source is missing gets no thumbnail.
        FILE_ITEM* video = list.AddFile(touch("v.mov"), "", "/nowhere/x.bmp");
        QVERIFY(!QFile::exists(getFileItemThumbPicture(video)));
        // Upper-case MP4 is not a video: its thumbnail comes from the file.
        FILE_ITEM* upper = list.AddFile(touch("V.MP4"), "", "");
        QCOMPARE(QImage(getFileItemThumbPicture(upper)).size(), QSize(160, 90));
        // A picture is its own source.
        FILE_ITEM* pic = list.AddFile(picture("p.png", 1080, 1920), "", "");
        const QImage thumb(getFileItemThumbPicture(pic));
        QCOMPARE(thumb.size(), QSize(160, 90));
        QCOMPARE(thumb.pixelColor(80, 45), QColor(Qt::white));
        QCOMPARE(thumb.pixelColor(5, 45), QColor(Qt::black));
    }

    // Twenty adds within the same second must still get distinct idTime and idTick pairs, or their
    // thumbnails would overwrite each other.
    void entriesAddedTogetherNeverShareAThumbnail()
    {
        QMyFilesHelper list;
        QSet<QString> thumbs;
        for (int i = 0; i < 20; ++i)
            thumbs.insert(getFileItemThumbPicture(list.AddFile(touch("same.gif"), "", "")));
        QCOMPARE(thumbs.size(), 20);
    }

    // The 300-character bare path fills name (128) and path (256). The 100-character info is cut
    // to 60.
    void pathWithoutSlashAndLongTexts()
    {
        QMyFilesHelper list;
        const QString bare(300, QChar('b'));
        FILE_ITEM* item = list.AddFile(bare, QString(100, 'i'), "");
        QCOMPARE(FileItemText(item->name, 128), QString(128, 'b'));
        QCOMPARE(FileItemPath(item), QString(256, 'b'));
        QCOMPARE(FileItemText(item->info, 60), QString(60, 'i'));
    }

    // DeleteItem removes the media file itself, its thumbnail and its record, then rewrites the
    // list, which is empty here.
    void deleteRemovesFileThumbnailAndRecord()
    {
        QMyFilesHelper list;
        const QString path = picture("del.png", 32, 32);
        FILE_ITEM* item = list.AddFile(path, "", "");
        const QString thumb = getFileItemThumbPicture(item);
        QVERIFY(QFile::exists(thumb));
        list.DeleteItem(item);
        QVERIFY(list.files.isEmpty());
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFile::exists(thumb));
        QCOMPARE(readFile(list.listFilePath).size(), 0);

        // A pointer that is not in the list still rewrites the file.
        FILE_ITEM stranger = makeItem("/x", 1, 1);
        // Removing the list first makes its rewrite observable.
        QFile::remove(list.listFilePath);
        list.DeleteItem(&stranger);
        QVERIFY(QFile::exists(list.listFilePath));
    }
};

ZD_TEST_MAIN(TestQMyFilesHelper, QApplication)
#include "tst_qmyfileshelper.moc"
