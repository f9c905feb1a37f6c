/*
 * Creates, reads and writes the list files of movie and picture layers in the cache folder. Reads
 * go through SceneFile::ReadBytes, capped at kMaxFileBytes, and then zdplaylist::parse. ReadLines
 * returns only the decoded entries, while ReadStoredLines also keeps each line's raw bytes through
 * lineSpans and fails when spans and entries differ in count. WriteLines ends each entry with '\n'
 * and saves the whole through SceneFile::WriteWhole.
 */
#include "scenelistfile.h"

#include <QFile>
#include <QFileInfo>

#include "cpublic.h"
#include "scenefile.h"
#include "stdafx.h"
#include "vazURIdav.h"

QString SceneListFile::NewPath(const QString& extension)
{
    const QString folder = CPublic::GetCacheDataPath() + QLatin1Char('/');
    quint32 tick = quint32(getTickCount());
    QString path;
    // The tick count only gives the first name; the loop steps by one until no file of that name
    // exists, and tick wraps at 32 bits because it is unsigned.
    do {
        path = folder + QString::number(tick++) + extension;
    } while (QFileInfo::exists(path));
    return path;
}

bool SceneListFile::ReadLines(const QString& path, QStringList& lines)
{
    lines.clear();
    QByteArray bytes;
    // A file past the bound is refused whole: the reader would not see its
    // end.
    if (!SceneFile::ReadBytes(path, bytes, kMaxFileBytes))
        return false;
    const zdplaylist::Lines read = zdplaylist::parse(bytes.constData(), size_t(bytes.size()));
    for (const std::string& entry : read.entries)
        lines << QString::fromLocal8Bit(entry.data(), qsizetype(entry.size()));
    return true;
}

bool SceneListFile::ReadStoredLines(const QString& path, QList<StoredLine>& lines)
{
    lines.clear();
    QByteArray bytes;
    // A file containing a NUL anywhere is refused outright.
    if (!SceneFile::ReadBytes(path, bytes, kMaxFileBytes) || bytes.contains('\0'))
        return false;
    const zdplaylist::Lines read = zdplaylist::parse(bytes.constData(), size_t(bytes.size()));
    const std::vector<zdplaylist::Span> spans =
        zdplaylist::lineSpans(bytes.constData(), size_t(bytes.size()));
    // Entries and spans are paired by index, so a count mismatch would pair lines wrongly; the
    // whole read fails instead.
    if (spans.size() != read.entries.size())
        return false;
    for (size_t i = 0; i < spans.size(); ++i) {
        const std::string& entry = read.entries[i];
        lines.append({bytes.mid(qsizetype(spans[i].at), qsizetype(spans[i].size)),
                      QString::fromLocal8Bit(entry.data(), qsizetype(entry.size()))});
    }
    return true;
}

bool SceneListFile::WriteLines(const QString& path, const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toLocal8Bit();
        bytes += '\n';
    }
    return SceneFile::WriteWhole(path, bytes);
}

bool SceneListFile::FitsLine(const QString& path)
{
    const QByteArray bytes = path.toLocal8Bit();
    // The +1 counts the '\n' that WriteLines adds; a newline would split the path into two lines,
    // and a NUL would end it early.
    return !bytes.isEmpty() && bytes.size() + 1 <= kMaxLineBytes && !bytes.contains('\n') &&
           !bytes.contains('\0');
}
