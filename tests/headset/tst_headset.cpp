/*
 * Checks the headset decoder, the packet encoder of the simulated headset, and the device class
 * that joins a Bluetooth connection to the decoder. The decoder tests feed byte packets straight
 * into KorvantisDataGrabber and compare the blocks it returns with codes, golden files or a table
 * of columns. The device tests build a DeviceRig, add simulated peripherals, scan, open a
 * KorvantisDevice, start it and read its dataReady blocks. Those blocks are compared with the
 * waveform function of the simulator, counted from sample 0, so a lost, repeated or shifted sample
 * shows. Opening has to finish before a start is accepted, and spies are set up before the call
 * whose signals they record.
 */
#include "DeviceRig.h"
#include "common/TestSupport.h"

#include "devices/KorvantisDataGrabber.h"
#include "devices/KorvantisDevice.h"
#include "devices/ble/sim/HeadsetPacketEncoder.h"
#include "devices/ble/backend/sim/SimulatedScenario.h"
#include "devices/ble/sim/SimulatedBelt.h"
#include "devices/ble/sim/SimulatedDeviceKinds.h"
#include "devices/ble/sim/SimulatedHeadset.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <memory>

namespace {

using Block = QVector<QVector<float>>;

// One code is 400000 / 2^23 microvolts, so the 24-bit codes run from -400000 up to one step below
// +400000.
constexpr double MicrovoltsPerCode = 0.0476837158203125;

// Columns of a row that each mode delivers, channel 0 first (mode 1: eight samples of channel 0).
QVector<int> columnsOfMode(int mode)
{
    // Entry c is the column that feeds channel c: in mode 4, channel 2 comes from column 4. A mode
    // not listed gives an empty list, so callers that may pass such a mode check for that before
    // they index it.
    switch (mode) {
    case 1: return {0, 1, 2, 3, 4, 5, 6, 7};
    case 2: return {0, 1};
    case 4: return {0, 3, 4, 7};
    case 6: return {0, 2, 3, 4, 5, 7};
    case 8: return {0, 1, 2, 3, 4, 5, 6, 7};
    default: return {};
    }
}

void appendCode(QByteArray &bytes, qint32 code)
{
    // Most significant byte first, two's complement: the casts keep the low 24 bits, so -1000
    // becomes FF FC 18.
    bytes.append(char(code >> 16)).append(char(code >> 8)).append(char(code));
}

// The code of sample i of packet p made by namedPacket.
qint32 namedCode(int p, int i)
{
    // Sample 2 of packet 3 gets -3002. The sign change between neighbouring packets also exercises
    // the sign extension of the 24-bit codes.
    return (p % 2 ? -1 : 1) * (1000 * p + i);
}

// A packet whose six samples name it: sample i of packet p holds the code 1000 p + i, negative
// for odd p. Byte 1 is noise, which the decoder must not look at.
QByteArray namedPacket(int counter, int p, int length = 20)
{
    QByteArray packet;
    // The cast keeps the low eight bits, so counters 128 to 255 go out as the bytes 80 to FF.
    packet.append(char(counter)).append(char(QRandomGenerator::global()->bounded(256)));
    for (int i = 0; i < 6; ++i)
        appendCode(packet, namedCode(p, i));
    // The header and six samples make 20 bytes. A length of 19 cuts the last sample short, and 21
    // adds a byte whose value is not set, so no test may depend on it.
    packet.resize(length);
    return packet;
}

QString mismatch(const QVector<float> &actual, const QVector<double> &expected, double tolerance)
{
    // Sizes are compared first, because the loop indexes both vectors with the same i.
    if (actual.size() != expected.size())
        return QStringLiteral("%1 values instead of %2").arg(actual.size()).arg(expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        // The tolerance is relative above 1 microvolt and absolute below it, so values near zero
        // do not demand impossible precision. With 0.0 the float must equal the expected double
        // exactly.
        if (std::abs(actual.at(i) - expected.at(i)) > tolerance * qMax(1.0, std::abs(expected.at(i))))
            return QStringLiteral("value %1 is %2 instead of %3")
                .arg(i)
                .arg(double(actual.at(i)), 0, 'g', 12)
                .arg(expected.at(i), 0, 'g', 12);
    }
    return {};
}

QJsonObject readJson(const QString &fixture)
{
    QFile file(TestSupport::fixturePath(fixture));
    // A fixture that cannot be opened yields an empty object, as does one that does not parse.
    // goldenVectors notices this when it compares the mode, since a missing value reads as 0.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// What channel `channel` of a headset running in `mode` must carry from its first sample on:
// the simulator's waveform for the column that feeds the channel.
QVector<double> waveformOfChannel(int mode, int channel, int samples)
{
    QVector<double> values;
    // Outside mode 1 a channel gets one value per row, so n counts rows of its column. In mode 1
    // all samples belong to channel 0 and n counts them one after another.
    for (int n = 0; n < samples; ++n)
        values << (mode == 1 ? SimulatedHeadset::waveformMicrovolts(0, n)
                             : SimulatedHeadset::waveformMicrovolts(columnsOfMode(mode).at(channel), n));
    return values;
}

// The group (three rows; 24 samples in mode 1) whose samples the block carries, searched among
// the first `searchGroups` of the waveform; -1 when it is none of them.
int groupOfBlock(const Block &block, int mode, int searchGroups)
{
    // Four packets of six samples make 24 values, which are three rows of eight columns or, in
    // mode 1, 24 successive samples. Group 2 therefore starts at sample 48 in mode 1 and at row 6
    // otherwise.
    const int perGroup = mode == 1 ? 24 : 3;
    for (int group = 0; group < searchGroups; ++group) {
        bool same = true;
        // One differing sample clears the flag and ends both loops. The block must have channels,
        // since one without any would count as group 0.
        for (int c = 0; c < block.size() && same; ++c) {
            const int column = mode == 1 ? 0 : columnsOfMode(mode).at(c);
            for (int i = 0; i < block.at(c).size() && same; ++i) {
                const double expected = SimulatedHeadset::waveformMicrovolts(column, group * perGroup + i);
                // The same rule as in mismatch. The allowance stays below one code step for values
                // up to about 47000 microvolts, so there a neighbouring code does not pass.
                same = std::abs(block.at(c).at(i) - expected) <= 1e-6 * qMax(1.0, std::abs(expected));
            }
        }
        if (same)
            return group;
    }
    return -1;
}

} // namespace

// QTest runs the private slots in the order of their declaration, initTestCase before the others,
// and calls a test once for each row its _data slot adds. The class holds no state: the tests make
// their own decoder, encoder or rig, so one can be run alone.
class TestHeadset : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // The decoder
    void groupsNeedConsecutiveCounters_data();
    void groupsNeedConsecutiveCounters();
    void samplesInMicrovolts_data();
    void samplesInMicrovolts();
    void modesTakeTheirColumns_data();
    void modesTakeTheirColumns();
    void fixturesComeFromTheReference();
    void goldenVectors_data();
    void goldenVectors();
    void randomBytesAreSafe();

    // The simulated headset's encoder
    void simulatorEncodesAsTheReference_data();
    void simulatorEncodesAsTheReference();

    // The headset through the simulated world
    void startsAtEachRate_data();
    void startsAtEachRate();
    void startWaitsForTheServices();
    void batteryIsReadAndLogged();
    void lostAndMalformedPacketsAreSkipped_data();
    void lostAndMalformedPacketsAreSkipped();
    void twoHeadsetsKeepTheirOwnData();
    void silenceDisconnects();
    void halfRateIsAWrongDataRate();
    void runsOnAnotherThread();
    void scenarioMakesDevicePeripherals();
};

void TestHeadset::initTestCase()
{
    // The spies store signal arguments as QVariant, and a queued connection between threads copies
    // them, so the block type has to be known to the meta-type system before the first device
    // test.
    qRegisterMetaType<Block>();
    qRegisterMetaType<QList<double>>();
}

void TestHeadset::groupsNeedConsecutiveCounters_data()
{
    using Groups = QList<QList<int>>;
    // Numbers in the blocks column are positions in the counters list, not counter values, because
    // a counter may occur twice in one row.
    QTest::addColumn<QList<int>>("counters");
    QTest::addColumn<QList<int>>("lengths"); // 20 where not listed
    QTest::addColumn<Groups>("blocks");      // the packets of each block, in order

    QTest::newRow("5 6 7 8") << QList<int>{5, 6, 7, 8} << QList<int>{} << Groups{{0, 1, 2, 3}};
    // Counter 7 is missing, so packets 0 and 1 never complete a group. The first full run is 8 9
    // 10 11, which are packets 2 to 5.
    QTest::newRow("5 6 8 9 drops 5, keeps 6 8 9")
        << QList<int>{5, 6, 8, 9, 10, 11} << QList<int>{} << Groups{{2, 3, 4, 5}};
    QTest::newRow("252..255 (-4..-1)")
        << QList<int>{252, 253, 254, 255} << QList<int>{} << Groups{{0, 1, 2, 3}};
    QTest::newRow("254 255 0 1 (-2..1)")
        << QList<int>{254, 255, 0, 1} << QList<int>{} << Groups{{0, 1, 2, 3}};
    // As signed bytes, which is how the row names above count, 126 127 128 129 reads 126 127 -128
    // -127 and is no run. The later 128 to 131 reads -128 to -125 and is one.
    QTest::newRow("126..129 fails, 128..131 follows")
        << QList<int>{126, 127, 128, 129, 128, 129, 130, 131} << QList<int>{}
        << Groups{{4, 5, 6, 7}};
    // Counters 7 and 8 arrive first with a wrong length and then again with 20 bytes. The group is
    // made of the good copies, packets 3 and 5, and the bad ones between them do not break the
    // run.
    QTest::newRow("19 and 21 bytes never queue")
        << QList<int>{5, 6, 7, 7, 8, 8} << QList<int>{20, 20, 19, 20, 21, 20}
        << Groups{{0, 1, 3, 5}};
    QTest::newRow("three packets") << QList<int>{5, 6, 7} << QList<int>{} << Groups{};
    // Counter 8 lost: 9 10 11 12 are consecutive but start inside a row.
    QTest::newRow("groups keep their step after a loss")
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}
        << QList<int>{} << Groups{{0, 1, 2, 3}, {4, 5, 6, 7}, {11, 12, 13, 14}, {15, 16, 17, 18}};
    // The groups start at counters 250, 254 and 2. All leave remainder 2 when divided by 4, and
    // the wrap keeps that remainder because 256 is a multiple of 4.
    QTest::newRow("the step holds across 255 -> 0")
        << QList<int>{250, 251, 252, 253, 254, 255, 0, 1, 2, 3, 4, 5}
        << QList<int>{} << Groups{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}};
}

void TestHeadset::groupsNeedConsecutiveCounters()
{
    using Groups = QList<QList<int>>;
    QFETCH(QList<int>, counters);
    QFETCH(QList<int>, lengths);
    QFETCH(Groups, blocks);

    KorvantisDataGrabber grabber(8);
    int next = 0;
    for (int p = 0; p < counters.size(); ++p) {
        // Lengths missing from the list default to 20, so an empty list means normal packets
        // throughout.
        const Block block = grabber.addData(namedPacket(counters.at(p), p, lengths.value(p, 20)));
        if (block.isEmpty())
            continue;
        // A surplus block fails here, before blocks.at would be asked for an entry that does not
        // exist.
        QVERIFY2(next < blocks.size(), qPrintable(QStringLiteral("a block at packet %1").arg(p)));
        const QList<int> packets = blocks.at(next++);
        QCOMPARE(p, packets.last()); // the block comes with its last packet
        QCOMPARE(block.size(), 8);
        for (int row = 0; row < 3; ++row) {
            for (int c = 0; c < 8; ++c) {
                // Rows of eight are cut into packets of six. Row 1, channel 0 is position 8, so it
                // lies in the second packet of the group as sample 2; if that is packet 1, the
                // code is -1002.
                const int k = 8 * row + c; // position in the group's 24 samples
                const qint32 code = namedCode(packets.at(k / 6), k % 6);
                QCOMPARE(block.at(c).at(row), float(code * MicrovoltsPerCode));
            }
        }
    }
    // Catches blocks that never came, which the checks inside the loop cannot see.
    QCOMPARE(next, blocks.size());
}

void TestHeadset::samplesInMicrovolts_data()
{
    QTest::addColumn<QByteArray>("sample");
    QTest::addColumn<double>("microvolts");

    // The exact product is 399999.9523. Floats of this size are 0.03125 apart, and the nearest one
    // is 399999.9375.
    QTest::newRow("7F FF FF") << QByteArray::fromHex("7fffff") << 399999.9375;
    QTest::newRow("80 00 00") << QByteArray::fromHex("800000") << -400000.0;
    QTest::newRow("FF FF FF") << QByteArray::fromHex("ffffff") << -0.0476837158203125;
    QTest::newRow("00 00 01") << QByteArray::fromHex("000001") << 0.0476837158203125;
    QTest::newRow("00 00 00") << QByteArray::fromHex("000000") << 0.0;
    QTest::newRow("12 34 56") << QByteArray::fromHex("123456") << 0x123456 * 0.0476837158203125;
}

// The sample sits in every column of every row, so each channel of mode 8 sees it three times.
void TestHeadset::samplesInMicrovolts()
{
    QFETCH(QByteArray, sample);
    QFETCH(double, microvolts);

    KorvantisDataGrabber grabber(8);
    Block block;
    for (int counter = 0; counter < 4; ++counter) {
        QByteArray packet = QByteArray::fromHex("00aa");
        // Only the counter changes from packet to packet. The block kept after the loop is the one
        // returned for the fourth packet.
        packet[0] = char(counter);
        for (int i = 0; i < 6; ++i)
            packet += sample;
        block = grabber.addData(packet);
    }
    QCOMPARE(block.size(), 8);
    for (const QVector<float> &channel : qAsConst(block))
        QCOMPARE(channel, QVector<float>(3, float(microvolts)));
}

void TestHeadset::modesTakeTheirColumns_data()
{
    QTest::addColumn<int>("mode");
    // Modes 3 and 0 have no table of columns. Mode 3 must still give three channels, all empty,
    // and mode 0 a block without channels.
    for (int mode : {1, 2, 4, 6, 8, 3, 0})
        QTest::newRow(qPrintable(QStringLiteral("mode %1").arg(mode))) << mode;
}

// Row r, column i of the group holds the code 100 r + i + 1.
void TestHeadset::modesTakeTheirColumns()
{
    QFETCH(int, mode);

    QByteArray stream;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 8; ++column)
            appendCode(stream, 100 * row + column + 1);
    }
    KorvantisDataGrabber grabber(mode);
    Block block;
    // The 72 bytes of the group are cut into four pieces of 18, each behind a counter and a zero
    // byte. Packet 1 therefore begins with row 0, column 6.
    for (int p = 0; p < 4; ++p)
        block = grabber.addData(QByteArray(1, char(p)) + '\0' + stream.mid(18 * p, 18));

    const auto microvolts = [](int row, int column) {
        return float((100 * row + column + 1) * MicrovoltsPerCode);
    };
    QCOMPARE(block.size(), mode);
    if (mode == 1) {
        QVector<float> expected;
        // Mode 1 reads the group row by row into one channel: value 9 is row 1, column 1, which
        // holds code 102.
        for (int k = 0; k < 24; ++k)
            expected << microvolts(k / 8, k % 8);
        QCOMPARE(block.at(0), expected);
        return;
    }
    const QVector<int> columns = columnsOfMode(mode);
    for (int c = 0; c < mode; ++c) {
        QVector<float> expected;
        if (!columns.isEmpty()) {
            for (int row = 0; row < 3; ++row)
                expected << microvolts(row, columns.at(c));
        }
        QCOMPARE(block.at(c), expected);
    }
}

// The golden files are what the independent encoder writes.
void TestHeadset::fixturesComeFromTheReference()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const TestSupport::ProcessResult result = TestSupport::runReference(QStringLiteral("headset_golden.py"), {folder.path()});
    QVERIFY2(result.exitCode == 0, result.err.constData());
    // The files are compared byte for byte, so any change in the script's output, even in layout,
    // requires new fixtures. The temporary folder goes away with its object.
    for (const QString &name : {QStringLiteral("headset_mode1.json"), QStringLiteral("headset_mode2.json"), QStringLiteral("headset_mode4.json"), QStringLiteral("headset_mode6.json"), QStringLiteral("headset_mode8.json")}) {
        QFile made(folder.filePath(name));
        QFile fixture(TestSupport::fixturePath(QStringLiteral("headset/") + name));
        QVERIFY(made.open(QIODevice::ReadOnly) && fixture.open(QIODevice::ReadOnly));
        QVERIFY2(made.readAll() == fixture.readAll(), qPrintable(name));
    }
}

void TestHeadset::goldenVectors_data()
{
    QTest::addColumn<int>("mode");
    for (int mode : {1, 2, 4, 6, 8})
        QTest::newRow(qPrintable(QStringLiteral("mode %1").arg(mode))) << mode;
}

// Packets from the independent encoder decode to its float32 microvolts, bit for bit.
void TestHeadset::goldenVectors()
{
    QFETCH(int, mode);
    const QJsonObject golden = readJson(QStringLiteral("headset/headset_mode%1.json").arg(mode));
    // Stops here when the fixture is missing or belongs to another mode, before its contents are
    // used.
    QCOMPARE(golden.value("mode").toInt(), mode);

    KorvantisDataGrabber grabber(mode);
    Block joined(mode);
    int blocks = 0;
    for (const QJsonValue &packet : golden.value("packets").toArray()) {
        const Block block = grabber.addData(QByteArray::fromHex(packet.toString().toLatin1()));
        if (block.isEmpty())
            continue;
        ++blocks;
        for (int c = 0; c < mode; ++c)
            joined[c] += block.at(c);
    }
    // Every four packets have to give one block. A dropped group would otherwise show only as a
    // channel that is too short.
    QCOMPARE(blocks, golden.value("packets").toArray().size() / 4);

    const QJsonArray channels = golden.value("channels").toArray();
    QCOMPARE(channels.size(), mode);
    for (int c = 0; c < mode; ++c) {
        QVector<double> expected;
        for (const QJsonValue &value : channels.at(c).toArray())
            expected << value.toDouble();
        // Zero tolerance, since the file holds the float32 values themselves.
        const QString fault = mismatch(joined.at(c), expected, 0.0);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("channel %1: %2").arg(c).arg(fault)));
    }
}

// Byte strings of every length, each followed by a run of four 20-byte packets with consecutive
// counters and random samples, in every mode: blocks keep their shape and nothing is read out of
// bounds (sanitizer build).
void TestHeadset::randomBytesAreSafe()
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator random(103);
    const auto randomBytes = [&random](int length) {
        QByteArray bytes(length, '\0');
        for (char &byte : bytes)
            byte = char(random.bounded(256));
        return bytes;
    };
    for (int mode : {1, 2, 3, 4, 6, 8, 0, -1}) {
        KorvantisDataGrabber grabber(mode);
        int blocks = 0;
        for (int length = 0; length <= 300; ++length) {
            QList<QByteArray> values{randomBytes(length)};
            const int counter = random.bounded(256);
            // The cast wraps the counter, and a run may pass from 127 to 128, where the decoder
            // sees no sequence. A run therefore need not give a block, and the end of the test
            // asks only for at least one per positive mode.
            for (int i = 0; i < 4; ++i)
                values << QByteArray(1, char(counter + i)) + randomBytes(19);
            for (const QByteArray &value : qAsConst(values)) {
                const Block block = grabber.addData(value);
                if (block.isEmpty())
                    continue;
                ++blocks;
                // For modes 0 and -1 a block with channels could never pass this, so the decoder
                // has to return empty blocks there.
                QCOMPARE(block.size(), mode);
                for (const QVector<float> &channel : block)
                    QCOMPARE(channel.size(), mode == 1 ? 24 : columnsOfMode(mode).isEmpty() ? 0 : 3);
            }
        }
        if (mode > 0)
            QVERIFY(blocks > 0);
    }
}

void TestHeadset::simulatorEncodesAsTheReference_data()
{
    goldenVectors_data();
}

void TestHeadset::simulatorEncodesAsTheReference()
{
    QFETCH(int, mode);
    const QJsonObject golden = readJson(QStringLiteral("headset/headset_mode%1.json").arg(mode));
    HeadsetPacketEncoder encoder(golden.value("firstCounter").toInt());
    QStringList packets;
    for (const QJsonValue &rowValue : golden.value("rows").toArray()) {
        const QJsonArray codes = rowValue.toArray();
        HeadsetPacketEncoder::Row row{};
        for (int column = 0; column < 8; ++column)
            row[column] = codes.at(column).toInt();
        // A row has eight samples and a packet six, so packets do not end where rows do; three
        // rows fill four packets. The packets of all rows are collected in order and compared as
        // one stream.
        for (const QByteArray &packet : encoder.addRow(row))
            packets << QString::fromLatin1(packet.toHex());
    }
    QStringList expected;
    for (const QJsonValue &packet : golden.value("packets").toArray())
        expected << packet.toString();
    QCOMPARE(packets, expected);
}

void TestHeadset::startsAtEachRate_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("command");

    // On the eight-channel headset, channels times rate stays at 1000 values a second: 8 at 125, 4
    // at 250, 2 at 500, 1 at 1000. The second command byte doubles with the rate, from 01 to 08.
    QTest::newRow("8 channels at 125 Hz") << "KR8G (0031)" << 125 << 8 << "0101";
    QTest::newRow("4 of 8 channels at 250 Hz") << "KR8G (0031)" << 250 << 4 << "0102";
    QTest::newRow("2 of 8 channels at 500 Hz") << "KR8G (0031)" << 500 << 2 << "0104";
    QTest::newRow("1 of 8 channels at 1000 Hz") << "KR8G (0031)" << 1000 << 1 << "0108";
    QTest::newRow("300 Hz runs at 125 Hz") << "KR8G (0031)" << 300 << 8 << "0101";
    QTest::newRow("6 channels at 125 Hz") << "KR6 (0032)" << 125 << 6 << "0101";
    // Same rate and command as the first row; only the name differs, and it alone must bring the
    // number of channels down to two.
    QTest::newRow("two-channel variant at 125 Hz") << "KR8G (2C33)" << 125 << 2 << "0101";
}

// Found, connected and started: the blocks carry the simulator's waveform from its first sample,
// and the descriptor is written before the start command and after the stop command.
void TestHeadset::startsAtEachRate()
{
    QFETCH(QString, name);
    QFETCH(int, rate);
    QFETCH(int, mode);
    QFETCH(QString, command);

    DeviceRig rig;
    SimulatedHeadset *headset = rig.add(new SimulatedHeadset(name, DeviceRig::address(1)));
    const QBluetoothDeviceInfo info = rig.find(name);
    QVERIFY(info.isValid());
    auto device = std::make_unique<KorvantisDevice>(info);
    QVERIFY(!device->startAdc(rate)); // no services yet
    QVERIFY(DeviceRig::open(*device));

    // The spy exists before the start, because the comparison below counts from sample 0 and would
    // fail if the first block went unrecorded.
    QSignalSpy data(device.get(), &KorvantisDevice::dataReady);
    QVERIFY(device->startAdc(rate));
    QTRY_VERIFY_WITH_TIMEOUT(data.count() >= 12, DeviceRig::WaitMs);
    QVERIFY(device->stopAdc());
    // Waits for the headset itself to stop, so that its command list and the write log are read
    // after the stop has reached it.
    QTRY_COMPARE_WITH_TIMEOUT(headset->rate(), 0, DeviceRig::WaitMs);

    const Block channels = DeviceRig::joined(data);
    QCOMPARE(channels.size(), mode);
    for (int c = 0; c < mode; ++c) {
        const QString fault =
            mismatch(channels.at(c), waveformOfChannel(mode, c, channels.at(c).size()), 1e-6);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("channel %1: %2").arg(c).arg(fault)));
    }
    QCOMPARE(headset->commands(),
             (QStringList{QStringLiteral("start %1").arg(rate == 300 ? 125 : rate), "stop"}));
    // Descriptor value 0100 is the little-endian 0x0001 that turns notifications on, and 0000
    // turns them off. The refused start before opening must leave no entry.
    QCOMPARE(rig.writes(name), (QStringList{"descriptor 0100", "write " + command, "write 00",
                                            "descriptor 0000"}));
}

// The engine keeps asking for the start; it succeeds once the services are bound, and a block
// of a stopped headset never arrives.
void TestHeadset::startWaitsForTheServices()
{
    DeviceRig rig;
    const QString name = QStringLiteral("KR8G (0031)");
    SimulatedHeadset *headset = rig.add(new SimulatedHeadset(name, DeviceRig::address(1)));
    auto device = std::make_unique<KorvantisDevice>(rig.find(name));
    QSignalSpy ready(device.get(), &KorvantisDevice::bleReady);
    device->open();
    // No event loop has run since open, so the services cannot be bound yet and both calls have to
    // return false.
    QVERIFY(!device->startAdc(250));
    QVERIFY(!device->stopAdc());
    QVERIFY(ready.wait(DeviceRig::WaitMs));
    QCOMPARE(ready.first().at(0).value<KorvantisDevice *>(), device.get());
    // A refused start must not be kept and sent later: once the services are bound, nothing has
    // been written.
    QVERIFY(rig.writes(name).isEmpty());

    QVERIFY(device->startAdc(250));
    QTRY_COMPARE_WITH_TIMEOUT(headset->rate(), 250, DeviceRig::WaitMs);
}

void TestHeadset::batteryIsReadAndLogged()
{
    DeviceRig rig;
    const QString name = QStringLiteral("KR8G (0031)");
    SimulatedHeadset *headset = rig.add(new SimulatedHeadset(name, DeviceRig::address(1)));
    headset->setBatteryLevel(73);
    auto device = std::make_unique<KorvantisDevice>(rig.find(name));
    QSignalSpy level(device.get(), &KorvantisDevice::batteryLevelUpdated);
    QVERIFY(DeviceRig::open(*device));

    // The wait counts only signals that arrive after it begins, so the first level has to come
    // after the device reports itself ready.
    QVERIFY(level.wait(DeviceRig::WaitMs));
    QCOMPARE(level.first().at(0).toInt(), 73);
    QCOMPARE(device->getCurrentBatteryLevel(), 73);
    QVERIFY(DeviceRig::consoleHas(QStringLiteral("BATTERY 73 KR8G (0031)")));

    // Every start reads it again.
    headset->setBatteryLevel(72);
    // The new level becomes visible only through a second read, which the start has to trigger.
    QVERIFY(device->startAdc(125));
    QTRY_COMPARE_WITH_TIMEOUT(device->getCurrentBatteryLevel(), 72, DeviceRig::WaitMs);
}

void TestHeadset::lostAndMalformedPacketsAreSkipped_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("dropEvery");
    QTest::addColumn<int>("overlongEvery");

    QTest::newRow("every 7th packet lost") << 250 << 7 << 0;
    QTest::newRow("every 5th packet one byte too long") << 250 << 0 << 5;
    // Mode 1 shares the packet format, so a lost packet costs 24 samples of the single channel
    // here instead of three rows of four channels.
    QTest::newRow("both, at 1000 Hz") << 1000 << 11 << 6;
}

// A group that lost a packet is dropped whole; every block that does arrive is a group of the
// waveform, in order.
void TestHeadset::lostAndMalformedPacketsAreSkipped()
{
    QFETCH(int, rate);
    QFETCH(int, dropEvery);
    QFETCH(int, overlongEvery);

    DeviceRig rig;
    const QString name = QStringLiteral("KR8G (0031)");
    SimulatedHeadset *headset = rig.add(new SimulatedHeadset(name, DeviceRig::address(1)));
    headset->setDropEvery(dropEvery);
    headset->setOverlongEvery(overlongEvery);
    auto device = std::make_unique<KorvantisDevice>(rig.find(name));
    QVERIFY(DeviceRig::open(*device));
    QSignalSpy data(device.get(), &KorvantisDevice::dataReady);
    QVERIFY(device->startAdc(rate));
    // Both conditions matter: 160 packets ensure that losses have occurred, and ten blocks ensure
    // that there is an order to check.
    QTRY_VERIFY_WITH_TIMEOUT(headset->packetsSent() >= 160 && data.count() >= 10, DeviceRig::WaitMs);
    device->stopAdc();
    QTRY_COMPARE_WITH_TIMEOUT(headset->rate(), 0, DeviceRig::WaitMs);

    // Holds for the eight-channel headset at the rates used here: 250 gives 4 and 1000 gives 1.
    const int mode = 1000 / rate;
    // The search range is generous, since packets may have been sent after the last block was
    // recorded. With 160 packets this is 44, and the first 88 groups are searched.
    const int groupsSent = headset->packetsSent() / 4 + 4;
    int previous = -1;
    for (const QList<QVariant> &arguments : qAsConst(data)) {
        const int group = groupOfBlock(arguments.at(0).value<Block>(), mode, 2 * groupsSent);
        // Also catches a block that matches no group, because -1 is never greater than previous.
        // Repeated or swapped blocks fail the same way.
        QVERIFY2(group > previous, qPrintable(QStringLiteral("group %1 after %2").arg(group).arg(previous)));
        previous = group;
    }
    // Without losses the groups 0 to previous would all have arrived, which makes previous + 1
    // blocks. Fewer means that at least one was skipped.
    QVERIFY(data.count() < previous + 1); // some groups were lost
}

// Each headset has its own decoder: two streaming at once never mix their packets.
void TestHeadset::twoHeadsetsKeepTheirOwnData()
{
    DeviceRig rig;
    const QStringList names{QStringLiteral("KR8G (0031)"), QStringLiteral("KR8G (0032)")};
    QList<SimulatedHeadset *> headsets;
    std::vector<std::unique_ptr<KorvantisDevice>> devices;
    for (int i = 0; i < 2; ++i)
        headsets << rig.add(new SimulatedHeadset(names.at(i), DeviceRig::address(i + 1)));
    for (int i = 0; i < 2; ++i) {
        devices.push_back(std::make_unique<KorvantisDevice>(rig.find(names.at(i))));
        QVERIFY(DeviceRig::open(*devices.back()));
    }
    QSignalSpy first(devices.at(0).get(), &KorvantisDevice::dataReady);
    QSignalSpy second(devices.at(1).get(), &KorvantisDevice::dataReady);
    // Both are started before any waiting, so their packets arrive interleaved. They send the same
    // waveform, and a mix-up would show as repeated or missing samples.
    QVERIFY(devices.at(0)->startAdc(125));
    QVERIFY(devices.at(1)->startAdc(125));
    QTRY_VERIFY_WITH_TIMEOUT(first.count() >= 10 && second.count() >= 10, DeviceRig::WaitMs);

    for (const QSignalSpy *spy : {&first, &second}) {
        const Block channels = DeviceRig::joined(*spy);
        for (int c = 0; c < 8; ++c)
            QVERIFY(mismatch(channels.at(c), waveformOfChannel(8, c, channels.at(c).size()), 1e-6).isEmpty());
    }
}

// The watchdog: a headset that stops sending is stopped and reported disconnected.
void TestHeadset::silenceDisconnects()
{
    DeviceRig rig;
    const QString name = QStringLiteral("KR8G (0031)");
    SimulatedHeadset *headset = rig.add(new SimulatedHeadset(name, DeviceRig::address(1)));
    auto device = std::make_unique<KorvantisDevice>(rig.find(name));
    QVERIFY(DeviceRig::open(*device));
    QSignalSpy data(device.get(), &KorvantisDevice::dataReady);
    QSignalSpy disconnected(device.get(), &KorvantisDevice::disconnected);
    QVERIFY(device->startAdc(125));
    QTRY_VERIFY_WITH_TIMEOUT(data.count() >= 5, DeviceRig::WaitMs);

    headset->setSilent(true);
    QVERIFY(disconnected.wait(DeviceRig::WaitMs));
    // The first two writes are the descriptor and command of the start. What follows must be the
    // complete stop, which the device sends without a call to stopAdc.
    QTRY_COMPARE_WITH_TIMEOUT(rig.writes(name).mid(2), (QStringList{"write 00", "descriptor 0000"}),
                              DeviceRig::WaitMs);
    QCOMPARE(disconnected.count(), 1);
}

void TestHeadset::halfRateIsAWrongDataRate()
{
    DeviceRig rig;
    const QString name = QStringLiteral("KR8G (0031)");
    SimulatedHeadset *headset = rig.add(new SimulatedHeadset(name, DeviceRig::address(1)));
    headset->setRateFactor(0.5);
    auto device = std::make_unique<KorvantisDevice>(rig.find(name));
    QVERIFY(DeviceRig::open(*device));
    QSignalSpy wrongRate(device.get(), &KorvantisDevice::wrongDataRate);
    QSignalSpy disconnected(device.get(), &KorvantisDevice::disconnected);
    QVERIFY(device->startAdc(125));

    QVERIFY(wrongRate.wait(DeviceRig::WaitMs));
    // The text ends at the decimal point because the measured ratio varies from run to run; any
    // value below 1 matches.
    QVERIFY(DeviceRig::consoleHas(QStringLiteral("KINDA WRONG DATA RATE 0.")));
    QVERIFY(DeviceRig::consoleHas(QStringLiteral("WRONG DATA RATE!!!")));
    // A slow stream still delivers data, so it must not be taken for a silent headset.
    QCOMPARE(disconnected.count(), 0);
}

// The program's devices live on the discovery thread, apart from the simulated world.
void TestHeadset::runsOnAnotherThread()
{
#if defined(__SANITIZE_THREAD__)
    QSKIP("Qt is not built with the thread sanitizer: its hand-over of queued calls between "
          "threads is invisible to it and reported as races");
#endif
    DeviceRig rig;
    const QString name = QStringLiteral("KR8G (0031)");
    rig.add(new SimulatedHeadset(name, DeviceRig::address(1)));
    const QBluetoothDeviceInfo info = rig.find(name);
    QThread thread;
    // A plain pointer, because the device has to be deleted on its own thread. It has no parent,
    // which moveToThread requires.
    auto *device = new KorvantisDevice(info);
    device->moveToThread(&thread);

    // Blocks still on their way when the test ends die with the receiver.
    QObject receiver;
    bool ready = false;
    QList<Block> blocks;
    // The receiver belongs to the test thread, so these lambdas run there, inside the waits below,
    // and ready and blocks need no lock.
    connect(device, &KorvantisDevice::bleReady, &receiver, [&ready] { ready = true; });
    connect(device, &KorvantisDevice::dataReady, &receiver,
            [&blocks](const Block &block) { blocks << block; });
    // The device already belongs to the other thread, so the call is queued and runs once that
    // thread has started its event loop.
    QMetaObject::invokeMethod(device, [device] { device->open(); });
    thread.start();
    QTRY_VERIFY_WITH_TIMEOUT(ready, DeviceRig::WaitMs);
    bool started = false;
    // Blocks until the other thread has run the call and handed back its result. From the device's
    // own thread this would deadlock.
    QMetaObject::invokeMethod(device, [device] { return device->startAdc(250); },
                              Qt::BlockingQueuedConnection, &started);
    QVERIFY(started);
    QTRY_VERIFY_WITH_TIMEOUT(blocks.size() >= 10, DeviceRig::WaitMs);
    // Deletes the device while its event loop still runs, and only then lets the thread end.
    QMetaObject::invokeMethod(device, [device] { delete device; }, Qt::BlockingQueuedConnection);
    thread.quit();
    QVERIFY(thread.wait(DeviceRig::WaitMs));

    // 250 Hz on the eight-channel headset is mode 4, so the blocks have four channels.
    Block channels(4);
    for (const Block &block : qAsConst(blocks)) {
        for (int c = 0; c < 4; ++c)
            channels[c] += block.at(c);
    }
    for (int c = 0; c < 4; ++c)
        QVERIFY(mismatch(channels.at(c), waveformOfChannel(4, c, channels.at(c).size()), 1e-6).isEmpty());
}

// Scenario files name the two kinds with their own keys.
void TestHeadset::scenarioMakesDevicePeripherals()
{
    // The kinds have to be registered before the scenario is loaded, since the file refers to them
    // by name.
    registerSimulatedDeviceKinds();
    const QByteArray scenario = R"json({"peripherals": [
        {"kind": "headset", "name": "KR8G (0031)", "address": "00:A0:C0:00:00:01",
         "batteryLevel": 55, "rateFactor": 0.5},
        {"kind": "belt", "name": "FL2-EEG (0001)", "address": "00:A0:C0:00:00:02", "dropEvery": 3}]})json";
    DeviceRig rig;
    QString error;
    QVERIFY2(SimulatedScenario::load(QJsonDocument::fromJson(scenario).object(), rig.world, &error),
             qPrintable(error));
    // The cast gives null both for a missing peripheral and for one of another class, so one check
    // covers name and kind.
    QVERIFY(qobject_cast<SimulatedHeadset *>(rig.world->findPeripheral(QStringLiteral("KR8G (0031)"))));
    QVERIFY(qobject_cast<SimulatedBelt *>(rig.world->findPeripheral(QStringLiteral("FL2-EEG (0001)"))));

    auto device = std::make_unique<KorvantisDevice>(rig.find(QStringLiteral("KR8G (0031)")));
    QSignalSpy level(device.get(), &KorvantisDevice::batteryLevelUpdated);
    QVERIFY(DeviceRig::open(*device));
    QVERIFY(level.wait(DeviceRig::WaitMs));
    // A level of 55 shows that the key from the file reached the headset and came back through a
    // real scan and connection.
    QCOMPARE(level.first().at(0).toInt(), 55);
}

// Provides a QCoreApplication, whose event loop the waits depend on, without needing a display.
QTEST_GUILESS_MAIN(TestHeadset)
#include "tst_headset.moc"
