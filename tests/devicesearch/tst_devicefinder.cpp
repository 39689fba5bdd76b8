// The found-device rules: serial numbers, records and channel modes, channel names by count.
#include "core/engine/DeviceFinder.h"
#include "devices/KorvantisDevice.h"

#include <QtTest>

// Qt Test calls the private slots in declared order, and a slot with a matching _data slot once
// for each of its rows.
class DeviceFinderTest : public QObject
{
    Q_OBJECT
private slots:
    void serialNumberFromName_data();
    void serialNumberFromName();
    void bluetoothRecord_data();
    void bluetoothRecord();
    void channelNamesByCount_data();
    void channelNamesByCount();
    void foundDevicesKeepOrderAndReplaceByName();
};

// The rows set out the rule: the text between the first '(' and the last ')' is the serial number
// if at least two characters lie between them and something stands before the '('. In the other
// rows the whole name comes back unchanged.
void DeviceFinderTest::serialNumberFromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("serial");
    QTest::newRow("in parentheses") << "Korvantis-8 (A1B2)" << "A1B2";
    QTest::newRow("first open, last close") << "KR8 (A(1)B)" << "A(1)B";
    QTest::newRow("two characters") << "KR (AB)" << "AB";
    QTest::newRow("one character") << "KR (A)" << "KR (A)";
    QTest::newRow("open at the start") << "(A1B2)" << "(A1B2)";
    QTest::newRow("no parentheses") << "Korvantis-8" << "Korvantis-8";
    QTest::newRow("close before open") << "KR )AB(" << "KR )AB(";
}

void DeviceFinderTest::serialNumberFromName()
{
    QFETCH(QString, name);
    QFETCH(QString, serial);
    QCOMPARE(DeviceFinder::serialNumberFromName(name), serial);
}

// A modeChannels of 0 stands for a record without channel modes, as for the count 3. The names
// Gran and gren keep their eight-channel mode at 125 Hz and differ from KR8 in preferring one
// channel.
void DeviceFinderTest::bluetoothRecord_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("preferred");
    QTest::addColumn<int>("modeChannels");
    QTest::addColumn<float>("modeRate");
    QTest::newRow("one") << "KR1" << 1 << 1 << 1 << 1000.0f;
    QTest::newRow("two") << "KR2" << 2 << 2 << 2 << 500.0f;
    QTest::newRow("four") << "KR4" << 4 << 4 << 4 << 125.0f;
    QTest::newRow("six") << "KR6" << 6 << 6 << 6 << 125.0f;
    QTest::newRow("eight") << "KR8" << 8 << 8 << 8 << 125.0f;
    QTest::newRow("belt") << "FL2 (0042)" << 16 << 16 << 16 << 250.0f;
    QTest::newRow("other count") << "KR3" << 3 << 3 << 0 << 0.0f;
    QTest::newRow("Gran prefers one") << "Gran (77)" << 8 << 1 << 8 << 125.0f;
    QTest::newRow("gren prefers one") << "gren" << 8 << 1 << 8 << 125.0f;
}

void DeviceFinderTest::bluetoothRecord()
{
    QFETCH(QString, name);
    QFETCH(int, channels);
    QFETCH(int, preferred);
    QFETCH(int, modeChannels);
    QFETCH(float, modeRate);
    const DeviceInfo info = DeviceFinder::bluetoothRecord(name, channels);
    QCOMPARE(info.name, name);
    QCOMPARE(info.model, QStringLiteral("Korvantis"));
    QCOMPARE(info.maxChannels, channels);
    QCOMPARE(info.channelCount, channels);
    QCOMPARE(info.preferredChannelCount, preferred);
    QCOMPARE(info.battery, -1);
    // With modeChannels 0 the expected map stays empty, so the comparison below fails if the
    // record holds any mode.
    QMap<qint32, float> modes;
    if (modeChannels > 0)
        modes.insert(modeChannels, modeRate);
    QCOMPARE(info.channelModes, modes);
    QCOMPARE(info.serialNumber, DeviceFinder::serialNumberFromName(name));
}

// Count and name decide together: one channel gives KV_ChanNames1 for KR1 but ECG for granX, while
// eight channels give Gran the ordinary list. A count with no list, such as 3, gives no names.
void DeviceFinderTest::channelNamesByCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("one") << 1 << "KR1" << KorvantisDevice::KV_ChanNames1;
    QTest::newRow("Gran one is ECG") << 1 << "granX" << QStringList{"ECG"};
    QTest::newRow("Gran eight") << 8 << "Gran" << KorvantisDevice::KV_ChanNames8;
    QTest::newRow("six") << 6 << "KR6" << KorvantisDevice::KV_ChanNames6;
    QTest::newRow("belt") << 16 << "FL2"
                          << QStringList{"Fp1", "Fp2", "F3", "F4", "C3", "C4", "P3", "P4",
                                         "O1",  "O2",  "T7", "T8", "Fz", "Cz", "Pz", "Aux"};
    QTest::newRow("other") << 3 << "KR3" << QStringList{};
}

void DeviceFinderTest::channelNamesByCount()
{
    QFETCH(int, count);
    QFETCH(QString, name);
    QFETCH(QStringList, names);
    QCOMPARE(DeviceFinder::channelNamesFor(count, name), names);
}

void DeviceFinderTest::foundDevicesKeepOrderAndReplaceByName()
{
    FoundDevices found;
    // These live on the stack, so the test counts on add() and clear() handing pointers back and
    // leaving deletion to the caller.
    KorvantisDevice first, second, again;
    // The B device is added before A, so a container sorted by name would fail the check of the
    // first record.
    const DeviceInfo b = DeviceFinder::bluetoothRecord(QStringLiteral("KR8 B"), 8);
    const DeviceInfo a = DeviceFinder::bluetoothRecord(QStringLiteral("KR8 A"), 8);
    // A null return says that the name was new and nothing was replaced.
    QCOMPARE(found.add(b.name, &first, &b), nullptr);
    QCOMPARE(found.add(a.name, &second, &a), nullptr);
    QCOMPARE(found.count(), 2);
    QCOMPARE(found.records()[0].name, b.name); // in the order found
    QCOMPARE(found.device(a.name), &second);
    // A second report of a name replaces the object and hands the old one back.
    QCOMPARE(found.add(a.name, &again, nullptr), &second);
    QCOMPARE(found.device(a.name), &again);
    QCOMPARE(found.count(), 2);
    // clear() returns the objects still held: second was handed back earlier, which leaves first
    // and again.
    QCOMPARE(found.clear().size(), 2);
    QCOMPARE(found.count(), 0);
    QCOMPARE(found.device(a.name), nullptr);
}

int runDeviceFinderTests(int argc, char **argv)
{
    DeviceFinderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_devicefinder.moc"
