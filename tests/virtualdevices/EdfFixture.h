#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// Writes an EDF+ file straight through EDFlib (physical range +-1000 uV on 16 bits), one signal
// per label, `seconds` one-second records at `rate` Hz. Returns the values written, channel-wise;
// an empty result when the file could not be written.
QVector<QVector<double>> writeEdfFixture(const QString &path, int rate, int seconds,
                                         const QStringList &labels);
