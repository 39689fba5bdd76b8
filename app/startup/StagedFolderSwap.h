#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

// Puts the files of a ZIP archive into a folder without ever leaving it half written: the archive
// is checked whole and unpacked into a hidden staging folder beside the target; only then are the
// files it replaces (and whatever else the caller names) moved aside into a hidden backup folder
// and the new files moved in. A failed move puts everything back. Files of the target that the
// archive does not hold stay.
class StagedFolderSwap
{
public:
    explicit StagedFolderSwap(const QString &target);
    // Removes the staging and backup folders.
    ~StagedFolderSwap();
    StagedFolderSwap(const StagedFolderSwap &) = delete;
    StagedFolderSwap &operator=(const StagedFolderSwap &) = delete;

    // Refuses archives that cannot be read, are empty, or hold a name that would leave the target
    // (a ".." part, a root or drive letter) or a symbolic link; otherwise unpacks the archive into
    // the staging folder and checks that every file arrived.
    bool stage(QIODevice *archive, QString *failure);
    // The staged files, relative to the target, cleaned.
    const QStringList &stagedFiles() const { return m_stagedFiles; }
    // Moves `alsoAside` (names relative to the target; missing ones are skipped) and the current
    // copies of the staged files aside, then moves the staged files in.
    bool commit(const QStringList &alsoAside, QString *failure);

private:
    bool moveAside(const QString &relative);
    bool moveIn(const QString &relative);
    void rollBack();

    QString m_target;
    QString m_staging;
    QString m_backup;
    QStringList m_stagedFiles;
    QStringList m_movedAside;
    QStringList m_movedIn;
};
