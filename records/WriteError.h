#pragma once

#include <QFileDevice>
#include <QString>

#include <cstring>

// The reason a record file took no more data. Qt names some failures of the system (a full
// disk among them) only "Unknown error"; the system's own text, taken from errno right after
// the failure, says more.
inline QString writeErrorText(const QFileDevice &file, int error)
{
    const QString text = file.errorString();
    if (error != 0 && (text.isEmpty() || text == QLatin1String("Unknown error")))
        return QString::fromLocal8Bit(std::strerror(error));
    return text;
}

// Why a record file removed while it was written (its folder deleted) is not back at its path
// yet (its folder cannot be made, or the disk is full); its owner keeps the open file for a later
// try (RecordWriteBack).
inline QString notWrittenBackText(const QString &path, const QString &reason)
{
    return QStringLiteral("%1 was removed while it was written and cannot be written back yet (%2); it is "
                          "written back as soon as it can be")
        .arg(path, reason);
}
