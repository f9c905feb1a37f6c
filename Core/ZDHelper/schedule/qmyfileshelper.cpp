/*
 * Keeps the captured-files list in memory as heap-allocated FILE_ITEM records that mirror
 * files.dat byte for byte. LoadAllFiles reads the file, keeps only entries whose file still exists
 * and deletes the thumbnails of the rest. AddFile and DeleteItem change the list, then save it
 * whole and notify the core. Two flags tie these together: m_unsaved makes a reload retry the last
 * failed save instead of dropping entries, and m_loadFailed keeps the destructor from overwriting
 * a files.dat that existed but could not be read.
 */
#include "qmyfileshelper.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "cpublic.h"
#include "msgboxdialog.h"
#include "myevent.h"
#include "qmystoredfile.h"
#include "stdafx.h"
#include "vazURIdav.h"

namespace
{

void copyField(char* field, int size, const QByteArray& text)
{
    // The field is zeroed first, so shorter text is NUL-padded; text of size bytes or more fills
    // it with no terminator.
    memset(field, 0, size);
    memcpy(field, text.constData(), std::min<qsizetype>(text.size(), size));
}

} // namespace

void SetGuidData(uint32_t guid[2])
{
    guid[0] = static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch());
    guid[1] = static_cast<uint32_t>(getTickCount());
}

QString GetGUIDString(const uint32_t guid[2])
{
    // Each word is printed as lowercase hex of at least four digits: {0x1, 0xab} gives 000100ab.
    return QString::asprintf("%04x%04x", guid[0], guid[1]);
}

QString FileItemText(const char* field, int size)
{
    // qstrnlen stops at size, so a full field without a NUL still reads only its own bytes.
    return QString::fromUtf8(field, qstrnlen(field, size));
}

QString FileItemPath(const FILE_ITEM* item)
{
    return FileItemText(item->path, sizeof(item->path));
}

QString getFileItemThumbPicture(const FILE_ITEM* item)
{
    // The thumbnail name follows only from the two id words, not from the path.
    const uint32_t guid[2] = {item->idTime, item->idTick};
    return g_Public.GetAppDatePath() + "/Thumbs/" + GetGUIDString(guid) + ".png";
}

QMyFilesHelper::QMyFilesHelper(QObject* parent) : QObject(parent)
{
    const QString dataPath = g_Public.GetAppDatePath();
    listFilePath = dataPath + "/files.dat";
    thumbsPath = dataPath + "/Thumbs";
    if (!QDir(thumbsPath).exists())
        QDir().mkpath(thumbsPath);
}

QMyFilesHelper::~QMyFilesHelper()
{
    // After a refused load the list is empty or partial, and saving it would replace the
    // unreadable files.dat.
    if (!m_loadFailed)
        SaveAllFiles();
    ClearData();
}

void QMyFilesHelper::ClearData()
{
    qDeleteAll(files);
    files.clear();
}

QByteArray QMyFilesHelper::SerializeRecords(const QList<FILE_ITEM*>& items)
{
    QByteArray out;
    // Records are appended as raw bytes of the packed struct, 464 each, integers in host byte
    // order.
    out.reserve(items.size() * qsizetype(sizeof(FILE_ITEM)));
    for (const FILE_ITEM* item : items)
        out.append(reinterpret_cast<const char*>(item), sizeof(FILE_ITEM));
    return out;
}

bool QMyFilesHelper::LoadAllFiles()
{
    // Entries that never reached the disk stay while it still refuses them.
    if (m_unsaved && !SaveAllFiles())
        return true;
    // Reached only when nothing was pending or the retry saved; a failed retry above returns true
    // and leaves the list in memory untouched.
    ClearData();
    m_loadFailed = false;
    QByteArray bytes;
    const QMyStoredFile::ReadResult read = QMyStoredFile::Read(listFilePath, kMaxListBytes, bytes);
    // Any result other than Ok returns false; only Refused sets m_loadFailed.
    if (read != QMyStoredFile::ReadResult::Ok) {
        // A missing list is a first start; a refused one must survive.
        m_loadFailed = read == QMyStoredFile::ReadResult::Refused;
        return false;
    }
    // Trailing bytes short of a whole record are ignored: 1000 bytes give two records and leave
    // the last 72 bytes unread.
    const qsizetype count = bytes.size() / qsizetype(sizeof(FILE_ITEM));
    for (qsizetype i = 0; i < count; ++i) {
        FILE_ITEM item;
        memcpy(&item, bytes.constData() + i * qsizetype(sizeof(FILE_ITEM)), sizeof(item));
        // Dropped entries stay in files.dat until the next save.
        if (IsFileExisted(FileItemPath(&item)))
            files.append(new FILE_ITEM(item));
        else
            DelFile(getFileItemThumbPicture(&item));
    }
    return true;
}

bool QMyFilesHelper::SaveAllFiles()
{
    m_unsaved = !QMyStoredFile::Save(listFilePath, SerializeRecords(files));
    if (m_unsaved)
        return false;
    // A successful save clears m_loadFailed, so from then on the destructor saves again.
    m_loadFailed = false;
    emit listSaved();
    return true;
}

bool QMyFilesHelper::IsVideoItem(const FILE_ITEM* item)
{
    const size_t len = qstrnlen(item->path, sizeof(item->path));
    // Paths shorter than four bytes are never video. The last three bytes decide: clip.mp4 and
    // a.ts match, a path ending in mp3 does not.
    if (len < 4)
        return false;
    const char* tail = item->path + len - 3;
    return memcmp(tail, "mp4", 3) == 0 || memcmp(tail, ".ts", 3) == 0 ||
           memcmp(tail, "mov", 3) == 0;
}

FILE_ITEM* QMyFilesHelper::AddFile(const QString& path, const QString& info,
                                   const QString& thumbSource, bool* saved)
{
    auto* item = new FILE_ITEM;
    // Zeroing leaves the reserved bytes and the unused bytes of each field as zeros in files.dat.
    memset(item, 0, sizeof(*item));
    const int slash = path.lastIndexOf('/');
    // With no slash, lastIndexOf gives -1, so the whole path becomes the name.
    copyField(item->name, sizeof(item->name), path.mid(slash + 1).toUtf8());
    copyField(item->path, sizeof(item->path), path.toUtf8());
    copyField(item->info, sizeof(item->info), info.toUtf8());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    item->addedTime = static_cast<int32_t>(static_cast<uint32_t>(now));
    uint32_t guid[2];
    SetGuidData(guid);
    // Two captures within one millisecond would share a thumbnail name, and
    // deleting one would take the other's thumbnail with it.
    for (bool clash = true; clash;) {
        // The scan restarts after each bump, since the new tick may match an entry already passed:
        // with entries at (T,5) and (T,6), a new id (T,5) becomes (T,7).
        clash = false;
        for (const FILE_ITEM* other : files) {
            if (other->idTime == guid[0] && other->idTick == guid[1]) {
                ++guid[1];
                clash = true;
                break;
            }
        }
    }
    item->idTime = guid[0];
    item->idTick = guid[1];

    const QString thumb = getFileItemThumbPicture(item);
    // A video's thumbnail comes from thumbSource, and none is made when that file is missing; any
    // other file is its own source.
    if (IsVideoItem(item)) {
        if (IsFileExisted(thumbSource))
            CreateThumbPict(thumbSource, thumb, 160, 90);
    } else {
        CreateThumbPict(path, thumb, 160, 90);
    }
    // The entry joins the list even when the save fails; m_unsaved then makes the next
    // LoadAllFiles retry the save instead of reloading.
    files.append(item);
    const bool listed = SaveAllFiles();
    if (saved)
        *saved = listed;
    if (!listed)
        AfxMessageBox(AfxGetMainWindow(),
                      getLang(-1,
                              QStringLiteral("The files list #v1# could not be written, so #v2# "
                                             "may be missing from it at the next start. Is the "
                                             "disk full?"),
                              listFilePath, path),
                      MSGBOX_ERROR);
    ZD_DUDFilesChanged(g_Global.hCore);
    return item;
}

void QMyFilesHelper::DeleteItem(const FILE_ITEM* item)
{
    const qsizetype index = files.indexOf(const_cast<FILE_ITEM*>(item));
    // An item not in the list deletes nothing, yet the list is still saved and the core notified.
    if (index >= 0) {
        FILE_ITEM* found = files.takeAt(index);
        DelFile(FileItemPath(found));
        DelFile(getFileItemThumbPicture(found));
        delete found;
    }
    // The result is not returned; a failure is kept in m_unsaved.
    SaveAllFiles();
    ZD_DUDFilesChanged(g_Global.hCore);
}
