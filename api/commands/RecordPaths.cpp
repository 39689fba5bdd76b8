#include "api/commands/RecordPaths.h"

#include "app/model/KorvantisModel.h"
#include "app/startup/SafePath.h"
#include "core/engine/RecordLog.h"
#include "toolkit/helpers/FileUtilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The path with its longest existing beginning replaced by the canonical form (links followed);
// empty when a link on the way leads nowhere.
QString resolvedPath(const QString &path)
{
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QString rest;
    for (;;) {
        const QFileInfo info(existing);
        if (info.exists() || info.isSymLink())
            break;
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QString();
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    return canonical + rest;
}

// The part of `path` below `folder` once the links on the way of both are followed; empty when it
// leads outside the folder (or a link on its way leads nowhere).
QString partInside(const QString &folder, const QString &path)
{
    if (folder.isEmpty())
        return QString();
    const QString root = resolvedPath(folder);
    const QString resolved = resolvedPath(path);
    if (root.isEmpty() || resolved.isEmpty() || !resolved.startsWith(root + QLatin1Char('/')))
        return QString();
    return resolved.mid(root.size() + 1);
}

} // namespace

namespace RecordPaths {

QString dataFolder()
{
    KorvantisModel *model = KorvantisModel::instance();
    return model ? FileUtilities::FolderSlash(model->dataFolder()) : QString();
}

QString resolveBase(const QString &folder, const QString &name)
{
    // A full path inside the data folder names the same place as its part below the folder does,
    // however it reaches the folder (through a link, with a doubled slash); that part then meets
    // the same rules as any relative name. A ".." in it is refused as in a relative name, before
    // the path is cleaned of it.
    QString relative = name;
    if (QDir::isAbsolutePath(name))
        relative = SafePath::climbsUp(name) ? QString() : partInside(folder, name);
    const QString path = SafePath::resolveInside(folder, relative);
    if (path.isEmpty() || !staysInside(folder, path))
        return QString();
    return path;
}

bool staysInside(const QString &folder, const QString &path)
{
    return !partInside(folder, path).isEmpty();
}

bool isProgramFile(const QString &path)
{
    KorvantisModel *model = KorvantisModel::instance();
    if (!model)
        return false;
    // Compared ignoring case: on a file system that ignores it, "SETTINGS.XML" is the same file.
    const QString relative = partInside(dataFolder(), path).toLower();
    if (relative.isEmpty())
        return false;
    const QString webFolder = model->webRoot().toLower() + QLatin1Char('/');
    return relative.startsWith(webFolder) || (!relative.contains(QLatin1Char('/')) && relative.endsWith(QLatin1String(".xml")));
}

bool allStayInside(const QString &folder, const QStringList &paths)
{
    for (const QString &path : paths) {
        if (!staysInside(folder, path))
            return false;
    }
    return true;
}

bool sameBase(const QString &first, const QString &second)
{
    if (first.isEmpty() || second.isEmpty())
        return false;
    return resolvedPath(first) == resolvedPath(second);
}

const QStringList &engineSuffixes()
{
    static const QStringList suffixes{QStringLiteral("edf"), QStringLiteral("raw.bdf"),
                                      QStringLiteral("spectrum"), QStringLiteral("log"),
                                      QStringLiteral("kvd")};
    return suffixes;
}

QStringList engineSuffixesWithParts()
{
    QStringList suffixes = engineSuffixes();
    for (const QString &suffix : engineSuffixes())
        suffixes << suffix + QStringLiteral(".part");
    return suffixes;
}

bool isAttachableExtension(const QString &extension)
{
    if (!RecordLog::isPlainExtension(extension))
        return false;
    QStringList taken = engineSuffixesWithParts();
    taken << QStringLiteral("bdf") << QStringLiteral("bdf.part");
    return !taken.contains(extension.toLower());
}

QStringList withSuffixes(const QString &base, const QStringList &suffixes)
{
    QStringList paths;
    for (const QString &suffix : suffixes)
        paths << base + QLatin1Char('.') + suffix;
    return paths;
}

bool namesFit(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (QFile::encodeName(QFileInfo(path).fileName()).size() > FileNameLimitBytes)
            return false;
    }
    return true;
}

} // namespace RecordPaths
