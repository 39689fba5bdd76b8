/*
 * Plays the headset's side of the link: a written command starts or stops a timer, each tick
 * encodes the rows that have fallen due, and the packets go out as notifications unless a fault
 * swallows them. The rate doubles as the running flag, zero meaning stopped. A start resets
 * encoder, counters and clock together, so each stream begins at sample 0, even when it interrupts
 * another.
 */
#include "devices/ble/sim/SimulatedHeadset.h"

#include <cmath>

const QBluetoothUuid SimulatedHeadset::DataService(QStringLiteral("{f0001298-0451-4000-b000-000000000000}"));
const QBluetoothUuid SimulatedHeadset::DataCharacteristic(QStringLiteral("{f0001299-0451-4000-b000-000000000000}"));
const QBluetoothUuid SimulatedHeadset::CommandCharacteristic(QStringLiteral("{f000129a-0451-4000-b000-000000000000}"));

namespace {

const QBluetoothUuid BatteryService(QBluetoothUuid::BatteryService);
const QBluetoothUuid BatteryLevel(QBluetoothUuid::BatteryLevel);

constexpr double Pi = 3.14159265358979323846;

// Rate codes 1, 2 and 4 send one sample per column and row; 8 sends eight samples of one
// channel per row.
constexpr int OneChannelCode = 8;

// Picks the last of each run of `period` counts from 0: a period of 3 picks 2, 5 and 8. The first
// test also keeps a period of 0 from reaching the modulo.
bool every(int count, int period) { return period > 0 && count % period == period - 1; }

} // namespace

SimulatedHeadset::SimulatedHeadset(const QString &name, const QBluetoothAddress &address,
                                   QObject *parent)
    : SimulatedPeripheral(name, address, parent)
    , m_streamTimer(this) // moves with the world to its thread
{
    addService({DataService,
                {makeCharacteristic(DataCharacteristic, QLowEnergyCharacteristic::Notify),
                 makeCharacteristic(CommandCharacteristic, QLowEnergyCharacteristic::Write)}});
    addService({BatteryService,
                {makeCharacteristic(BatteryLevel, QLowEnergyCharacteristic::Read,
                                    QByteArray(1, char(87)))}});
    m_streamTimer.setTimerType(Qt::PreciseTimer);
    m_streamTimer.setInterval(StreamIntervalMs);
    connect(&m_streamTimer, &QTimer::timeout, this, &SimulatedHeadset::sendDueRows);
}

// A slow sine per column over a ramp, so that no two nearby samples share a value.
qint32 SimulatedHeadset::waveformCode(int column, qint64 sample)
{
    // Column c completes c + 1 cycles in 97 samples, with an amplitude of 40 (c + 1) µV and an
    // offset of 10 c µV.
    const double microvolts = 40.0 * (column + 1) * std::sin(2 * Pi * (column + 1) * sample / 97.0)
                              + 0.05 * double(sample) + 10.0 * column;
    return qint32(std::lround(microvolts / HeadsetPacketEncoder::MicrovoltsPerCode));
}

double SimulatedHeadset::waveformMicrovolts(int column, qint64 sample)
{
    // Goes through the rounded code, so the result includes the rounding to whole codes.
    return waveformCode(column, sample) * HeadsetPacketEncoder::MicrovoltsPerCode;
}

void SimulatedHeadset::setBatteryLevel(int percent)
{
    setValue(BatteryService, BatteryLevel, QByteArray(1, char(percent)));
}

void SimulatedHeadset::onWrite(const QBluetoothUuid &service, const QBluetoothUuid &characteristic,
                               const QByteArray &value)
{
    if (service != DataService || characteristic != CommandCharacteristic) {
        SimulatedPeripheral::onWrite(service, characteristic, value);
        return;
    }
    // A value of another length leaves the code at 0, which no start accepts. So 01 04 starts 500
    // Hz, a lone 00 stops, and 00 followed by anything is logged as unknown.
    const int code = value.size() == 2 ? quint8(value.at(1)) : 0;
    if (value.size() == 2 && value.at(0) == 0x01 && (code == 1 || code == 2 || code == 4 || code == 8))
        start(code);
    else if (value == QByteArray(1, '\0'))
        stop();
    else
        m_commands << QStringLiteral("unknown ") + QString::fromLatin1(value.toHex(' '));
}

void SimulatedHeadset::onLinkCountChanged(int count)
{
    // The last link going down ends the stream like a stop command, log entry included; the rate
    // check keeps an idle headset from logging one.
    if (count == 0 && m_rate != 0)
        stop();
}

void SimulatedHeadset::start(int rateCode)
{
    m_rate = 125 * rateCode;
    m_commands << QStringLiteral("start %1").arg(m_rate);
    m_encoder = HeadsetPacketEncoder(0);
    m_rowsSent = 0;
    m_packetsMade = 0;
    m_streamClock.start();
    m_streamTimer.start();
}

void SimulatedHeadset::stop()
{
    m_commands << QStringLiteral("stop");
    m_rate = 0;
    m_streamTimer.stop();
}

// At 1000 Hz row 3 holds samples 24 to 31 of channel 0; at the other rates it holds sample 3 of
// all eight columns.
HeadsetPacketEncoder::Row SimulatedHeadset::row(qint64 index) const
{
    HeadsetPacketEncoder::Row codes;
    for (int column = 0; column < 8; ++column)
        codes[column] = m_rate == 125 * OneChannelCode ? waveformCode(0, 8 * index + column)
                                                        : waveformCode(column, index);
    return codes;
}

// The rows the time since the start calls for, so the long-run rate holds whatever the timer's
// jitter.
void SimulatedHeadset::sendDueRows()
{
    const double rowsPerSecond = m_rate == 125 * OneChannelCode ? 125.0 : double(m_rate);
    // Counted from the start, not from the last tick, so rounding down never accumulates: at 250
    // Hz, 1010 ms call for 252 rows in total.
    const qint64 due = qint64(m_streamClock.elapsed() * rowsPerSecond * m_rateFactor / 1000.0);
    while (m_rate != 0 && m_rowsSent < due) {
        const QList<QByteArray> packets = m_encoder.addRow(row(m_rowsSent++));
        for (const QByteArray &packet : packets)
            send(packet);
    }
}

void SimulatedHeadset::send(QByteArray packet)
{
    // Dropped packets are counted too. Otherwise, with a period of 3, the count would stay at 2
    // and every later packet would be dropped.
    const int made = m_packetsMade++;
    if (every(made, m_dropEvery))
        return;
    if (every(made, m_overlongEvery))
        packet.append('\0');
    ++m_packetsSent;
    notify(DataService, DataCharacteristic, packet);
}
