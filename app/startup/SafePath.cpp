/*
 * Checks a name by its text first and then by the path it cleans to, so that resolveInside()
 * returns only paths below the folder.
 */
#include "app/startup/SafePath.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

namespace SafePath {

bool isSafeRelativeName(const QString &name)
{
    if (name.trimmed().isEmpty() || name.contains(QChar(0)))
        return false;
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(name).hasMatch())
        return false;
    return !climbsUp(name);
}

bool climbsUp(const QString &name)
{
    static const QRegularExpression separator(QStringLiteral("[/\\\\]"));
    // Whole parts are compared: "a..b/c" passes, "a\..\b" does not.
    return name.split(separator).contains(QStringLiteral(".."));
}

QString resolveInside(const QString &folder, const QString &name)
{
    if (!isSafeRelativeName(name))
        return QString();
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + name);
    // The added slash matters: with the root "/srv/web", the path "/srv/webold/x" must not count
    // as inside.
    if (!path.startsWith(root + QLatin1Char('/')))
        return QString();
    return path;
}

} // namespace SafePath
