#pragma once

#include "core/common/ResultRecords.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// Base of the user-defined per-block algorithms. The engine evaluates each one in the step of its
// data type and keeps its latest result by name; a subclass computes in the internal operation
// of its type.
class CustomBCIAlgorithm : public QObject
{
    Q_OBJECT
public:
    enum CustomBCIAlgorithm_DataType {
        DataType_Data = 0,     // the filtered block
        DataType_Spectrum = 1, // the newest spectra
        DataType_Rhythms = 2,  // the rhythm samples
    };
    Q_ENUM(CustomBCIAlgorithm_DataType)

    // The current montage channel names, written by the engine whenever it rebuilds its filters.
    static QStringList DeviceChannels;

    explicit CustomBCIAlgorithm(QObject *parent = nullptr);

    bool visibleToControl() const { return m_visibleToControl; }
    void setVisibleToControl(bool visible) { m_visibleToControl = visible; }

    // Each runs the internal operation only when it matches dataType(); otherwise 0.
    double processData(QVector<QVector<float>> &block);
    double processSpectrumData(QVector<QVector<float>> &spectra, float frequencyStep);
    double processRhythms(QVector<StandartRhythmSample> &rhythms);

    // The latest result of every algorithm by name, kept by the engine that evaluates this one.
    // It is read during the engine's block step only (under the engine's data lock); null
    // means no values.
    void setCurrentValues(const QMap<QString, double> *values) { m_currentValues = values; }

public slots:
    virtual QString name() const = 0;
    virtual QString color() const = 0;
    virtual CustomBCIAlgorithm::CustomBCIAlgorithm_DataType dataType() const = 0;
    virtual void updateChannelInfo();
    virtual double internalProcessData(QVector<QVector<float>> &block);
    virtual double internalProcessSpectrum(QVector<QVector<float>> &spectra, float frequencyStep);
    virtual double internalProcessRhythms(QVector<StandartRhythmSample> &rhythms);

protected:
    QMap<QString, double> currentValues() const;

private:
    bool m_visibleToControl = true;
    const QMap<QString, double> *m_currentValues = nullptr;
};
