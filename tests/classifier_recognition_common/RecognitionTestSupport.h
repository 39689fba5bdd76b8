#pragma once

#include "classifier/MatrixOperations.h"
#include "common/TestSupport.h"
#include "records/EDFWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVector>
#include <QtMath>

#include <cmath>
#include <random>

// State recordings for the recogniser's tests: EDF files written by the program's own writer,
// and their signals.
namespace RecognitionTestSupport {

// Channel-wise signal: channel c is a sine of frequencies[c] Hz (amplitude 50 uV) in Gaussian
// noise of `noise` uV, starting at sample `first`.
inline ClassifierMatrix sineChannels(const QVector<double> &frequencies, int samples, double rate, double noise,
                                     unsigned seed, int first = 0)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, noise);
    ClassifierMatrix channels;
    for (const double frequency : frequencies) {
        QVector<float> channel(samples);
        for (int i = 0; i < samples; ++i)
            channel[i] = float(50.0 * std::sin(2.0 * M_PI * frequency * (first + i) / rate) + normal(random));
        channels.append(channel);
    }
    return channels;
}

// Writes whole seconds of the signal (samples per channel a multiple of the rate).
inline bool writeStateFile(const QString &path, const ClassifierMatrix &channels, int rate)
{
    EDFWriter writer(path, channels.size(), rate, {});
    writer.writeData(channels);
    return writer.close();
}

// Channels of an EDF file read by MNE (microvolts, as stored: the program's reader negates).
inline ClassifierMatrix readWithMne(const QString &path)
{
    const TestSupport::ProcessResult result = TestSupport::runReference(QStringLiteral("edf_mne_read.py"), {path});
    ClassifierMatrix channels;
    const QJsonArray files = QJsonDocument::fromJson(result.out).array();
    if (files.isEmpty())
        return channels;
    for (const QJsonValue &channel : files[0].toObject().value(QStringLiteral("data")).toArray()) {
        QVector<float> values;
        for (const QJsonValue &value : channel.toArray())
            values.append(float(value.toDouble()));
        channels.append(values);
    }
    return channels;
}

} // namespace RecognitionTestSupport
