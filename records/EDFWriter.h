#pragma once

#include "records/EDFRecordLength.h"
#include "records/PatientInfo.h"

#include <QMap>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class QFile;

class Montage;

// Writes one multichannel recording into an EDF+ file (BDF+ when the name ends in ".bdf", any
// case) through EDFlib. Samples arrive in microvolts and are stored negated; blocks are buffered
// until one data record of every channel is full (one second; longer for a rate that is not a
// whole number, see EDFRecordLength). A time base that leaves paused stretches out gives
// annotations their onsets.
//
// The file is written under a temporary name beside the target and renamed over it by a
// successful close, so a crash or a record too short to keep never replaces a good file. A
// record that holds no complete data record is not kept: close() removes it and returns false.
// Every completed data record is handed to the system at once, so the ".part" file of a killed
// program holds every whole data record; RecordRecovery completes it at the next start.
// A record the disk does not take whole (a full disk, a write error) ends the writing: the writer
// takes no more samples, writeFailure() says why, and close() keeps the data records that
// reached the disk whole, with a header that counts them. A file removed while it is written (its
// folder deleted) is written back by close() from a handle kept open on it, its folder made again
// (or later, from takeRemovedFile(), when the folder cannot be made yet).
// An annotation after the last whole data record would lie beyond the end of the file, where
// readers drop it: close() then writes the part-filled last data record too, zeros after its
// last sample.
class EDFWriter : public QObject
{
    Q_OBJECT
public:
    // Milliseconds of the record clock, a steady one (SteadyClock) that a change of the wall
    // clock does not move; replaceable so the time base can be driven by a test.
    using Clock = std::function<qint64()>;

    // Annotation signals reserved per second of a data record (four in a file of one-second
    // records). EDFlib stores one annotation per annotation signal and data record, so a file
    // holds up to this many annotations per recorded second.
    static constexpr int AnnotationSignals = EDFRecordLength::AnnotationsPerSecond;

    EDFWriter();
    // A number of samples for `record` gives one-second records of that many samples.
    EDFWriter(const QString &path, QStringList labels, EDFRecordLength record,
              QMap<QString, float> prefilters);
    // Labels "1", "2", ... up to the channel count.
    EDFWriter(const QString &path, int channelCount, EDFRecordLength record,
              QMap<QString, float> prefilters);
    // Closes a file that is still open.
    ~EDFWriter() override;

    // Closes an open file, then opens `path` with the montage's channel names as labels.
    bool prepareWriter(const QString &path, QSharedPointer<Montage> montage, EDFRecordLength record);
    bool open();

    // A channel-wise block (outer index = channel); a block with the wrong channel count or with
    // channels of unequal length is dropped with a debug line.
    void writeData(const QVector<QVector<float>> &block);
    // The channels one after another, size / channel count samples each.
    void writeData(const QVector<float> &samples);
    void writeData(int samplesPerChannel, const float *data);

    void pauseRecord();
    void continueRecord();
    void takeStartTime();
    void resetStartTime();

    // Onset -1 (any negative) means now on the record clock; a negative duration counts as 0.
    // Returns the onset used in ms, or -1 when no file is open.
    int addAnnotation(const QString &text, int onsetMs, int durationMs);
    // Annotation at the current recorded time with a duration of 100 us; (written, onset ms).
    // (false, 0) after resetStartTime.
    QPair<bool, qint64> addAnnotationR(const QString &text);

    // True when the file was finished and is in place at the path.
    bool close();
    // True while the file is open and its name is gone (its folder deleted).
    bool isRemoved() const;
    // After a close that could not write a removed file back: the open file that still reads it,
    // for a later try (null otherwise).
    std::unique_ptr<QFile> takeRemovedFile();
    // Writes a partly filled record padded with zeros, then counts from 0 again.
    void clearShift();

    void setPatientInfo(PatientInfo &info);
    void setPatientName(const QString &name);
    void setPatientGender(int gender); // 0 male, 1 female
    void setPatientData(int year, int month, int day);
    void setEquipmentInfo(const QString &equipment);
    // Start of the recording in the header; must come before the first data record.
    void setStartDateTime(const QDateTime &start);

    bool isFileOpen() const { return m_open; }
    int channelCount() const { return m_channelCount; }
    EDFRecordLength recordLength() const { return m_recordLength; }
    // Annotation signals of the file: AnnotationSignals for every second a data record began.
    int annotationSignals() const { return m_recordLength.annotationSignals(AnnotationSignals); }
    // Why the last open() failed, in words.
    QString openError() const { return m_openError; }
    // Why the file stopped taking samples; empty while every record reached the disk.
    QString writeFailure() const { return m_writeFailure; }
    // Why the last close() left the record unfinished or away from its path; empty when it was
    // finished, or when the record was too short to keep.
    QString closeFailure() const { return m_closeFailure; }
    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    // Time the whole data records written since the start (or the last clearShift) cover.
    float getDurationSeconds() const { return float(m_recordsWritten * m_recordLength.seconds()); }
    // Time covered by the samples handed to the file so far (buffered ones included), in ms.
    qint64 writtenMs() const;
    QString getPatientName() const { return m_patientName; }
    static bool isFilenameBDF(const QString &name);

    void setClock(Clock clock);

signals:
    void recordStarted(QString path);
    // With each data record written: getDurationSeconds.
    void recordDurationChanged(float seconds);
    void recordStopped(QString path);

private:
    struct StoredAnnotation
    {
        qint64 onsetMs;
        QString text;
    };

    // Time recorded so far without the pauses, in ms; while paused, the time at which the pause
    // began.
    qint64 recordedTimeMs() const;
    void setLabels(const QStringList &labels, EDFRecordLength record);
    void initCurrentFile();
    QByteArray prefilterText() const;
    void appendSamples(int samplesPerChannel, const float *const *channels);
    void writeRecord();
    // Writes the part-filled record, zeros after its last sample.
    void writePaddedRecord();
    // Converts one channel of the record buffer to digital values and hands it to the library.
    bool writeChannelRecord(int channel);
    // Writes one channel of the record; a failure's errno goes into `error` (the first only).
    void writeChannel(int channel, int &error);
    // Hands the records to the system and checks that the file holds all of them.
    void handOver(int error);
    qint64 recordsOnDisk();
    // Keeps the whole records on disk after a failed write (the library's file is closed),
    // through the kept handle when there is one (the file's name may be gone).
    bool cutToRecordsOnDisk(QFile *kept);
    // The header and the first data record: the room a record needs to begin.
    qint64 firstRecordBytes() const;
    void reportAnnotationsBeyondCapacity() const;
    // Keeps the reason of a failed close and says it on the console.
    void failClose(const QString &reason);
    bool moveIntoPlace();
    // Puts the finished file back at its path from the kept handle, after its name was removed.
    bool writeBack(QFile &kept);
    static QString writingPath(const QString &path);

    bool m_open = false;
    QString m_path;
    QString m_patientName;
    QStringList m_labels;
    int m_handle = -1;
    EDFRecordLength m_recordLength;
    int m_fill = 0;
    int m_channelCount = 0;
    int m_recordsWritten = 0;  // since the start or the last clearShift
    qint64 m_recordsInFile = 0; // every record handed to the library
    qint64 m_accumulatedMs = 0;
    qint64 m_runStartMs = 0;
    qint64 m_lastOnsetMs = 0;
    QVector<float> m_recordBuffer; // channel c at [c * samplesPerRecord, (c + 1) * samplesPerRecord)
    QVector<int> m_digitalBuffer;   // one channel's record as written, BDF
    QVector<qint16> m_shortBuffer;  // the same for EDF
    QMap<QString, float> m_prefilters;
    bool m_paused = false;
    bool m_bdf = false;
    QString m_openedPath; // the target the open file is renamed to
    QVector<StoredAnnotation> m_annotations;
    QString m_openError;
    QString m_writeFailure;
    QString m_closeFailure;
    int m_systemError = 0; // the first errno seen while the current record was handed over
    qint64 m_recordsOnDisk = 0;
    qint64 m_headerBytes = 0; // of the file as written, known once its first record is on disk
    qint64 m_recordBytes = 0;
    Clock m_clock;
    std::unique_ptr<QFile> m_kept; // reads the open file, even once its name is removed
};
