#include "toolkit/settings/SettingsFile.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

namespace SettingsFile {

bool write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "Cannot write" << path << file.errorString();
        return false;
    }
    file.write(bytes);
    if (!file.commit()) {
        qDebug() << "Cannot write" << path << file.errorString();
        return false;
    }
    return true;
}

bool read(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return true;
}

} // namespace SettingsFile
