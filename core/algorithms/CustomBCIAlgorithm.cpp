/*
 * Passes each kind of input to the internal operation that matches dataType() and answers 0 for
 * the other kinds.
 */
#include "core/algorithms/CustomBCIAlgorithm.h"

QStringList CustomBCIAlgorithm::DeviceChannels;

CustomBCIAlgorithm::CustomBCIAlgorithm(QObject *parent) : QObject(parent)
{
}

double CustomBCIAlgorithm::processData(QVector<QVector<float>> &block)
{
    return dataType() == DataType_Data ? internalProcessData(block) : 0.0;
}

double CustomBCIAlgorithm::processSpectrumData(QVector<QVector<float>> &spectra, float frequencyStep)
{
    return dataType() == DataType_Spectrum ? internalProcessSpectrum(spectra, frequencyStep) : 0.0;
}

double CustomBCIAlgorithm::processRhythms(QVector<StandartRhythmSample> &rhythms)
{
    return dataType() == DataType_Rhythms ? internalProcessRhythms(rhythms) : 0.0;
}

void CustomBCIAlgorithm::updateChannelInfo()
{
}

// These defaults give 0, so a subclass overrides just the operation for the type it reports.
double CustomBCIAlgorithm::internalProcessData(QVector<QVector<float>> &)
{
    return 0.0;
}

double CustomBCIAlgorithm::internalProcessSpectrum(QVector<QVector<float>> &, float)
{
    return 0.0;
}

double CustomBCIAlgorithm::internalProcessRhythms(QVector<StandartRhythmSample> &)
{
    return 0.0;
}

QMap<QString, double> CustomBCIAlgorithm::currentValues() const
{
    // The map stays with whoever set the pointer; the returned copy shares its data until either
    // is changed, so reading it costs little.
    return m_currentValues ? *m_currentValues : QMap<QString, double>();
}
