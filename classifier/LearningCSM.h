#pragma once

#include "classifier/SolverModel.h"

#include <QVector>

class QThread;

// The learning state machine of one training run: the replayed state recordings become labelled
// feature vectors (one per complete window, labelled by the median of the stacks' labels over
// the last window), the processor trains on the machine's worker thread when the replay ends,
// and afterwards every complete live window is classified.
//
// Threads: the machine and its sources live on the recogniser's thread. The worker thread is
// entered in the thread registry; the processor is moved to it until its training run hands it
// back. Destroying the machine ends the worker thread and waits for it.
class LearningCSM : public ClassificationSM
{
    Q_OBJECT
public:
    LearningCSM(Preprocessor *preprocessor, Processor *processor, DataSource *trainingSource,
                DataSource *configurationSource, QObject *parent = nullptr);
    ~LearningCSM() override;

    // The base's configuration, then the label history emptied.
    void configure(float windowSeconds, float stepSeconds, int channelCount, bool waitForFullWindow,
                   bool resetAfterWindow) override;
    // Channels of a live block.
    void setChannelCount(int channels) { m_liveChannelCount = channels; }
    // Replays the training source as fast as its timer allows.
    void startReplay();
    // One live block, channel after channel; a block whose size is not the live channel count
    // times samplesPerChannel is dropped.
    void addLiveData(const QVector<float> &samples, int samplesPerChannel);

    QThread *workerThread() const { return m_thread; }
    const QVector<float> &labelHistory() const { return m_labelHistory; }

signals:
    void onTrainComplete(bool);

private slots:
    void _trainDataBuffer(QVector<QVector<double>> input, int labelInput);
    void _validate();
    void _takeTrainResult(bool in_result);

private:
    int m_liveChannelCount = 0;
    QVector<float> m_labelHistory;
    ClassifierMatrix m_stack;
    ClassifierMatrix m_liveBuffer;
    QThread *m_thread;
    DataSource *m_trainingSource;
};
