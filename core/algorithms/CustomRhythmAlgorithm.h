#pragma once

#include "core/algorithms/CustomBCIAlgorithm.h"

#include <QList>

// The relative power of one frequency band: per chosen channel the percent that the band's
// amplitudes make of the channel's whole amplitude spectrum, combined over the channels as their
// maximum, minimum or mean.
class CustomRhythmAlgorithm : public CustomBCIAlgorithm
{
    Q_OBJECT
public:
    enum CalculationMode { Calculate_Max = 0, Calculate_Min = 1, Calculate_Average = 2 };
    Q_ENUM(CalculationMode)

    // `channels`: comma-separated montage indexes or channel names; empty means every channel.
    CustomRhythmAlgorithm(QString name, QString color, double frequencyLow, double frequencyHigh,
                          QString channels, CalculationMode mode = Calculate_Average,
                          QObject *parent = nullptr);

    // {"type": "Rhythm", "name", "color", "frequencyLow", "frequencyHigh", "channels", "mode",
    // "hidden"}; null for anything else or for an empty or reversed band.
    static CustomRhythmAlgorithm *fromJson(const QString &line);

    QString name() const override { return m_name; }
    QString color() const override { return m_color; }
    CustomBCIAlgorithm_DataType dataType() const override { return DataType_Spectrum; }

    double frequencyLow() const { return m_frequencyLow; }
    double frequencyHigh() const { return m_frequencyHigh; }
    QString channels() const { return m_channelsText; }
    QList<int> channelIndexes() const { return m_channelIndexes; }
    CalculationMode mode() const { return m_mode; }

    // Resolves the channel references: base-10 numbers as they are, other pieces by exact name
    // in DeviceChannels; unknown pieces are left out, repeats kept once.
    void updateChannelInfo() override;
    double internalProcessSpectrum(QVector<QVector<float>> &spectra, float frequencyStep) override;

private:
    QString m_name;
    double m_frequencyLow = 0.0;
    double m_frequencyHigh = 0.0;
    QString m_color;
    QString m_channelsText;
    QList<int> m_channelIndexes;
    CalculationMode m_mode = Calculate_Average;
};
