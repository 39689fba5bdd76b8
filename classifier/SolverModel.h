#pragma once

#include "classifier/MatrixOperations.h"

#include <QObject>
#include <QVector>

class DataSource;
class Preprocessor;
class Processor;

// Sliding windows over a stream of channel-wise stacks: every complete window (window samples
// per channel, advanced by step samples) goes through the preprocessor, and its features to the
// processor. The buffers are sized once by configure and shifted in place.
class SolverModel : public QObject
{
    Q_OBJECT
public:
    // Neither the preprocessor, the processor nor the source is owned; the source gives the
    // stack length and the sampling rate.
    SolverModel(Preprocessor *preprocessor, Processor *processor, DataSource *configurationSource,
                QObject *parent = nullptr);

    // Window of at least one stack; window and step samples = int(rate x seconds).
    virtual void configure(float windowSeconds, float stepSeconds, int channelCount, bool waitForFullWindow,
                           bool resetAfterWindow);

    int windowSamples() const { return m_windowSamples; }
    int stepSamples() const { return m_stepSamples; }
    int fill() const { return m_fill; }
    int samplingRate() const { return m_samplingRate; }
    const ClassifierMatrix &windowBuffer() const { return m_windowBuffer; }

public slots:
    // features = the preprocessor's features of the window buffer.
    void PreprocessDataBuffer();
    // Adds the block and classifies a completed window (or every block without waiting).
    void ProcessDataBuffer(ClassifierMatrix &in_input);
    // Adds a stack to the window; true when a window is complete.
    bool AchieveData(ClassifierMatrix &in_input);
    void ResetDataBuffer();
    void TrainICA(DataSource *icadsrc);
    void ICATrained();

signals:
    void PassedThrough();
    void ICATrainComplete();

protected:
    void *m_resampler = nullptr; // no resampling stage in this program
    Preprocessor *m_preprocessor;
    Processor *m_processor;
    DataSource *m_configurationSource;
    float m_windowLength = 0.0f;
    int m_windowSamples = 0;
    int m_stepSamples = 0;
    int m_fill = 0;
    int m_channelCount = 0;
    int m_samplingRate = 0;
    bool m_waitForFullWindow = true;
    bool m_resetAfterWindow = false;
    ClassifierMatrix m_windowBuffer;
    ClassifierMatrix m_resampledBuffer;
    ClassifierMatrix m_features;
    ClassifierMatrix m_classificationOutput;
};

// The classifying machine; adds nothing to SolverModel.
class ClassificationSM : public SolverModel
{
    Q_OBJECT
public:
    using SolverModel::SolverModel;
};
