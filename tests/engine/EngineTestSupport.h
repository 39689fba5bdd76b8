#pragma once

#include "core/engine/CortexCore.h"
#include "core/indexes/MetaIndex.h"
#include "core/spectrum/SpectrumAnalyzer.h"

#include <QVector>
#include <QtMath>

#include <cmath>

// The engine with its protected parts opened for tests.
class EngineProbe : public CortexCore
{
public:
    using CortexCore::appendAndCropDataVector;
    using CortexCore::filterAnnotationText;

    const MetaIndex &index(int i) const { return *m_metaIndexes[size_t(i)]; }
    const SpectrumAnalyzer &analyser(int i) const { return *m_analysers[size_t(i)]; }
    int analyserCount() const { return int(m_analysers.size()); }
    int chainLength(int channel) const { return int(m_filterChains[size_t(channel)].size()); }
    int ringLengthNow() const { return ringLength(); }
    // Stands in for the recording control: the writers of an open record.
    void attachRecord(EDFWriter *edf, EDFWriter *raw)
    {
        m_edfWriter = edf;
        m_rawWriter = raw;
        m_isRecording = edf || raw;
    }
};

// An engine running a made-up device, fed block by block on a clock that follows the samples
// (1.7e12 ms plus the time the samples fed so far cover).
struct EngineRig {
    EngineProbe engine;
    float rate;
    double elapsedMs = 0.0;
    static constexpr qint64 StartMs = 1700000000000LL;

    EngineRig(int channels, float sampleRate) : rate(sampleRate)
    {
        engine.setClock([this] { return StartMs + qint64(elapsedMs); });
        engine.createDevice(channels, sampleRate);
    }
    qint64 now() const { return StartMs + qint64(elapsedMs); }
    CortexDataResult feed(const ChannelDataVector &block)
    {
        if (!block.isEmpty())
            elapsedMs += block[0].size() * 1000.0 / rate;
        return engine.addDataChannelWise(block);
    }
    // Feeds `signal` (channel-wise, equal lengths) in blocks of `blockLength` samples.
    void feedInBlocks(const ChannelDataVector &signal, int blockLength)
    {
        const int length = signal.isEmpty() ? 0 : signal[0].size();
        for (int start = 0; start + blockLength <= length; start += blockLength) {
            ChannelDataVector block;
            for (const QVector<float> &channel : signal)
                block.append(channel.mid(start, blockLength));
            feed(block);
        }
    }
};

// Channel-wise signal of sines: per channel a list of (frequency Hz, amplitude) pairs, an offset.
inline QVector<float> sines(int count, float rate, const QVector<QPair<double, double>> &parts,
                            double offset = 0.0, int firstSample = 0)
{
    QVector<float> samples(count);
    for (int i = 0; i < count; ++i) {
        double v = offset;
        const double t = double(firstSample + i) / rate;
        for (const auto &part : parts)
            v += part.second * std::sin(2.0 * M_PI * part.first * t);
        samples[i] = float(v);
    }
    return samples;
}

inline ChannelDataVector constantBlock(int channels, int length, float value)
{
    return ChannelDataVector(channels, QVector<float>(length, value));
}
