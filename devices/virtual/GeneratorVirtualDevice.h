#pragma once

#include "devices/KorvantisDevice.h"
#include "devices/virtual/GeneratorType.h"
#include "devices/virtual/SamplePacer.h"

#include <QString>
#include <QStringList>

class QTimer;

// A virtual device that makes test signals in real time: every 50 ms tick it makes as many
// samples per channel as the elapsed time and its rate call for, in one of six waveforms, and
// emits them through dataReady as a headset does. The waveform state (sine counter, saw and
// meander positions, the seeded random generator) is process-wide: one generator runs at a time.
class GeneratorVirtualDevice : public KorvantisDevice
{
    Q_OBJECT
public:
    using GeneratorType = GeneratorSignal::GeneratorType;

    static const QString deviceName;
    static constexpr int TickIntervalMs = 50;

    GeneratorVirtualDevice();

    void open() override;
    void close() override;

    // Applies the virtual-device settings; the channel count follows the names, `extra` is the
    // second frequency of DoubleSine or the modulation frequency of ModulatedSine. The next
    // tick only takes the time.
    void setSettings(float rate, float baseFreq, float freqIncrement, float amplitude,
                     QStringList names, int type, float extra);
    // Applies the signal's settings alone, as setSettings does: the rate, the channels and the
    // pace of the samples stay as they are.
    void setSignal(float baseFreq, float freqIncrement, float amplitude, int type, float extra);

    // A rate of 0 or less keeps the previous pace.
    void setFrequency(float rate);
    void setAmplitude(float amplitude);
    void setBaseFreq(float frequency);
    void setFreqIncrement(float increment);
    void setSignalType(int type);
    void setChannelNames(QStringList names);
    void setChannelCount(int count);

    float getSampleRate() const { return generatorRate; }
    QStringList getChannelNames() const { return generatorNames; }

    // min + (max - min) x a uniform number from [0, 1), from the process-wide seeded generator.
    static float randomFloat(float min, float max);

private slots:
    void onDataTimer();

private:
    QTimer *dataTimer;
    SamplePacer pacer{0.125f};
    float generatorRate = 125;
    float secondFrequency = 0;
    float modulationFrequency = 0;
    float generatorAmplitude = 250;
    float frequencyIncrement = 0;
    int generatorChannels = 6;
    float baseFrequency = 10;
    QStringList generatorNames{QStringLiteral("O1"), QStringLiteral("T3"), QStringLiteral("Fp1"),
                               QStringLiteral("Fp2"), QStringLiteral("T4"), QStringLiteral("O2")};
    int tickSamples = 0;
    GeneratorType signalType = GeneratorSignal::Random;
};
