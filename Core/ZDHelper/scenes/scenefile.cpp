/*
 * Reads, checks and writes scene files. Parse decodes the 20-byte header field by field from
 * little-endian bytes and refuses the whole file when IsValidHeader fails. It then copies up to
 * count fixed-size records, keeping those IsValidRecord accepts and reporting the rest with their
 * index. Serialize works the other way: it rebuilds the header with kMagic and the list's own size
 * as count, then appends the records byte for byte. Read and ReadHeader go through ReadBytes,
 * which caps the size at kMaxBytes, and KeepAsideIfDamaged uses Parse plus a length check to
 * decide whether to move a file away.
 */
#include "scenefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>

#include "cpublic.h"
#include "qmystoredfile.h"
#include "stdafx.h"

namespace
{

// Zero passes alongside low..high, so an fps of 0, 15 or 60 is accepted while 10 or 61 is not.
bool InRangeOrZero(int32_t v, int32_t low, int32_t high)
{
    return v == 0 || (v >= low && v <= high);
}

bool IsPerMille(int32_t v)
{
    return v >= 0 && v <= 1000;
}

// Each field is read from its fixed offset rather than by casting the buffer, so the result does
// not depend on host byte order or alignment; the caller must supply at least 20 bytes.
SCENE_FILE_HEADER HeaderFromBytes(const char* p)
{
    SCENE_FILE_HEADER h;
    h.magic = qFromLittleEndian<int32_t>(p);
    h.width = qFromLittleEndian<int32_t>(p + 4);
    h.height = qFromLittleEndian<int32_t>(p + 8);
    h.fps = qFromLittleEndian<int32_t>(p + 12);
    h.count = qFromLittleEndian<int32_t>(p + 16);
    return h;
}

} // namespace

bool SceneFile::IsValidName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || IsKeptAside(name))
        return false;
    // A separator would place the file in a folder other than the scene folder.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0));
}

bool SceneFile::IsKeptAside(const QString& name)
{
    return name.endsWith(QLatin1String(QMyStoredFile::kAsideSuffix));
}

bool SceneFile::IsNamedScene(const QString& name)
{
    return name != QLatin1String("default") && !IsKeptAside(name);
}

QString SceneFile::PathOf(const QString& name)
{
    // An empty name maps to the working scene; any other name passes through
    // CPublic::ValidPathString and is then checked, so callers must test for an empty result.
    const QString n = name.isEmpty() ? QStringLiteral("default") : CPublic::ValidPathString(name);
    if (!IsValidName(n))
        return QString();
    return CPublic::GetSceneDataPath() + QLatin1Char('/') + n;
}

bool SceneFile::IsValidHeader(const SCENE_FILE_HEADER& h)
{
    if (h.magic != kMagic)
        return false;
    // Both sides must be 0, keeping the live canvas, or both must lie in range; a mix such as 0 x
    // 720 fails both tests.
    const bool sizeKept = h.width == 0 && h.height == 0;
    const bool sizeSet = h.width >= 320 && h.width <= 3840 && h.height >= 240 && h.height <= 2160;
    return (sizeKept || sizeSet) && InRangeOrZero(h.fps, 15, 60) && h.count >= 0 &&
           h.count <= kMaxRecords;
}

bool SceneFile::IsValidRecord(const SceneItemData_Save& record)
{
    // Each field is stored little-endian, so it is converted before it is compared.
    const int32_t kind = qFromLittleEndian(record.type);
    if (kind < 0 || kind >= SCENE_KIND_COUNT)
        return false;
    // qstrnlen stops at the field's end, so a uuid with no NUL reads as 256 bytes and fails the
    // 5-byte limit.
    const QByteArray key(record.uuid, int(qstrnlen(record.uuid, sizeof record.uuid)));
    if (key.isEmpty() || key.size() > 5)
        return false;
    for (char c : key) {
        if (c < '0' || c > '9')
            return false;
    }
    if (!IsPerMille(qFromLittleEndian(record.x)) || !IsPerMille(qFromLittleEndian(record.y)) ||
        !IsPerMille(qFromLittleEndian(record.w)) || !IsPerMille(qFromLittleEndian(record.h)))
        return false;
    if (kind == SCENE_KIND_MOVIE || kind == SCENE_KIND_PICTURES) {
        const QString path =
            SceneFieldText(reinterpret_cast<const char*>(record.params) + SCENE_LIST_PATH_OFFSET,
                           SCENE_LIST_PATH_BYTES);
        if (!path.isEmpty()) {
            // A list file elsewhere would let a scene file make the engine
            // read, and the scene list delete, any file of the user's.
            const QString cache = CPublic::GetCacheDataPath() + QLatin1Char('/');
            // The path must already be in clean form and lie strictly below the cache folder: a
            // path such as cache + "a/../b" differs from its cleaned form, and the bare folder
            // with its slash fails the size test.
            if (QDir::cleanPath(path) != path || !path.startsWith(cache) ||
                path.size() == cache.size())
                return false;
        }
    }
    return true;
}

bool SceneFile::Parse(const QByteArray& bytes, SCENE_FILE_HEADER& header,
                      QList<SceneItemData_Save>& records, int* skipped,
                      QList<SkippedRecord>* skippedRecords)
{
    // The outputs are reset before any check, so a refused file leaves records and the skip
    // outputs empty while header keeps its old value.
    records.clear();
    if (skipped)
        *skipped = 0;
    if (skippedRecords)
        skippedRecords->clear();
    if (bytes.size() < qsizetype(sizeof(SCENE_FILE_HEADER)))
        return false;
    const SCENE_FILE_HEADER h = HeaderFromBytes(bytes.constData());
    if (!IsValidHeader(h))
        return false;
    header = h;
    const qsizetype recordBytes = sizeof(SceneItemData_Save);
    qsizetype offset = sizeof(SCENE_FILE_HEADER);
    // The loop stops at count or at the last whole record, whichever comes first; with count 3 and
    // 20 + 2*4660 + 100 bytes, two records come back and the partial one is dropped without error.
    for (int i = 0; i < h.count && offset + recordBytes <= bytes.size(); ++i) {
        SceneItemData_Save record;
        // Copying into a local avoids reading the packed record at an unaligned address.
        std::memcpy(&record, bytes.constData() + offset, sizeof record);
        offset += recordBytes;
        if (IsValidRecord(record)) {
            records.append(record);
            continue;
        }
        if (skipped)
            ++*skipped;
        if (skippedRecords)
            skippedRecords->append({i, record});
    }
    return true;
}

QByteArray SceneFile::Serialize(const SCENE_FILE_HEADER& header,
                                const QList<SceneItemData_Save>& records)
{
    QByteArray bytes(qsizetype(sizeof(SCENE_FILE_HEADER)), '\0');
    char* p = bytes.data();
    qToLittleEndian<int32_t>(kMagic, p);
    qToLittleEndian<int32_t>(header.width, p + 4);
    qToLittleEndian<int32_t>(header.height, p + 8);
    qToLittleEndian<int32_t>(header.fps, p + 12);
    // count is taken from the list, not from header.count, so the header always matches the
    // records that follow; header.magic is replaced by kMagic in the same way.
    qToLittleEndian<int32_t>(int32_t(records.size()), p + 16);
    for (const SceneItemData_Save& record : records)
        bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
    return bytes;
}

bool SceneFile::ReadBytes(const QString& path, QByteArray& bytes, qint64 maxBytes)
{
    return QMyStoredFile::Read(path, maxBytes, bytes) == QMyStoredFile::ReadResult::Ok;
}

bool SceneFile::ReadHeader(const QString& path, SCENE_FILE_HEADER& header)
{
    QByteArray bytes;
    // The whole file is read, bounded by kMaxBytes, even though only its first 20 bytes are
    // decoded.
    if (!ReadBytes(path, bytes) || bytes.size() < qsizetype(sizeof(SCENE_FILE_HEADER)))
        return false;
    const SCENE_FILE_HEADER h = HeaderFromBytes(bytes.constData());
    if (!IsValidHeader(h))
        return false;
    header = h;
    return true;
}

bool SceneFile::Read(const QString& path, SCENE_FILE_HEADER& header,
                     QList<SceneItemData_Save>& records, int* skipped,
                     QList<SkippedRecord>* skippedRecords)
{
    QByteArray bytes;
    if (!ReadBytes(path, bytes))
        return false;
    return Parse(bytes, header, records, skipped, skippedRecords);
}

QString SceneFile::KeepAsideIfDamaged(const QString& path)
{
    const QFileInfo info(path);
    // A dangling symbolic link counts as present, so it goes on to the read below rather than
    // being treated as missing.
    if (path.isEmpty() || (!info.exists() && !info.isSymLink()))
        return QString();
    QByteArray bytes;
    SCENE_FILE_HEADER header;
    QList<SceneItemData_Save> records;
    // Parse accepts short files, so the length check is what catches a file with fewer records
    // than its count; count 3 needs at least 20 + 3*4660 = 14000 bytes.
    if (ReadBytes(path, bytes) && Parse(bytes, header, records) &&
        bytes.size() >= qint64(sizeof(SCENE_FILE_HEADER)) +
                            qint64(header.count) * qint64(sizeof(SceneItemData_Save)))
        return QString();
    return QMyStoredFile::KeepAside(path);
}

bool SceneFile::WriteWhole(const QString& path, const QByteArray& bytes)
{
    return QMyStoredFile::Save(path, bytes);
}

bool SceneFile::Write(const QString& path, const SCENE_FILE_HEADER& header,
                      const QList<SceneItemData_Save>& records)
{
    return WriteWhole(path, Serialize(header, records));
}
