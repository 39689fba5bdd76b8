/*
 * Handles folders, files, path names and Base64 text, with no state kept between calls. Whole-file
 * writes share one route: writeWholeFile() and writeBack() supply only the content, while a common
 * helper deals with the temporary file, the flush to disk, the rename and the error text. The
 * listing methods call themselves for each sub-folder and join relative names on the way back up;
 * the tree copy is built on these lists. Methods that deal with a suffix take it from one helper,
 * so they agree on where it starts.
 */
#include "toolkit/helpers/FileUtilities.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <unistd.h>
#endif

namespace {

constexpr QDir::SortFlags ByNameIgnoringCase = QDir::Name | QDir::IgnoreCase;

// Text after the last "." of the path's file name; "" when there is none.
QString suffixOf(const QString &path)
{
    // Cutting the folders off first keeps their dots out of the search: "data.v2/readme" has no
    // suffix, while "a.tar.gz" gives "gz" and ".profile" gives "profile".
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

} // namespace

QString FileUtilities::FolderSlash(QString path)
{
    // An empty path has to stay empty, because adding the slash would turn it into the root
    // folder.
    if (path.isEmpty())
        return path;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

bool FileUtilities::createIfNotExists(const QString &folder)
{
    if (QDir(folder).exists())
        return true;
    return QDir().mkpath(folder);
}

QString FileUtilities::unwritableReason(const QString &folder)
{
    // Climbs to the nearest folder that exists: for "/data/new/sub" with only "/data" present, the
    // probe is made in "/data". The root check ends the loop even when nothing on the way exists.
    QString existing = QDir::cleanPath(QDir(folder).absolutePath());
    while (!QFileInfo(existing).isDir() && existing != QDir::rootPath())
        existing = QFileInfo(existing).absolutePath();
    // Really creating a file also detects a read-only file system, which permission bits would not
    // show. The probe is deleted when the object goes out of scope.
    QTemporaryFile probe(existing + QStringLiteral("/.probe-XXXXXX"));
    return probe.open() ? QString() : probe.errorString();
}

bool FileUtilities::clearFolder(const QString &folder, bool removeOnly)
{
    QDir dir(folder);
    if (!dir.exists())
        return false;
    // Only the removal decides the return value. Unless removeOnly is set, the folder is made
    // again even when part of the old content could not be removed.
    const bool removed = dir.removeRecursively();
    if (!removeOnly) {
        qDebug() << "Creating dir" << folder;
        QDir().mkpath(folder);
    }
    return removed;
}

bool FileUtilities::removeFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return false;
    // Windows refuses to delete a read-only file, so the owner's write right is added first; the
    // other permissions stay as they are.
    file.setPermissions(file.permissions() | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!file.remove()) {
        qDebug() << "REMOVE BAD" << path << file.errorString();
        return false;
    }
    return true;
}

namespace {

// Writes the file whole through a file beside it that is renamed over it only once every byte
// is on the disk; `fill` writes the content (false with the reason when it could not).
template <typename Fill>
bool saveWhole(const QString &path, QString *error, Fill &&fill)
{
    QSaveFile file(path);
    // Failures before commit() leave through here, so that nothing written so far replaces the old
    // file. The caller's reason string is made before cancelWriting() runs, so cancelling cannot
    // change the message.
    const auto fail = [&](const QString &reason) {
        file.cancelWriting();
        if (error)
            *error = reason;
        return false;
    };
    // Unbuffered: commit() does not look at the outcome of flushing a buffer, and would rename a
    // short file over the good one when the disk is full.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
#ifdef Q_OS_UNIX
        // For a file it may not replace the save says only "not writable"; the system says why.
        if (::access(QFile::encodeName(path).constData(), W_OK) != 0 && errno != ENOENT)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
#endif
        return fail(file.errorString());
    }
    QString reason;
    if (!fill(file, reason))
        return fail(reason);
#ifdef Q_OS_UNIX
    // Some file systems report a full disk only when the data reaches it.
    if (::fsync(file.handle()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
#endif
    // The rename has to come last: done before the sync, a disk error reported late would find the
    // old content already replaced. A failed commit() drops the temporary file itself, so
    // cancelWriting() is not needed here.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// A write cut short reports no reason; the next one fails with it ("No space left on device").
bool writeAll(QSaveFile &file, const char *data, qint64 size, QString &reason)
{
    // write() may take fewer bytes than offered: if 6 of 10 are accepted, the next round offers
    // the remaining 4 from offset 6. A result of 0 counts as failure too, or the loop could spin
    // forever. With size 0 nothing is written and the call succeeds.
    for (qint64 done = 0; done < size;) {
        const qint64 written = file.write(data + done, size - done);
        if (written <= 0) {
            reason = file.errorString();
            return false;
        }
        done += written;
    }
    return true;
}

} // namespace

bool FileUtilities::writeWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    return saveWhole(path, error, [&bytes](QSaveFile &file, QString &reason) {
        return writeAll(file, bytes.constData(), bytes.size(), reason);
    });
}

bool FileUtilities::writeBack(QFile &open, const QString &path, QString *error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("the folder %1 cannot be made").arg(folder);
        return false;
    }
    return saveWhole(path, error, [&open](QSaveFile &file, QString &reason) {
        // The handle must be open for reading. Its position is moved and not restored: after a
        // successful call it stands at the end of the file.
        if (!open.seek(0)) {
            reason = open.errorString();
            return false;
        }
        // Copying in pieces of 1 MiB keeps memory use the same for any file size. The buffer needs
        // no initial value, since only the `read` bytes just filled in are passed on.
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 read = open.read(chunk.data(), chunk.size());
            if (read < 0) {
                reason = open.errorString();
                return false;
            }
            if (read == 0)
                return true;
            if (!writeAll(file, chunk.constData(), read, reason))
                return false;
        }
    });
}

QStringList FileUtilities::GetSubfolders(const QString &folder, bool fullPath, bool recursive)
{
    const QString base = FolderSlash(folder);
    QStringList result;
    const QFileInfoList entries = QDir(base).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, ByNameIgnoringCase);
    for (const QFileInfo &entry : entries) {
        // Qt leaves hidden folders out by itself, but on Windows a leading dot does not make a
        // folder hidden.
        if (entry.fileName().startsWith(QLatin1Char('.')))
            continue;
        const QString name = entry.fileName() + QLatin1Char('/');
        result.append(fullPath ? base + name : name);
        // A linked folder is listed but not entered: a link back up the tree would never end.
        if (recursive && !entry.isSymLink()) {
            // The inner call returns names relative to the sub-folder, so the prefix is added once
            // per level: folder "a" holding "b" gives "a/" and "a/b/", or "/d/a/" and "/d/a/b/"
            // with full paths below "/d".
            for (const QString &sub : GetSubfolders(base + name, false, true))
                result.append(fullPath ? base + name + sub : name + sub);
        }
    }
    return result;
}

QStringList FileUtilities::getFilesOfTypes(const QString &folder, const QStringList &types, bool recursive,
                                           bool fullPath)
{
    QDir dir(folder);
    if (!dir.exists())
        return {};
    // Absolute even when `folder` is relative, so full-path results do not depend on a later
    // change of the working directory.
    const QString root = dir.absolutePath();

    QStringList patterns;
    for (QString type : types) {
        // Empty types add no pattern. A list holding only "" therefore sets no filter and lists
        // everything, which CopyFolderStructure() relies on.
        if (type.isEmpty())
            continue;
        type.remove(QLatin1Char('*')).remove(QLatin1Char('.'));
        patterns.append(QStringLiteral("*.") + type);
    }
    if (!patterns.isEmpty())
        dir.setNameFilters(patterns);

    QStringList result;
    // The default filter lets folders through as well as files, so a folder named "x.edf" matches
    // the type "edf". Callers that want files only must check, as CopyFolderStructure() does.
    for (const QString &name : dir.entryList(QDir::NoFilter, ByNameIgnoringCase))
        result.append(fullPath ? root + QLatin1Char('/') + name : name);

    if (recursive) {
        // A fresh QDir is needed here: `dir` carries the name patterns, and "*.edf" would hide
        // sub-folders with ordinary names. Links are left out so that one pointing back up the
        // tree cannot cause endless recursion.
        const QStringList subfolders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                                            ByNameIgnoringCase);
        for (const QString &sub : subfolders) {
            const QString subPath = root + QLatin1Char('/') + sub;
            for (const QString &entry : getFilesOfTypes(subPath, types, true, false))
                result.append(fullPath ? subPath + QLatin1Char('/') + entry : sub + QLatin1Char('/') + entry);
        }
    }
    return result;
}

QStringList FileUtilities::getFilesOfType(const QString &folder, const QString &type, bool recursive, bool fullPath)
{
    return getFilesOfTypes(folder, QStringList{type}, recursive, fullPath);
}

void FileUtilities::CopyFolderStructure(const QString &source, const QString &target, bool copyFiles)
{
    const QString from = FolderSlash(source);
    const QString to = FolderSlash(target);
    createIfNotExists(to);
    // The folders are made before any file is copied, because QFile::copy() does not create
    // missing ones. The list names each parent before its children, and empty folders are carried
    // over too.
    for (const QString &sub : GetSubfolders(from, false, true))
        createIfNotExists(to + sub);
    if (!copyFiles)
        return;
    const QDir sourceDir(from);
    for (const QString &file : getFilesOfType(from, QString(), true, true)) {
        if (QFileInfo(file).isDir())
            continue;
        // The target path is built from the file's place below the source folder, so a folder
        // name that merely contains the source text is left alone.
        const QString destination = to + sourceDir.relativeFilePath(file);
        if (!QFileInfo::exists(destination))
            QFile::copy(file, destination);
    }
}

QString FileUtilities::filename(const QString &path, bool withSuffix)
{
    const QString name = QFileInfo(path).fileName();
    if (withSuffix)
        return name;
    const QString suffix = suffixOf(path);
    // The extra 1 removes the dot: "a.tar.gz" becomes "a.tar". A name ending in a dot has an empty
    // suffix and is returned unchanged.
    return suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
}

QString FileUtilities::filetype(const QString &path)
{
    return suffixOf(path);
}

QString FileUtilities::replaceFileSuffix(const QString &path, const QString &newSuffix)
{
    const QString suffix = suffixOf(path);
    // The old dot is kept, so newSuffix comes without one: "/x/rec.edf" with "txt" gives
    // "/x/rec.txt".
    if (suffix.isEmpty())
        return QString();
    // Only the file name's own suffix changes; the same text elsewhere in the path stays.
    return path.left(path.size() - suffix.size()) + newSuffix;
}

qint64 FileUtilities::filesize(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

QString FileUtilities::filesizeNice(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    static const char *const units[] = {QT_TRANSLATE_NOOP("Filesize", "B"), QT_TRANSLATE_NOOP("Filesize", "KB"),
                                        QT_TRANSLATE_NOOP("Filesize", "MB"), QT_TRANSLATE_NOOP("Filesize", "GB"),
                                        QT_TRANSLATE_NOOP("Filesize", "TB")};
    constexpr int lastUnit = int(sizeof(units) / sizeof(units[0])) - 1;
    // 1536 bytes are divided once and shown as "1.50 KB". The comparison below is strict, so
    // exactly 1024 bytes stay "1024 B".
    double size = double(info.size());
    int unit = 0;
    // Beyond the last unit the number just grows.
    while (size > 1024 && unit < lastUnit) {
        size /= 1024;
        ++unit;
    }
    return QString::number(size, 'f', unit > 0 ? 2 : 0) + QLatin1Char(' ')
           + QCoreApplication::translate("Filesize", units[unit]);
}

bool FileUtilities::acceptableFileName(const QString &name)
{
    // Static, so the pattern is built only on the first call. An empty name contains none of the
    // characters and passes.
    static const QRegularExpression forbidden(QStringLiteral("[/\\\\:*?<>\"]"));
    return !name.contains(forbidden);
}

QString FileUtilities::base64_encode(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QString FileUtilities::base64_encode(const QString &text)
{
    return base64_encode(text.toUtf8());
}

QByteArray FileUtilities::base64_decode(const QByteArray &base64)
{
    // Without options, fromBase64() skips characters outside the Base64 alphabet instead of
    // failing, so damaged input gives different bytes and no error.
    return QByteArray::fromBase64(base64);
}

QByteArray FileUtilities::base64_decode_as_bytes(const QString &base64)
{
    return QByteArray::fromBase64(base64.toUtf8());
}

QString FileUtilities::base64_decode(const QString &base64)
{
    return QString::fromUtf8(base64_decode_as_bytes(base64));
}

QString FileUtilities::base64_decodeFromPercentEncoding(const QString &text)
{
    QString base64 = text;
    // No replacement contains "%", so the order does not matter and nothing is undone twice. The
    // comma is not a Base64 character and the decoder skips it; left as "%2C", its "2C" would be
    // read as data.
    base64.replace(QStringLiteral("%2B"), QStringLiteral("+"))
        .replace(QStringLiteral("%3D"), QStringLiteral("="))
        .replace(QStringLiteral("%2F"), QStringLiteral("/"))
        .replace(QStringLiteral("%2C"), QStringLiteral(","));
    return base64_decode(base64);
}

QString FileUtilities::base64_decodeFromPercentEncoding(const QByteArray &text)
{
    return base64_decodeFromPercentEncoding(QString::fromUtf8(text));
}
