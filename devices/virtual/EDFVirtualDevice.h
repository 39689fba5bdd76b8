#pragma once

#include "devices/KorvantisDevice.h"
#include "devices/virtual/SamplePacer.h"

#include <QString>
#include <QStringList>
#include <QVector>

class EDFReader;
class QTimer;

// A virtual device that replays an EDF or BDF file as if a headset sent it: every 40 ms tick
// emits through dataReady as many samples per channel as the elapsed time and the file's rate
// call for, starting again at the beginning when the file ends. The play position is
// process-wide, shared by every player and kept across files.
//
// The file is read as it plays, a few data records at a time ahead of the tick that needs them,
// so loading a file of any size reads its header only and memory stays bounded. The file is
// open while the player plays; a closed player opens it again at its next start. A file that
// can no longer be read stops the player.
class EDFVirtualDevice : public KorvantisDevice
{
    Q_OBJECT
public:
    static const QString deviceName;
    static constexpr int TickIntervalMs = 40;
    // Seconds of samples read at once.
    static constexpr int ReadAheadSeconds = 2;
    // Above any EEG amplifier's rate; the engine's windows and buffers grow with the rate, and a
    // file that claims millions of samples a second would take the program's memory.
    static constexpr float MaxSampleRate = 100000.0f;

    EDFVirtualDevice();

    // Reads the file's header; a file that cannot be opened leaves no channels and a console
    // line with the reason (errorText).
    void setPath(QString path);

    // Opens the file and plays when it has channels; the first tick only takes the time.
    void open() override;
    // Stops and closes the file.
    void close() override;

    QStringList getChannelNames() const { return edfNames; }
    float getSampleRate() const { return edfRate; }
    // Why the last setPath, open or read failed, in words; empty after a success.
    QString errorText() const { return edfError; }

    // The sample index the next tick starts from.
    static qint64 playPosition();

private slots:
    void onDataTimer();

private:
    bool openFile();
    void fail(const QString &reason);
    // Makes the samples [from, from + count) of every channel available in the window; false
    // when the file no longer holds them.
    bool readWindow(qint64 from, int count);
    void stopUnreadable();

    SamplePacer pacer{1.0f};
    QTimer *dataTimer;
    QString edfPath;
    EDFReader *edfReader = nullptr;
    QVector<QVector<float>> window; // every channel's samples from windowStart on
    qint64 windowStart = 0;
    int edfChannels = 0;
    int edfLength = 0;
    QStringList edfNames;
    int tickSamples = 0;
    float edfRate = 0;
    QString edfError;
};
