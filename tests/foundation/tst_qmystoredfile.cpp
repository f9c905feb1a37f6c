// The program's stored files (files.dat, rtmpserver, the schedule files, the
// .filter files, thumbnails, setting.ini) on a full disk, as something other
// than a regular file, and as links: a save either reaches the file whole or
// keeps the old one and says so; a load takes regular files of bounded size
// only; a save never replaces a file outside the application-data folder.
#include "zdfilesizelimit.h"
#include "zdmessageboxes.h"
#include "zdtestfiles.h"
#include "zdtestmain.h"

#include "cpublic.h"
#include "filteritem.h"
#include "liveserveraddresshelper.h"
#include "msgboxdialog.h"
#include "qmyfileshelper.h"
#include "qmyfilters.h"
#include "qmysettingsfile.h"
#include "qmystoredfile.h"
#include "qmytimerhelper.h"
#include "stdafx.h"
#include "vazURIdav.h"

#include <QImage>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Each value names one stored file; storePath, changeAndSave and loadsEmpty switch over all six,
// and the data rows choose which of them a test covers.
enum class Store { FilesList, Servers, Schedule, Filters, Thumbnail, Settings };

// FullTmpfs mounts over this folder, and IsSaveTargetInside measures "inside" against it.
QString appData()
{
    return CPublic::GetAppDatePath();
}

using zdtest::readFile;

// True only if the file opened, every byte was written and the flush succeeded, so a short write
// on a full disk reports failure.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

// A file of the videos folder that the files list may hold.
QString recording(const QString& name)
{
    // Written under the temporary folder, not appData(), so a full or remounted application-data
    // folder does not stop the recording from being made.
    const QString path = QDir::temp().absoluteFilePath(name);
    writeBytes(path, "video");
    return path;
}

QString picture(const QString& name, Qt::GlobalColor color)
{
    const QString path = QDir::temp().absoluteFilePath(name);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    image.save(path, "PNG");
    return path;
}

QString storePath(Store store)
{
    switch (store) {
    case Store::FilesList:
        return appData() + "/files.dat";
    case Store::Servers:
        return QLiveServerAddressHelper::filePath();
    case Store::Schedule:
        // The helpers report their own paths, so the tests follow wherever the program puts these
        // files.
        return QMyTimerHelper(nullptr, "RecordTimer").filePath();
    case Store::Filters:
        return QMyFilters("Test Camera").filePath();
    case Store::Thumbnail:
        // The folder is made here so a thumbnail save fails only for the reason a test sets up,
        // never for want of Thumbs.
        QDir().mkpath(appData() + "/Thumbs");
        return appData() + "/Thumbs/test.png";
    case Store::Settings:
        return appData() + "/setting.ini";
    }
    return QString();
}

// Changes the store by one entry (the version-th) and saves it the way the
// program does; whether the program took the save as done.
bool changeAndSave(Store store, int version)
{
    // The version makes each saved entry distinct, so the file after save 2 would differ from the
    // one after save 1.
    const QString tag = QString::number(version);
    switch (store) {
    case Store::FilesList: {
        // The list tells the user about a failed save instead of returning it.
        zdtest::MessageBoxScript boxes;
        QMyFilesHelper list;
        list.LoadAllFiles();
        list.AddFile(recording("clip" + tag + ".mp4"), "info", QString());
        // AddFile returns nothing, so failure is read from the last message box it raised: an
        // error whose text mentions the files list.
        const bool told = !boxes.boxes.isEmpty() && boxes.boxes.last().kind == MSGBOX_ERROR &&
                          boxes.boxes.last().text.contains("files list");
        return !told;
    }
    case Store::Servers: {
        QLiveServerAddressHelper servers;
        servers.Add("server" + tag, "rtmp://127.0.0.1/live", "key" + tag, true, QString());
        // Save is a separate call from Add, so its result is the store's own verdict on the write.
        return servers.Save();
    }
    case Store::Schedule: {
        QMyTimerHelper schedules(nullptr, "RecordTimer");
        // Loading first keeps the earlier entries, so save 2 holds both schedules.
        schedules.loadSchedules();
        schedules.addNewSchedule();
        return schedules.saveSchedules();
    }
    case Store::Filters: {
        QMyFilters chain("Test Camera");
        chain.loadDeviceFilters();
        FILTERITEM item;
        InitFilterDataDefault(&item);
        // Version 1 gives id 101 and version 2 gives 102, keeping the two entries apart.
        item.id = uint32_t(100 + version);
        chain.filterList.append(item);
        return chain.saveDeviceFilters();
    }
    case Store::Thumbnail:
        return CreateThumbPict(picture("source" + tag + ".png", version % 2 ? Qt::red : Qt::blue),
                               storePath(store), 160, 90);
    case Store::Settings: {
        // Settings are saved through the global g_pIni, so it is opened here and deleted
        // afterwards; leaving it set would point later calls at this file.
        g_pIni = QMySettingsFile::Open(storePath(store));
        AfxWriteProfileString("TEST", "value", tag);
        const bool saved = SaveSetupConfig();
        delete g_pIni;
        g_pIni = nullptr;
        return saved;
    }
    }
    return false;
}

// Loads the store as start-up does; whether it holds nothing but defaults.
bool loadsEmpty(Store store)
{
    switch (store) {
    case Store::FilesList: {
        QMyFilesHelper list;
        list.LoadAllFiles();
        return list.files.isEmpty();
    }
    case Store::Servers:
        // The constructor alone fills servers; there is no separate load call.
        return QLiveServerAddressHelper().servers.isEmpty();
    case Store::Schedule: {
        QMyTimerHelper schedules(nullptr, "RecordTimer");
        schedules.loadSchedules();
        return schedules.schedules.isEmpty();
    }
    case Store::Filters: {
        QMyFilters chain("Test Camera");
        chain.loadDeviceFilters();
        return chain.filterList.isEmpty();
    }
    case Store::Thumbnail:
        // There is no loader for a thumbnail, so it always counts as empty.
        return true;
    case Store::Settings: {
        g_pIni = QMySettingsFile::Open(storePath(store));
        ReadSetupConfig();
        // No keys alone is not enough: ReadSetupConfig must also have left recBitrate at 10485760,
        // its default in setting.ini's key table.
        const bool empty = g_pIni->allKeys().isEmpty() && g_Global.recBitrate == 10485760;
        delete g_pIni;
        g_pIni = nullptr;
        return empty;
    }
    }
    return false;
}

// Adds one row per store; callers pass false where the check does not apply to a thumbnail.
void addStoreRows(bool withThumbnail)
{
    QTest::newRow("files.dat") << Store::FilesList;
    QTest::newRow("rtmpserver") << Store::Servers;
    QTest::newRow("RecordTimer.dat") << Store::Schedule;
    QTest::newRow(".filter") << Store::Filters;
    // A thumbnail is written wherever its caller says.
    if (withThumbnail)
        QTest::newRow("thumbnail") << Store::Thumbnail;
    QTest::newRow("setting.ini") << Store::Settings;
}

// A small tmpfs over the application-data folder, filled up to its last
// byte by fill().
class FullTmpfs
{
public:
    FullTmpfs()
    {
        // size=256k keeps the filesystem small enough for fill() to exhaust quickly; mode=0700
        // leaves the folder usable by its owner only.
        m_mounted = ::mount("tmpfs", QFile::encodeName(appData()).constData(), "tmpfs", 0,
                            "size=256k,mode=0700") == 0;
        // errno is copied at once, before any other call can overwrite it.
        m_error = m_mounted ? 0 : errno;
    }
    ~FullTmpfs()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(appData()).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    // The mount's errno when it failed.
    int error() const { return m_error; }
    // Writes 4096-byte blocks until one falls short, then single bytes until none fits, so even a
    // one-byte save has no room; Unbuffered makes each write reach the filesystem, so the loops
    // see the failure themselves.
    void fill()
    {
        QFile filler(appData() + "/filler");
        // If the filler cannot be opened the disk stays unfilled, and the save that follows may
        // succeed and fail the test.
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        const QByteArray byte(1, 'f');
        while (filler.write(byte) == 1) {
        }
    }

private:
    bool m_mounted = false;
    int m_error = 0;
};

} // namespace

// Each test starts from removeStores(), so no store left by an earlier row feeds the next; stores
// are saved through the program's own helpers, while the file rules are also checked on
// QMyStoredFile directly.
class TestQMyStoredFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // Each _data function feeds the QFETCH(Store, store) of the test with the same name, one run
    // per row.
    void fullDiskKeepsOldFile_data() { storeRows(); }
    void fullDiskKeepsOldFile();
    void fullTmpfsKeepsOldFile_data() { storeRows(); }
    void fullTmpfsKeepsOldFile();
    void unsavedEntryStaysInFilesList();

    void specialFileIsRefused_data();
    void specialFileIsRefused();
    void readerTakesRegularFilesWhole();

    void saveTarget_data();
    void saveTarget();
    void linkedStoreLeavesOutsideFile_data()
    {
        QTest::addColumn<Store>("store");
        addStoreRows(false);
    }
    void linkedStoreLeavesOutsideFile();

    void settingsWithFormatErrorSaveCleanly();

private:
    // The full-disk tests cover every store, the thumbnail included.
    static void storeRows()
    {
        QTest::addColumn<Store>("store");
        addStoreRows(true);
    }
    static void removeStores();

    // Engine handle set by ZD_Initalize and released in cleanupTestCase; while the tests run it is
    // also held in g_Global.hCore.
    void* m_engine = nullptr;
    // A folder in the test sandbox, outside appData(), where no save through a link may ever land.
    QString m_outside;
};

void TestQMyStoredFile::initTestCase()
{
    const QByteArray data = appData().toLocal8Bit();
    const QByteArray exe = CPublic::GetExePath().toLocal8Bit();
    const QByteArray res = CPublic::GetResourcePath().toLocal8Bit();
    // ZD_Initalize takes its folders, name and version as C strings in the local 8-bit encoding.
    ZD_Initalize(&m_engine, data.constData(), exe.constData(), res.constData(),
                 APP_NAME.toLocal8Bit().constData(), APP_VERSION.toLocal8Bit().constData());
    g_Global.hCore = m_engine;
    m_outside = zdtest::sandbox().filePath("outside");
    QDir().mkpath(m_outside);
}

void TestQMyStoredFile::cleanupTestCase()
{
    // Cleared first, so the global no longer holds the handle once it is released.
    g_Global.hCore = nullptr;
    ZD_Release(&m_engine);
}

void TestQMyStoredFile::removeStores()
{
    for (Store store : {Store::FilesList, Store::Servers, Store::Schedule, Store::Filters,
                        Store::Thumbnail, Store::Settings}) {
        const QString path = storePath(store);
        // A planted directory is removed with its contents, but a link to a folder is only
        // unlinked, so the folder it points to stays as it was.
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

void TestQMyStoredFile::init()
{
    // Runs before each test function and before each data row.
    removeStores();
}

void TestQMyStoredFile::fullDiskKeepsOldFile()
{
    QFETCH(Store, store);
    QVERIFY(changeAndSave(store, 1));
    const QByteArray old = readFile(storePath(store));
    // Save 1 must leave a non-empty file; otherwise the final comparison could hold trivially.
    QVERIFY(!old.isEmpty());
    {
        zdtest::FileSizeLimit full;
        // Checked so a limit that failed to apply cannot let save 2 succeed for the wrong reason.
        QVERIFY(full.active());
        QVERIFY2(!changeAndSave(store, 2), "a save on a full disk was taken as done");
    }
    QCOMPARE(readFile(storePath(store)), old);
    // Nothing of the failed save is left beside the file.
    const QStringList names = QFileInfo(storePath(store)).dir().entryList(QDir::Files);
    for (const QString& name : names)
        QVERIFY2(!name.startsWith(QFileInfo(storePath(store)).fileName() + "."), qPrintable(name));
}

void TestQMyStoredFile::fullTmpfsKeepsOldFile()
{
    QFETCH(Store, store);
    // Mounting hides the folder's existing contents, so save 1 goes to the empty tmpfs; the
    // destructor unmounts when the function ends and the old contents reappear.
    FullTmpfs disk;
    // Only a refused right to mount is a condition of the machine; any other
    // failure is one of the test's own (a folder or options the kernel does
    // not take), which would leave the full disk untested for good.
    if (!disk.mounted() && (disk.error() == EPERM || disk.error() == EACCES))
        QSKIP("no tmpfs can be mounted here; the file size limit stands in for it");
    // Any other errno fails the test, with strerror's text naming the cause.
    QVERIFY2(disk.mounted(), qPrintable("tmpfs could not be mounted over " + appData() + ": " +
                                        QString::fromLocal8Bit(strerror(disk.error()))));
    QVERIFY(changeAndSave(store, 1));
    const QByteArray old = readFile(storePath(store));
    QVERIFY(!old.isEmpty());
    // Filled only after save 1, so the old file exists and save 2 has no byte to spare.
    disk.fill();
    QVERIFY2(!changeAndSave(store, 2), "a save on a full disk was taken as done");
    QCOMPARE(readFile(storePath(store)), old);
}

void TestQMyStoredFile::unsavedEntryStaysInFilesList()
{
    zdtest::MessageBoxScript boxes;
    QMyFilesHelper list;
    list.LoadAllFiles();
    list.AddFile(recording("kept1.mp4"), "info", QString());
    {
        zdtest::FileSizeLimit full;
        // Under the limit this entry's save fails and the list raises its error box, which boxes
        // captures.
        list.AddFile(recording("kept2.mp4"), "info", QString());
        // The files manager reloads the list when it opens.
        list.LoadAllFiles();
        // Two, not one: the reload must keep kept2, which files.dat does not hold yet.
        QCOMPARE(list.files.size(), 2);
    }
    // Once the disk takes it again, the entry reaches files.dat.
    QVERIFY(list.LoadAllFiles());
    QCOMPARE(list.files.size(), 2);
    // Two entries take exactly two FILE_ITEM records' worth of bytes in files.dat.
    QCOMPARE(readFile(list.listFilePath).size(), qsizetype(2 * sizeof(FILE_ITEM)));
}

void TestQMyStoredFile::specialFileIsRefused_data()
{
    QTest::addColumn<Store>("store");
    QTest::addColumn<QString>("kind");
    // The thumbnail is left out because loadsEmpty reports it empty whatever its file is.
    const QList<std::pair<const char*, Store>> stores = {
        {"files.dat", Store::FilesList},      {"rtmpserver", Store::Servers},
        {"RecordTimer.dat", Store::Schedule}, {".filter", Store::Filters},
        {"setting.ini", Store::Settings},
    };
    for (const auto& [name, store] : stores) {
        // 5 stores times 4 kinds gives 20 rows: endless bytes, a fifo with no writer, a folder and
        // a size past the bound.
        for (const char* kind : {"link to /dev/zero", "fifo", "directory", "oversized"})
            QTest::newRow(qPrintable(QString("%1 as %2").arg(name, kind))) << store << kind;
    }
}

void TestQMyStoredFile::specialFileIsRefused()
{
    QFETCH(Store, store);
    QFETCH(QString, kind);
    const QString path = storePath(store);
    if (kind == "link to /dev/zero") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "directory") {
        QVERIFY(QDir().mkpath(path));
    } else {
        // Sparse: huge on paper, nothing on the disk.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // resize leaves a hole of kMaxListBytes plus 1048576 bytes, 1 MiB over the files-list
        // bound; every store's row uses the same size.
        QVERIFY(file.resize(QMyFilesHelper::kMaxListBytes + 1024 * 1024));
    }
    const QFileInfo before(path);
    // The store must load as defaults only; opening the fifo for reading with no writer would
    // block here.
    QVERIFY(loadsEmpty(store));
    // Still there as it was: a refused file is not replaced by the empty
    // store.
    const QFileInfo after(path);
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.isDir(), before.isDir());
    // Comparing sizes catches a store that wrote its empty state over the oversized file.
    QCOMPARE(after.size(), before.size());
}

void TestQMyStoredFile::readerTakesRegularFilesWhole()
{
    // More than one piece of the reader, and exactly its bound.
    const QString path = appData() + "/pieces";
    // The odd 7 bytes keep the length off any power-of-two boundary, so the last piece read is a
    // partial one.
    QByteArray bytes(200 * 1024 + 7, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    QVERIFY(writeBytes(path, bytes));
    QByteArray read;
    QCOMPARE(QMyStoredFile::Read(path, bytes.size(), read), QMyStoredFile::ReadResult::Ok);
    QCOMPARE(read, bytes);
    // The second argument is the largest size accepted: equal to the length, the file reads whole;
    // one byte less, it is refused and read is left empty.
    QCOMPARE(QMyStoredFile::Read(path, bytes.size() - 1, read), QMyStoredFile::ReadResult::Refused);
    QVERIFY(read.isEmpty());
    // A file that does not exist gives Missing, not Refused.
    QCOMPARE(QMyStoredFile::Read(appData() + "/none", 10, read),
             QMyStoredFile::ReadResult::Missing);
    QFile::remove(path);
}

void TestQMyStoredFile::saveTarget_data()
{
    QTest::addColumn<QString>("setup");
    // allowed is true only where the bytes would land inside appData(): a new name, a regular
    // file, or a link whose target is inside.
    QTest::addColumn<bool>("allowed");
    QTest::newRow("new file inside") << "new" << true;
    QTest::newRow("regular file inside") << "file" << true;
    QTest::newRow("link to a file inside") << "link inside" << true;
    QTest::newRow("link to a file outside") << "link outside" << false;
    QTest::newRow("link to /dev/zero") << "link zero" << false;
    QTest::newRow("link to nothing") << "dangling" << false;
    QTest::newRow("fifo") << "fifo" << false;
    QTest::newRow("directory") << "dir" << false;
    QTest::newRow("new file in a linked folder outside") << "folder outside" << false;
}

void TestQMyStoredFile::saveTarget()
{
    QFETCH(QString, setup);
    QFETCH(bool, allowed);
    QString path = appData() + "/target";
    QFile::remove(path);
    QDir(path).removeRecursively();
    // Clears what the previous row left, which may be a file, a folder or a link; removing the
    // link does not touch m_outside.
    QFile::remove(appData() + "/linked");
    const QString inside = appData() + "/inside";
    const QString outside = m_outside + "/file";
    QVERIFY(writeBytes(inside, "inside"));
    QVERIFY(writeBytes(outside, "outside"));
    if (setup == "file")
        QVERIFY(writeBytes(path, "old"));
    else if (setup == "link inside")
        QVERIFY(QFile::link(inside, path));
    else if (setup == "link outside")
        QVERIFY(QFile::link(outside, path));
    else if (setup == "link zero")
        QVERIFY(QFile::link("/dev/zero", path));
    else if (setup == "dangling")
        QVERIFY(QFile::link(m_outside + "/not-there", path));
    else if (setup == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (setup == "dir")
        QVERIFY(QDir().mkpath(path));
    else if (setup == "folder outside") {
        QVERIFY(QFile::link(m_outside, appData() + "/linked"));
        // Here the parent folder is the link, so path names a file that does not exist yet in a
        // folder outside appData().
        path = appData() + "/linked/new";
    }
    QString why;
    QCOMPARE(QMyStoredFile::IsSaveTargetInside(path, appData(), &why), allowed);
    // why is filled exactly when the target is refused.
    QCOMPARE(why.isEmpty(), allowed);
    if (setup == "link zero")
        return; // never written to, whatever the answer
    // Save gives the same answer as IsSaveTargetInside, and in every row the outside file keeps
    // its text.
    QCOMPARE(QMyStoredFile::Save(path, "saved"), allowed);
    QCOMPARE(readFile(outside), QByteArray("outside"));
    if (setup == "link inside")
        QCOMPARE(readFile(inside), QByteArray("saved"));
    if (setup == "folder outside")
        QVERIFY(!QFileInfo::exists(m_outside + "/new"));
    if (setup == "dangling")
        QVERIFY(!QFileInfo::exists(m_outside + "/not-there"));
}

void TestQMyStoredFile::linkedStoreLeavesOutsideFile()
{
    QFETCH(Store, store);
    // The store's own file, moved outside the folder and linked back.
    QVERIFY(changeAndSave(store, 1));
    const QString outside = m_outside + "/" + QFileInfo(storePath(store)).fileName();
    QFile::remove(outside);
    QVERIFY(QFile::rename(storePath(store), outside));
    // The freshly saved file moves to m_outside, and a link to it is left at the store's path.
    QVERIFY(QFile::link(outside, storePath(store)));
    const QByteArray old = readFile(outside);
    // Save 2 must be refused, leaving both the outside copy and the link as they were.
    QVERIFY(!changeAndSave(store, 2));
    QCOMPARE(readFile(outside), old);
    QVERIFY(QFileInfo(storePath(store)).isSymLink());
}

void TestQMyStoredFile::settingsWithFormatErrorSaveCleanly()
{
    const QString path = storePath(Store::Settings);
    // A section header without its "]" is a format error to QSettings; the
    // rest is read.
    QVERIFY(writeBytes(path, "[RECORD]\nbitrate=777\n[PICTURE]\next=jpg\n[broken\n"));
    g_pIni = QMySettingsFile::Open(path);
    // The status reports the format error even though the earlier keys were read.
    QCOMPARE(g_pIni->status(), QSettings::FormatError);
    ReadSetupConfig();
    QCOMPARE(g_Global.recBitrate, 777);
    QCOMPARE(g_Global.picExt, QString("jpg"));
    QVERIFY(SaveSetupConfig());
    g_Global.gifFps = 12;
    // Both saves run while g_pIni's status still reports the load's FormatError; the second
    // follows a changed field.
    QVERIFY2(SaveSetupConfig(), "a later save was judged by the load's error");
    delete g_pIni;
    g_pIni = nullptr;

    const QSettings written(path, QSettings::IniFormat);
    // Re-read with plain QSettings after g_pIni is deleted; NoError shows the broken header was
    // not written back.
    QCOMPARE(written.status(), QSettings::NoError);
    QCOMPARE(written.value("RECORD/bitrate").toInt(), 777);
    QCOMPARE(written.value("PICTURE/ext").toString(), QString("jpg"));
    QCOMPARE(written.value("PICTURE/gif-fps").toInt(), 12);
}

ZD_TEST_MAIN(TestQMyStoredFile, QApplication)
#include "tst_qmystoredfile.moc"
