/*
 * Turns replayed stacks into labelled feature vectors, hands them to the processor for training
 * and later feeds live blocks to the base class. Each training stack shifts its label into a
 * history and its samples into the window; a complete window is preprocessed into m_features and
 * added under the history's median label. The end of the replay starts the training, whose result
 * comes back through a queued signal. configure must come before the replay, because the history's
 * length follows from the window length.
 */
#include "classifier/LearningCSM.h"

#include "classifier/ClassifierStatistics.h"
#include "classifier/DataSource.h"
#include "classifier/PortalProcessor.h"
#include "toolkit/threads/ThreadRegistry.h"

#include <QThread>

#include <algorithm>

namespace {
// Both sizes only save reallocations; longer histories and more channels still work.
constexpr int ReservedHistory = 16384;
constexpr int ReservedStackChannels = 32;
} // namespace

LearningCSM::LearningCSM(Preprocessor *preprocessor, Processor *processor, DataSource *trainingSource,
                         DataSource *configurationSource, QObject *parent)
    : ClassificationSM(preprocessor, processor, configurationSource, parent), m_thread(new QThread(this)),
      m_trainingSource(trainingSource)
{
    m_labelHistory.reserve(ReservedHistory);
    m_stack.reserve(ReservedStackChannels);
    m_thread->setObjectName(QStringLiteral("LearningCSM training"));
    registerThread(m_thread);
    // moveToThread has to be called from the thread the processor currently lives in, and Qt
    // refuses it for an object with a parent.
    processor->setThread(m_thread);
    processor->moveToThread(m_thread);

    if (auto *portalProcessor = qobject_cast<PortalProcessor *>(processor)) {
        // Queued to the processor, which now belongs to the worker, so runSlot executes in the
        // worker's event loop. finishThread and the result travel the other way: the QThread
        // object and this machine stay on the creating thread, whose event loop must run for the
        // worker to be told to quit.
        connect(m_thread, &QThread::started, portalProcessor, &PortalProcessor::runSlot, Qt::QueuedConnection);
        connect(portalProcessor, &PortalProcessor::finishThread, m_thread, &QThread::quit, Qt::QueuedConnection);
        connect(portalProcessor, &PortalProcessor::getTrainProcessResult, this, &LearningCSM::_takeTrainResult,
                Qt::QueuedConnection);
    }
    // Both signals come from one source and are queued to one receiver, so they keep their order:
    // the last stack is added before _validate starts the training.
    connect(trainingSource, &DataSource::receivedNewStack, this, &LearningCSM::_trainDataBuffer, Qt::QueuedConnection);
    connect(trainingSource, &DataSource::endOfData, this, &LearningCSM::_validate, Qt::QueuedConnection);
}

LearningCSM::~LearningCSM()
{
    // quit takes effect only once the slot running on the worker returns, so wait can block for
    // the rest of a training step. Without the wait, the base destructor would delete a QThread
    // that is still running, which Qt treats as fatal.
    m_thread->quit();
    m_thread->wait();
}

void LearningCSM::configure(float windowSeconds, float stepSeconds, int channelCount, bool waitForFullWindow,
                            bool resetAfterWindow)
{
    SolverModel::configure(windowSeconds, stepSeconds, channelCount, waitForFullWindow, resetAfterWindow);
    // Emptying it makes the next stack refill the history at the length of the new window.
    m_labelHistory.clear();
}

void LearningCSM::startReplay()
{
    m_trainingSource->start(false);
}

void LearningCSM::_trainDataBuffer(QVector<QVector<double>> input, int labelInput)
{
    const int n = input.isEmpty() ? 0 : input[0].size();
    // The history spans one window of whole stacks: int(S) samples each, S the configured stack.
    const int stackSamples = int(m_configurationSource->stackLength() * m_configurationSource->samplingRate());
    // A stack of 32 samples at 128 Hz lasts 0.25 s, so a 2 s window spans 8 labels. A stack
    // shorter than one sample gives 0, which avoids the division.
    const int historyLength =
        stackSamples > 0 ? int(m_windowLength / (float(stackSamples) / float(m_samplingRate))) : 0;
    if (m_labelHistory.size() < historyLength)
        m_labelHistory.fill(0.0f, historyLength);

    // A window never mixes two states.
    if (m_trainingSource->labelMode() == DataSource::PerSampleLabels && !m_labelHistory.isEmpty()
        && float(labelInput) != m_labelHistory.last())
        ResetDataBuffer();
    // Drops the oldest label for the newest, so the length stays fixed. The history is not cleared
    // when the state changes: old labels, and the zeros of the first fill, leave one stack at a
    // time.
    if (!m_labelHistory.isEmpty()) {
        m_labelHistory.removeFirst();
        m_labelHistory.append(float(labelInput));
    }
    // The median of a copy: the history must keep its arrival order.
    QVector<float> sorted = m_labelHistory;
    const int label = int(vectorMedian(sorted));

    m_stack.resize(input.size());
    for (int c = 0; c < input.size(); ++c) {
        m_stack[c].resize(n);
        std::copy(input[c].cbegin(), input[c].cend(), m_stack[c].begin());
    }
    // AchieveData stands on the left so that it runs for every stack; the other way round,
    // short-circuiting would skip it whenever partial windows are accepted.
    if (AchieveData(m_stack) || !m_waitForFullWindow) {
        PreprocessDataBuffer();
        m_processor->addSample(m_features, label);
        if (m_resetAfterWindow)
            ResetDataBuffer();
    }
}

void LearningCSM::_validate()
{
    m_processor->startTraining();
}

void LearningCSM::_takeTrainResult(bool in_result)
{
    // Live windows start empty: none of them holds the end of the replayed recordings.
    if (in_result)
        ResetDataBuffer();
    emit onTrainComplete(in_result);
}

void LearningCSM::addLiveData(const QVector<float> &samples, int samplesPerChannel)
{
    if (samplesPerChannel <= 0 || samples.size() != m_liveChannelCount * samplesPerChannel)
        return;
    // The block is channel-major: with 2 channels of 3 samples, values 0 to 2 go to channel 0 and
    // values 3 to 5 to channel 1.
    m_liveBuffer.resize(m_liveChannelCount);
    for (int c = 0; c < m_liveChannelCount; ++c)
        m_liveBuffer[c] = samples.mid(c * samplesPerChannel, samplesPerChannel);
    ProcessDataBuffer(m_liveBuffer);
}
