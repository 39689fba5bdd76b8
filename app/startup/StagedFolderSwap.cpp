/*
 * Replaces files in a folder in two steps that the caller runs in order: stage() checks and
 * unpacks the archive beside the target, commit() exchanges the files by renaming them. stage()
 * leaves its result in m_stagedFiles, and commit() works from that list. Each finished rename is
 * noted in m_movedAside or m_movedIn, which is what rollBack() reads to undo a commit that stopped
 * half way. The hidden folders last until the object is destroyed.
 */
#include "app/startup/StagedFolderSwap.h"

#include "app/startup/SafePath.h"
#include "toolkit/helpers/FileUtilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <quazip/JlCompress.h>
#include <quazip/quazip.h>
#include <quazip/quazipfileinfo.h>

namespace {

// Folder entries of a ZIP archive are told by their trailing slash.
bool isDirectoryEntry(const QString &name)
{
    return name.endsWith(QLatin1Char('/'));
}

// Creates the parent folder of `path`.
bool makeParent(const QString &path)
{
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

// A hidden sibling of `target`: listings of the parent folder skip it.
QString hiddenSibling(const QString &target, const QString &suffix)
{
    // For the target "/srv/web" and the suffix ".staging" this gives "/srv/.web.staging". A
    // sibling normally lies on the target's file system, so moving files between them is a plain
    // rename.
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + suffix;
}

// The archive's entries, or false when it cannot be read.
bool readEntries(QIODevice *archive, QList<QuaZipFileInfo64> *entries)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip))
        return false;
    *entries = zip.getFileInfoList64();
    // Taken before close(), which stores a status of its own.
    const bool read = zip.getZipError() == UNZ_OK;
    zip.close();
    return read;
}

} // namespace

// The target is cleaned first because hiddenSibling() needs its last part: "/srv/web/" with its
// slash would have an empty file name. m_target must stay declared before the two folders derived
// from it.
StagedFolderSwap::StagedFolderSwap(const QString &target)
    : m_target(QDir::cleanPath(QDir(target).absolutePath())),
      m_staging(hiddenSibling(m_target, QStringLiteral(".staging"))),
      m_backup(hiddenSibling(m_target, QStringLiteral(".previous")))
{
}

// Replaced files stay in the backup until this point, also after a commit that succeeded.
StagedFolderSwap::~StagedFolderSwap()
{
    QDir(m_staging).removeRecursively();
    QDir(m_backup).removeRecursively();
}

bool StagedFolderSwap::stage(QIODevice *archive, QString *failure)
{
    QList<QuaZipFileInfo64> entries;
    if (!readEntries(archive, &entries) || entries.isEmpty()) {
        *failure = QStringLiteral("the archive cannot be read or is empty");
        return false;
    }
    QStringList files;
    QList<qint64> sizes;
    // All entries are checked before anything is written, so a refused archive leaves nothing
    // unpacked.
    for (const QuaZipFileInfo64 &entry : qAsConst(entries)) {
        if (!SafePath::isSafeRelativeName(entry.name)) {
            *failure = QStringLiteral("the archive holds a name outside the folder: ") + entry.name;
            return false;
        }
        // A link could point out of the folder, and a later entry written through it would follow,
        // although both names look harmless.
        if (entry.isSymbolicLink()) {
            *failure = QStringLiteral("the archive holds a symbolic link: ") + entry.name;
            return false;
        }
        if (!isDirectoryEntry(entry.name)) {
            // Cleaned so that "./js//a.js" becomes "js/a.js" and can be compared with the names
            // given to commit().
            files.append(QDir::cleanPath(entry.name));
            sizes.append(qint64(entry.uncompressedSize));
        }
    }

    // Leftovers of a run that ended without its destructor would mix with the new files.
    QDir(m_staging).removeRecursively();
    if (!QDir().mkpath(m_staging)) {
        *failure = QStringLiteral("the folder %1 cannot be made: %2")
                       .arg(m_staging, FileUtilities::unwritableReason(m_staging));
        return false;
    }
    if (JlCompress::extractDir(archive, m_staging).isEmpty()) {
        *failure = QStringLiteral("the archive cannot be unpacked");
        return false;
    }
    // The unpacker does not see a write that fails when its file is closed (a full disk): the
    // sizes show it.
    for (int i = 0; i < files.size(); ++i) {
        const QString &file = files.at(i);
        const QFileInfo staged(m_staging + QLatin1Char('/') + file);
        if (!staged.isFile() || staged.size() != sizes.at(i)) {
            *failure = QStringLiteral("the archive was not unpacked whole: ") + file;
            return false;
        }
    }
    // Set only once every file has passed, so a first stage() that fails leaves commit() no files
    // to move in.
    m_stagedFiles = files;
    return true;
}

bool StagedFolderSwap::commit(const QStringList &alsoAside, QString *failure)
{
    QStringList aside = alsoAside;
    for (const QString &file : qAsConst(m_stagedFiles)) {
        // With "js" in the list, "js/app.js" needs no move of its own, since it leaves with its
        // folder; "version.txt" is covered by nothing and is added.
        const bool coveredByFolder = std::any_of(aside.cbegin(), aside.cend(), [&file](const QString &name) {
            return file.startsWith(name + QLatin1Char('/'));
        });
        if (!coveredByFolder && !aside.contains(file))
            aside.append(file);
    }
    // Everything is moved aside before the first file moves in: taking "js" away later would carry
    // off new files as well.
    for (const QString &relative : qAsConst(aside)) {
        if (!moveAside(relative)) {
            *failure = QStringLiteral("cannot move aside ") + relative;
            rollBack();
            return false;
        }
    }
    for (const QString &relative : qAsConst(m_stagedFiles)) {
        if (!moveIn(relative)) {
            *failure = QStringLiteral("cannot move in ") + relative;
            rollBack();
            return false;
        }
    }
    return true;
}

bool StagedFolderSwap::moveAside(const QString &relative)
{
    const QString current = m_target + QLatin1Char('/') + relative;
    // Nothing to keep, and nothing is recorded, so rollBack() will not look for a backup of it.
    if (!QFileInfo::exists(current))
        return true;
    const QString kept = m_backup + QLatin1Char('/') + relative;
    if (!makeParent(kept) || !QDir().rename(current, kept))
        return false;
    // Recorded only after the rename worked, so that rollBack() touches just what really moved.
    m_movedAside.append(relative);
    return true;
}

bool StagedFolderSwap::moveIn(const QString &relative)
{
    const QString target = m_target + QLatin1Char('/') + relative;
    // The rename does not overwrite an existing file, so the old copy has to be aside by now.
    if (!makeParent(target) || !QDir().rename(m_staging + QLatin1Char('/') + relative, target))
        return false;
    m_movedIn.append(relative);
    return true;
}

// New files go first because a rename back needs its old name to be free. Files already moved in
// are deleted, not returned to staging, so another commit() needs a new stage().
void StagedFolderSwap::rollBack()
{
    for (const QString &relative : qAsConst(m_movedIn))
        QFile::remove(m_target + QLatin1Char('/') + relative);
    for (const QString &relative : qAsConst(m_movedAside)) {
        const QString target = m_target + QLatin1Char('/') + relative;
        // A folder moved aside may have been created again by a file moved in.
        if (QFileInfo(target).isDir())
            QDir(target).removeRecursively();
        QDir().rename(m_backup + QLatin1Char('/') + relative, target);
    }
    m_movedIn.clear();
    m_movedAside.clear();
}
