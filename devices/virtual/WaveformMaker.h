#pragma once

#include "devices/virtual/GeneratorType.h"

#include <QRandomGenerator>
#include <QVector>

// What the generator asks of a block. Channel c runs at baseFrequency + c x frequencyIncrement.
struct WaveformParameters {
    float rate = 125;
    float baseFrequency = 10;
    float frequencyIncrement = 0;
    float amplitude = 250;
    float secondFrequency = 0;     // DoubleSine adds a second sine at this frequency; 0 = off
    float modulationFrequency = 0; // ModulatedSine multiplies by |sin| of it; 0 = off
    int channels = 6;
};

// Makes the generator's channel-wise blocks and keeps the state that carries from one block to
// the next: the sine's sample counter, the saw's and the meander's positions per channel, and
// a random generator seeded with 1, so the Random waveform repeats from run to run.
class WaveformMaker
{
public:
    using Block = QVector<QVector<float>>;

    // The block of `samples` samples per channel; an unknown type gives an empty block.
    Block make(GeneratorSignal::GeneratorType type, const WaveformParameters &parameters,
               int samples);

    // Sine, DoubleSine and ModulatedSine. The phase is computed in double precision, so it does
    // not drift after hours of running.
    Block sine(const WaveformParameters &parameters, int samples);
    // A ramp from 0 up to A x (p - 1) / p over the p samples of one period.
    Block saw(const WaveformParameters &parameters, int samples);
    // Uniform noise in [-A, A), channel 0's samples drawn first.
    Block random(const WaveformParameters &parameters, int samples);
    // p samples of 0, then p samples of A.
    Block meander(const WaveformParameters &parameters, int samples);

    // min + (max - min) x a uniform number from [0, 1).
    float randomFloat(float min, float max);

    quint32 sineCounter() const { return counter; }
    void setSineCounter(quint32 value) { counter = value; }

private:
    quint32 counter = 0;
    QVector<int> sawPositions;
    QVector<int> meanderCounters;
    QVector<bool> meanderLevels;
    QRandomGenerator randomGenerator{1u};
};
