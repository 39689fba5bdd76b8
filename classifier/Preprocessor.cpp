/*
 * Gathers a recording for ICA: trainICA hooks up the source and starts it, CollectICABuffer
 * appends each stack as it arrives, and CalcICA turns the buffer into the unmixing result at the
 * end of the data.
 */
#include "classifier/Preprocessor.h"

#include "classifier/DataSource.h"
#include "classifier/FastICA.h"

Preprocessor::Preprocessor(QObject *parent) : QObject(parent)
{
}

void Preprocessor::trainICA(DataSource *source)
{
    m_icaBuffer.clear();
    // The unique flag keeps a second trainICA on the same source from delivering each stack twice.
    const auto queuedOnce = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    connect(source, &DataSource::receivedNewStack, this, &Preprocessor::CollectICABuffer, queuedOnce);
    connect(source, &DataSource::endOfData, this, &Preprocessor::CalcICA, queuedOnce);
    source->start(false);
}

void Preprocessor::CollectICABuffer(const QVector<QVector<double>> &block)
{
    // Only grows, so a block with fewer channels leaves the others intact.
    if (block.size() > m_icaBuffer.size())
        m_icaBuffer.resize(block.size());
    for (int c = 0; c < block.size(); ++c) {
        QVector<float> &channel = m_icaBuffer[c];
        channel.reserve(channel.size() + block[c].size());
        for (const double sample : block[c])
            channel.append(float(sample));
    }
}

void Preprocessor::CalcICA()
{
    FastICA ica;
    const int channels = m_icaBuffer.size();
    m_icaResult = ica.Calculate(m_icaBuffer, -1);
    if (!m_icaResult.isEmpty() && m_icaResult.size() == channels)
        m_icaReady = true;
    m_icaBuffer.clear();
    emit ICACalculated();
}
