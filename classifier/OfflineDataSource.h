#pragma once

#include "classifier/DataSource.h"

#include <QStringList>
#include <QVector>

class QTimer;

// Replays state recordings as 0.1 s stacks (or any stack length): the files are concatenated per
// channel and every sample carries the number its file is named after ("3.edf" -> 3); each
// stack carries the label of its last sample. Stack k covers the samples int(k S) to
// int((k + 1) S) - 1 with S = stack length x rate, so consecutive stacks are contiguous even when
// S has a fraction (12 and 13 samples alternate at 125 Hz). The stack that would reach the end
// of the data is not sent: endOfData comes instead.
class OfflineDataSource : public DataSource
{
    Q_OBJECT
public:
    enum FileMode { TextFiles = 0, EdfFiles = 1 };

    OfflineDataSource(int samplingRate, double stackSeconds, int fileMode, QObject *parent = nullptr);

    // Loads state files named "<n>.<extension>" (other names are dropped). False when no file is
    // left, when channelCount is 0, or when a file cannot be read. maxStates is not used.
    bool loadFiles(const QStringList &files, int channelCount, int maxStates);
    int channelCount() const { return m_channelCount; }
    bool isReady() const { return m_ready; }
    const QVector<QVector<double>> &data() const { return m_data; }
    const QVector<int> &sampleLabels() const { return m_labels; }
    const QVector<int> &fileLengths() const { return m_fileLengths; }

    // Does nothing before a successful load; real time paces a stack per stack length, otherwise
    // a 1 ms timer sends them.
    void start(bool realTime) override;
    // Stops a replay in progress; no endOfData follows.
    void stop();

public slots:
    void Send() override;

private:
    void readEdfFiles();
    void readTextFiles();
    // First sample of stack k.
    int stackStart(int k) const;

    int m_counter = 0;
    int m_channelCount = 0;
    int m_fileCount = 0;
    bool m_ready = false;
    int m_fileMode;
    QVector<QVector<double>> m_data;
    QTimer *m_timer;
    QStringList m_files;
    QVector<int> m_fileLengths;
};

// The state number of a state file: n for a name "<n>.<extension>" with n written plainly
// (digits only, no sign, no leading zero), otherwise -1, so "01.edf" and "+1.edf" are not
// state 1 a second time.
int stateNumberOfFile(const QString &path);
