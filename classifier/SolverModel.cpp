/*
 * Cuts a stream of blocks into overlapping windows and classifies them. ProcessDataBuffer adds a
 * block through AchieveData, then passes the window to the preprocessor and its features to the
 * processor. m_fill, the number of valid samples per channel, carries the position between calls.
 * configure must run first, as it sizes the buffer and hands the sampling rate to both stages.
 */
#include "classifier/SolverModel.h"

#include "classifier/DataSource.h"
#include "classifier/Preprocessor.h"
#include "classifier/Processor.h"

#include <algorithm>

SolverModel::SolverModel(Preprocessor *preprocessor, Processor *processor, DataSource *configurationSource,
                         QObject *parent)
    : QObject(parent), m_preprocessor(preprocessor), m_processor(processor),
      m_configurationSource(configurationSource)
{
}

void SolverModel::configure(float windowSeconds, float stepSeconds, int channelCount, bool waitForFullWindow,
                            bool resetAfterWindow)
{
    m_windowLength = qMax(windowSeconds, float(m_configurationSource->stackLength()));
    m_waitForFullWindow = waitForFullWindow;
    m_resetAfterWindow = resetAfterWindow;
    m_samplingRate = m_configurationSource->samplingRate();
    m_fill = 0;
    m_channelCount = channelCount;
    // Fractions are cut off: at 125 Hz, 2 s give 250 samples and a step of 0.5 s gives 62.
    m_windowSamples = int(float(m_samplingRate) * m_windowLength);
    m_stepSamples = int(float(m_samplingRate) * stepSeconds);
    m_windowBuffer = ClassifierMatrix(qMax(0, channelCount), QVector<float>(m_windowSamples, 0.0f));
    m_preprocessor->setSamplingRate(m_samplingRate);
    m_processor->setSamplingRate(m_samplingRate);
}

bool SolverModel::AchieveData(ClassifierMatrix &in_input)
{
    // A full window slides only on the next call, so it stays whole while it is being classified.
    // With 250 samples and a step of 62, the newest 188 move to the front. The step must not
    // exceed the window, or rotate would reach past the end.
    if (m_fill >= m_windowSamples) {
        m_fill -= m_stepSamples;
        for (QVector<float> &channel : m_windowBuffer)
            std::rotate(channel.begin(), channel.begin() + m_stepSamples, channel.end());
    }
    // The first channel's length stands for all, so each channel used must hold at least as many
    // samples.
    const int n = in_input.isEmpty() ? 0 : in_input[0].size();
    if (n == 0)
        return false;
    const int channels = qMin(m_windowBuffer.size(), in_input.size());
    if (m_fill + n >= m_windowSamples) {
        // Drops just enough of the oldest samples: a fill of 188 plus a block of 70 in a window of
        // 250 shifts by 8. A block longer than the window replaces everything and needs no shift.
        const int shift = n > m_windowSamples ? 0 : m_fill + n - m_windowSamples;
        const int copied = qMin(n, m_windowSamples);
        for (int c = 0; c < channels; ++c) {
            QVector<float> &channel = m_windowBuffer[c];
            std::rotate(channel.begin(), channel.begin() + shift, channel.end());
            // A block longer than the window leaves its newest samples.
            std::copy_n(in_input[c].constBegin() + (n - copied), copied, channel.end() - copied);
        }
        m_fill = m_windowSamples;
        return true;
    }
    for (int c = 0; c < channels; ++c)
        std::copy_n(in_input[c].constBegin(), n, m_windowBuffer[c].begin() + m_fill);
    m_fill += n;
    return false;
}

void SolverModel::ResetDataBuffer()
{
    // The zeros matter when not waiting for a full window, since the unfilled tail is then
    // classified too.
    m_fill = 0;
    for (QVector<float> &channel : m_windowBuffer)
        channel.fill(0.0f);
}

void SolverModel::PreprocessDataBuffer()
{
    m_features = m_preprocessor->preprocess(m_windowBuffer);
}

void SolverModel::ProcessDataBuffer(ClassifierMatrix &in_input)
{
    // AchieveData stands first, so the block is stored whether or not the call goes on to
    // classify.
    if (!AchieveData(in_input) && m_waitForFullWindow)
        return;
    PreprocessDataBuffer();
    m_processor->classify(m_features, m_classificationOutput);
    emit PassedThrough();
    if (m_resetAfterWindow)
        ResetDataBuffer();
}

void SolverModel::TrainICA(DataSource *icadsrc)
{
    connect(m_preprocessor, &Preprocessor::ICACalculated, this, &SolverModel::ICATrained, Qt::QueuedConnection);
    m_preprocessor->trainICA(icadsrc);
}

void SolverModel::ICATrained()
{
    emit ICATrainComplete();
}
