#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// Uniform access to one stored recording: rate, duration, channels, samples by seconds or by
// sample positions, and time markers. Sample reads take a start and a count of samples per
// channel; a negative count reads up to the end.
class GeneralDataProvider : public QObject
{
    Q_OBJECT
public:
    explicit GeneralDataProvider(QObject *parent = nullptr);

    virtual bool isValid() const = 0;
    virtual float getSamplingRate() const = 0;
    virtual float getDurationSeconds() const = 0;
    virtual int getDurationSamples() const = 0;
    virtual int getChannelCount() const = 0;
    virtual QStringList getChannelNames() const = 0;
    virtual QStringList getChannelTypes() const = 0;

    // By seconds: start = rate x start, count = rate x length (both truncated), or up to the end
    // when the length is not above 0.
    virtual QVector<float> getSingleChannelData(uint channel, double startSeconds, double lengthSeconds);
    // One vector per channel, in channel order.
    virtual QVector<QVector<float>> getData(double startSeconds, double lengthSeconds);
    virtual QVector<float> getSingleChannelDataSamples(uint channel, uint start, int count) = 0;
    virtual QVector<QVector<float>> getDataSamples(uint start, int count);

    // Marker time in seconds to its text.
    virtual QMap<double, QString> getMarkers() = 0;

private:
    uint startSample(double startSeconds) const;
    int sampleCount(double lengthSeconds) const;
};
