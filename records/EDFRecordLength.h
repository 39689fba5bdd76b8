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
    // EDFlib writes and reads no data record larger than 10 MB (EDF) or 15 MB (BDF): with EDF's
    // two and BDF's three bytes a value, both are this many values of all signals together.
    static constexpr qint64 MaximumRecordValues = 5 * 1024 * 1024;
    // Annotation slots a file keeps for every second of a data record (EDFWriter's).
    static constexpr int AnnotationsPerSecond = 4;
    // The bytes of one annotation signal in a data record (EDF and BDF alike).
    static constexpr qint64 AnnotationSignalBytes = 114;

    int samples = 0;
    qint64 duration = UnitsPerSecond; // in units of 10 us

    // One-second records of `samplesPerSecond` samples.
    EDFRecordLength(int samplesPerSecond = 0) : samples(samplesPerSecond) {}
    EDFRecordLength(int samplesPerRecord, qint64 durationUnits) : samples(samplesPerRecord), duration(durationUnits) {}

    // The shortest record for a rate: one second for a whole number; else the fewest whole
    // seconds, up to LongestSeconds, whose samples are a whole number and give the rate as a
    // float (250.5 Hz: 501 samples in 2 s). Samples 0 where none does (333.33 Hz), and, with
    // `channels`, where that record is larger than the library writes for so many signals.
    static EDFRecordLength forRate(float rate, int channels = 0);
    // Whether EDFlib writes and reads a data record of these for `channels` signals and the
    // annotation signals EDFWriter adds.
    bool fitsLibrary(int channels) const;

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
