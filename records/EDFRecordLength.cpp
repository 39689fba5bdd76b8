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

bool EDFRecordLength::fitsLibrary(int channels) const
{
    // Counted in EDF's two bytes a value, the stricter bound, with the annotation signals.
    const qint64 annotationValues = qint64(annotationSignals(AnnotationsPerSecond)) * AnnotationSignalBytes / 2;
    return qint64(samples) * std::max(channels, 0) + annotationValues <= MaximumRecordValues;
}

EDFRecordLength EDFRecordLength::forRate(float rate, int channels)
{
    const double wanted = double(rate);
    if (!(wanted > 0) || !std::isfinite(wanted))
        return EDFRecordLength();
    const auto writable = [channels](const EDFRecordLength &record) {
        return channels < 1 || record.fitsLibrary(channels);
    };
    // A whole number: one-second records, as always.
    if (wanted >= 1 && std::floor(wanted) == wanted) {
        const EDFRecordLength second{int(wanted)};
        return writable(second) ? second : EDFRecordLength();
    }
    // The rate arrives as a float (1000/3 is 333.33334...): a record fits when the rate its
    // header gives, as a float, is that float. Whole seconds, because EDFlib writes a duration
    // with a fraction truncated to nanoseconds from a double (1.00002 s as "1.000019"), and its
    // own reader then refuses the file.
    for (int seconds = 2; seconds <= LongestSeconds; ++seconds) {
        const qint64 samples = std::llround(wanted * seconds);
        const EDFRecordLength record(int(samples), seconds * UnitsPerSecond);
        if (samples >= 1 && float(headerRate(samples, record.duration)) == rate)
            return writable(record) ? record : EDFRecordLength();
    }
    return EDFRecordLength();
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
