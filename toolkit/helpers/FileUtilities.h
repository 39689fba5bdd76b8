#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QFile;

// Static helpers for folders, file lists, file names and sizes, and Base64 text. Paths use "/";
// a folder handed back as a folder ends with "/".
class FileUtilities
{
public:
    // "" stays ""; "\" becomes "/" and a final "/" is added when missing.
    static QString FolderSlash(QString path);
    // True when the folder exists or was created with its missing parents.
    static bool createIfNotExists(const QString &folder);
    // Why no file can be made in the folder, in the system's words ("Read-only file system"); for
    // a folder that does not exist, why none can be made in the nearest parent that does (so why
    // the folder cannot be made). Empty when one can.
    static QString unwritableReason(const QString &folder);
    // Removes the folder with its contents and, unless removeOnly, creates it again empty.
    // False when the folder does not exist; otherwise whether the removal worked.
    static bool clearFolder(const QString &folder, bool removeOnly = false);
    // Makes the file writable and removes it; false when it does not exist or cannot be removed.
    static bool removeFile(const QString &path);
    // Replaces the file's content whole: the bytes go into a file beside it that is renamed over
    // it only once every byte is on the disk, so a failure (disk full, read-only folder) leaves
    // the earlier file as it was. False, with the system's reason in `error`, when the file could
    // not be written.
    static bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);
    // Writes what an open file holds (read from its start) whole to `path`, making its folder
    // when it is missing: a file whose name was removed while it was open (its folder deleted)
    // is put back from the handle that still reads it. False, with the reason, as writeWholeFile.
    static bool writeBack(QFile &open, const QString &path, QString *error = nullptr);

    // Sub-folders sorted by name ignoring case, hidden ones skipped, each ending with "/";
    // recursive lists each folder's own sub-folders right after it.
    static QStringList GetSubfolders(const QString &folder, bool fullPath = false, bool recursive = false);
    // Entries whose suffix is one of the types ("edf", ".edf" and "*.edf" alike, case ignored);
    // an empty type list lists every entry.
    static QStringList getFilesOfTypes(const QString &folder, const QStringList &types,
                                       bool recursive = false, bool fullPath = false);
    static QStringList getFilesOfType(const QString &folder, const QString &type,
                                      bool recursive = false, bool fullPath = false);
    // Copies the folder tree of source into target, and its files when copyFiles (existing
    // target files are kept).
    static void CopyFolderStructure(const QString &source, const QString &target, bool copyFiles = true);

    // The file-name part of the path, without its last suffix when withSuffix is false.
    static QString filename(const QString &path, bool withSuffix = true);
    // The text after the last "." of the file name; "" when there is none.
    static QString filetype(const QString &path);
    // The path with its file name's suffix replaced; "" when the file name has no suffix.
    static QString replaceFileSuffix(const QString &path, const QString &newSuffix);
    // Size in bytes, 0 when the file does not exist.
    static qint64 filesize(const QString &path);
    // Size as "512 B", "1.50 KB" ...; "" when the file does not exist.
    static QString filesizeNice(const QString &path);
    // False when the name holds one of / \ : * ? < > or a double quote.
    static bool acceptableFileName(const QString &name);

    static QString base64_encode(const QByteArray &bytes);
    static QString base64_encode(const QString &text);
    static QByteArray base64_decode(const QByteArray &base64);
    static QByteArray base64_decode_as_bytes(const QString &base64);
    static QString base64_decode(const QString &base64);
    // Undoes %2B, %3D, %2F and %2C (upper case only), then decodes.
    static QString base64_decodeFromPercentEncoding(const QString &text);
    static QString base64_decodeFromPercentEncoding(const QByteArray &text);
};
