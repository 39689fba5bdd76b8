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
