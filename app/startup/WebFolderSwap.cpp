#include "app/startup/WebFolderSwap.h"

#include "app/startup/SafePath.h"
#include "toolkit/helpers/FileUtilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <quazip/JlCompress.h>

namespace {

bool isDirectoryEntry(const QString &name)
{
    return name.endsWith(QLatin1Char('/'));
}

// Creates the parent folder of `path`.
bool makeParent(const QString &path)
{
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

} // namespace

WebFolderSwap::WebFolderSwap(const QString &webRoot)
    : m_root(QDir::cleanPath(QDir(webRoot).absolutePath())),
      m_staging(m_root + QStringLiteral(".staging")),
      m_backup(m_root + QStringLiteral(".previous"))
{
}

WebFolderSwap::~WebFolderSwap()
{
    QDir(m_staging).removeRecursively();
    QDir(m_backup).removeRecursively();
}

const QStringList &WebFolderSwap::interfaceFolders()
{
    static const QStringList folders = {QStringLiteral("css"),    QStringLiteral("http"),  QStringLiteral("fonts"),
                                        QStringLiteral("icons"),  QStringLiteral("images"), QStringLiteral("pages"),
                                        QStringLiteral("js")};
    return folders;
}

const QStringList &WebFolderSwap::interfaceFiles()
{
    static const QStringList files = {QStringLiteral("index.html"), QStringLiteral("korvantis.js"),
                                      QStringLiteral("notifyObject.js"), QStringLiteral("favicon.ico")};
    return files;
}

bool WebFolderSwap::stage(QIODevice *archive, QString *failure)
{
    const QStringList entries = JlCompress::getFileList(archive);
    if (entries.isEmpty()) {
        *failure = QStringLiteral("the archive cannot be read or is empty");
        return false;
    }
    QStringList files;
    for (const QString &entry : entries) {
        if (!SafePath::isSafeRelativeName(entry)) {
            *failure = QStringLiteral("the archive holds a name outside the web folder: ") + entry;
            return false;
        }
        if (!isDirectoryEntry(entry))
            files.append(QDir::cleanPath(entry));
    }
    if (!files.contains(QStringLiteral("version.txt"))) {
        *failure = QStringLiteral("the archive holds no version.txt");
        return false;
    }

    QDir(m_staging).removeRecursively();
    if (!QDir().mkpath(m_staging) || JlCompress::extractDir(archive, m_staging).isEmpty()) {
        *failure = QStringLiteral("the archive cannot be unpacked");
        return false;
    }
    for (const QString &file : files) {
        if (!QFileInfo(m_staging + QLatin1Char('/') + file).isFile()) {
            *failure = QStringLiteral("the archive was not unpacked whole: ") + file;
            return false;
        }
    }
    m_stagedFiles = files;
    return true;
}

bool WebFolderSwap::commit(QString *failure)
{
    QStringList aside = interfaceFolders() + interfaceFiles();
    for (const QString &file : m_stagedFiles) {
        const QString top = file.section(QLatin1Char('/'), 0, 0);
        if (!interfaceFolders().contains(top) && !aside.contains(file))
            aside.append(file);
    }
    for (const QString &relative : aside) {
        if (!moveAside(relative)) {
            *failure = QStringLiteral("cannot move aside ") + relative;
            rollBack();
            return false;
        }
    }
    for (const QString &relative : m_stagedFiles) {
        if (!moveIn(relative)) {
            *failure = QStringLiteral("cannot move in ") + relative;
            rollBack();
            return false;
        }
    }
    return true;
}

bool WebFolderSwap::moveAside(const QString &relative)
{
    const QString current = m_root + QLatin1Char('/') + relative;
    if (!QFileInfo::exists(current))
        return true;
    const QString kept = m_backup + QLatin1Char('/') + relative;
    if (!makeParent(kept) || !QDir().rename(current, kept))
        return false;
    m_movedAside.append(relative);
    return true;
}

bool WebFolderSwap::moveIn(const QString &relative)
{
    const QString target = m_root + QLatin1Char('/') + relative;
    if (!makeParent(target) || !QDir().rename(m_staging + QLatin1Char('/') + relative, target))
        return false;
    m_movedIn.append(relative);
    return true;
}

void WebFolderSwap::rollBack()
{
    for (const QString &relative : qAsConst(m_movedIn))
        QFile::remove(m_root + QLatin1Char('/') + relative);
    for (const QString &relative : qAsConst(m_movedAside)) {
        const QString target = m_root + QLatin1Char('/') + relative;
        // A folder moved aside may have been created again by a file moved in.
        if (QFileInfo(target).isDir())
            QDir(target).removeRecursively();
        QDir().rename(m_backup + QLatin1Char('/') + relative, target);
    }
    m_movedIn.clear();
    m_movedAside.clear();
}
