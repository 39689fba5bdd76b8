/*
 * Computes what percentage of a channel's summed amplitudes lies in a frequency band and combines
 * the channels by maximum, minimum or mean. The channel text is resolved to indexes on
 * construction and again on each updateChannelInfo(), which must follow a change of
 * DeviceChannels. The spectrum step reads that index list and fills it itself when it is empty.
 */
#include "core/algorithms/CustomRhythmAlgorithm.h"

#include "core/algorithms/AlgorithmDefinition.h"
#include "toolkit/helpers/NumericHelpers.h"

#include <QJsonValue>

CustomRhythmAlgorithm::CustomRhythmAlgorithm(QString name, QString color, double frequencyLow,
                                             double frequencyHigh, QString channels,
                                             CalculationMode mode, QObject *parent)
    : CustomBCIAlgorithm(parent), m_name(std::move(name)), m_frequencyLow(frequencyLow),
      m_frequencyHigh(frequencyHigh), m_color(std::move(color)), m_channelsText(std::move(channels)),
      m_mode(mode)
{
    // Inside a constructor this runs the version of this class, even for an object of a derived
    // one. It resolves names against DeviceChannels as they are at this moment.
    updateChannelInfo();
}

CustomRhythmAlgorithm *CustomRhythmAlgorithm::fromJson(const QString &line)
{
    const AlgorithmDefinition definition = AlgorithmDefinition::parse(line, QStringLiteral("Rhythm"));
    if (!definition.valid)
        return nullptr;
    const QJsonObject &object = definition.object;
    // Band edges are stored as the single-precision values the definitions were meant to hold.
    const double low = double(float(object.value(QStringLiteral("frequencyLow")).toDouble(0.0)));
    const double high = double(float(object.value(QStringLiteral("frequencyHigh")).toDouble(0.0)));
    // A line without either edge gives 0 and 0 and is rejected here as well.
    if (!(high > low))
        return nullptr;

    // The first three letters decide, so "max" and "Maximum" are the same; a missing or different
    // text leaves the average.
    const QString modeText = object.value(QStringLiteral("mode")).toString();
    CalculationMode mode = Calculate_Average;
    if (modeText.startsWith(QStringLiteral("Max"), Qt::CaseInsensitive))
        mode = Calculate_Max;
    else if (modeText.startsWith(QStringLiteral("Min"), Qt::CaseInsensitive))
        mode = Calculate_Min;

    auto *algorithm = new CustomRhythmAlgorithm(definition.name, definition.color, low, high,
                                                object.value(QStringLiteral("channels")).toString(),
                                                mode);
    algorithm->setVisibleToControl(!definition.hidden);
    return algorithm;
}

void CustomRhythmAlgorithm::updateChannelInfo()
{
    m_channelIndexes.clear();
    if (m_channelsText.isEmpty())
        return;
    for (const QString &piece : m_channelsText.split(QLatin1Char(','))) {
        bool isNumber = false;
        int index = piece.trimmed().toInt(&isNumber, 10);
        // The number reading wins: the piece "3" is index 3 even if a channel has that name. Its
        // range is not checked here but in the spectrum step.
        if (!isNumber) {
            index = DeviceChannels.indexOf(piece);
            if (index < 0)
                continue;
        }
        if (!m_channelIndexes.contains(index))
            m_channelIndexes.append(index);
    }
}

double CustomRhythmAlgorithm::internalProcessSpectrum(QVector<QVector<float>> &spectra,
                                                      float frequencyStep)
{
    const int channelCount = spectra.size();
    // Without channel references every spectrum counts, until the montage changes.
    if (m_channelIndexes.isEmpty()) {
        // The list is also empty when no piece of the text could be resolved. Once filled, it
        // stays at this channel count until updateChannelInfo() clears it.
        for (int c = 0; c < channelCount; ++c)
            m_channelIndexes.append(c);
    }

    QVector<double> shares;
    for (int c : qAsConst(m_channelIndexes)) {
        // Indexes come from the text or the montage, and the block may hold fewer spectra than
        // they assume.
        if (c < 0 || c >= channelCount)
            continue;
        double total = 0.0;
        double band = 0.0;
        double frequency = 0.0;
        // Bin k stands for k times frequencyStep, starting at 0, and both edges belong to the
        // band. With a step of 0.5 and a band from 8 to 12, bins 16 to 24 are added to it.
        for (float amplitude : qAsConst(spectra[c])) {
            total += amplitude;
            if (frequency >= m_frequencyLow && frequency <= m_frequencyHigh)
                band += amplitude;
            frequency += double(frequencyStep);
        }
        // A band sum of 30 in a total of 120 gives 25. A channel without amplitude is left out,
        // which avoids a division by zero and keeps it from pulling down the mean or the minimum.
        if (total > 0.0)
            shares.append(band * 100.0 / total);
    }
    // Below this point there is at least one share to combine.
    if (shares.isEmpty())
        return 0.0;

    switch (m_mode) {
    case Calculate_Max:
    case Calculate_Min: {
        double smallest = 0.0;
        double largest = 0.0;
        minmax(shares, smallest, largest);
        return m_mode == Calculate_Max ? largest : smallest;
    }
    case Calculate_Average:
        break;
    }
    return average(shares);
}
