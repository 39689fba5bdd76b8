#pragma once

#include "classifier/MatrixOperations.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

class QThread;

// Result map of a processor ("Class" and the self-test's "rate_<c>" entries); crosses threads
// as the meta type "ProcessResult".
using ProcessResult = QMap<QString, float>;

// Base of the trainable classifiers driven by the learning state machine: it collects labelled
// feature vectors, trains (on a worker thread the machine attaches) and classifies one feature
// vector at a time. Every operation of the base does nothing; evaluateTraining is true.
class Processor : public QObject
{
    Q_OBJECT
public:
    explicit Processor(QObject *parent = nullptr);

    // Stores the worker thread the training runs on, and remembers the thread the processor lives
    // on now: a finished training hands the processor back to it.
    void setThread(QThread *thread);
    QThread *workerThread() const { return m_thread; }
    void setSamplingRate(int rate) { m_samplingRate = rate; }
    int samplingRate() const { return m_samplingRate; }

    const ProcessResult &result() const { return m_result; }
    const QVector<int> &labels() const { return m_labels; }
    const ClassifierMatrix &samples() const { return m_samples; }

public slots:
    virtual void startTraining() {}
    virtual bool evaluateTraining() { return true; }
    // Appends the label and the first vector of the features (which must hold one).
    virtual void addSample(const ClassifierMatrix &features, int label) {}
    // No behaviour in this program.
    virtual void reserved() {}
    // Classifies the first vector of the features into output (one vector holding the label).
    virtual void classify(const ClassifierMatrix &features, ClassifierMatrix &output) {}

signals:
    void newResults(ProcessResult result);

protected:
    ProcessResult m_result;
    int m_samplingRate = 0;
    QThread *m_thread = nullptr;
    QThread *m_homeThread = nullptr;
    QVector<int> m_labels;
    ClassifierMatrix m_samples;
};
