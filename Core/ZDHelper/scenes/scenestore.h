// The scene folder as the scene list keeps it: the working scene and named
// scenes, each named scene with list files of its own (copies made on saving
// and on loading, so that no two scenes share one), and the sweep that
// deletes the list files nothing names any more.
#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "scenefile.h"
#include "sceneitemdata.h"

class SceneStore
{
public:
    // The scene a name stands for: an empty name is "default", the working
    // scene.
    static QString SceneName(const QString& name);
    // Whether a scene name is the working scene's.
    static bool IsWorkingScene(const QString& sceneName);
    // The extension of a new list file of a movie or pictures layer.
    static QString ListFileExtension(int kind);
    // A list file of the application's own, to delete or copy: only inside
    // the CacheData folder.
    static bool IsOwnListFile(const QString& path);
    // A copy of a layer's list file under a new name in CacheData, so that a
    // saved scene and the working scene never share one. The old path when
    // there is nothing to copy; empty when the copy failed.
    static QString CopyListFile(const QString& path, int kind);
    // The list path field of a stored record, whatever its kind.
    static QString RecordListPath(const SceneItemData_Save& record);

    // Writes the scene: the layers in row order, measured on a base of
    // baseWidth x baseHeight, and the kept records back at their places and
    // unchanged. A named scene (not the working one) gets its own copies of
    // the list files; they are deleted again when the save fails. false for
    // a name that cannot be a file name, a copy or a write that failed.
    static bool Save(const QString& name, const SCENE_FILE_HEADER& header,
                     const QList<const SceneItemData*>& rows, int baseWidth, int baseHeight,
                     const QList<SceneFile::SkippedRecord>& kept);
    // Reads a scene whole: false for a name that cannot be a file name or a
    // file that cannot be read.
    static bool Load(const QString& name, SCENE_FILE_HEADER& header,
                     QList<SceneItemData_Save>& records, QList<SceneFile::SkippedRecord>& kept);
    // A layer loaded from a named scene gets its own copy of its list file,
    // so that deleting it from the working scene leaves the named scene
    // whole. The layer keeps its path when the copy fails.
    static void TakeOwnListFile(const QString& sceneName, SceneItemData* layer);
    // Deletes the movie and picture list files of the CacheData folder that
    // neither inUse, nor a kept record, nor any file of the scene folder
    // names. Nothing goes while a scene file cannot be read.
    static void RemoveUnusedListFiles(const QSet<QString>& inUse,
                                      const QList<SceneFile::SkippedRecord>& kept);
};
