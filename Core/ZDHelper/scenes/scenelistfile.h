// The play list files of movie and picture layers: one local 8-bit path per
// line, each ended by "\n", no header, in the CacheData folder. Read with the
// engine's reader and limits (zdplaylist.h), so that the editors show what
// the engine plays.
#pragma once

#include <QString>
#include <QStringList>

#include "zdplaylist.h"

class SceneListFile
{
public:
    // A line holds at most this many bytes with its line end.
    static constexpr int kMaxLineBytes = int(zdplaylist::kMaxLineBytes);
    // A list file larger than this is not read.
    static constexpr qint64 kMaxFileBytes = qint64(zdplaylist::kMaxFileBytes);

    // A new, unused path: CacheData + "/" + tick count + extension.
    static QString NewPath(const QString& extension);
    // The lines of the file as the engine reads them (every line, empty ones
    // included, a line too long left empty), up to its first NUL. false when
    // it cannot be read whole (not a regular file, larger than
    // kMaxFileBytes). A file ending in "\n" has no empty last line.
    static bool ReadLines(const QString& path, QStringList& lines);
    // One line of a list file: its bytes as stored, line end included, and
    // the path the engine reads from it (empty for an empty or too long
    // line).
    struct StoredLine {
        QByteArray bytes;
        QString path;
    };
    // The lines of the file as stored, for an editor that writes back
    // untouched the lines the user kept. false as for ReadLines, and when
    // the file holds a NUL: the engine reads nothing after it, so what
    // follows could not be shown, nor an added file played.
    static bool ReadStoredLines(const QString& path, QList<StoredLine>& lines);
    // Writes the lines whole (temporary file and rename); false on failure.
    static bool WriteLines(const QString& path, const QStringList& lines);
    // Whether a chosen file can be a line of the list.
    static bool FitsLine(const QString& path);
};
