#pragma once

#include "devices/ble/backend/sim/SimulatedPeripheral.h"
#include "devices/ble/sim/HeadsetPacketEncoder.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

// An EEG headset of the simulated world. Its GATT table: the data service f0001298-... with the
// notifying data characteristic f0001299-... and the command characteristic f000129a-...
// (write), and the Battery service with its level (read).
//
// Commands: 01 c starts streaming in the mode of the rate code c (1, 2, 4 or 8: 125, 250, 500
// or 1000 Hz), 00 stops. Rows of eight columns go out at the mode's rate; at 1000 Hz a row
// holds eight successive samples of one channel, so 125 rows a second. Every column carries the
// waveform below; the counter starts at 0 with every start.
//
// Faults: a slower or faster rate, lost packets (their counters are used up, so the counter
// sequence has gaps), packets one byte too long, and the silence of
// SimulatedPeripheral::setSilent.
class SimulatedHeadset : public SimulatedPeripheral
{
    Q_OBJECT
public:
    static const QBluetoothUuid DataService;
    static const QBluetoothUuid DataCharacteristic;
    static const QBluetoothUuid CommandCharacteristic;

    static constexpr int StreamIntervalMs = 10;

    SimulatedHeadset(const QString &name, const QBluetoothAddress &address,
                     QObject *parent = nullptr);

    // The code of column `column` at sample `sample` (1000 Hz: column 0 holds every sample),
    // and the microvolts it stands for.
    static qint32 waveformCode(int column, qint64 sample);
    static double waveformMicrovolts(int column, qint64 sample);

    void setBatteryLevel(int percent);

    // 0 while stopped.
    int rate() const { return m_rate; }
    // Every command understood or not, oldest first: "start 250", "stop", "unknown 05 07".
    QStringList commands() const { return m_commands; }
    int packetsSent() const { return m_packetsSent; }

    // Faults; 0 switches a fault off.
    void setRateFactor(double factor) { m_rateFactor = factor; }
    void setDropEvery(int packets) { m_dropEvery = packets; }
    void setOverlongEvery(int packets) { m_overlongEvery = packets; }

protected:
    void onWrite(const QBluetoothUuid &service, const QBluetoothUuid &characteristic,
                 const QByteArray &value) override;
    void onLinkCountChanged(int count) override;

private:
    void start(int rateCode);
    void stop();
    void sendDueRows();
    HeadsetPacketEncoder::Row row(qint64 index) const;
    void send(QByteArray packet);

    QTimer m_streamTimer;
    QElapsedTimer m_streamClock;
    HeadsetPacketEncoder m_encoder;
    int m_rate = 0;
    qint64 m_rowsSent = 0;
    int m_packetsMade = 0;
    int m_packetsSent = 0;
    QStringList m_commands;
    double m_rateFactor = 1.0;
    int m_dropEvery = 0;
    int m_overlongEvery = 0;
};
