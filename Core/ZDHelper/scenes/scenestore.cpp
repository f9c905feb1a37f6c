/*
 * Turns layer rows into stored scene records and back, and keeps list files from being shared
 * between scenes. Save builds one record per row and points a named scene at fresh copies of its
 * list files made by CopyListFile. It then puts the kept records back at their indices, renumbers
 * the row records' zOrder and writes the file, deleting its new copies if any step fails.
 * TakeOwnListFile makes the same copy for a layer loaded from a named scene. RemoveUnusedListFiles
 * deletes list files of CacheData that neither the caller's set, the kept records nor the bytes of
 * any scene file mention.
 */
#include "scenestore.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QtEndian>

#include "cpublic.h"
#include "scenelistfile.h"
#include "stdafx.h"

QString SceneStore::SceneName(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("default") : name;
}

bool SceneStore::IsWorkingScene(const QString& sceneName)
{
    return sceneName == QLatin1String("default");
}

QString SceneStore::ListFileExtension(int kind)
{
    return kind == SCENE_KIND_MOVIE ? QStringLiteral(".movie-list")
                                    : QStringLiteral(".picture-list");
}

bool SceneStore::IsOwnListFile(const QString& path)
{
    // A path counts only when it lies under CacheData and is already in clean form: with CacheData
    // at C/Cache, C/Cache/../x starts with the folder but cleans to C/x, so it is refused, as is a
    // path with a doubled slash.
    const QString cache = CPublic::GetCacheDataPath() + QLatin1Char('/');
    return !path.isEmpty() && path.startsWith(cache) && QDir::cleanPath(path) == path;
}

QString SceneStore::CopyListFile(const QString& path, int kind)
{
    // A path outside CacheData, or one not naming a regular file, comes back unchanged, which Save
    // and TakeOwnListFile take as nothing to copy.
    if (!IsOwnListFile(path) || !QFileInfo(path).isFile())
        return path;
    QByteArray bytes;
    // Any read failure, a file over kMaxFileBytes included, gives an empty string, which callers
    // treat as a failed copy.
    if (!SceneFile::ReadBytes(path, bytes, SceneListFile::kMaxFileBytes))
        return QString();
    const QString target = SceneListFile::NewPath(ListFileExtension(kind));
    if (!SceneFile::WriteWhole(target, bytes))
        return QString();
    return target;
}

QString SceneStore::RecordListPath(const SceneItemData_Save& record)
{
    // The list path sits at a fixed offset inside params and is read the same way for every
    // record.
    return SceneFieldText(reinterpret_cast<const char*>(record.params) + SCENE_LIST_PATH_OFFSET,
                          SCENE_LIST_PATH_BYTES);
}

bool SceneStore::Save(const QString& name, const SCENE_FILE_HEADER& header,
                      const QList<const SceneItemData*>& rows, int baseWidth, int baseHeight,
                      const QList<SceneFile::SkippedRecord>& kept)
{
    const QString sceneName = SceneName(name);
    const QString path = SceneFile::PathOf(sceneName);
    if (path.isEmpty())
        return false;
    // The working scene stores its layers' paths as they are.
    const bool named = !IsWorkingScene(sceneName);
    QList<SceneItemData_Save> records;
    QList<bool> fromRows;
    QStringList copies;
    bool ok = true;
    for (const SceneItemData* layer : rows) {
        SceneItemData_Save record;
        layer->GetSaveData(&record, baseWidth, baseHeight);
        const QString listPath = layer->listFilePath();
        if (named && !listPath.isEmpty()) {
            // The layer's type picks the extension: SCENE_KIND_MOVIE gets .movie-list, every other
            // value .picture-list.
            const QString copy = CopyListFile(listPath, layer->type);
            if (copy.isEmpty()) {
                ok = false;
                break;
            }
            // Only new copies are listed, so the cleanup below never deletes a file a layer still
            // points at.
            if (copy != listPath)
                copies << copy;
            SceneSetFieldText(reinterpret_cast<char*>(record.params) + SCENE_LIST_PATH_OFFSET,
                              SCENE_LIST_PATH_BYTES, copy);
        }
        records.append(record);
        fromRows.append(true);
    }
    // The records this program could not show go back where they were, as
    // they were.
    for (const SceneFile::SkippedRecord& record : kept) {
        // Each index applies to the list as it stands after the earlier insertions and is clamped
        // to its end: with three rows and kept indices 1 then 7, the first lands at 1 and the
        // second, at min(7, 4), is appended.
        const qsizetype at = qMin(qsizetype(record.index), records.size());
        records.insert(at, record.record);
        fromRows.insert(at, false);
    }
    // Row records take their final position as zOrder, little-endian, counting the kept records
    // before them; kept records keep their own bytes. A kept record at 0 gives the rows zOrder 1,
    // 2 and 3.
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (fromRows[i])
            records[i].zOrder = qToLittleEndian<int32_t>(int32_t(i));
    }
    // A failed copy skips the write, so the old scene file stays as it was.
    if (ok)
        ok = SceneFile::Write(path, header, records);
    if (!ok) {
        // Only the copies made in this call are deleted; the layers' own list files stay.
        for (const QString& copy : std::as_const(copies))
            DelFile(copy);
    }
    return ok;
}

bool SceneStore::Load(const QString& name, SCENE_FILE_HEADER& header,
                      QList<SceneItemData_Save>& records, QList<SceneFile::SkippedRecord>& kept)
{
    const QString path = SceneFile::PathOf(SceneName(name));
    return !path.isEmpty() && SceneFile::Read(path, header, records, nullptr, &kept);
}

void SceneStore::TakeOwnListFile(const QString& sceneName, SceneItemData* layer)
{
    if (IsWorkingScene(SceneName(sceneName)) || layer->listFilePath().isEmpty())
        return;
    const QString copy = CopyListFile(layer->listFilePath(), layer->type);
    // CopyListFile returns the same path for a file it does not own, so such a layer is set to the
    // path it already had.
    if (!copy.isEmpty())
        layer->setListFilePath(copy);
}

void SceneStore::RemoveUnusedListFiles(const QSet<QString>& inUse,
                                       const QList<SceneFile::SkippedRecord>& kept)
{
    const QString cache = CPublic::GetCacheDataPath();
    const QStringList names =
        QDir(cache).entryList({QStringLiteral("*.movie-list"), QStringLiteral("*.picture-list")},
                              QDir::Files | QDir::Hidden);
    // With no list files there is nothing to sweep, and no scene file needs reading.
    if (names.isEmpty())
        return;
    QSet<QString> named = inUse;
    // Paths in kept records count as in use, along with those the caller passed.
    for (const SceneFile::SkippedRecord& record : kept)
        named.insert(RecordListPath(record.record));
    QStringList unused;
    for (const QString& listName : names) {
        const QString path = cache + QLatin1Char('/') + listName;
        // The path is rebuilt from the folder path, so when that folder path is not in clean form
        // IsOwnListFile refuses every entry and nothing is deleted.
        if (!named.contains(path) && IsOwnListFile(path))
            unused << path;
    }
    // The scene files are read only when a list may go (the usual save
    // leaves none). Every file of the scene folder counts, damaged ones and
    // records this program cannot read included, by its bytes: a list is
    // deleted only when nothing could name it.
    const QString sceneFolder = CPublic::GetSceneDataPath();
    const QStringList scenes = QDir(sceneFolder).entryList(QDir::Files | QDir::Hidden);
    // The scan stops as soon as every candidate has been found named.
    for (auto scene = scenes.cbegin(); scene != scenes.cend() && !unused.isEmpty(); ++scene) {
        QByteArray bytes;
        // One unreadable scene file ends the sweep before anything is deleted.
        if (!SceneFile::ReadBytes(sceneFolder + QLatin1Char('/') + *scene, bytes))
            return;
        // A match anywhere in the file's bytes keeps a list, whether it sits in a record this
        // program reads or not.
        unused.removeIf([&](const QString& path) { return bytes.contains(path.toLocal8Bit()); });
    }
    for (const QString& path : std::as_const(unused))
        DelFile(path);
}
