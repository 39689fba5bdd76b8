#pragma once

#include "classifier/MatrixOperations.h"

#include <QObject>
#include <QVector>

class DataSource;

// Base of the feature preprocessing stages: turns a channel-wise window (one float vector of N
// samples per channel, microvolts) into a list of feature vectors; callers use the first.
// It can also gather a whole recording from a data source and compute its ICA unmixing matrix
// (trainICA); nothing applies that matrix to the features.
class Preprocessor : public QObject
{
    Q_OBJECT
public:
    explicit Preprocessor(QObject *parent = nullptr);

    // The rate of every later window's frequency axis; 0 after construction.
    void setSamplingRate(int rate) { m_samplingRate = rate; }
    int samplingRate() const { return m_samplingRate; }

    virtual ClassifierMatrix preprocess(const ClassifierMatrix &window) = 0;

    // Empties the ICA buffer, gathers every stack of the source into it (queued) and computes
    // the ICA at the source's end of data (queued); starts the source without real-time pacing.
    void trainICA(DataSource *source);

    // Set by CalcICA when the result has one row per gathered channel; stays set afterwards.
    bool isICAReady() const { return m_icaReady; }
    const ClassifierMatrix &icaResult() const { return m_icaResult; }
    const ClassifierMatrix &icaBuffer() const { return m_icaBuffer; }

public slots:
    // Appends each channel of the block to the buffer channel of the same index (as float),
    // adding channels when the block has more.
    void CollectICABuffer(const QVector<QVector<double>> &block);
    // Unmixing rows of the gathered buffer (FastICA), kept as the ICA result; empties the buffer
    // and emits ICACalculated.
    void CalcICA();

signals:
    void ICACalculated();

private:
    int m_samplingRate = 0;
    bool m_icaReady = false;
    ClassifierMatrix m_icaResult;
    ClassifierMatrix m_icaBuffer;
};
