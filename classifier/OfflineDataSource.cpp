/*
 * Replays recorded files as a stream of labelled stacks. loadFiles takes the state number from
 * each file name, joins the files' samples channel by channel and builds one label per sample.
 * start arms a timer, and each timeout sends the next stack with its label until the data runs
 * out, which ends with endOfData. A failed load that got as far as reading leaves the source not
 * ready, so start does nothing until a later load succeeds.
 */
#include "classifier/OfflineDataSource.h"

#include "records/EDFReader.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

#include <cmath>

int stateNumberOfFile(const QString &path)
{
    // At most nine digits, so toInt cannot overflow. "12.edf" gives 12; "0.edf", "012.edf" and
    // "3.a.edf" give -1.
    static const QRegularExpression plainNumber(QStringLiteral("^[1-9][0-9]{0,8}$"));
    const QString name = QFileInfo(path).completeBaseName();
    return plainNumber.match(name).hasMatch() ? name.toInt() : -1;
}

OfflineDataSource::OfflineDataSource(int samplingRate, double stackSeconds, int fileMode, QObject *parent)
    : DataSource(parent), m_fileMode(fileMode), m_timer(new QTimer(this))
{
    m_samplingRate = samplingRate;
    m_stackLength = stackSeconds;
    m_labelMode = NoLabels;
    connect(m_timer, &QTimer::timeout, this, &OfflineDataSource::Send);
}

bool OfflineDataSource::loadFiles(const QStringList &files, int channelCount, int maxStates)
{
    Q_UNUSED(maxStates)
    QStringList paths;
    QVector<int> usableLabels;
    for (const QString &path : files) {
        const int label = stateNumberOfFile(path);
        if (label < 0)
            continue;
        paths.append(path);
        // With a channel count of 0 no labels are collected, so the size check after reading makes
        // the load fail.
        if (channelCount != 0)
            usableLabels.append(label);
    }
    // Returns before any member changes, so an earlier recording stays loaded.
    if (paths.isEmpty())
        return false;

    m_files = paths;
    m_fileCount = paths.size();
    m_data.clear();
    m_fileLengths.clear();
    m_channelCount = 0;
    m_ready = false;
    if (m_fileMode == EdfFiles)
        readEdfFiles();
    else
        readTextFiles();

    m_labels.clear();
    m_labelMode = PerSampleLabels;
    // A file that could not be read leaves its label without data.
    if (m_files.size() != usableLabels.size() || m_fileLengths.size() != usableLabels.size())
        return false;
    // One label per sample, in file order: lengths 3 and 2 with states 1 and 2 give 1 1 1 2 2.
    for (int i = 0; i < m_files.size(); ++i)
        m_labels.insert(m_labels.size(), m_fileLengths[i], usableLabels[i]);
    m_ready = !m_labels.isEmpty();
    return true;
}

void OfflineDataSource::readEdfFiles()
{
    QStringList readable;
    for (const QString &path : qAsConst(m_files)) {
        EDFReader reader(path);
        if (!reader.open())
            continue;
        readable.append(path);
        // The first file that opens fixes the number of channels; extra channels of later files
        // are ignored.
        if (m_data.isEmpty()) {
            m_channelCount = reader.channelAmount();
            m_data.resize(m_channelCount);
        }
        const uint length = reader.lengthSamples();
        for (int c = 0; c < qMin(m_channelCount, reader.channelAmount()); ++c)
            m_data[c] += reader.getChannelData(uint(c), 0, length);
        m_fileLengths.append(int(length));
        reader.close();
    }
    // Keeps only the files that opened, so a skipped one shows up in loadFiles as a count that
    // differs from the labels.
    m_files = readable;
}

void OfflineDataSource::readTextFiles()
{
    static const QRegularExpression separators(QStringLiteral("[\\s\\t]+"));
    // Each line is one channel, and line i of every file extends channel i. The file's length is
    // taken from its last line, so all lines need the same number of values.
    for (const QString &path : qAsConst(m_files)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream in(&file);
        int line = 0;
        int lastLineLength = 0;
        while (!in.atEnd()) {
            const QStringList pieces = in.readLine().split(separators, Qt::SkipEmptyParts);
            if (line >= m_data.size())
                m_data.resize(line + 1);
            for (const QString &piece : pieces)
                m_data[line].append(piece.trimmed().toDouble());
            lastLineLength = pieces.size();
            ++line;
        }
        m_fileLengths.append(lastLineLength);
    }
    m_channelCount = m_data.size();
}

void OfflineDataSource::start(bool realTime)
{
    if (!m_ready)
        return;
    m_counter = 0;
    // Real time waits one stack length between stacks, 100 ms for 0.1 s; otherwise the interval is
    // 1 ms. Setting the counter to 0 makes each start replay from the beginning.
    m_timer->start(realTime ? int(m_stackLength * 1000.0) : 1);
}

void OfflineDataSource::stop()
{
    m_timer->stop();
    m_counter = 0;
}

int OfflineDataSource::stackStart(int k) const
{
    // Rounded to a millionth first, so 0.1 s x 250 Hz (25.000000000000004) cannot push a
    // stack's start one sample away from the exact product.
    const double samplesPerStack = std::round(m_stackLength * m_samplingRate * 1e6) / 1e6;
    // Multiplying before truncating keeps the error from adding up when a stack is not a whole
    // number of samples: 12.8 samples per stack give the starts 0, 12, 25, 38, 51, 64, so stacks
    // hold 12 or 13 samples.
    return int(double(k) * samplesPerStack);
}

void OfflineDataSource::Send()
{
    const int start = stackStart(m_counter);
    const int end = stackStart(m_counter + 1);
    m_stack.clear();
    for (const QVector<double> &channel : qAsConst(m_data)) {
        if (end >= channel.size()) {
            // The timer and counter are reset before the signal, so a directly connected slot may
            // call start again. An incomplete remainder is not sent.
            m_timer->stop();
            m_counter = 0;
            emit endOfData();
            return;
        }
        m_stack.append(channel.mid(start, end - start));
    }
    int label = 0;
    // The last sample decides the label: with a first file of 30 samples and stacks of 25, the
    // stack of samples 25 to 49 takes the second file's state. An empty stack gets -1.
    if (m_labelMode == PerSampleLabels)
        label = end > start && end - 1 < m_labels.size() ? m_labels[end - 1] : -1;
    emit receivedNewStack(m_stack, label);
    ++m_counter;
}
