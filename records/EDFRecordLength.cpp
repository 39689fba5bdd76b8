#include "records/EDFRecordLength.h"

#include <edflib.h>

#include <algorithm>
#include <cmath>

namespace {

// EDFlib's most annotation signals in a file.
constexpr int MaximumAnnotationSignals = 64;

// As EDFReader derives the rate from a header: the record's duration in units of 100 ns.
double headerRate(qint64 samples, qint64 durationUnits)
{
    return double(samples) * EDFLIB_TIME_DIMENSION / double(durationUnits * (EDFLIB_TIME_DIMENSION / EDFRecordLength::UnitsPerSecond));
}

} // namespace

double EDFRecordLength::rate() const
{
    return duration > 0 ? headerRate(samples, duration) : 0.0;
}

EDFRecordLength EDFRecordLength::forRate(float rate)
{
    const double wanted = double(rate);
    if (!(wanted > 0) || !std::isfinite(wanted))
        return EDFRecordLength();
    // A whole number: one-second records, as always.
    if (wanted >= 1 && std::floor(wanted) == wanted)
        return EDFRecordLength(int(wanted));
    // The rate arrives as a float (333.33 is 333.32998...): a record fits when the rate its
    // header gives, as a float, is that float.
    const auto fits = [rate](qint64 samples, qint64 units) { return float(headerRate(samples, units)) == rate; };
    for (int seconds = 2; seconds <= LongestSeconds; ++seconds) {
        const qint64 samples = std::llround(wanted * seconds);
        if (samples >= 1 && fits(samples, seconds * UnitsPerSecond))
            return EDFRecordLength(int(samples), seconds * UnitsPerSecond);
    }
    // No whole number of seconds holds a whole number of samples: records of one to
    // LongestSeconds seconds at EDF's 10 us steps, the first of them that fits or else the
    // nearest. Such a record lasts n / rate rounded to 10 us, so its rate is at most 5 parts in
    // a million off (in practice within the float's own precision).
    EDFRecordLength nearest(0, UnitsPerSecond);
    nearest.exact = false;
    double nearestError = 0;
    const qint64 last = qint64(std::floor(wanted * LongestSeconds));
    for (qint64 samples = std::max<qint64>(1, qint64(std::ceil(wanted))); samples <= last; ++samples) {
        const qint64 units = std::llround(double(samples) * UnitsPerSecond / wanted);
        if (units < UnitsPerSecond || units > LongestSeconds * UnitsPerSecond)
            continue;
        if (fits(samples, units))
            return EDFRecordLength(int(samples), units);
        const double error = std::fabs(headerRate(samples, units) - wanted);
        if (nearest.samples == 0 || error < nearestError) {
            nearest.samples = int(samples);
            nearest.duration = units;
            nearestError = error;
        }
    }
    return nearest;
}

qint64 EDFRecordLength::ms(qint64 records, qint64 extraSamples) const
{
    if (samples < 1)
        return 0;
    // One-second records: (records * samples + extra) * 1000 / samples, as ever.
    return (records * samples + extraSamples) * duration / (qint64(samples) * (UnitsPerSecond / 1000));
}

int EDFRecordLength::annotationSignals(int perSecond) const
{
    const qint64 wanted = (qint64(perSecond) * duration + UnitsPerSecond - 1) / UnitsPerSecond;
    return int(std::clamp<qint64>(wanted, perSecond, MaximumAnnotationSignals));
}
