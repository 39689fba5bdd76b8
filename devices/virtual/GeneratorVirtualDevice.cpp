/*
 * Turns timer ticks into blocks of synthetic samples: the pacer says how many are due, the current
 * settings are copied into a parameter set, and one waveform maker shared by all instances
 * produces the block to emit. The setters mostly just store values, so a change made while playing
 * shows from the next tick on.
 */
#include "devices/virtual/GeneratorVirtualDevice.h"

#include "devices/virtual/WaveformMaker.h"

#include <QMetaType>
#include <QTimer>

const QString GeneratorVirtualDevice::deviceName = QStringLiteral("GeneratorDevice");

namespace {
WaveformMaker &sharedMaker()
{
    // Built at first use and kept until the program ends, so the waveform state survives closing,
    // reopening and replacing a device.
    static WaveformMaker maker;
    return maker;
}
} // namespace

GeneratorVirtualDevice::GeneratorVirtualDevice() : dataTimer(new QTimer(this))
{
    qRegisterMetaType<GeneratorType>("GeneratorVirtualDevice::GeneratorType");
    // Sets the inherited member, which the static one of the same name hides here.
    KorvantisDevice::deviceName = deviceName;
    connect(dataTimer, &QTimer::timeout, this, &GeneratorVirtualDevice::onDataTimer);
}

void GeneratorVirtualDevice::open()
{
    // Without this, the time spent closed would count as samples due at the first tick.
    pacer.restart();
    dataTimer->start(TickIntervalMs);
}

void GeneratorVirtualDevice::close() { dataTimer->stop(); }

void GeneratorVirtualDevice::setSettings(float rate, float baseFreq, float freqIncrement,
                                         float amplitude, QStringList names, int type, float extra)
{
    setFrequency(rate);
    generatorNames = names;
    setChannelCount(names.size());
    setSignal(baseFreq, freqIncrement, amplitude, type, extra);
    // Time that passed under the old settings must not become samples at the new rate.
    pacer.restart();
}

void GeneratorVirtualDevice::setSignal(float baseFreq, float freqIncrement, float amplitude, int type,
                                       float extra)
{
    baseFrequency = baseFreq;
    frequencyIncrement = freqIncrement;
    generatorAmplitude = amplitude;
    // Both are cleared first, so an extra value left from an earlier waveform cannot carry over
    // into the new one.
    secondFrequency = 0;
    modulationFrequency = 0;
    if (type == GeneratorSignal::DoubleSine)
        secondFrequency = extra;
    else if (type == GeneratorSignal::ModulatedSine)
        modulationFrequency = extra;
    setSignalType(type);
}

void GeneratorVirtualDevice::setFrequency(float rate)
{
    generatorRate = rate;
    // 250 Hz becomes 0.25 samples per millisecond, or 12.5 samples per 50 ms tick on average.
    if (rate > 0)
        pacer.setSamplesPerMs(rate / 1000);
}

void GeneratorVirtualDevice::setAmplitude(float amplitude) { generatorAmplitude = amplitude; }

void GeneratorVirtualDevice::setBaseFreq(float frequency) { baseFrequency = frequency; }

void GeneratorVirtualDevice::setFreqIncrement(float increment) { frequencyIncrement = increment; }

void GeneratorVirtualDevice::setSignalType(int type) { signalType = GeneratorType(type); }

// Leaves the channel count alone; setSettings is what derives it from the names.
void GeneratorVirtualDevice::setChannelNames(QStringList names) { generatorNames = names; }

void GeneratorVirtualDevice::setChannelCount(int count)
{
    generatorChannels = count;
    channelCount = count;
    maxChannelCount = count;
}

float GeneratorVirtualDevice::randomFloat(float min, float max)
{
    return sharedMaker().randomFloat(min, max);
}

void GeneratorVirtualDevice::onDataTimer()
{
    tickSamples = pacer.samplesDue(currentTimeMs());
    // Nothing is due on the first tick after a restart, or when a low rate has not yet added up to
    // a whole sample.
    if (tickSamples == 0)
        return;
    WaveformParameters parameters;
    parameters.rate = generatorRate;
    parameters.baseFrequency = baseFrequency;
    parameters.frequencyIncrement = frequencyIncrement;
    parameters.amplitude = generatorAmplitude;
    parameters.secondFrequency = secondFrequency;
    parameters.modulationFrequency = modulationFrequency;
    parameters.channels = generatorChannels;
    const WaveformMaker::Block block = sharedMaker().make(signalType, parameters, tickSamples);
    if (!block.isEmpty())
        emit dataReady(block);
}
