#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class QFile;

// The layout of an EDF(+) or BDF(+) file as its header bytes describe it, read without EDFlib,
// so that a file EDFlib refuses can be explained in words or completed after a crash.
struct EDFLayout
{
    static constexpr int MainHeaderBytes = 256;
    static constexpr int SignalHeaderBytes = 256;
    static constexpr int RecordCountOffset = 236;
    static constexpr int RecordCountBytes = 8;
    static constexpr int RecordDurationOffset = 244;
    static constexpr int RecordDurationBytes = 8;
    // EDFlib opens no file with more signals.
    static constexpr int MaximumSignals = 640;

    bool bdf = false;
    int signalCount = 0;
    qint64 fileBytes = 0;
    qint64 headerBytes = 0;
    qint64 recordBytes = 0;
    qint64 declaredRecords = 0; // -1 while a record is being written
    // The duration of a data record the header gives; 0 when its field holds no number.
    double recordSeconds = 0;
    QStringList labels;
    QVector<int> samplesPerRecord;
    // The header's bytes as read (the main header and every signal's), for problem() to name
    // what in it the library would refuse.
    QByteArray header;

    // Whole data records present in the file, and the bytes after the last of them.
    qint64 wholeRecords() const;
    qint64 bytesAfterWholeRecords() const;
    // Byte offset of a signal's samples inside a data record.
    qint64 signalOffset(int signal) const;
    qint64 signalBytes(int signal) const;
    bool isAnnotationSignal(int signal) const;

    // Reads the header of the file at `path`; on failure the reason in words, else empty.
    static QString read(const QString &path, EDFLayout &layout);
    // The same from a file open for reading (also one whose name was removed).
    static QString read(QFile &file, EDFLayout &layout);
    // What keeps the file from being read as a finished EDF or BDF file, in words; empty when
    // its header and size agree.
    static QString problem(const QString &path);
};
