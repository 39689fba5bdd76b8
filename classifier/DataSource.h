#pragma once

#include <QList>
#include <QString>
#include <QThread>
#include <QVector>

// A stream of short multichannel stacks, each with a class label, replayed on the thread that
// owns the source (derived from QThread but never run as one: a timer drives it).
// Derived sources fill the protected fields and emit the signals.
class DataSource : public QThread
{
    Q_OBJECT
public:
    enum LabelMode { PerSampleLabels = 1, NoLabels = 2 };

    // One channel as a source describes it: a name and three numbers.
    struct ChannelDescription {
        QString name;
        double values[3] = {0.0, 0.0, 0.0};
    };

    explicit DataSource(QObject *parent = nullptr);

    // Starts the replay, in real time or as fast as a 1 ms timer allows.
    virtual void start(bool realTime) = 0;

    double stackLength() const { return m_stackLength; }  // s
    int samplingRate() const { return m_samplingRate; }   // Hz
    int labelMode() const { return m_labelMode; }

public slots:
    // Emits the next stack (or endOfData).
    virtual void Send() = 0;

signals:
    // One stack: a vector of samples per channel, and its label (0 without labels).
    void receivedNewStack(QVector<QVector<double>> stack, int label);
    void endOfData();

protected:
    QVector<QVector<double>> m_stack;
    QVector<int> m_labels;
    int m_labelMode = NoLabels;
    double m_stackLength = 0.0;
    int m_samplingRate = 0;
    QList<ChannelDescription> m_channels;
};
