#pragma once

#include <QtGlobal>

// Turns timer ticks into sample counts for a virtual device: each tick yields the samples that
// the time since the previous tick calls for, and the fraction of a sample left over is carried
// to the next tick, so the long-run rate equals the device's rate whatever the timer's jitter.
// A tick that comes very late (the process stood still, the machine slept) yields at most
// MaxCatchUpMs worth of samples; the rest of that time is left out, with a log line, rather than
// poured into the signal at once.
class SamplePacer
{
public:
    static constexpr qint64 MaxCatchUpMs = 2000;

    explicit SamplePacer(float samplesPerMs) : samplesPerMs(samplesPerMs) {}

    float getSamplesPerMs() const { return samplesPerMs; }
    void setSamplesPerMs(float value) { samplesPerMs = value; }

    // The next tick only takes the time.
    void restart() { lastTickTime = 0; }

    // Samples due at `nowMs` (milliseconds on the device's clock, a steady one). The first tick
    // after a restart yields 0; so does a clock that stepped back, which just takes the new time.
    int samplesDue(qint64 nowMs);

private:
    qint64 lastTickTime = 0;
    float sampleCarry = 0;
    float samplesPerMs;
};
