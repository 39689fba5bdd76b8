#pragma once
#include <QHash>
#include <QIcon>
#include <QString>

// Icons the views show many times (channel toggles, pause states, stars) are loaded once for the
// process and shared. GUI thread only.
inline const QIcon &sharedIcon(const QString &path)
{
    static QHash<QString, QIcon> icons;
    auto found = icons.find(path);
    if (found == icons.end())
        found = icons.insert(path, QIcon(path));
    return *found;
}
