/*
 * Turns reads given in seconds into sample positions and passes them to the by-sample reads, which
 * subclasses supply for one channel and may override for all.
 */
#include "records/GeneralDataProvider.h"

#include <climits>
#include <cmath>

GeneralDataProvider::GeneralDataProvider(QObject *parent)
    : QObject(parent)
{
}

uint GeneralDataProvider::startSample(double startSeconds) const
{
    const double start = std::trunc(double(getSamplingRate()) * startSeconds);
    // A negative or NaN start becomes 0; the cap comes before the cast, which is undefined beyond
    // uint's range.
    return start > 0 ? uint(qMin(start, double(UINT_MAX))) : 0;
}

int GeneralDataProvider::sampleCount(double lengthSeconds) const
{
    // Negated so that NaN also reads to the end.
    if (!(lengthSeconds > 0))
        return -1;
    // At 250 Hz, 0.003 s gives 0.75, so a count of 0, not -1.
    return int(qMin(std::trunc(double(getSamplingRate()) * lengthSeconds), double(INT_MAX)));
}

QVector<float> GeneralDataProvider::getSingleChannelData(uint channel, double startSeconds,
                                                         double lengthSeconds)
{
    return getSingleChannelDataSamples(channel, startSample(startSeconds), sampleCount(lengthSeconds));
}

QVector<QVector<float>> GeneralDataProvider::getData(double startSeconds, double lengthSeconds)
{
    return getDataSamples(startSample(startSeconds), sampleCount(lengthSeconds));
}

QVector<QVector<float>> GeneralDataProvider::getDataSamples(uint start, int count)
{
    QVector<QVector<float>> channels;
    for (int channel = 0; channel < getChannelCount(); ++channel)
        channels.append(getSingleChannelDataSamples(uint(channel), start, count));
    return channels;
}
