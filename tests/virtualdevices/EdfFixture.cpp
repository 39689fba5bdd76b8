/*
 * Builds an EDF+ file with known content: it opens the file, describes the signals, generates the
 * samples, then writes them second by second and returns the generated values.
 */
#include "EdfFixture.h"

#include <edflib.h>

#include <cmath>

QVector<QVector<double>> writeEdfFixture(const QString &path, int rate, int seconds,
                                         const QStringList &labels)
{
    const int handle = edfopen_file_writeonly(path.toLocal8Bit().constData(),
                                              EDFLIB_FILETYPE_EDFPLUS, labels.size());
    if (handle < 0)
        return {};
    for (int s = 0; s < labels.size(); ++s) {
        edf_set_samplefrequency(handle, s, rate);
        edf_set_physical_maximum(handle, s, 1000);
        edf_set_physical_minimum(handle, s, -1000);
        edf_set_digital_maximum(handle, s, 32767);
        edf_set_digital_minimum(handle, s, -32768);
        edf_set_label(handle, s, labels[s].toLatin1().constData());
        edf_set_physical_dimension(handle, s, "uV");
    }
    // A distinct, slowly varying signal per channel, so a shifted or swapped sample shows.
    QVector<QVector<double>> written(labels.size());
    // Samples are whole microvolts and one 16-bit step is 2000 / 65535, about 0.03 uV, so rounding
    // a value read back restores it, as long as it stays within +-1000.
    for (int s = 0; s < labels.size(); ++s)
        for (int n = 0; n < rate * seconds; ++n)
            written[s].append(std::round(400 * std::sin(0.013 * n * (s + 1)) + 0.37 * n + 50 * s));
    bool ok = true;
    for (int second = 0; second < seconds && ok; ++second) {
        // EDFlib expects one record's samples for signal 0, then signal 1 and so on, so signals
        // form the inner loop.
        for (int s = 0; s < labels.size() && ok; ++s) {
            QVector<double> record = written[s].mid(second * rate, rate);
            ok = edfwrite_physical_samples(handle, record.data()) == 0;
        }
    }
    // The close stands before the && so that the handle is released even after a failed write.
    ok = edfclose_file(handle) == 0 && ok;
    return ok ? written : QVector<QVector<double>>();
}
