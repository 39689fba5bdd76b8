#pragma once

#include "app/startup/StagedFolderSwap.h"

#include <QString>
#include <QStringList>

class QIODevice;

// Replaces the web interface in the web folder by the content of an archive without ever leaving
// a half interface behind (StagedFolderSwap): the interface's own sub-folders and files are moved
// aside with whatever the archive replaces. Other content of the web folder (extra files, games)
// stays.
class WebFolderSwap
{
public:
    explicit WebFolderSwap(const QString &webRoot);

    // Refuses archives that StagedFolderSwap refuses or that lack "version.txt"; otherwise unpacks
    // the archive into the staging folder.
    bool stage(QIODevice *archive, QString *failure);
    // Puts the staged interface in place.
    bool commit(QString *failure);

    // What an installation removes from the web folder before it unpacks.
    static const QStringList &interfaceFolders();
    static const QStringList &interfaceFiles();

private:
    StagedFolderSwap m_swap;
};
