#pragma once

#include <QObject>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cmath>
#include <memory>
#include <vector>

// The ".spectrum" companion of a recording: the amplitude spectra of every update, as words.
//
// Layout, every number big-endian:
//   0   4  magic "KSPX"
//   4   4  int32 record count: -1 while recording, the number of records after stopRecord
//   8   4  int32 channel count
//   12  4  int32 values per channel: 0 until the first record, then the length of the first
//          non-empty channel spectrum written
//   16  4  uint32 length L of the header text
//   20  L  header text, UTF-8, lines "Key:" TAB value LF: Channels (names joined by ","),
//          ChannelCount, Sampling[Hz], SpectrumValues ("nV"), SpectrumFrequencyStep[Hz],
//          SpectrumWindowSize[s], SpectrumCalcStep[s], Hamming[%], Timestamp (ms since the
//          epoch at startRecord) and, when set, Comment; numbers "g" with 6 digits
//   then one record per update: int64 time (ms since the epoch), then every channel's values
//   in channel order, each an int16 word = trunc(value x 1000), so µV become nV. Words
//   saturate at -32768 and 32767 (32.767 µV): larger amplitudes are stored as the largest word
//   instead of wrapping around into unrelated values.
//
// The file is written as "<path>.part" and renamed to the path by stopRecord (or when the object
// is destroyed while recording, leaving the count at -1), so a file already at the path stays
// whole until the new one is complete, and a crash leaves the records so far in the ".part"
// file. A ".part" file removed while it is written (its folder deleted) is written back to the
// path by stopRecord from the open file, its folder made again (or later, from takeRemovedFile,
// when the folder cannot be made yet). No lock: the owner never uses it from two threads at once.
class SpectrumFile : public QObject
{
    Q_OBJECT
public:
    // With read true the file is opened and parsed to its end (its values are not kept).
    SpectrumFile(const QString &path, bool read = false, QObject *parent = nullptr);
    ~SpectrumFile() override;

    void setWriteSettings(const QStringList &channelNames, float samplingRate, float frequencyStep,
                          float windowSize, float calcStep, float smoothingPercent);
    void setComment(const QString &comment);

    // False when already recording or when the file cannot be created; otherwise writes the
    // header.
    bool startRecord();
    // Appends one record; a time of -1 means now. False when not recording or on a write error;
    // after one, nothing more is written.
    bool addData(const QVector<QVector<float>> &spectra, qint64 timeMs = -1);
    // The bytes of one record of these spectra at `timeMs`, appended to `to`, so that a record
    // can be made where its spectra are and written elsewhere by addRecords. Returns the values
    // per channel the header takes from it (the first non-empty channel's, else 0).
    static int appendRecord(std::vector<uchar> &to, const QVector<QVector<float>> &spectra, qint64 timeMs);
    // Appends `count` records made by appendRecord, `size` bytes in all, in one write; the
    // values per channel as the first of them returned. False as addData.
    bool addRecords(const uchar *records, qint64 size, int count, int valuesPerChannel);
    // Writes the record count and puts the file in place; false when not recording or when the
    // file could not be completed. After a write error the file keeps the records that reached
    // the disk whole (none: no file is left).
    bool stopRecord();
    // Why the last stopRecord() left the file unfinished or away from its path; empty when it
    // was finished, or when no record reached the disk.
    QString closeFailure() const { return m_closeFailure; }
    // After a stopRecord that could not write a removed file back: the open file that still reads
    // it, for a later try (null otherwise).
    std::unique_ptr<QFile> takeRemovedFile() { return std::move(m_removedFile); }
    // The reason of the first write error; empty while every record reached the disk.
    QString writeError() const { return m_writeError; }

    QString path() const { return m_path; }
    bool isRecording() const { return m_file != nullptr; }
    int recordsWritten() const { return m_recordsWritten; }

    // The stored word of a value in µV (nanovolts, saturated to the int16 range).
    // Inline: it runs for every value of every record.
    static qint16 toWord(float value)
    {
        // A float times 1000 is exact in a double; the cast truncates toward zero.
        const double nanovolts = double(value) * 1000.0;
        if (nanovolts >= 32767.0)
            return 32767;
        if (nanovolts <= -32768.0)
            return -32768;
        return std::isnan(nanovolts) ? 0 : qint16(nanovolts);
    }

private:
    QByteArray headerText() const;
    QString partPath() const { return m_path + QStringLiteral(".part"); }
    bool writeInt32At(qint64 offset, qint32 value);
    bool finish();
    void noteWriteError();
    bool keepWholeRecords();
    // Keeps the reason of a file left unfinished and says it on the console.
    void failClose();
    bool readFile();

    QString m_path;
    QStringList m_channelNames;
    float m_windowSize = 0;
    float m_calcStep = 0;
    float m_samplingRate = 0;
    float m_frequencyStep = 0;
    float m_smoothingPercent = 0;
    QString m_comment;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QFile> m_removedFile;
    int m_recordsWritten = 0;
    int m_valuesPerChannel = 0;
    bool m_writeFailed = false;
    QString m_writeError;
    QString m_closeFailure;
    qint64 m_wholeBytes = 0; // the header and every record known to be on disk
};
