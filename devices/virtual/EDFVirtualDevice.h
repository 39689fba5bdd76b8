#pragma once

#include "devices/KorvantisDevice.h"
#include "devices/virtual/SamplePacer.h"

#include <QString>
#include <QStringList>
#include <QVector>

class EDFReader;
class QTimer;

// A virtual device that replays an EDF or BDF file as if a headset sent it: the whole file is
// read into memory once, and every 40 ms tick emits through dataReady as many samples per
// channel as the elapsed time and the file's rate call for, starting again at the beginning
// when the file ends. The play position is process-wide, shared by every player and kept
// across files.
class EDFVirtualDevice : public KorvantisDevice
{
    Q_OBJECT
public:
    static const QString deviceName;
    static constexpr int TickIntervalMs = 40;

    EDFVirtualDevice();

    // Loads every channel of the file; a file that cannot be opened leaves no channels.
    void setPath(QString path);

    // Plays the file (loading it again after a close); the first tick only takes the time.
    void open() override;
    // Stops and drops the data.
    void close() override;

    QStringList getChannelNames() const { return edfNames; }
    float getSampleRate() const { return edfRate; }

    // The sample index the next tick starts from.
    static qint64 playPosition();

private slots:
    void onDataTimer();

private:
    SamplePacer pacer{1.0f};
    QTimer *dataTimer;
    QString edfPath;
    EDFReader *edfReader = nullptr;
    QVector<QVector<float>> edfData;
    int edfChannels = 0;
    int edfLength = 0;
    QStringList edfNames;
    int tickSamples = 0;
    float edfRate = 0;
};
