#pragma once

#include "devices/ble/backend/sim/SimulatedPeripheral.h"
#include "devices/ble/sim/BeltPacketEncoder.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <array>

// The 16-channel belt of the simulated world. Its GATT table: the control service with the
// command characteristic (write) and the calibration record (read); the data service with the
// notifying data characteristic and the impedance record (read); the Battery service.
//
// A command counts only when its signature holds: every byte arrives widened to four
// (sign-extended, big-endian), and the last 32 bytes are the SHA-256 digest of the others
// encrypted with AES-128-CBC (zero IV, zero padding) under the belt's key. Understood commands:
// start at a rate code (0..3: 125..1000 Hz), impedance mode, stop (02). Everything else is
// refused and changes nothing.
//
// While streaming, a packet of four samples per channel goes out every 4 / rate seconds; the
// samples are the waveform below, turned into raw codes through the belt's own calibration.
class SimulatedBelt : public SimulatedPeripheral
{
    Q_OBJECT
public:
    static const QBluetoothUuid ControlService;
    static const QBluetoothUuid CommandCharacteristic;
    static const QBluetoothUuid CalibrationCharacteristic;
    static const QBluetoothUuid DataService;
    static const QBluetoothUuid DataCharacteristic;
    static const QBluetoothUuid ImpedanceCharacteristic;

    static constexpr int Channels = BeltPacketEncoder::Channels;
    static constexpr int StreamIntervalMs = 10;
    static constexpr double MicrovoltsPerCode = 0.0242076659560245;

    struct Calibration {
        float reference = 0.3f;
        std::array<qint16, Channels> offsetCodes{};
        std::array<qint32, Channels> fullScale{};
    };

    SimulatedBelt(const QString &name, const QBluetoothAddress &address, QObject *parent = nullptr);

    // What channel `channel` measures at sample `sample`, in microvolts, before the belt turns
    // it into codes (quantised to its gain) and before re-referencing.
    static double waveformMicrovolts(int channel, qint64 sample);
    // The size of one code of the channel under the current calibration.
    double microvoltsPerCode(int channel) const;

    // The key the belt checks signatures with; the configured belt key by default.
    void setKey(const QByteArray &key) { m_key = key; }
    Calibration calibration() const { return m_calibration; }
    void setCalibration(const Calibration &calibration);
    // Impedances are reported as these words; 0xFFFFFED8 and above mean "no value".
    void setImpedanceWords(const std::array<quint32, Channels> &words);
    void setBatteryLevel(int percent);

    enum class Mode { Idle, Streaming, Impedance };
    Mode mode() const { return m_mode; }
    int rate() const { return m_rate; }
    // Every command, oldest first: "start 250", "impedance", "stop", "refused", "unknown 05".
    QStringList commands() const { return m_commands; }

    // Faults; 0 switches a fault off.
    void setRateFactor(double factor) { m_rateFactor = factor; }
    void setDropEvery(int packets) { m_dropEvery = packets; }
    // Every n-th packet loses its last bytes.
    void setShortEvery(int packets) { m_shortEvery = packets; }
    // Channels sent as off (code 3): bit c for channel c.
    void setOffChannels(quint16 channels) { m_offChannels = channels; }

protected:
    void onWrite(const QBluetoothUuid &service, const QBluetoothUuid &characteristic,
                 const QByteArray &value) override;
    void onLinkCountChanged(int count) override;

private:
    // The command of a correctly signed wire value; empty when the signature does not hold.
    QByteArray verifiedCommand(const QByteArray &wire) const;
    void obey(const QByteArray &command);
    void startStreaming(int rate);
    void sendDuePackets();
    BeltPacketEncoder::Block block(qint64 firstSample) const;

    QByteArray m_key;
    Calibration m_calibration;
    Mode m_mode = Mode::Idle;
    int m_rate = 0;
    QTimer m_streamTimer;
    QElapsedTimer m_streamClock;
    qint64 m_packetsDone = 0;
    QStringList m_commands;
    double m_rateFactor = 1.0;
    int m_dropEvery = 0;
    int m_shortEvery = 0;
    quint16 m_offChannels = 0;
};
