#pragma once

#include "classifier/Processor.h"

// The mental-state classifier: per-feature z-scores, principal components per part (one part
// per channel in mode 1, the whole vector in mode 0), a Fisher discriminant over the
// concatenated components and a k-nearest-neighbour vote against the training set mapped into
// discriminant space. The training judges the model on its own training set: every class must
// reach the minimum rate ("rate_<c>" in the result map, c = position in the ascending class
// list).
//
// Threads: runSlot runs on the attached worker thread and hands the processor back to the
// thread it came from before it reports; classify runs there afterwards. Nothing locks the
// model: the queued result orders the training before the first classification.
class PortalProcessor : public Processor
{
    Q_OBJECT
public:
    // Why the last training run failed. The code is the number of the exception that ended the
    // run (1 for a silent channel, 1000 for a within-class scatter that cannot be inverted, ...)
    // or one of the codes below for the failures that raise none.
    enum FailureCode {
        NoFailure = 0,
        SilentChannel = 1,
        SingularScatter = 1000,
        ShortState = 2001,
        NoWindows = 3000,
        ChannelWithoutDifferences = 3001,
        StatesAlike = 3002,
        NotComputable = 3003,
    };
    struct Failure {
        int code = NoFailure;
        int state = 0;        // the state concerned, 0 for none
        int channel = -1;     // the channel concerned, from 0; -1 for none
        QVector<float> rates; // the self-test's rates by class, when they were too low
    };

    PortalProcessor(int componentCount, float thresholdFactor, int k, float minimumRate, int channelCount, int mode,
                    QObject *parent = nullptr);

    // With a worker thread: starts it (its started() runs runSlot). Without one: builds the model
    // here, without the input check, the self-test or any signal.
    void startTraining() override;
    bool evaluateTraining() override;
    void addSample(const ClassifierMatrix &features, int label) override;
    // A vector of another length than the training's, or with a non-finite value, is not
    // classified: a debug line, an empty output and no result.
    void classify(const ClassifierMatrix &features, ClassifierMatrix &output) override;

    int partCount() const { return m_partCount; }
    float thresholdFactor() const { return m_thresholdFactor; }
    bool isRunning() const { return m_running; }
    const QVector<float> &featureMeans() const { return m_means; }
    const QVector<float> &featureDeviations() const { return m_deviations; }
    const QVector<ClassifierMatrix> &pcaMatrices() const { return m_pca; }
    const ClassifierMatrix &fldMatrix() const { return m_fld; }
    const QVector<int> &classes() const { return m_classes; }
    const ClassifierMatrix &trainingSet() const { return m_trainingSet; }
    // Read it once the run's result has arrived.
    const Failure &failure() const { return m_failure; }

public slots:
    // One training run; emits getTrainProcessResult and then finishThread, once each.
    void runSlot();
    void runningThread(bool running);

signals:
    void finishThread();
    void runningChanged(bool running);
    void getTrainProcessResult(bool result);

private:
    // The model from the collected samples; false (with the failure set) or an exception when
    // it cannot be built.
    bool buildModel(bool checkInput);
    void checkInput();
    bool fail(int code, int channel = -1);
    // The concatenated per-part components of a z-scored vector into m_components.
    void projectParts(const QVector<float> &z);

    int m_componentCount;
    float m_thresholdFactor;
    int m_k;
    float m_minimumRate;
    bool m_running = false;
    int m_channelCount;
    int m_partCount = 0;
    QVector<float> m_means;
    QVector<float> m_deviations;
    QVector<ClassifierMatrix> m_pca;
    ClassifierMatrix m_fld;
    QVector<int> m_classes;
    QVector<float> m_classCounts;
    QVector<float> m_classHits;
    ClassifierMatrix m_trainingSet;
    QVector<float> m_z;
    QVector<float> m_components;
    QVector<float> m_discriminant;
    QVector<float> m_part;
    Failure m_failure;
};
