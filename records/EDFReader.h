#pragma once

#include "records/PatientInfo.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <climits>
#include <edflib.h>

#include <memory>

class Montage;

// What EDFReader::fileInfo tells about a file without keeping it open.
struct EDFInfo
{
    bool exists = false;
    QString path;
    QString comment; // stays empty
    QDateTime start;
    int channelCount = 0;
    float samplingRate = 0;
    float duration = 0; // s
    QString dimension;
};

// Reads an EDF, EDF+, BDF or BDF+ file through EDFlib: header values, a montage of the signal
// labels, every annotation, and physical samples of one channel or of all. Samples come back
// negated, so a file written by EDFWriter reads with the sign its samples had before writing,
// and in microvolts whatever unit of voltage the file stores. The whole file is described by
// its first signal (rate, length, dimension, prefilters); a signal at another rate is read at
// the first signal's rate, so sample k of every channel belongs to the same moment.
class EDFReader : public QObject
{
    Q_OBJECT
public:
    explicit EDFReader(QObject *parent = nullptr);
    explicit EDFReader(const QString &path, QObject *parent = nullptr);
    ~EDFReader() override; // closes an open file

    void setPath(const QString &path) { m_path = path; }
    // Closes a file opened earlier, then reads the header and the annotations; false (with a
    // debug line naming the library's reason) when the file cannot be read.
    bool open();
    bool close();
    bool isFileOpened() const { return m_open; }
    // Why the last open failed, in words ("the file is empty", "too many signals (641; at most
    // 640)", ...); empty after a successful open.
    QString errorText() const { return m_errorText; }

    // 0 on success, -2 when not open or no such channel, -1 when positioning or reading fails.
    // Samples past the end of the file read as 0.
    int getChannelBuffData(uint channel, int start, uint count, double *out);
    // Every channel in turn, channel c from out[c * count].
    int getBuffData(int start, uint count, double *out);
    // `count` values; all 0 when the file is not open, the channel does not exist or the read
    // fails.
    QVector<double> getChannelData(uint channel, uint start, uint count);
    QVector<float> getChannelDataFloat(uint channel, uint start, uint count);
    // The same into `out`; false, with every value 0, when getChannelDataFloat would give 0s.
    bool readChannelFloat(uint channel, uint start, uint count, QVector<float> &out);

    int channelAmount() const { return m_channelCount; }
    float samplingRate() const { return m_samplingRate; }
    double getSeconds() const { return m_duration; } // whole seconds
    // Held at the largest uint for a longer file, so a caller never takes its length modulo 2^32.
    uint lengthSamples() const { return uint(std::min<qint64>(m_length, UINT_MAX)); }
    QDateTime startDate() const { return m_start; }
    QString dimension() const { return m_dimension; }
    QString getPath() const { return m_path; }
    QMap<QString, float> getFilters() const { return m_prefilters; }
    QSharedPointer<Montage> getFileMontage() const { return m_montage; }
    QString getChannelName(int channel) const;
    QStringList getChannelNames() const;
    // Onsets and durations in units of 100 ns, as EDFlib reports them.
    void getAnnotationList(QList<edf_annotation_struct> &out) const;

    QString getPatientName() const { return m_patient; }
    QString getPatientData() const { return m_birthDate; }
    QString getPatientGender() const { return m_gender; }
    QString getEquipmentInfo() const { return m_equipment; }
    // Name, equipment and gender (0 when the header's gender begins with "M", else 1).
    bool getPatientInfo(PatientInfo &info) const;

    // "01:15, 8ch, 125.00Hz"
    QString infoFull() const;
    QString infoShort() const;
    static QString timeToText(double seconds, bool withMilliseconds = false);
    static EDFInfo fileInfo(const QString &path);
    // The largest magnitude a sample of the file can have (a stored value at either end of what
    // EDF's 16 or BDF's 24 bits hold, scaled by its signal's ranges), in µV where the signal's
    // unit is one of voltage (a NaN range gives NaN); 0 when no file is open.
    double largestSampleMagnitude() const;

private:
    void readHeader();
    void readAnnotations();
    int readChannel(uint channel, qint64 start, uint count, double *out);
    static QMap<QString, float> parsePrefilters(const QString &text);
    static QString openErrorText(int code);

    QSharedPointer<Montage> m_montage;
    QDateTime m_start;
    int m_channelCount = 0;
    float m_samplingRate = 0;
    QString m_dimension;
    QList<edf_annotation_struct> m_annotations;
    std::unique_ptr<edf_hdr_struct> m_header; // large: kept off the object
    QString m_path;
    QString m_patient;
    QString m_birthDate;
    QString m_gender;
    QString m_equipment;
    int m_handle = -1;
    int m_samplesPerRecord = 0;
    QVector<int> m_signalSamplesPerRecord;
    QVector<double> m_signalMicrovolts; // what one unit of the signal's dimension is in µV
    double m_duration = 0;
    qint64 m_length = 0;
    bool m_open = false;
    QVector<double> m_readBuffer;
    QMap<QString, float> m_prefilters;
    QString m_errorText;
};
