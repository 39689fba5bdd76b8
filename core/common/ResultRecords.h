#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVector>

// The value records in which the engine hands out its results. All are plain copyable values on
// Qt's implicitly shared containers.

// Channel-wise block: outer index = channel, inner vector = that channel's samples, oldest first.
using ChannelDataVector = QVector<QVector<float>>;

// One channel's rhythm powers at one moment (percent of the summed amplitude spectrum).
struct StandartRhythmSample {
    float alpha = -1.0f;
    float beta = -1.0f;
    float gamma = -1.0f;
    float delta = -1.0f;
    float theta = -1.0f;
    float amplitude = -1.0f; // square root of the analyser's "sum" entry
    qint64 timestamp = 0;    // ms since the epoch
};

// One sample of a mental-state index as the normaliser produced it.
struct RhythmNormSample {
    float value = -1.0f;
    float lowThreshold = -1.0f;
    float topThreshold = -1.0f;
    float level = -1.0f; // normalised and smoothed, 0..100
    qint64 timestamp = 0;
};

// One entry of the spectrum history: per channel the newest amplitude spectrum.
struct TimestampedData {
    TimestampedData() = default;
    TimestampedData(qint64 time, ChannelDataVector block) : timestamp(time), data(std::move(block)) {}

    qint64 timestamp = 0;
    ChannelDataVector data;
};

// The result of one block.
struct CortexDataResult {
    ChannelDataVector data;            // filtered block, one channel per montage channel
    QList<int> signalQuality;          // 0..100 per montage channel
    bool hasSpectrum = false;
    ChannelDataVector spectrum;        // per analyser: a spectrum or empty
    bool hasRhythms = false;
    QVector<QMap<QString, float>> rhythms;
    bool hasMeditation = false;
    RhythmNormSample meditation;
    bool hasConcentration = false;
    RhythmNormSample concentration;
};

// A named rhythm with its band in Hz, its Greek letter and its colour.
struct RhythmRef {
    RhythmRef() = default;
    RhythmRef(QString rhythmName, QString rhythmSymbol, float lowHz, float highHz,
              QString rhythmColorName)
        : name(std::move(rhythmName)), symbol(std::move(rhythmSymbol)),
          colorName(std::move(rhythmColorName)), color(colorName), low(lowHz), high(highHz)
    {
    }

    QString name;
    QString symbol;
    QString colorName;
    QColor color;
    float low = 0.0f;
    float high = 0.0f;
};

// One band of a spectrum analyser: the key of its percent in the rhythm map and its edges in Hz.
struct SpectrumRhythm {
    QString name;
    float low = 0.0f;
    float high = 0.0f;
};

Q_DECLARE_METATYPE(StandartRhythmSample)
Q_DECLARE_METATYPE(RhythmNormSample)
Q_DECLARE_METATYPE(TimestampedData)
Q_DECLARE_METATYPE(CortexDataResult)
