#pragma once

#include <QtGlobal>

// How many samples a channel has in one data record of a file, and how long the record lasts.
// A device at a whole number of samples a second is written in one-second records. Another rate
// (an EDF player file of 250.5 Hz, 12.5 Hz, 1000/3 Hz) needs records that last long enough to
// hold a whole number of samples: the header gives the rate as samples per record over the
// record's duration, and a reader takes it at its word.
struct EDFRecordLength
{
    // EDFlib sets a record's duration in units of 10 us; it takes 0.001 s to 60 s.
    static constexpr qint64 UnitsPerSecond = 100000;
    // The longest record forRate chooses: it holds every rate of one decimal (250.1 Hz: 2501
    // samples in 10 s), and a killed or stopped record loses at most this much of its end.
    static constexpr int LongestSeconds = 10;

    int samples = 0;
    qint64 duration = UnitsPerSecond; // in units of 10 us
    // False when forRate found no record whose rate is the device's rate to a float's precision.
    bool exact = true;

    // One-second records of `samplesPerSecond` samples.
    EDFRecordLength(int samplesPerSecond = 0) : samples(samplesPerSecond) {}
    EDFRecordLength(int samplesPerRecord, qint64 durationUnits) : samples(samplesPerRecord), duration(durationUnits) {}

    // The shortest record for a rate: one second for a whole number; else the fewest whole
    // seconds, up to LongestSeconds, whose samples are a whole number (250.5 Hz: 501 samples in
    // 2 s); else the record of at most LongestSeconds, at EDF's 10 us steps, whose rate is the
    // rate as a float (333.33 Hz: 661 samples in 1.98302 s), or is nearest to it (`exact` false).
    // Samples 0 for a rate below one sample in LongestSeconds.
    static EDFRecordLength forRate(float rate);

    double seconds() const { return double(duration) / UnitsPerSecond; }
    // The rate the header gives, computed as EDFReader computes it from a file.
    double rate() const;
    bool isOneSecond() const { return duration == UnitsPerSecond; }
    // Time covered by `records` whole records and `samples` more, in ms (rounded down).
    qint64 ms(qint64 records, qint64 samples = 0) const;
    // Annotation signals a file of these records reserves: EDFlib keeps one annotation per
    // annotation signal and record, and a file keeps room for `perSecond` annotations a second
    // (at most 64 signals, the library's limit).
    int annotationSignals(int perSecond) const;

    bool operator==(const EDFRecordLength &other) const
    {
        return samples == other.samples && duration == other.duration;
    }
};
