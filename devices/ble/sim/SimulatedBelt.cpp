/*
 * Plays a belt that streams a computed waveform on command. onWrite() passes a command through
 * verifiedCommand() to obey(), which switches m_mode and starts or stops the timer; while it runs,
 * sendDuePackets() encodes blocks and notifies them. The calibration record offered for reading
 * and the codes in block() come from the same m_calibration, so a central that applies the record
 * gets back waveformMicrovolts(). m_commands records what became of each command, refused ones
 * included.
 */
#include "devices/ble/sim/SimulatedBelt.h"

#include "devices/belt/FendrolicKey.h"

#include <openssl/evp.h>

#include <cmath>
#include <cstring>
#include <memory>

const QBluetoothUuid SimulatedBelt::ControlService(QStringLiteral("{a183c5a7-1e93-8deb-a113-e8d5bb5581db}"));
const QBluetoothUuid SimulatedBelt::CommandCharacteristic(QStringLiteral("{7395ca15-5997-5a1b-a138-75a7a573b8e5}"));
const QBluetoothUuid SimulatedBelt::CalibrationCharacteristic(QStringLiteral("{13553757-7d95-5fd9-91b3-87cf759abc79}"));
const QBluetoothUuid SimulatedBelt::DataService(QStringLiteral("{5775ab91-ee53-57e1-a77b-1c87183bd78c}"));
const QBluetoothUuid SimulatedBelt::DataCharacteristic(QStringLiteral("{75851135-953a-7739-c781-5a935531397a}"));
const QBluetoothUuid SimulatedBelt::ImpedanceCharacteristic(QStringLiteral("{7cece531-5773-5598-b885-5c193377de57}"));

namespace {

const QBluetoothUuid BatteryService(QBluetoothUuid::BatteryService);
const QBluetoothUuid BatteryLevel(QBluetoothUuid::BatteryLevel);

constexpr double Pi = 3.14159265358979323846;
constexpr double CalibrationUnit = 1.7881394498431353e-08;
// An encrypted SHA-256 digest: 32 bytes, exactly two AES blocks.
constexpr int TagSize = 32;
constexpr int SamplesPerPacket = BeltPacketEncoder::Samples;

// True for the last of each group of period counts: period 3 picks 2, 5, 8. A period of 0 or less
// picks none.
bool every(qint64 count, int period) { return period > 0 && count % period == period - 1; }

// Undoes the widening of every byte to a sign-extended 32-bit big-endian number; empty when a
// group is not such a number.
QByteArray narrowed(const QByteArray &wire)
{
    // Byte 0x85 travels as FF FF FF 85 and 0x12 as 00 00 00 12, so a wire length that is not a
    // multiple of four cannot be valid.
    if (wire.size() % 4 != 0)
        return {};
    QByteArray bytes;
    for (int i = 0; i < wire.size(); i += 4) {
        const char byte = wire.at(i + 3);
        const char sign = (quint8(byte) & 0x80) ? char(0xFF) : char(0x00);
        if (wire.at(i) != sign || wire.at(i + 1) != sign || wire.at(i + 2) != sign)
            return {};
        bytes.append(byte);
    }
    return bytes;
}

// Returns 32 bytes, or nothing when OpenSSL fails; callers have to tell that from a digest.
QByteArray sha256(const QByteArray &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &size, EVP_sha256(), nullptr) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(digest), int(size));
}

QByteArray aesCbcDecrypt(const QByteArray &cipher, const QByteArray &key)
{
    if (key.size() != 16 || cipher.size() % 16 != 0)
        return {};
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                           &EVP_CIPHER_CTX_free);
    const unsigned char iv[16] = {};
    // One block more than the input, the room EVP_DecryptUpdate() may need; cut to the real length
    // at the end.
    QByteArray plain(cipher.size() + 16, '\0');
    int written = 0;
    int last = 0;
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    // Padding is off because the tag is a whole number of blocks and all of its plain text is
    // digest; with padding on, the final call would try to strip bytes from it.
    if (!context
        || EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr,
                              reinterpret_cast<const unsigned char *>(key.constData()), iv) != 1
        || EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1
        || EVP_DecryptUpdate(context.get(), out, &written,
                             reinterpret_cast<const unsigned char *>(cipher.constData()),
                             cipher.size()) != 1
        || EVP_DecryptFinal_ex(context.get(), out + written, &last) != 1)
        return {};
    plain.resize(written + last);
    return plain;
}

// Mixes byte orders: after four zero bytes come the bits of the reference and the 16-bit offset
// codes, low byte first, then the full-scale values as 24 bits, high byte first.
QByteArray calibrationRecord(const SimulatedBelt::Calibration &calibration)
{
    QByteArray record(4, '\0');
    quint32 referenceBits = 0;
    std::memcpy(&referenceBits, &calibration.reference, sizeof referenceBits);
    for (int i = 0; i < 4; ++i)
        record.append(char(referenceBits >> (8 * i)));
    for (qint16 code : calibration.offsetCodes)
        record.append(char(quint16(code))).append(char(quint16(code) >> 8));
    for (qint32 fullScale : calibration.fullScale) {
        const quint32 bits = quint32(fullScale) & 0xFFFFFF;
        record.append(char(bits >> 16)).append(char(bits >> 8)).append(char(bits));
    }
    return record;
}

QByteArray impedanceRecord(const std::array<quint32, SimulatedBelt::Channels> &words)
{
    QByteArray record;
    for (quint32 word : words) {
        for (int i = 0; i < 4; ++i)
            record.append(char(word >> (8 * i)));
    }
    return record;
}

} // namespace

SimulatedBelt::SimulatedBelt(const QString &name, const QBluetoothAddress &address, QObject *parent)
    : SimulatedPeripheral(name, address, parent)
    , m_key(FendrolicKey::get())
    , m_streamTimer(this) // moves with the world to its thread
{
    // The services come first so that the characteristics exist when setCalibration() and
    // setImpedanceWords() below fill them.
    addService({ControlService,
                {makeCharacteristic(CommandCharacteristic, QLowEnergyCharacteristic::Write),
                 makeCharacteristic(CalibrationCharacteristic, QLowEnergyCharacteristic::Read)}});
    addService({DataService,
                {makeCharacteristic(DataCharacteristic, QLowEnergyCharacteristic::Notify),
                 makeCharacteristic(ImpedanceCharacteristic, QLowEnergyCharacteristic::Read)}});
    addService({BatteryService,
                {makeCharacteristic(BatteryLevel, QLowEnergyCharacteristic::Read,
                                    QByteArray(1, char(64)))}});

    Calibration calibration;
    // Raw words, made by adding an offset to the ohms and dividing by the ohms per unit: channel 0
    // with 5000 ohms gives 1403038, and each further 1000 ohms adds about 48881.
    std::array<quint32, Channels> impedances{};
    for (int channel = 0; channel < Channels; ++channel) {
        calibration.offsetCodes[channel] = qint16(20 * channel - 150);
        calibration.fullScale[channel] = 8388607 - 2500 * channel;
        // 5 kOhm upwards in steps of 1 kOhm; channel 12 reports no value.
        impedances[channel] = channel == 12 ? 0xFFFFFFFFu
                                            : quint32(std::lround((5000.0 + 1000.0 * channel
                                                                   + 23703.325309687512)
                                                                  / 0.020457980851329924));
    }
    setCalibration(calibration);
    setImpedanceWords(impedances);

    m_streamTimer.setTimerType(Qt::PreciseTimer);
    m_streamTimer.setInterval(StreamIntervalMs);
    connect(&m_streamTimer, &QTimer::timeout, this, &SimulatedBelt::sendDuePackets);
}

// A sine per channel over a slow ramp; channel 7 also jumps by 100 mV every 50 samples, so
// that its steps need absolute values.
double SimulatedBelt::waveformMicrovolts(int channel, qint64 sample)
{
    // This channel has neither the ramp nor the growing amplitude of the others.
    if (channel == Channels - 1) // the reference electrode
        return 5.0 * std::sin(2 * Pi * sample / 50.0);
    double microvolts = 20.0 * (channel + 1) * std::sin(2 * Pi * (channel + 1) * sample / 61.0)
                        + 0.02 * double(sample) - 30.0 * channel;
    // Samples 0 to 49 are unshifted, 50 to 99 are raised, 100 to 149 are unshifted again.
    if (channel == 7 && (sample / 50) % 2 == 1)
        microvolts += 100000.0;
    return microvolts;
}

// Gives the size of one code after calibration. The offset code counts in units of four codes, so
// the constructor's -150 for channel 0 means -600 codes and a span of 8388607 + 600 = 8389207. The
// gain is 1 when the reference, in calibration units, equals that span.
double SimulatedBelt::microvoltsPerCode(int channel) const
{
    const double offset = 4.0 * m_calibration.offsetCodes[channel];
    const double gain = (double(m_calibration.reference) / CalibrationUnit)
                        / (m_calibration.fullScale[channel] - offset);
    return MicrovoltsPerCode * gain;
}

// Updates the record and the values used for encoding together. Done while streaming, it changes
// the scale of the following packets, so a central has to read the record again.
void SimulatedBelt::setCalibration(const Calibration &calibration)
{
    m_calibration = calibration;
    setValue(ControlService, CalibrationCharacteristic, calibrationRecord(calibration));
}

void SimulatedBelt::setImpedanceWords(const std::array<quint32, Channels> &words)
{
    setValue(DataService, ImpedanceCharacteristic, impedanceRecord(words));
}

void SimulatedBelt::setBatteryLevel(int percent)
{
    setValue(BatteryService, BatteryLevel, QByteArray(1, char(percent)));
}

void SimulatedBelt::onWrite(const QBluetoothUuid &service, const QBluetoothUuid &characteristic,
                            const QByteArray &value)
{
    // Only the command characteristic is handled here; other writes get the base class's
    // treatment.
    if (service != ControlService || characteristic != CommandCharacteristic) {
        SimulatedPeripheral::onWrite(service, characteristic, value);
        return;
    }
    const QByteArray command = verifiedCommand(value);
    if (command.isEmpty()) {
        m_commands << QStringLiteral("refused");
        return;
    }
    obey(command);
}

void SimulatedBelt::onLinkCountChanged(int count)
{
    // With the last link gone the belt goes idle, so a new connection gets no packets until
    // another start command.
    if (count == 0) {
        m_mode = Mode::Idle;
        m_streamTimer.stop();
    }
}

// Returns the command without its tag, or nothing when it is refused. The tag is the command's
// SHA-256 digest encrypted with m_key. At least one command byte must precede it, so the shortest
// accepted write is 33 bytes, widened to 132 on the wire.
QByteArray SimulatedBelt::verifiedCommand(const QByteArray &wire) const
{
    const QByteArray bytes = narrowed(wire);
    if (bytes.size() <= TagSize)
        return {};
    const QByteArray command = bytes.left(bytes.size() - TagSize);
    const QByteArray digest = aesCbcDecrypt(bytes.right(TagSize), m_key);
    // The empty test matters because both helpers return nothing on failure: two failures would
    // otherwise compare as equal and let the command through.
    if (digest.isEmpty() || digest != sha256(command))
        return {};
    return command;
}

// Byte 0 chooses stop (2, alone) or start (1, in 18 bytes); for a start, byte 1 chooses streaming
// or impedance and byte 3 is an index into Rates, so 2 means 500. Testing that index below 4 keeps
// it inside the table. Commands that match no case are logged in hexadecimal and leave the mode
// alone.
void SimulatedBelt::obey(const QByteArray &command)
{
    static const int Rates[] = {125, 250, 500, 1000};
    if (command == QByteArray(1, char(0x02))) {
        m_commands << QStringLiteral("stop");
        m_mode = Mode::Idle;
        m_streamTimer.stop();
    } else if (command.size() == 18 && command.at(0) == 0x01 && command.at(1) == 0x00
               && quint8(command.at(3)) < 4) {
        // Comes before the log line, which prints the m_rate set by this call.
        startStreaming(Rates[quint8(command.at(3))]);
        m_commands << QStringLiteral("start %1").arg(m_rate);
    } else if (command.size() == 18 && command.at(0) == 0x01 && command.at(1) == 0x01) {
        m_commands << QStringLiteral("impedance");
        m_mode = Mode::Impedance;
        m_streamTimer.stop();
    } else {
        m_commands << QStringLiteral("unknown ") + QString::fromLatin1(command.toHex(' '));
    }
}

// Also serves as a restart: the packet count and clock begin anew, so the waveform starts again at
// sample 0.
void SimulatedBelt::startStreaming(int rate)
{
    m_rate = rate;
    m_mode = Mode::Streaming;
    m_packetsDone = 0;
    m_streamClock.start();
    m_streamTimer.start();
}

// Inverts the calibration: a decoder computes (code - offset) * microvoltsPerCode(), so the offset
// is added here after the division.
BeltPacketEncoder::Block SimulatedBelt::block(qint64 firstSample) const
{
    BeltPacketEncoder::Block codes{};
    for (int channel = 0; channel < Channels; ++channel) {
        const double offset = 4.0 * m_calibration.offsetCodes[channel];
        for (int i = 0; i < SamplesPerPacket; ++i)
            codes[channel][i] = qint32(std::lround(
                waveformMicrovolts(channel, firstSample + i) / microvoltsPerCode(channel) + offset));
    }
    return codes;
}

// The packets the time since the start calls for.
void SimulatedBelt::sendDuePackets()
{
    // At 250 samples per second and a rate factor of 1 this is 62.5 packets per second, so 100 ms
    // after the start 6 packets are due. Counting from the clock rather than from timer ticks
    // means a late tick sends several packets and the average rate holds.
    const double packetsPerSecond = m_rate / double(SamplesPerPacket) * m_rateFactor;
    const qint64 due = qint64(m_streamClock.elapsed() * packetsPerSecond / 1000.0);
    // The mode is tested before each packet, so leaving streaming during the loop ends it.
    while (m_mode == Mode::Streaming && m_packetsDone < due) {
        const qint64 index = m_packetsDone++;
        // A dropped packet still uses up its index, so the next one continues four samples later
        // and the central sees a gap in the waveform. With m_dropEvery at 10, packets 9, 19 and so
        // on are left out.
        if (every(index, m_dropEvery))
            continue;
        QByteArray packet = BeltPacketEncoder::encode(block(SamplesPerPacket * index), m_offChannels);
        // Cuts the end off a finished packet, so the receiver gets one whose last fields are
        // incomplete.
        if (every(index, m_shortEvery))
            packet.chop(5);
        notify(DataService, DataCharacteristic, packet);
    }
}
