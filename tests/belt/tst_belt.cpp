/*
 * Tests the belt device at three levels: the command bytes and their signatures, the decoding of
 * packets and records, and whole sessions against a simulated belt. The middle group needs no
 * link: it hands bytes straight to decodePacket() and slotCharacteristicRead() of a device that is
 * never opened, and then looks at the blocks, gains, offsets and signals. The session tests put a
 * SimulatedBelt into a DeviceRig, find it by name, open a FendrolicDevice on it, and compare the
 * delivered blocks and the logged writes with what the belt measured and accepted. Expected values
 * come from outside the device code where possible: the openssl program, golden files and the
 * belt's own waveform. The signing key is state shared by the whole process, so init() puts it
 * back before every test.
 */
#include "DeviceRig.h"
#include "common/TestSupport.h"

#include "devices/belt/FendrolicDevice.h"
#include "devices/belt/FendrolicKey.h"
#include "devices/belt/FendrolicProtocol.h"
#include "devices/ble/sim/BeltPacketEncoder.h"
#include "devices/ble/sim/SimulatedBelt.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

using Block = QVector<QVector<float>>;
namespace Protocol = FendrolicProtocol;

// Microvolts per raw count at gain 1. A raw 400 gives 400 * K = 9.6831, the figure
// packetLengthsAndReferencing() checks.
constexpr double K = 0.0242076659560245;
const QString BeltName = QStringLiteral("FL2-EEG (0001)");
const QBluetoothUuid BatteryLevel(QBluetoothUuid::BatteryLevel);

// Returns what openssl printed, or an empty array if it did not start, ran past 60 seconds or
// exited with an error. Callers have to check the length, since the reason for a failure is not
// passed on.
QByteArray runOpenssl(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    // Closing the input tells openssl that the data is complete. Without it the program would go
    // on waiting for more and the call would end in the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// The tag by the openssl command line: SHA-256, then AES-128-CBC with a zero IV, no padding
// (a digest is two whole blocks).
QByteArray opensslTag(const QByteArray &command, const QByteArray &key)
{
    const QByteArray digest = runOpenssl({"dgst", "-sha256", "-binary"}, command);
    // The digest is 32 bytes, so with -nopad the result is 32 bytes too; with padding openssl
    // would add a third block and the tag would be 48 bytes long.
    return runOpenssl({"enc", "-aes-128-cbc", "-K", QString::fromLatin1(key.toHex()), "-iv",
                       QString(32, QLatin1Char('0')), "-nopad"},
                      digest);
}

// Lowest byte first: 0x55555556 becomes 56 55 55 55. Used for code words, impedance words and the
// bits of the calibration reference.
QByteArray littleEndian32(quint32 value)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(char(value >> (8 * i)));
    return bytes;
}

// Highest byte first, keeping the low 24 bits of the two's complement: 1000 becomes 00 03 e8 and
// -1 becomes ff ff ff. Values outside -8388608 to 8388607 lose their upper bits.
QByteArray bigEndian24(qint32 value)
{
    return QByteArray().append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

// A calibration record: reference at 4-7, o[c] at 8-39, f[c] at 40-87.
QByteArray calibrationRecord(float reference, const QVector<int> &o, const QVector<int> &f)
{
    // The float travels as its bit pattern, so it is copied bit by bit; a conversion to quint32
    // would turn 0.3 into 0. NaN and infinity pass through this way as well.
    quint32 bits = 0;
    std::memcpy(&bits, &reference, sizeof bits);
    QByteArray record = QByteArray::fromHex("a5a5a5a5") + littleEndian32(bits);
    // The two tables differ in byte order: o is 16 bits with the low byte first, f is 24 bits with
    // the high byte first. Together with the 8 bytes in front they make 4 + 4 + 32 + 48 = 88
    // bytes.
    for (int c = 0; c < 16; ++c)
        record.append(char(o.at(c))).append(char(o.at(c) >> 8));
    for (int c = 0; c < 16; ++c)
        record += bigEndian24(f.at(c));
    return record;
}

// A fixture that cannot be opened or parsed gives an empty object, over which a loop would run
// zero times and pass. Callers therefore check that they really got something.
QJsonObject readJson(const QString &fixture)
{
    QFile file(TestSupport::fixturePath(fixture));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QVector<double> doubles(const QJsonValue &value)
{
    QVector<double> numbers;
    for (const QJsonValue &number : value.toArray())
        numbers << number.toDouble();
    return numbers;
}

// Returns an empty string when the blocks agree, otherwise a text naming the first difference. The
// comparison has no tolerance: the expected double is narrowed to float and must equal the sample.
QString compareBlock(const Block &actual, const QJsonArray &expected)
{
    if (actual.size() != 16)
        return QStringLiteral("%1 channels").arg(actual.size());
    for (int c = 0; c < 16; ++c) {
        const QVector<double> values = doubles(expected.at(c));
        // The lengths are compared before the values, which keeps the sample index below within
        // both lists.
        if (actual.at(c).size() != values.size())
            return QStringLiteral("channel %1 has %2 samples").arg(c).arg(actual.at(c).size());
        for (int s = 0; s < values.size(); ++s) {
            if (actual.at(c).at(s) != float(values.at(s)))
                return QStringLiteral("channel %1 sample %2 is %3 instead of %4")
                    .arg(c)
                    .arg(s)
                    .arg(double(actual.at(c).at(s)), 0, 'g', 10)
                    .arg(values.at(s), 0, 'g', 10);
        }
    }
    return {};
}

// A device for the protocol tests; its link is never opened.
std::unique_ptr<FendrolicDevice> offlineBelt()
{
    return std::make_unique<FendrolicDevice>(
        QBluetoothDeviceInfo(QBluetoothAddress(QStringLiteral("00:11:22:33:44:55")), BeltName, 0));
}

// Blocks of a running belt, kept from the first one decoded under the belt's calibration on;
// `first` is the packet number of that block.
struct CalibratedBlocks {
    QList<Block> blocks;
    int first = -1;
    int seen = 0;
    QObject receiver; // the connection ends with the record

    // Connect before the device is opened or started if packet numbers matter: `seen` counts from
    // the moment of the connection. The lambda holds a pointer to this record, so the record must
    // stay where it is while it listens.
    void watch(FendrolicDevice *device)
    {
        QObject::connect(device, &KorvantisDevice::dataReady, &receiver, [this, device](const Block &block) {
            // Gains of exactly 1.0 on all 16 channels are how a device looks before calibration. A
            // calibration that gave 1.0 everywhere would not be noticed here, and no block would
            // be kept.
            if (first < 0 && device->getGains() != QVector<double>(16, 1.0))
                first = seen;
            // Counted after `first` is taken, which makes `first` zero-based: if calibration is in
            // force for the very first block, it is 0. Uncalibrated blocks are counted but not
            // kept.
            ++seen;
            if (first >= 0)
                blocks << block;
        });
    }
};

// The waveform the simulated belt measures, re-referenced as the device delivers it, within
// the belt's quantisation.
QString compareWithWaveform(const SimulatedBelt &belt, const QList<Block> &blocks,
                            const QList<int> &packetNumbers)
{
    for (int b = 0; b < blocks.size(); ++b) {
        for (int c = 0; c < 16; ++c) {
            for (int i = 0; i < 4; ++i) {
                // A packet carries four consecutive samples, so packet 10 covers samples 40 to 43
                // of the waveform. `packetNumbers` needs one entry for each block, and it is the
                // caller's task to leave out packets that were never delivered.
                const qint64 n = 4 * qint64(packetNumbers.at(b)) + i;
                const double reference = SimulatedBelt::waveformMicrovolts(15, n);
                // Channel 15 is delivered as measured, while the others have channel 15
                // subtracted.
                const double expected = c == 15 ? reference
                                                : SimulatedBelt::waveformMicrovolts(c, n) - reference;
                // A re-referenced sample carries the rounding of two channels, its own and that of
                // channel 15, so one code step of each is allowed, plus 0.02 microvolts.
                const double tolerance = belt.microvoltsPerCode(c) + belt.microvoltsPerCode(15) + 0.02;
                const double actual = blocks.at(b).at(c).at(i);
                if (std::abs(actual - expected) > tolerance)
                    return QStringLiteral("packet %1 channel %2 sample %3: %4 instead of %5")
                        .arg(packetNumbers.at(b))
                        .arg(c)
                        .arg(i)
                        .arg(actual)
                        .arg(expected);
            }
        }
    }
    return {};
}

// Signs with the key in force at the time of the call and formats the result like the entries of
// rig.writes(), so the two lists can be compared directly. A test that sets a key has to do so
// before calling this.
QStringList signedWrites(const QList<QByteArray> &commands)
{
    QStringList writes;
    for (const QByteArray &command : commands)
        writes << QStringLiteral("write ")
                      + QString::fromLatin1(Protocol::signCommand(command, FendrolicKey::get()).toHex());
    return writes;
}

} // namespace

// Qt Test runs the private slots in the order they are declared here; a slot ending in _data fills
// the table of rows for the test of the same name.
class TestBelt : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests and registers the two list types, which lets QSignalSpy store
    // them as signal arguments.
    void initTestCase();
    void init();

    // Commands and their signatures
    void commandBytes_data();
    void commandBytes();
    void signedCommandOnTheWire();
    void tagsMatchOpenssl_data();
    void tagsMatchOpenssl();
    void keyIsConfiguration();

    // Packets, calibration and impedances
    void packetLengthsAndReferencing_data();
    void packetLengthsAndReferencing();
    void fixturesComeFromTheReference();
    void goldenPackets_data();
    void goldenPackets();
    void simulatorEncodesAsTheReference();
    void calibration_data();
    void calibration();
    void unusableCalibrationKeepsTheGain_data();
    void unusableCalibrationKeepsTheGain();
    void impedances_data();
    void impedances();
    void randomBytesAreSafe();

    // The belt through the simulated world
    void startsAtEachRate_data();
    void startsAtEachRate();
    void slowCalibrationReadHoldsTheFirstPackets_data();
    void slowCalibrationReadHoldsTheFirstPackets();
    void batteryIsReadAndLogged();
    void impedanceModeComesAndGoes();
    void shortPacketsAndOffChannels();
    void badSignatureIsRefused();

private:
    std::unique_ptr<FendrolicDevice> connectedBelt(DeviceRig &rig);
};

void TestBelt::initTestCase()
{
    qRegisterMetaType<Block>();
    qRegisterMetaType<QList<double>>();
}

// Runs before each test and each data row. It removes both sources of a configured key, the
// environment variable and a key given to set(), so that a test starts with the built-in key
// whatever ran before it or was set in the shell.
void TestBelt::init()
{
    qunsetenv(FendrolicKey::EnvironmentVariable);
    FendrolicKey::reset();
}

// Finds the simulated belt by name and opens it; gives null if either step fails, so callers
// verify the pointer first. The belt must already have been added to the rig. Declare the result
// after the rig, so that the device is destroyed first.
std::unique_ptr<FendrolicDevice> TestBelt::connectedBelt(DeviceRig &rig)
{
    const QBluetoothDeviceInfo info = rig.find(BeltName);
    if (!info.isValid())
        return nullptr;
    auto belt = std::make_unique<FendrolicDevice>(info);
    return DeviceRig::open(*belt) ? std::move(belt) : nullptr;
}

void TestBelt::commandBytes_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("bytes");

    // The 14 bytes shared by start and impedance commands; with the 4 bytes in front the command
    // is 18 bytes long. fromHex() skips the spaces, so they may stand anywhere in the text.
    const QByteArray tail = QByteArray::fromHex("00ffff000219000000 1e00000002");
    // The fourth byte is the rate code, 0 to 3 for 125, 250, 500 and 1000. The impedance command
    // further down has the second byte set to 1 and otherwise equals the start command for 250.
    QTest::newRow("start 125") << Protocol::startCommand(Protocol::rateCode(125))
                               << QByteArray::fromHex("01000000") + tail;
    QTest::newRow("start 250") << Protocol::startCommand(Protocol::rateCode(250))
                               << QByteArray::fromHex("010000010 0ffff000219000000 1e00000002");
    QTest::newRow("start 500") << Protocol::startCommand(Protocol::rateCode(500))
                               << QByteArray::fromHex("01000002") + tail;
    QTest::newRow("start 1000") << Protocol::startCommand(Protocol::rateCode(1000))
                                << QByteArray::fromHex("01000003") + tail;
    // A rate outside the table falls back to code 0 instead of being refused.
    QTest::newRow("start 300 runs at 125") << Protocol::startCommand(Protocol::rateCode(300))
                                           << QByteArray::fromHex("01000000") + tail;
    QTest::newRow("impedance") << Protocol::impedanceCommand()
                               << QByteArray::fromHex("01010001 00ffff000219000000 1e00000002");
    QTest::newRow("stop") << Protocol::stopCommand() << QByteArray::fromHex("02");
}

void TestBelt::commandBytes()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, bytes);
    // Compared as spaced hex, so that a failure prints readable bytes.
    QCOMPARE(command.toHex(' '), bytes.toHex(' '));
}

// Every byte of command and tag widened to a sign-extended 32-bit big-endian number.
void TestBelt::signedCommandOnTheWire()
{
    const QByteArray key = FendrolicKey::get();
    const QByteArray start = Protocol::signCommand(Protocol::startCommand(1), key);
    // 18 command bytes and 32 tag bytes, each widened to four: 50 * 4 = 200.
    QCOMPARE(start.size(), 200);
    // The first seven command bytes, 01 00 00 01 00 ff ff. The last two show the sign extension:
    // ff goes out as ffffffff, not 000000ff.
    QCOMPARE(start.left(28).toHex(), QByteArray("00000001000000000000000000000001"
                                                "00000000ffffffffffffffff"));
    const QByteArray stop = Protocol::signCommand(Protocol::stopCommand(), key);
    // One command byte and 32 tag bytes: 33 * 4 = 132.
    QCOMPARE(stop.size(), 132);
    QCOMPARE(stop.left(4).toHex(), QByteArray("00000002"));

    const QByteArray tag = Protocol::commandTag(Protocol::stopCommand(), key);
    QCOMPARE(tag.size(), 32);
    for (int i = 0; i < 32; ++i) {
        const quint8 byte = quint8(tag.at(i));
        // Three filler bytes in front of the tag byte: 9c becomes ff ff ff 9c and 1c becomes 00 00
        // 00 1c. The widened tag begins at offset 4, behind the single command byte of stop.
        const QByteArray widened = QByteArray(3, byte >= 0x80 ? char(0xFF) : '\0') + char(byte);
        QCOMPARE(stop.mid(4 + 4 * i, 4).toHex(), widened.toHex());
    }
}

void TestBelt::tagsMatchOpenssl_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("key");

    // The rows name their keys outright, so they do not depend on what FendrolicKey::get() returns
    // at the time. A second key shows that the tag follows the key it is given.
    const QByteArray other = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    for (int rate : {125, 250, 500, 1000})
        QTest::newRow(qPrintable(QStringLiteral("start %1").arg(rate)))
            << Protocol::startCommand(Protocol::rateCode(rate)) << FendrolicKey::builtIn();
    QTest::newRow("impedance") << Protocol::impedanceCommand() << FendrolicKey::builtIn();
    QTest::newRow("stop") << Protocol::stopCommand() << FendrolicKey::builtIn();
    QTest::newRow("stop, another key") << Protocol::stopCommand() << other;
    QTest::newRow("start 250, another key") << Protocol::startCommand(1) << other;
}

void TestBelt::tagsMatchOpenssl()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, key);

    const QByteArray reference = opensslTag(command, key);
    // If openssl cannot be run the reference is empty, and the test stops here and not with a
    // misleading difference between tags.
    QCOMPARE(reference.size(), 32);
    QCOMPARE(Protocol::commandTag(command, key).toHex(), reference.toHex());
}

// The key comes from the configuration: the environment, or set(); a malformed value is
// refused without being shown.
void TestBelt::keyIsConfiguration()
{
    QCOMPARE(FendrolicKey::get(), FendrolicKey::builtIn());

    const QByteArray configured = QByteArray::fromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f");
    qputenv(FendrolicKey::EnvironmentVariable, configured.toHex());
    // After each change of the variable the key is reset before get() is expected to follow it.
    FendrolicKey::reset();
    QCOMPARE(FendrolicKey::get(), configured);

    // Wrong in two ways: 19 characters instead of 32, and the last three are not hexadecimal
    // digits. The key falls back to the built-in one.
    qputenv(FendrolicKey::EnvironmentVariable, "0123456789abcdefXYZ");
    FendrolicKey::reset();
    QCOMPARE(FendrolicKey::get(), FendrolicKey::builtIn());
    QVERIFY(DeviceRig::consoleHas(QStringLiteral("TAVLIX_BELT_KEY is not 32 hexadecimal digits")));
    // The message may name the variable but must not repeat its content, since a mistyped value
    // can still hold most of a real key.
    QVERIFY(!DeviceRig::consoleHas(QStringLiteral("0123456789abcdef")));

    // set() takes exactly 16 bytes and reports a refusal by its result. The accepted key is in
    // force at once, without a reset(), although the malformed variable is still set.
    QVERIFY(!FendrolicKey::set(QByteArray(15, 'k')));
    QVERIFY(FendrolicKey::set(configured));
    QCOMPARE(FendrolicKey::get(), configured);
}

void TestBelt::packetLengthsAndReferencing_data()
{
    QTest::addColumn<quint32>("codeWord");
    QTest::addColumn<int>("length");

    // A packet is one full sample of 16 * 3 = 48 bytes, then three rows of a 4-byte code word and
    // 16 fields. Fields of 1 byte give 48 + 3 * (4 + 16) = 108, of 2 bytes 48 + 3 * (4 + 32) =
    // 156, and of 3 bytes 48 + 3 * (4 + 48) = 204.
    QTest::newRow("all codes 0") << quint32(0) << 108;
    QTest::newRow("all codes 1") << quint32(0x55555555) << 48 + 3 * (4 + 32);
    QTest::newRow("all codes 2") << quint32(0xAAAAAAAA) << 204;
}

// Channel 3 holds 1000 and channel 15 holds 400 in every sample, the rest 0; gains 1, offsets 0.
void TestBelt::packetLengthsAndReferencing()
{
    QFETCH(quint32, codeWord);
    QFETCH(int, length);

    const auto value = [](int channel) { return channel == 3 ? 1000 : channel == 15 ? 400 : 0; };
    QByteArray packet;
    for (int c = 0; c < 16; ++c)
        packet += bigEndian24(value(c));
    for (int row = 1; row < 4; ++row) {
        packet += littleEndian32(codeWord);
        for (int c = 0; c < 16; ++c) {
            // Each channel has two bits of the code word, channel 0 in the lowest; channel 3 is
            // found in bits 6 and 7. Zero bytes under code 0 or 1 leave a channel at its previous
            // value, because those fields hold differences, whereas code 2 spells out the whole
            // value again.
            const int code = (codeWord >> (2 * c)) & 3;
            packet += code == 0 ? QByteArray(1, '\0')
                      : code == 1 ? QByteArray(2, '\0')
                                  : bigEndian24(value(c));
        }
    }
    QCOMPARE(packet.size(), length);

    const auto belt = offlineBelt();
    const Block block = belt->decodePacket(packet);
    QCOMPARE(block.size(), 16);
    const float reference = float(400 * K);
    for (int c = 0; c < 16; ++c) {
        // Both terms are rounded to float before the subtraction; subtracting in double and
        // rounding once could differ in the last digit. Channel 3 becomes 24.2077 - 9.6831 =
        // 14.5246, and a channel at raw 0 becomes -9.6831.
        const float expected = c == 15 ? reference : float(value(c) * K) - reference;
        QCOMPARE(block.at(c), QVector<float>(4, expected));
    }
    QVERIFY(qAbs(block.at(3).at(0) - 14.5246) < 1e-4);
    QVERIFY(qAbs(block.at(15).at(0) - 9.6831) < 1e-4);

    // One byte short of its fields: no block.
    QVERIFY(belt->decodePacket(packet.left(length - 1)).isEmpty());
}

// The golden files are what the independent encoder writes.
void TestBelt::fixturesComeFromTheReference()
{
    // The script writes its files into a temporary folder, so the stored fixtures are compared and
    // not overwritten.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const TestSupport::ProcessResult result = TestSupport::runReference(QStringLiteral("belt_golden.py"), {folder.path()});
    QVERIFY2(result.exitCode == 0, result.err.constData());
    for (const QString &name : {QStringLiteral("belt_packets.json")}) {
        QFile made(folder.filePath(name));
        QFile fixture(TestSupport::fixturePath(QStringLiteral("belt/") + name));
        // Both files have to open: two failed reads would each give an empty array and compare as
        // equal.
        QVERIFY(made.open(QIODevice::ReadOnly) && fixture.open(QIODevice::ReadOnly));
        QVERIFY2(made.readAll() == fixture.readAll(), qPrintable(name));
    }
}

void TestBelt::goldenPackets_data()
{
    QTest::addColumn<int>("set");
    QTest::newRow("uncalibrated") << 0;
    QTest::newRow("calibrated") << 1;
}

// Packets from the independent encoder, codes 0 to 3 and packets cut short among them, decode
// to its float32 microvolts bit for bit, under its calibration.
void TestBelt::goldenPackets()
{
    QFETCH(int, set);
    const QJsonObject golden =
        readJson(QStringLiteral("belt/belt_packets.json")).value("sets").toArray().at(set).toObject();
    QVERIFY(!golden.isEmpty());

    const auto belt = offlineBelt();
    // The calibration goes in through the same slot a read over the link would use, before any
    // packet is decoded. A null entry marks the set whose device stays as constructed.
    if (!golden.value("calibration").isNull())
        belt->slotCharacteristicRead(Protocol::calibrationCharacteristic(),
                                     QByteArray::fromHex(golden.value("calibration").toString().toLatin1()));
    QCOMPARE(belt->getGains(), doubles(golden.value("gains")));
    QCOMPARE(belt->getOffsets(), doubles(golden.value("offsets")));

    int shortPackets = 0;
    const QJsonArray packets = golden.value("packets").toArray();
    for (int p = 0; p < packets.size(); ++p) {
        const QJsonObject packet = packets.at(p).toObject();
        const Block block = belt->decodePacket(QByteArray::fromHex(packet.value("bytes").toString().toLatin1()));
        // A null expectation marks a packet cut short, which must give an empty block and no
        // partial one.
        if (packet.value("expected").isNull()) {
            ++shortPackets;
            QVERIFY2(block.isEmpty(), qPrintable(QStringLiteral("packet %1 decoded").arg(p)));
            continue;
        }
        const QString fault = compareBlock(block, packet.value("expected").toArray());
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("packet %1: %2").arg(p).arg(fault)));
    }
    // Makes sure the fixture really held a packet cut short; otherwise the branch above would pass
    // untested.
    QVERIFY(shortPackets > 0);
}

// Checks the simulator's encoder against the same golden bytes the decoder is tested with. The
// session tests rely on this: an error shared by simulator and decoder would cancel out there.
void TestBelt::simulatorEncodesAsTheReference()
{
    int encoded = 0;
    for (const QJsonValue &set : readJson(QStringLiteral("belt/belt_packets.json")).value("sets").toArray()) {
        for (const QJsonValue &value : set.toObject().value("packets").toArray()) {
            const QJsonObject packet = value.toObject();
            // Only packets marked as encoded are compared, since only they are expected to match
            // what the encoder writes from the raw values.
            if (packet.value("kind").toString() != QLatin1String("encoded"))
                continue;
            BeltPacketEncoder::Block raw{};
            const QJsonArray channels = packet.value("raw").toArray();
            for (int c = 0; c < 16; ++c) {
                for (int s = 0; s < 4; ++s)
                    raw[c][s] = channels.at(c).toArray().at(s).toInt();
            }
            // One bit for each channel that is off: a list holding only channel 4 gives 0x0010.
            quint16 off = 0;
            for (const QJsonValue &channel : packet.value("off").toArray())
                off |= quint16(1u << channel.toInt());
            QCOMPARE(BeltPacketEncoder::encode(raw, off).toHex(), packet.value("bytes").toString().toLatin1());
            ++encoded;
        }
    }
    // Without a lower bound a missing fixture or a renamed kind would compare nothing and still
    // pass.
    QVERIFY(encoded >= 12);
}

void TestBelt::calibration_data()
{
    QTest::addColumn<int>("o");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("gain");

    // The offset is 4 * o, and the gain is the reference divided by the constant and then by f -
    // offset. The long 0.3 is the float 0.3f written out as a double, as the record stores it in
    // single precision. With o at 0 the gain is about 2.0000002.
    QTest::newRow("o 0") << 0 << 0.0 << 0.30000001192092896 / 1.7881394498431353e-08 / 8388607;
    QTest::newRow("o 100") << 100 << 400.0 << 0.30000001192092896 / 1.7881394498431353e-08 / (8388607 - 400.0);
    // The lowest 16-bit value checks that o is read as signed: the offset is 4 * -32768 = -131072,
    // which makes the divisor larger and not smaller.
    QTest::newRow("o -32768") << -32768 << -131072.0
                              << 0.30000001192092896 / 1.7881394498431353e-08 / (8388607 + 131072.0);
}

void TestBelt::calibration()
{
    QFETCH(int, o);
    QFETCH(double, offset);
    QFETCH(double, gain);

    const auto belt = offlineBelt();
    const QByteArray record = calibrationRecord(0.3f, QVector<int>(16, o), QVector<int>(16, 8388607));
    QCOMPARE(record.size(), 88);
    // One byte less than the 88 needed. The device must ignore it as a whole, with no channel
    // calibrated from the part that did arrive.
    belt->slotCharacteristicRead(Protocol::calibrationCharacteristic(), record.left(87));
    QCOMPARE(belt->getGains(), QVector<double>(16, 1.0)); // a short record changes nothing

    // Extra bytes behind the record are accepted and ignored, unlike with impedance records, whose
    // length has to match exactly.
    belt->slotCharacteristicRead(Protocol::calibrationCharacteristic(), record + "tail");
    QCOMPARE(belt->getOffsets(), QVector<double>(16, offset));
    QCOMPARE(belt->getGains(), QVector<double>(16, gain));
    if (o == 0)
        QVERIFY(qAbs(gain - 2.0000002) < 1e-6);
}

void TestBelt::unusableCalibrationKeepsTheGain_data()
{
    QTest::addColumn<float>("reference");
    QTest::addColumn<int>("zeroDivisorChannel"); // -1: none, and every channel keeps its gain
    QTest::addColumn<QString>("line");

    QTest::newRow("zero divisor on channel 5") << 0.25f << 5 << "channels 5 keep their previous gain";
    QTest::newRow("reference NaN") << std::numeric_limits<float>::quiet_NaN() << -1
                                   << "reference is not a finite number";
    QTest::newRow("reference infinite") << std::numeric_limits<float>::infinity() << -1
                                        << "reference is not a finite number";
    // A reference of 0 would make every gain 0 and flatten all channels, so each channel keeps
    // what it had.
    QTest::newRow("reference 0") << 0.0f << -1 << "channels 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15 keep their previous gain";
    // A finite reference can still give an unusable gain: 3.4e38 / 1.788e-8 / 6999920 is about
    // 2.7e39, which fits a double but is above the largest float, about 3.4e38.
    QTest::newRow("reference 3.4e38") << 3.4e38f << -1 << "channels 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15 keep their previous gain";
}

// A first good record, then an unusable one: the channels it cannot calibrate keep the gain and
// offset they had, the others take the new ones, and the samples stay finite.
void TestBelt::unusableCalibrationKeepsTheGain()
{
    QFETCH(float, reference);
    QFETCH(int, zeroDivisorChannel);
    QFETCH(QString, line);

    const auto belt = offlineBelt();
    // The first record uses values different from the second one, so that a kept gain or offset
    // can be told from a new one.
    belt->slotCharacteristicRead(Protocol::calibrationCharacteristic(),
                                 calibrationRecord(0.3f, QVector<int>(16, 10), QVector<int>(16, 8000000)));
    const QVector<double> firstGains = belt->getGains();
    const QVector<double> firstOffsets = belt->getOffsets();

    QVector<int> o(16, 20);
    QVector<int> f(16, 7000000);
    // Makes f equal to the offset, here 4 * 20 = 80, so the divisor f - offset is 0 for this
    // channel alone.
    if (zeroDivisorChannel >= 0)
        f[zeroDivisorChannel] = 4 * o[zeroDivisorChannel];
    belt->slotCharacteristicRead(Protocol::calibrationCharacteristic(), calibrationRecord(reference, o, f));
    QVERIFY(DeviceRig::consoleHas(line));

    const double newGain = double(reference) / 1.7881394498431353e-08 / (7000000 - 80.0);
    for (int c = 0; c < 16; ++c) {
        // In the rows with -1 no channel may change, so newGain, which can be NaN or infinite
        // there, is not used for the comparison.
        const bool kept = zeroDivisorChannel < 0 || c == zeroDivisorChannel;
        QCOMPARE(belt->getGains().at(c), kept ? firstGains.at(c) : newGain);
        QCOMPARE(belt->getOffsets().at(c), kept ? firstOffsets.at(c) : 80.0);
    }
    QByteArray packet(108, '\x01');
    for (const QVector<float> &channel : belt->decodePacket(packet)) {
        for (float sample : channel)
            QVERIFY(std::isfinite(sample));
    }
}

void TestBelt::impedances_data()
{
    QTest::addColumn<quint32>("word");
    QTest::addColumn<double>("impedance");

    // Impedance is the word times a scale plus a negative constant, so word 0 gives a negative
    // number and that is passed on as it is. Words from 0xFFFFFED8 upward mean that there is no
    // value and give exactly -1; the row before holds the last word that is still converted.
    QTest::newRow("0") << quint32(0) << -23703.325309687512;
    QTest::newRow("0xFFFFFED7") << quint32(0xFFFFFED7) << 4294966999.0 * 0.020457980851329924 - 23703.325309687512;
    QTest::newRow("0xFFFFFED8 has no value") << quint32(0xFFFFFED8) << -1.0;
    QTest::newRow("0xFFFFFFFF has no value") << quint32(0xFFFFFFFF) << -1.0;
}

// The word sits on channel 9; the other channels hold their own number.
void TestBelt::impedances()
{
    QFETCH(quint32, word);
    QFETCH(double, impedance);

    const auto belt = offlineBelt();
    QSignalSpy fetched(belt.get(), &KorvantisDevice::impedanceFetched);
    QByteArray record;
    // 16 words of 4 bytes, 64 in all. The other channels hold their own number, so a mix-up of
    // channels would show: channel 2 must give the impedance of word 2.
    for (int c = 0; c < 16; ++c)
        record += littleEndian32(c == 9 ? word : quint32(c));
    belt->slotCharacteristicRead(Protocol::impedanceCharacteristic(), record.left(63));
    belt->slotCharacteristicRead(Protocol::impedanceCharacteristic(), record + '\0');
    // Checked before the valid record is sent, so the count of 1 below can come only from that
    // record.
    QCOMPARE(fetched.count(), 0); // 63 and 65 bytes are no record

    belt->slotCharacteristicRead(Protocol::impedanceCharacteristic(), record);
    QCOMPARE(fetched.count(), 1);
    const QList<double> values = fetched.first().at(0).value<QList<double>>();
    QCOMPARE(values.size(), 16);
    QCOMPARE(values.at(9), impedance);
    QCOMPARE(values.at(2), 2 * 0.020457980851329924 - 23703.325309687512);
}

// Byte strings of every length as packets, calibration and impedance records: blocks keep their
// shape, gains stay finite, and nothing is read out of bounds (sanitizer build).
void TestBelt::randomBytesAreSafe()
{
    // A fixed seed makes each run use the same bytes, so a failure can be repeated.
    QRandomGenerator random(106);
    // One device takes all the strings, so each packet is decoded under whatever calibration the
    // earlier random records left behind.
    const auto belt = offlineBelt();
    int blocks = 0;
    for (int length = 0; length <= 300; ++length) {
        for (int repeat = 0; repeat < 8; ++repeat) {
            QByteArray bytes(length, '\0');
            for (char &byte : bytes)
                byte = char(random.bounded(256));
            // The mask leaves only codes 0 and 1, so the 16 fields of the first row need 16 to 32
            // bytes. With fully random code words more fields would take 3 bytes and fewer strings
            // would be long enough to decode.
            if (repeat % 2 && length >= 52) // code words of small fields, so that some decode
                bytes.replace(48, 4, littleEndian32(random.generate() & 0x55555555));
            const Block block = belt->decodePacket(bytes);
            if (!block.isEmpty()) {
                ++blocks;
                QCOMPARE(block.size(), 16);
                for (const QVector<float> &channel : block)
                    QCOMPARE(channel.size(), 4);
            }
            belt->slotCharacteristicRead(Protocol::calibrationCharacteristic(), bytes);
            belt->slotCharacteristicRead(Protocol::impedanceCharacteristic(), bytes);
            belt->slotCharacteristicRead(BatteryLevel, bytes);
            for (double gain : belt->getGains())
                QVERIFY(std::isfinite(gain));
        }
    }
    // If no string had decoded, the shape checks above would never have run.
    QVERIFY(blocks > 0);
}

void TestBelt::startsAtEachRate_data()
{
    // `rate` is what the program asks for and `runs` what the belt must report; they differ only
    // for the unsupported 300.
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("runs");
    for (int rate : {125, 250, 500, 1000})
        QTest::newRow(qPrintable(QStringLiteral("%1 Hz").arg(rate))) << rate << rate;
    QTest::newRow("300 Hz runs at 125 Hz") << 300 << 125;
}

// A start asked for before the services are known happens by itself once they are: calibration
// read, notifications on, then the signed start command. Blocks carry the belt's waveform,
// re-referenced to channel 15.
void TestBelt::startsAtEachRate()
{
    QFETCH(int, rate);
    QFETCH(int, runs);

    DeviceRig rig;
    SimulatedBelt *simulated = rig.add(new SimulatedBelt(BeltName, DeviceRig::address(1)));
    const QBluetoothDeviceInfo info = rig.find(BeltName);
    QVERIFY(info.isValid());
    auto belt = std::make_unique<FendrolicDevice>(info);
    QVERIFY(belt->getIsVirtualFlag());
    QCOMPARE(belt->getChannelCount(), 16);
    QVERIFY(belt->canMeasureImpedance());
    CalibratedBlocks data;
    // Watching begins before open(), so that block 0 is the belt's packet 0 and the numbering
    // below holds.
    data.watch(belt.get());

    // False says that the stream has not started yet, but the request is kept: startAdc() is not
    // called again, and data must come after open().
    QVERIFY(!belt->startAdc(rate));
    belt->open();
    QTRY_VERIFY_WITH_TIMEOUT(data.blocks.size() >= 30, DeviceRig::WaitMs);
    QVERIFY(belt->stopAdc());
    // The stop command reaches the belt some time after stopAdc() returns, so the log is polled
    // until it matches.
    QTRY_COMPARE_WITH_TIMEOUT(simulated->commands(), (QStringList{QStringLiteral("start %1").arg(runs), "stop"}),
                              DeviceRig::WaitMs);

    QList<int> numbers;
    // No packets are dropped in this test, so the block at position b is packet first + b, where
    // `first` skips those decoded before calibration.
    for (int b = 0; b < data.blocks.size(); ++b)
        numbers << data.first + b;
    const QString fault = compareWithWaveform(*simulated, data.blocks, numbers);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // The order matters: notifications go on (0100) before the start command, so that no early
    // packet is missed, and off (0000) only after the stop command.
    QTRY_COMPARE_WITH_TIMEOUT(rig.writes(BeltName),
                              (QStringList{"descriptor 0100"}
                               + signedWrites({Protocol::startCommand(Protocol::rateCode(runs))})
                               + signedWrites({Protocol::stopCommand()}) + QStringList{"descriptor 0000"}),
                              DeviceRig::WaitMs);
    const QList<SimulatedLogEntry> reads = rig.world->log(SimulatedLogEntry::Read);
    QVERIFY(std::count_if(reads.begin(), reads.end(), [](const SimulatedLogEntry &entry) {
                return entry.characteristic == SimulatedBelt::CalibrationCharacteristic;
            }) >= 1);
}

void TestBelt::slowCalibrationReadHoldsTheFirstPackets_data()
{
    QTest::addColumn<int>("readMs");
    QTest::addColumn<bool>("waitedFor");
    QTest::newRow("slower than the first packets") << 150 << true;
    // Derived from the device's own limit, so the read stays 2 seconds too slow if that limit is
    // changed.
    QTest::newRow("slower than the wait") << FendrolicDevice::CalibrationWaitMs + 2000 << false;
}

// A calibration read slower than the first packets: they wait for it, and every block, the
// first one included, carries the belt's calibrated waveform. A read that does not answer within
// the wait lets the data go on uncalibrated, with a console line.
void TestBelt::slowCalibrationReadHoldsTheFirstPackets()
{
    QFETCH(int, readMs);
    QFETCH(bool, waitedFor);
    DeviceRig rig;
    SimulatedBelt *simulated = rig.add(new SimulatedBelt(BeltName, DeviceRig::address(1)));
    SimulatedPeripheral::Timing slow = simulated->timing();
    slow.readMs = readMs;
    // The timing has to be in place before the device opens, as the calibration read belongs to
    // the connection's start.
    simulated->setTiming(slow);
    const QBluetoothDeviceInfo info = rig.find(BeltName);
    QVERIFY(info.isValid());
    auto belt = std::make_unique<FendrolicDevice>(info);
    CalibratedBlocks data;
    data.watch(belt.get());
    QVERIFY(!belt->startAdc(250));
    belt->open();
    QTRY_VERIFY_WITH_TIMEOUT(data.seen > 0, DeviceRig::WaitMs);
    const QString line = QStringLiteral("FL calibration of %1 not read within").arg(BeltName);
    // Looked at once the first block has arrived: by then the device has either received the
    // calibration or given up waiting and written the line.
    QCOMPARE(GlobalConsole::currentText().contains(line), !waitedFor);
    // Only calibrated blocks are counted here. In the row where the wait runs out, reaching 60
    // therefore also shows that the late calibration is still taken up when it comes.
    QTRY_VERIFY_WITH_TIMEOUT(data.blocks.size() >= 60, DeviceRig::WaitMs);
    QVERIFY(belt->stopAdc());
    // The waveform is not compared after a late calibration, because the first blocks were
    // delivered uncalibrated and the numbering from 0 would not fit.
    if (!waitedFor)
        return;
    QCOMPARE(data.first, 0);
    QList<int> numbers;
    for (int b = 0; b < data.blocks.size(); ++b)
        numbers << b;
    const QString fault = compareWithWaveform(*simulated, data.blocks, numbers);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestBelt::batteryIsReadAndLogged()
{
    DeviceRig rig;
    // The level is set before the device connects, so that the first read already returns 41. It
    // must then arrive in three places: the signal, the getter and the console.
    rig.add(new SimulatedBelt(BeltName, DeviceRig::address(1)))->setBatteryLevel(41);
    const auto belt = std::make_unique<FendrolicDevice>(rig.find(BeltName));
    QSignalSpy level(belt.get(), &KorvantisDevice::batteryLevelUpdated);
    QVERIFY(DeviceRig::open(*belt));
    QVERIFY(level.wait(DeviceRig::WaitMs));
    QCOMPARE(level.first().at(0).toInt(), 41);
    QCOMPARE(belt->getCurrentBatteryLevel(), 41);
    QVERIFY(DeviceRig::consoleHas(QStringLiteral("BATTERY 41 FL2-EEG (0001)")));
}

// Impedance mode stops the stream and reads impedances every second; leaving it starts the
// stream again. The belt's own log shows each step, and the key never reaches the console.
void TestBelt::impedanceModeComesAndGoes()
{
    DeviceRig rig;
    SimulatedBelt *simulated = rig.add(new SimulatedBelt(BeltName, DeviceRig::address(1)));
    const auto belt = connectedBelt(rig);
    QVERIFY(belt);
    QSignalSpy data(belt.get(), &KorvantisDevice::dataReady);
    QSignalSpy impedances(belt.get(), &KorvantisDevice::impedanceFetched);
    QVERIFY(belt->startAdc(250));
    QTRY_VERIFY_WITH_TIMEOUT(data.count() >= 5, DeviceRig::WaitMs);

    belt->measureImpedance(true);
    QTRY_COMPARE_WITH_TIMEOUT(simulated->mode(), SimulatedBelt::Mode::Impedance, DeviceRig::WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(impedances.count() >= 2, DeviceRig::WaitMs);
    const QList<double> values = impedances.last().at(0).value<QList<double>>();
    QCOMPARE(values.size(), 16);
    for (int c = 0; c < 16; ++c) {
        // The simulated belt has no value for channel 12, which shows as -1. The others hold 5000
        // + 1000 * c, channel 3 for example 8000; one step of the word is about 0.0205, so the
        // limit of 0.02 allows less than one step.
        if (c == 12)
            QCOMPARE(values.at(c), -1.0);
        else
            QVERIFY2(qAbs(values.at(c) - (5000.0 + 1000.0 * c)) < 0.02, qPrintable(QString::number(values.at(c))));
    }
    // Block counts from here on are relative to this number, since the spy still holds the blocks
    // from before the impedance measurement.
    const int blocksBefore = data.count();

    belt->measureImpedance(false);
    QTRY_COMPARE_WITH_TIMEOUT(simulated->mode(), SimulatedBelt::Mode::Streaming, DeviceRig::WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(data.count() >= blocksBefore + 5, DeviceRig::WaitMs);
    const int impedancesAfter = impedances.count();
    // Leaving impedance mode takes no stop command: the new start, at the rate used before,
    // switches the belt over.
    QCOMPARE(simulated->commands(), (QStringList{"start 250", "stop", "impedance", "start 250"}));

    // No more impedance reads once the stream is back: wait for a few more blocks.
    QTRY_VERIFY_WITH_TIMEOUT(data.count() >= blocksBefore + 150, DeviceRig::WaitMs);
    // 150 blocks of 4 samples at 250 Hz last 2.4 seconds, time for at least two more reads if the
    // one-second polling had gone on. One more is allowed for a read already under way when the
    // mode changed.
    QVERIFY(impedances.count() <= impedancesAfter + 1);

    const QStringList writes = rig.writes(BeltName);
    // Notifications are switched off between the stop and the impedance command, and on again
    // before the stream restarts.
    QCOMPARE(writes, QStringList{"descriptor 0100"}
                         + signedWrites({Protocol::startCommand(1), Protocol::stopCommand()})
                         + QStringList{"descriptor 0000"} + signedWrites({Protocol::impedanceCommand()})
                         + QStringList{"descriptor 0100"} + signedWrites({Protocol::startCommand(1)}));
    const QString key = QString::fromLatin1(FendrolicKey::get().toHex());
    // Case is ignored because hex digits can be printed either way.
    QVERIFY(!GlobalConsole::currentText().contains(key, Qt::CaseInsensitive));
}

// Packets cut short are dropped whole; a channel that is off (code 3) reads as raw 0.
void TestBelt::shortPacketsAndOffChannels()
{
    DeviceRig rig;
    SimulatedBelt *simulated = rig.add(new SimulatedBelt(BeltName, DeviceRig::address(1)));
    simulated->setShortEvery(3);
    // One bit for each channel, so this switches off channel 4 alone.
    simulated->setOffChannels(1u << 4);
    const auto belt = connectedBelt(rig);
    QVERIFY(belt);
    CalibratedBlocks data;
    data.watch(belt.get());
    QVERIFY(belt->startAdc(500));
    QTRY_VERIFY_WITH_TIMEOUT(data.blocks.size() >= 30, DeviceRig::WaitMs);

    // Packets 2, 5, 8, ... were cut short.
    QList<int> numbers;
    // Lists the packets that arrived whole: 0, 1, 3, 4, 6 and so on, as many as there were
    // delivered blocks, including those before calibration.
    for (int packet = 0; numbers.size() < data.first + data.blocks.size(); ++packet) {
        if (packet % 3 != 2)
            numbers << packet;
    }
    // Drops the uncalibrated blocks at the front. With `first` at 2 the kept blocks start at
    // packet 3, not 2, because packet 2 was never delivered.
    numbers = numbers.mid(data.first);

    QList<Block> others = data.blocks;
    // An off channel still goes through calibration: raw 0 becomes (0 - offset) * K * gain, from
    // which channel 15 is then subtracted like anywhere else.
    const double offset = 4.0 * simulated->calibration().offsetCodes[4];
    for (int b = 0; b < others.size(); ++b) {
        for (int i = 0; i < 4; ++i) {
            const float off = float(-offset * K * belt->getGains().at(4));
            QCOMPARE(others[b][4][i], off - others.at(b).at(15).at(i));
            // Once checked, the off channel is overwritten with the waveform it would have shown,
            // which lets compareWithWaveform() judge the remaining channels without a special
            // case. The check has to come before this line.
            others[b][4][i] = float(SimulatedBelt::waveformMicrovolts(4, 4 * numbers.at(b) + i)
                                    - SimulatedBelt::waveformMicrovolts(15, 4 * numbers.at(b) + i));
        }
    }
    const QString fault = compareWithWaveform(*simulated, others, numbers);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// The program and the belt share the configured key; a belt with another key refuses every
// command, and streams nothing.
void TestBelt::badSignatureIsRefused()
{
    const QByteArray configured = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // Set before the rig is built; the good belt accepts commands under this key without a
    // setKey() call, while the wrong one is given the built-in key explicitly.
    QVERIFY(FendrolicKey::set(configured));
    DeviceRig rig;
    SimulatedBelt *good = rig.add(new SimulatedBelt(BeltName, DeviceRig::address(1)));
    SimulatedBelt *wrong = rig.add(new SimulatedBelt(QStringLiteral("FL2-EEG (0002)"), DeviceRig::address(2)));
    wrong->setKey(FendrolicKey::builtIn());

    const auto first = connectedBelt(rig);
    QVERIFY(first);
    QSignalSpy firstData(first.get(), &KorvantisDevice::dataReady);
    QVERIFY(first->startAdc(125));
    QVERIFY(firstData.wait(DeviceRig::WaitMs));
    // Shows first that the configured key works, so the refusals below come from the differing
    // keys and not from a broken signature.
    QCOMPARE(good->commands(), QStringList{"start 125"});

    const auto second = std::make_unique<FendrolicDevice>(rig.find(QStringLiteral("FL2-EEG (0002)")));
    QVERIFY(DeviceRig::open(*second));
    QSignalSpy secondData(second.get(), &KorvantisDevice::dataReady);
    // True although the belt will refuse: the result says that the command was sent, not that it
    // was accepted.
    QVERIFY(second->startAdc(125));
    second->measureImpedance(true);
    // One refusal each for the start, the stop that ends streaming and the impedance command.
    QTRY_COMPARE_WITH_TIMEOUT(wrong->commands(), (QStringList{"refused", "refused", "refused"}),
                              DeviceRig::WaitMs);
    // Refused commands leave no trace: the belt never left its idle mode, and the open link
    // delivered no block.
    QCOMPARE(wrong->mode(), SimulatedBelt::Mode::Idle);
    QCOMPARE(secondData.count(), 0);
}

// Runs with a QCoreApplication, which gives the event loop the waits depend on and needs no
// display. The moc file is included here because the test class is declared in a source file.
QTEST_GUILESS_MAIN(TestBelt)
#include "tst_belt.moc"
