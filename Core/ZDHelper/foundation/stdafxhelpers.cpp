// The file, folder, string, time and picture helpers of the common module.
#include "stdafx.h"

#include "qmystoredfile.h"
#include "vazURIdav.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/time.h>

namespace
{

// Ten seconds: the longest getSystemCallResult waits for a started program to finish before it
// kills it.
constexpr int kSystemCallTimeoutMs = 10000;

// Returns the value truncated toward zero as an int. NaN and infinities give 0, and values past
// the int range clamp to its ends. So 3.9 gives 3, -3.9 gives -3 and 1e12 gives INT_MAX.
int TruncToInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(qBound<double>(std::numeric_limits<int>::min(), std::trunc(value),
                                           std::numeric_limits<int>::max()));
}

} // namespace

// ---- Text and search -----------------------------------------------------------

int QStingFindFromBack(const QString& text, const QString& part)
{
    // An empty part would otherwise match at the very end of the text, so it reports no match.
    if (part.isEmpty())
        return -1;
    // Matches at position 0 or 1 are never reported.
    const qsizetype pos = text.lastIndexOf(part);
    return pos >= 2 ? int(pos) : -1;
}

void QStringRelpace(QString& text, const QString& part, const QString& replacement)
{
    // Qt inserts the replacement between every character when the searched text is empty, so an
    // empty part changes nothing.
    if (part.isEmpty())
        return;
    text.replace(part, replacement);
}

void QStringSplitPathName(const QString& path, QString& folder, QString& name)
{
    const int slash = QStingFindFromBack(path, QStringLiteral("/"));
    const int backslash = QStingFindFromBack(path, QStringLiteral("\\"));
    // The later of the two separators wins, so mixed paths split at their last one: "C:\v/a.mp4"
    // gives folder "C:\v" and name "a.mp4".
    const int pos = qMax(slash, backslash);
    // With no separator past position 1, the whole path is the folder and the name is empty.
    if (pos < 0) {
        folder = path;
        name.clear();
        return;
    }
    folder = path.left(pos);
    name = path.mid(pos + 1);
}

QString getSizeString(int64_t bytes)
{
    const double n = static_cast<double>(bytes);
    // Each unit applies only when the size is strictly above it. So 1024 bytes prints "1024", 1536
    // prints "1.50KB", and 0 or a negative size prints as a plain number.
    if (bytes > 1073741824LL)
        return QString::asprintf("%.2fGB", n / 1073741824.0);
    if (bytes > 1048576LL)
        return QString::asprintf("%.2fMB", n / 1048576.0);
    if (bytes > 1024LL)
        return QString::asprintf("%.2fKB", n / 1024.0);
    return QString::asprintf("%.0f", n);
}

QString RECT2STR(const QRect& rect)
{
    return QString::asprintf("x=%d,y=%d,w=%d,h=%d", rect.left(), rect.top(), rect.width(),
                             rect.height());
}

void strcpy_s(char* dst, int size, const char* src)
{
    if (dst == nullptr || size <= 0)
        return;
    const size_t length = src != nullptr ? std::strlen(src) : 0;
    // The text must fit together with its terminator. With size 4, "abc" is copied, but "abcd"
    // leaves all four bytes zero rather than a cut string.
    if (length < static_cast<size_t>(size)) {
        std::memcpy(dst, src != nullptr ? src : "", length);
        dst[length] = '\0';
    } else {
        std::memset(dst, 0, static_cast<size_t>(size));
    }
}

void dbg(const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    // Output longer than 4095 characters is cut; vsnprintf always terminates the buffer.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fputs(text, stdout);
}

int getTickCount()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    // Wall-clock milliseconds since the epoch rather than time since boot, so a change of the
    // system clock moves it.
    const int64_t ms = (int64_t(now.tv_sec) * 1000000 + now.tv_usec) / 1000;
    // Only the low 32 bits are kept, so the count wraps about every 49.7 days and may read
    // negative.
    return static_cast<int>(static_cast<uint32_t>(ms));
}

// ---- Files and folders -----------------------------------------------------------

bool IsFileExisted(const QString& path)
{
    // An empty path is answered false without asking the file system.
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool IsDirExisted(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

int64_t GetFileSize(const QString& path)
{
    if (path.isEmpty())
        return 0;
    // A missing file reports 0 as well, since QFileInfo gives size 0 for it.
    return QFileInfo(path).size();
}

int64_t _GetDiskFreeSpace(const QString& path)
{
    return QStorageInfo(path).bytesFree();
}

bool DelFile(const QString& path)
{
    return !path.isEmpty() && QFile::remove(path);
}

bool MoveFile(const QString& source, const QString& target)
{
    // Fails rather than overwrite when the target exists. A link whose target is missing also
    // counts as taken, because exists() follows links and would say no.
    if (source.isEmpty() || target.isEmpty() || QFileInfo::exists(target) ||
        QFileInfo(target).isSymLink())
        return false;
    // A rename where both names lie on one volume: a recording of gigabytes
    // moves at once and is never left half-copied. Across volumes QFile
    // copies and removes the source, and keeps the source when that fails.
    return QFile::rename(source, target);
}

namespace
{
// The folder itself when it is empty, never its parents: a parent that the
// removal leaves empty (~/.local/share, ~/.local) belongs to others.
void removeFolderOnly(const QDir& folder)
{
    // rmdir removes only an empty folder; a folder that still holds entries stays in place.
    QDir().rmdir(folder.absolutePath());
}
} // namespace

bool DelDir(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    QDir dir(folder);
    // Only plain files at the top level are removed, so any subfolder keeps the folder itself from
    // going too. The result tells only that a name was given.
    const QFileInfoList files = dir.entryInfoList(QDir::Files);
    for (const QFileInfo& file : files)
        QFile::remove(file.absoluteFilePath());
    removeFolderOnly(dir);
    return true;
}

bool DeleteDirIncludeSub(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // A link is removed as a link: following it would empty a folder that
    // lies outside the one being cleared.
    if (info.isSymLink()) {
        QFile::remove(path);
        return true;
    }
    // A missing path or a plain file gives false; anything else that is not a folder counts as
    // done.
    if (!info.exists())
        return false;
    if (info.isFile())
        return false;
    if (!info.isDir())
        return true;
    QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Links and files are unlinked; folders are emptied by recursion before their own rmdir.
        if (entry.isSymLink() || !entry.isDir())
            QFile::remove(entry.absoluteFilePath());
        else
            DeleteDirIncludeSub(entry.absoluteFilePath());
    }
    removeFolderOnly(dir);
    return true;
}

bool IsSavePathValid(const QString& path)
{
    const QFileInfo info(path);
    if (!path.isEmpty() && info.isDir()) {
        // A probe of its own, created exclusively and removed again, so that
        // no file of the user is ever opened, truncated or deleted.
        QTemporaryFile probe(QDir(path).filePath(QStringLiteral(".zd-write-probe-XXXXXX")));
        return probe.open();
    }
    // An existing file is accepted without being opened.
    if (info.isFile())
        return true;
    QFile probe(path);
    // NewOnly fails when the name already exists, so the probe never replaces a file; it is
    // removed right after being created.
    if (path.isEmpty() || !probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

bool DirverIsNTFS(const QString& path)
{
    // An empty path, or one with a colon after its first character, is answered true without
    // looking at the volume.
    if (path.isEmpty() || path.indexOf(QLatin1Char(':')) >= 1)
        return true;
    QString folder = path;
    // For a file path, the volume is looked up from its folder, the text before the last slash.
    if (!QFileInfo(path).isDir()) {
        const int pos = QStingFindFromBack(path, QStringLiteral("/"));
        if (pos >= 0)
            folder = path.left(pos);
    }
    const QStorageInfo volume(folder);
    const QByteArray name = volume.displayName().toUtf8();
    // The answer is true for any valid, writable volume; its file system type is only logged.
    if (volume.isValid() && !volume.isReadOnly()) {
        ZD_Log(ZD_LOG_NORMAL, "DirverIsNTFS:  %s,%s, free %lld", name.constData(),
               volume.fileSystemType().constData(), static_cast<long long>(volume.bytesFree()));
        return true;
    }
    ZD_Log(ZD_LOG_NORMAL, "DirverIsNTFS:  %s, is read only", name.constData());
    return false;
}

QString getSafeFilePath(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return path;
    // The counter goes before the last dot. An existing "/v/clip.mp4" gives "/v/clip_2.mp4", or
    // "/v/clip_3.mp4" when that is taken too.
    const int dot = QStingFindFromBack(path, QStringLiteral("."));
    const QString stem = dot > 0 ? path.left(dot) : path;
    const QString extension = dot > 0 ? path.mid(dot) : QString();
    for (int n = 2; n <= 9999; ++n) {
        const QString candidate = stem + QLatin1Char('_') + QString::number(n) + extension;
        // A dangling link counts as taken too: writing there would follow it.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
    // When all 9998 candidates are taken, the original path comes back unchanged.
    return path;
}

QString WithFileExtension(const QString& path, const QString& extension)
{
    if (path.isEmpty() || extension.isEmpty() || path.endsWith(extension))
        return path;
    // The list tells videos from pictures by the extension's exact bytes, so
    // a ".MP4" typed by the user becomes ".mp4".
    if (path.endsWith(extension, Qt::CaseInsensitive))
        return path.left(path.size() - extension.size()) + extension;
    return path + extension;
}

QString RecordFileExtension()
{
    // HDR sources are recorded as TS whatever the format setting says.
    return g_Global.deviceHDR != 0 || g_Global.recFormat == 4 ? QStringLiteral(".ts")
                                                              : QStringLiteral(".mp4");
}

void LocalOutfile(const QString& filePath)
{
    const int pos = QStingFindFromBack(filePath, QStringLiteral("/"));
    const QString folder = pos >= 0 ? filePath.left(pos) : filePath;
    // Handed to the desktop as a URL: no shell ever reads the folder's name.
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// Runs the program directly with its arguments and no shell, with stdin from the null device.
// Returns the first line of its standard output, newline included and capped at 1023 bytes;
// standard error is never read. A failed start gives an empty string.
QString getSystemCallResult(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted())
        return QString();
    // A program that hangs must not hold the window for ever.
    if (!process.waitForFinished(kSystemCallTimeoutMs)) {
        // After the timeout, the process is killed and waited for, and whatever it printed before
        // that is still returned.
        process.kill();
        process.waitForFinished();
    }
    QByteArray line = process.readAllStandardOutput();
    const qsizetype end = line.indexOf('\n');
    if (end >= 0)
        line.truncate(end + 1);
    line.truncate(qMin<qsizetype>(line.size(), 1023));
    return QString::fromLocal8Bit(line);
}

// ---- Pictures and rectangles -------------------------------------------------------

bool CreateThumbPict(const QString& source, const QString& target, int width, int height)
{
    // The output is a black canvas of exactly the asked size, so a source that cannot be loaded
    // still yields an all-black thumbnail.
    if (width <= 0 || height <= 0)
        return false;
    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    const QImage picture(source);
    if (!picture.isNull()) {
        const QImage scaled =
            picture.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&canvas);
        // A picture narrower than the box is centred sideways, otherwise up and down. For example,
        // 1920x1080 into 160x120 scales to 160x90 and is drawn at y = 15.
        if (scaled.width() != width)
            painter.drawImage((width - scaled.width()) / 2, 0, scaled);
        else
            painter.drawImage(0, (height - scaled.height()) / 2, scaled);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!canvas.save(&buffer, "PNG"))
        return false;
    // The PNG is encoded in memory first, so the target is written only when encoding succeeded.
    return QMyStoredFile::SaveAnywhere(target, png);
}

QRect GetNewRectByAspecrate(const QRect& rect, double aspect)
{
    // A zero aspect would divide by zero, so it is treated as square.
    if (aspect == 0.0)
        aspect = 1.0;
    const int w = rect.width();
    const int h = rect.height();
    // First tries the full width with the height the aspect gives: 1920x1200 at 16/9 gets height
    // 1080, placed 60 pixels down. Otherwise it tries the full height with the matching width,
    // centred sideways.
    const int aHeight = TruncToInt(w / aspect);
    if (w > 0 && aHeight > 0 && aHeight <= h)
        return QRect(rect.left(), rect.top() + (h - aHeight) / 2, w, aHeight);
    const int bWidth = TruncToInt(h * aspect);
    if (h > 0 && bWidth > 0 && bWidth <= w)
        return QRect(rect.left() + (w - bWidth) / 2, rect.top(), bWidth, h);
    // When neither shape fits, as with an empty rect or a negative aspect, the rect comes back
    // unchanged.
    dbg("GetNewRectByAspecrate impossible\n");
    return rect;
}

void GetLiveBaseWidthHeightFps(int& width, int& height, int& fps)
{
    // Each value falls back on its own: a base width of 0 takes the live width even when the base
    // height is set.
    width = g_Global.liveBaseWidth != 0 ? g_Global.liveBaseWidth : g_Global.liveWidth;
    height = g_Global.liveBaseHeight != 0 ? g_Global.liveBaseHeight : g_Global.liveHeight;
    fps = g_Global.liveBaseFps != 0 ? g_Global.liveBaseFps : g_Global.liveFps;
}
