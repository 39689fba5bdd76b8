#pragma once

#include "devices/KorvantisDevice.h"
#include "devices/belt/FendrolicProtocol.h"

#include <QPointer>
#include <QVector>

class QTimer;

// The 16-channel sensor belt. It takes signed commands, sends delta-coded packets of four
// samples per channel, measures electrode impedances and delivers a calibration record from
// which each channel's gain and offset follow.
//
// The belt counts as virtual for the engine (getIsVirtualFlag): a start asked for before its
// services are known is remembered and carried out once they are bound. While it measures, its
// data-flow watchdog reports a silence of its packets as disconnected; its rate is not watched,
// so it never reports wrongDataRate.
class FendrolicDevice : public KorvantisDevice
{
    Q_OBJECT
public:
    static constexpr int ImpedanceIntervalMs = 1000;
    // The longest the first packets wait for the calibration read's answer.
    static constexpr int CalibrationWaitMs = 1000;

    explicit FendrolicDevice(const QBluetoothDeviceInfo &info);
    ~FendrolicDevice() override;

    bool canMeasureImpedance() override { return true; }
    void measureImpedance(bool on) override;
    bool startAdc(int rate) override;
    bool stopAdc() override;
    void close() override;

    // One packet in microvolts: 16 channels of 4 samples, channels 0 to 14 referenced to
    // channel 15; empty when the packet is too short for the fields it announces.
    QVector<QVector<float>> decodePacket(const QByteArray &value) const;

    QVector<double> getGains() const { return gains; }
    QVector<double> getOffsets() const { return offsets; }

public slots:
    void discoveryFinished() override;
    void slotCharacteristicRead(const QBluetoothUuid &characteristic,
                                const QByteArray &value) override;

private:
    void sendCommand(const QByteArray &command);
    void startCalibrationRead();
    void onPacket(const QByteArray &value);
    void releaseHeldPackets();
    void emitDecoded(const QByteArray &value);
    void applyCalibration(const QByteArray &value);
    void applyImpedances(const QByteArray &value);
    void stopImpedanceTimer();

    QPointer<BleService> controlService;
    bool startPending = false;
    QVector<double> gains = QVector<double>(FendrolicProtocol::ChannelCount, 1.0);
    QVector<double> offsets = QVector<double>(FendrolicProtocol::ChannelCount, 0.0);
    double calibrationReference = 1.0;
    // Packets that came before the calibration read answered, decoded once it has: decoded with
    // the default gains they would be wrongly scaled.
    bool calibrationAnswered = false;
    QList<QByteArray> heldPackets;
    QTimer *impedanceTimer = nullptr;
};
