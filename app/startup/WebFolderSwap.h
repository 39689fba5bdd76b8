#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

// Replaces the web interface in the web folder by the content of an archive without ever leaving
// a half interface behind: the archive is first unpacked into a staging folder beside the web
// folder and checked; only then are the interface's own sub-folders and files (and whatever the
// archive replaces) moved aside and the new files moved in. A failed move puts everything back.
// Other content of the web folder (extra files, games) stays.
class WebFolderSwap
{
public:
    explicit WebFolderSwap(const QString &webRoot);
    // Removes the staging and backup folders.
    ~WebFolderSwap();
    WebFolderSwap(const WebFolderSwap &) = delete;
    WebFolderSwap &operator=(const WebFolderSwap &) = delete;

    // Refuses archives that are not ZIP, are empty, lack "version.txt", or hold a name that would
    // leave the folder; otherwise unpacks the archive into the staging folder.
    bool stage(QIODevice *archive, QString *failure);
    // Puts the staged interface in place.
    bool commit(QString *failure);

    // What an installation removes from the web folder before it unpacks.
    static const QStringList &interfaceFolders();
    static const QStringList &interfaceFiles();

private:
    bool moveAside(const QString &relative);
    bool moveIn(const QString &relative);
    void rollBack();

    QString m_root;
    QString m_staging;
    QString m_backup;
    QStringList m_stagedFiles;
    QStringList m_movedAside;
    QStringList m_movedIn;
};
