#include "DeviceTestSupport.h"
#include "EdfFixture.h"
#include "VirtualDevicesTest.h"

#include "devices/virtual/EDFVirtualDevice.h"
#include "devices/virtual/SamplePacer.h"
#include "records/EDFReader.h"
#include "toolkit/console/GlobalConsole.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>

namespace {

const QStringList PaddedLabels{" Fp1 ", "O2", "  Cz  "};

// A player on a manual clock with a spy on its blocks.
struct PlayerRig {
    ManualClock clock;
    EDFVirtualDevice device;
    QSignalSpy blocks{&device, &KorvantisDevice::dataReady};

    PlayerRig() { device.setClock(clock.function()); }

    Block tickAfter(qint64 ms)
    {
        clock.now += ms;
        return tickDevice(&device, blocks);
    }

    // One tick that delivers `samples` samples per channel (the file's rate divides 1000 by 4).
    Block play(int samples) { return tickAfter(qint64(samples) * 1000 / qint64(device.getSampleRate())); }

    bool playing() const { return device.findChild<QTimer *>()->isActive(); }

};

// The reader's view of the file, which the player must replay unchanged.
QVector<QVector<float>> readAll(const QString &path)
{
    EDFReader reader(path);
    if (!reader.open())
        return {};
    QVector<QVector<float>> channels;
    for (int c = 0; c < reader.channelAmount(); ++c)
        channels.append(reader.getChannelDataFloat(uint(c), 0, reader.lengthSamples()));
    reader.close();
    return channels;
}

// Brings the process-wide play position back to 0: ticks run on until the end of the file wraps
// it. A player of its own does it, so the carry of the player under test starts from nothing.
void rewindPlayPosition(const QString &path)
{
    PlayerRig rig;
    rig.device.setPath(path);
    rig.tickAfter(0);
    for (int tick = 0; tick < 1000; ++tick) {
        QVERIFY(!rig.tickAfter(SamplePacer::MaxCatchUpMs).isEmpty());
        if (EDFVirtualDevice::playPosition() == 0)
            return;
    }
    QFAIL("the play position never wrapped");
}

void append(Block &played, const Block &block)
{
    played.resize(block.size());
    for (int c = 0; c < block.size(); ++c)
        played[c] += block[c];
}

} // namespace

void VirtualDevicesTest::playerLoadsFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("three.edf");
    QVERIFY(!writeEdfFixture(path, 250, 4, PaddedLabels).isEmpty());

    EDFVirtualDevice device;
    QCOMPARE(device.name(), QStringLiteral("EDFVirtualDevice"));
    QCOMPARE(EDFVirtualDevice::deviceName, QStringLiteral("EDFVirtualDevice"));
    QVERIFY(device.getIsVirtualFlag());
    device.setPath(path);
    QCOMPARE(device.getChannelCount(), 3);
    QCOMPARE(device.getChannelNames(), QStringList({"Fp1", "O2", "Cz"}));
    QCOMPARE(device.getSampleRate(), 250.0f);
    QVERIFY(!device.startAdc(250));

    // A second file replaces the first one's channels and names.
    const QString other = folder.filePath("one.edf");
    QVERIFY(!writeEdfFixture(other, 128, 2, {"EOG"}).isEmpty());
    device.setPath(other);
    QCOMPARE(device.getChannelCount(), 1);
    QCOMPARE(device.getChannelNames(), QStringList({"EOG"}));
    QCOMPARE(device.getSampleRate(), 128.0f);

    // A file that cannot be opened leaves nothing to play.
    device.setPath(folder.filePath("missing.edf"));
    QCOMPARE(device.getChannelCount(), 0);
    QVERIFY(device.getChannelNames().isEmpty());
    device.open();
    QVERIFY(!device.findChild<QTimer *>()->isActive());
}

// A header may claim any rate; one no amplifier reaches would make the engine's windows and
// buffers take the machine's memory (4e12 Hz ended the program).
void VirtualDevicesTest::playerRefusesRatesBeyondAnyAmplifier()
{
    QTemporaryDir folder;
    const QString fastest = folder.filePath("fastest.edf");
    const QString beyond = folder.filePath("beyond.edf");
    QVERIFY(!writeEdfFixture(fastest, 100000, 1, {"A"}).isEmpty());
    QVERIFY(!writeEdfFixture(beyond, 200000, 1, {"A"}).isEmpty());

    EDFVirtualDevice device;
    device.setPath(fastest);
    QCOMPARE(device.getChannelNames(), QStringList{"A"});
    QCOMPARE(device.getSampleRate(), 100000.0f);

    device.setPath(beyond);
    QCOMPARE(device.getChannelCount(), 0);
    QVERIFY(device.getChannelNames().isEmpty());
    QCOMPARE(device.errorText(), QStringLiteral("its sample rate of 200000 Hz is above the 100000 Hz the program can process"));
}

void VirtualDevicesTest::playerRefusesRangesBeyondAnySensor_data()
{
    QTest::addColumn<QByteArray>("maximum");
    QTest::addColumn<QByteArray>("dimension");
    QTest::addColumn<QByteArray>("digitalMaximum"); // the digital minimum is 0 when it is 1
    QTest::addColumn<QString>("error"); // empty: played

    QTest::newRow("1e12 uV") << QByteArray("1e12") << QByteArray("uV") << QByteArray("32767") << "";
    QTest::newRow("1e6 V") << QByteArray("1e6") << QByteArray("V") << QByteArray("32767") << "";
    QTest::newRow("1e13 uV") << QByteArray("1e13") << QByteArray("uV") << QByteArray("32767") << "1e+13";
    QTest::newRow("1e7 V") << QByteArray("1e7") << QByteArray("V") << QByteArray("32767") << "1e+13";
    QTest::newRow("1e308 uV") << QByteArray("1e308") << QByteArray("uV") << QByteArray("32767") << "1e+308";
    // A stored value outside the digital range scales beyond the physical range: -32768 stands for
    // -1000 - 32768 x 1000001000 uV.
    QTest::newRow("1e9 uV over a digital range of 0 to 1")
        << QByteArray("1e9") << QByteArray("uV") << QByteArray("1") << "3.2768e+13";
}

// A damaged header may give a signal a physical range no sensor has; its samples would reach the
// engine as infinities (a float holds no 1e308) and spoil every spectrum, index and file after.
void VirtualDevicesTest::playerRefusesRangesBeyondAnySensor()
{
    QFETCH(QByteArray, maximum);
    QFETCH(QByteArray, dimension);
    QFETCH(QByteArray, digitalMaximum);
    QFETCH(QString, error);

    QTemporaryDir folder;
    const QString path = folder.filePath("range.edf");
    QVERIFY(!writeEdfFixture(path, 250, 1, {"A"}).isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Two signals (A and the annotations): signal A's dimension, physical maximum and digital range.
    constexpr int Signals = 2;
    QVERIFY(file.seek(256 + Signals * 96));
    file.write(dimension.leftJustified(8, ' '));
    QVERIFY(file.seek(256 + Signals * 112));
    file.write(maximum.leftJustified(8, ' '));
    if (digitalMaximum == "1") {
        QVERIFY(file.seek(256 + Signals * 120));
        file.write(QByteArray("0").leftJustified(8, ' '));
    }
    QVERIFY(file.seek(256 + Signals * 128));
    file.write(digitalMaximum.leftJustified(8, ' '));
    file.close();

    EDFVirtualDevice device;
    device.setPath(path);
    if (error.isEmpty()) {
        QCOMPARE(device.getChannelNames(), QStringList{"A"});
        return;
    }
    QCOMPARE(device.getChannelCount(), 0);
    QCOMPARE(device.errorText(),
             "a signal's samples can reach " + error + ", beyond the 1e+12 µV the program can compute with");
}

// A plain EDF file of one signal at 100000 Hz in records of one second, its header written by
// hand and its records left as a hole in the file, so a file of billions of samples costs no disk.
bool writeLongSparseEdf(const QString &path, qint64 records)
{
    auto field = [](const QByteArray &text, int width) { return text.leftJustified(width, ' ', true); };
    QByteArray header = field("0", 8) + field("X X X X", 80) + field("Startdate X X X X", 80)
        + field("01.01.20", 8) + field("00.00.00", 8) + field("512", 8) + field("", 44)
        + field(QByteArray::number(records), 8) + field("1", 8) + field("1", 4);
    header += field("A", 16) + field("", 80) + field("uV", 8) + field("-1000", 8) + field("1000", 8)
        + field("-32768", 8) + field("32767", 8) + field("", 80) + field("100000", 8) + field("", 32);
    QFile file(path);
    return header.size() == 512 && file.open(QIODevice::WriteOnly) && file.write(header) == 512
        && file.resize(512 + records * 200000);
}

void VirtualDevicesTest::playerRefusesFilesLongerThanItsPositions()
{
    struct Case {
        qint64 records;
        bool playable;
    };
    // 2147400000 samples fit an int; 2147500000 do not; 4295000000 do not fit 32 bits at all,
    // where a length taken modulo 2^32 would look like a short file.
    const Case cases[] = {{21474, true}, {21475, false}, {42950, false}};
    QTemporaryDir folder;
    for (const Case &c : cases) {
        const QString path = folder.filePath(QStringLiteral("long%1.edf").arg(c.records));
        QVERIFY(writeLongSparseEdf(path, c.records));
        EDFVirtualDevice device;
        device.setPath(path);
        QCOMPARE(device.getChannelCount(), c.playable ? 1 : 0);
        QCOMPARE(device.errorText(), c.playable ? QString()
                 : QStringLiteral("it holds more than the 2147483647 samples per channel the player can play"));
        QFile::remove(path);
    }
}

void VirtualDevicesTest::playerReplaysSampleForSample()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("replay.edf");
    const QVector<QVector<double>> written = writeEdfFixture(path, 250, 4, PaddedLabels);
    QCOMPARE(written.size(), 3);
    const QVector<QVector<float>> expected = readAll(path);
    QCOMPARE(expected.size(), 3);
    QCOMPARE(expected[0].size(), 1000);

    rewindPlayPosition(path);
    PlayerRig rig;
    rig.device.setPath(path);
    rig.tickAfter(0);

    // 100 ticks of 10 samples play the file once and return to its start.
    Block played;
    for (int tick = 0; tick < 100; ++tick) {
        const Block block = rig.tickAfter(40);
        QCOMPARE(block.size(), 3);
        QCOMPARE(blockLength(block), 10);
        append(played, block);
    }
    QCOMPARE(EDFVirtualDevice::playPosition(), 0);
    QCOMPARE(played, expected);

    // Against the values written, with the reader's sign: nothing shifted, dropped or swapped.
    const double step = 2000.0 / 65535.0;
    for (int c = 0; c < 3; ++c) {
        double dot = 0;
        for (int i = 0; i < 1000; ++i)
            dot += played[c][i] * written[c][i];
        const double sign = dot >= 0 ? 1 : -1;
        for (int i = 0; i < 1000; ++i)
            QVERIFY2(std::fabs(played[c][i] - sign * written[c][i]) <= step,
                     qPrintable(QStringLiteral("channel %1 sample %2: %3 against %4")
                                    .arg(c).arg(i).arg(played[c][i]).arg(written[c][i])));
    }

    // At 990, a tick of 12 samples delivers the last 10; the next one starts from sample 0.
    for (int tick = 0; tick < 99; ++tick)
        rig.tickAfter(40);
    QCOMPARE(EDFVirtualDevice::playPosition(), 990);
    const Block last = rig.play(12);
    QCOMPARE(blockLength(last), 10);
    QCOMPARE(last[2], expected[2].mid(990));
    QCOMPARE(EDFVirtualDevice::playPosition(), 0);
    const Block first = rig.tickAfter(40);
    QCOMPARE(first[1], expected[1].mid(0, 10));
}

void VirtualDevicesTest::playerTicks_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<QVector<int>>("samples");

    QTest::newRow("250 Hz") << 250 << QVector<int>{0, 10, 10, 10, 10, 10};
    QTest::newRow("256 Hz") << 256 << QVector<int>{0, 10, 10, 10, 10, 11, 10, 10, 10, 11};
}

void VirtualDevicesTest::playerTicks()
{
    QFETCH(int, rate);
    QFETCH(QVector<int>, samples);

    QTemporaryDir folder;
    const QString path = folder.filePath("ticks.edf");
    QVERIFY(!writeEdfFixture(path, rate, 4, {"A", "B"}).isEmpty());
    rewindPlayPosition(path);
    PlayerRig rig;
    rig.device.setPath(path);

    // open: the first tick only takes the time.
    rig.device.open();
    QVERIFY(rig.playing());
    QVector<int> emitted;
    for (int i = 0; i < samples.size(); ++i)
        emitted.append(blockLength(rig.tickAfter(40)));
    QCOMPARE(emitted, samples);
    rig.device.close();
    QVERIFY(!rig.playing());
}

void VirtualDevicesTest::playerMovesToAShorterFile()
{
    QTemporaryDir folder;
    const QString longPath = folder.filePath("long.edf");
    const QString shortPath = folder.filePath("short.edf");
    QVERIFY(!writeEdfFixture(longPath, 250, 4, {"A", "B", "C"}).isEmpty());
    QVERIFY(!writeEdfFixture(shortPath, 250, 1, {"A", "B", "C"}).isEmpty());

    rewindPlayPosition(longPath);
    PlayerRig rig;
    rig.device.setPath(longPath);
    rig.tickAfter(0);
    rig.play(500);
    QCOMPARE(EDFVirtualDevice::playPosition(), 500);

    // The position lies beyond the new file: one block of empty channels, then from the start.
    rig.device.setPath(shortPath);
    const Block beyond = rig.tickAfter(40);
    QCOMPARE(beyond, Block(3));
    QCOMPARE(EDFVirtualDevice::playPosition(), 0);
    const QVector<QVector<float>> shortData = readAll(shortPath);
    const Block next = rig.tickAfter(40);
    QCOMPARE(next.size(), 3);
    for (int c = 0; c < 3; ++c)
        QCOMPARE(next[c], shortData[c].mid(0, 10));
}

void VirtualDevicesTest::playerPlaysAgainAfterClose()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("closed.edf");
    QVERIFY(!writeEdfFixture(path, 250, 1, {"A"}).isEmpty());

    PlayerRig rig;
    rig.device.setPath(path);
    rig.device.open();
    QVERIFY(rig.playing());
    rig.device.close();
    QVERIFY(!rig.playing());

    // The file is read as it plays: a second start opens it again.
    rig.device.open();
    QVERIFY(rig.playing());
    QCOMPARE(blockLength(rig.tickAfter(0)), 0);
    QCOMPARE(blockLength(rig.tickAfter(40)), 10);
}

// A file cut short while it plays: what was read before the cut plays on, then the player stops
// and says why, instead of handing out zeros for what it can no longer read.
void VirtualDevicesTest::playerStopsWhenItsFileCannotBeRead()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("cut.edf");
    // Records larger than the C library's read buffer, so what the cut took is truly gone.
    QVERIFY(!writeEdfFixture(path, 1000, 6, {"A", "B", "C"}).isEmpty());
    const QVector<QVector<float>> expected = readAll(path);
    QCOMPARE(expected[0].size(), 6000);

    // The header's size and record count give where the second data record begins.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(256);
    file.close();
    const qint64 headerBytes = header.mid(184, 8).trimmed().toLongLong();
    const qint64 records = header.mid(236, 8).trimmed().toLongLong();
    QCOMPARE(records, 6);
    const qint64 recordBytes = (QFileInfo(path).size() - headerBytes) / records;

    rewindPlayPosition(path);
    PlayerRig rig;
    QSignalSpy gone(&rig.device, &KorvantisDevice::disconnected);
    rig.device.setPath(path);
    rig.device.open();
    rig.tickAfter(0);
    Block played;
    append(played, rig.play(400)); // reads two seconds ahead: samples 0 to 1999

    QVERIFY(QFile::resize(path, headerBytes + recordBytes));
    const QString stopped = QStringLiteral("EDF player stopped: %1 can no longer be read").arg(path);
    QVERIFY(!GlobalConsole::currentText().contains(stopped));
    for (int tick = 0; tick < 100 && rig.playing(); ++tick) {
        if (const Block block = rig.tickAfter(40); !block.isEmpty())
            append(played, block);
    }

    QVERIFY(!rig.playing());
    QVERIFY(GlobalConsole::currentText().contains(stopped));
    // It goes as a device that went away does, so the engine stops counting it as running (a
    // record pauses, the search that follows says why the file is not offered again).
    QCOMPARE(gone.count(), 1);
    QCOMPARE(blockLength(played), 2000);
    for (int c = 0; c < 3; ++c)
        QCOMPARE(played[c], expected[c].mid(0, 2000));

    // A new start finds the file cut and says so.
    rig.device.open();
    QVERIFY(!rig.playing());
    QCOMPARE(rig.device.errorText(), QStringLiteral("the header claims 6 data records but the file holds only 1"));
}
