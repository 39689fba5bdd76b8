// EDF files that cannot be played: each kind gives the reader's reason in words, a console line
// of the player naming the file, and a line of the device search saying why no player is offered.
#include "core/engine/CortexCore.h"
#include "devices/ble/backend/BleBackend.h"
#include "devices/ble/backend/sim/SimulatedWorld.h"
#include "devices/virtual/EDFVirtualDevice.h"
#include "devices/virtual/VirtualDevicesSettings.h"
#include "records/EDFReader.h"
#include "records/EDFWriter.h"
#include "toolkit/console/GlobalConsole.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int RecordCountOffset = 236;
constexpr int SignalCountOffset = 252;
constexpr int HeaderBytesOffset = 184;
constexpr int ReservedOffset = 192;

// A sound EDF+ file of 2 signals, 10 samples per record and 5 records, as EDFWriter writes it.
QByteArray soundFile(const QString &folder, bool keepOpen = false)
{
    const QString path = folder + QStringLiteral("/sound.edf");
    EDFWriter writer(path, QStringList{"A", "B"}, 10, {});
    for (int second = 0; second < 5; ++second)
        writer.writeData(QVector<QVector<float>>(2, QVector<float>(10, float(second))));
    QFile part(path + QStringLiteral(".part"));
    if (keepOpen && part.open(QIODevice::ReadOnly)) // the record is still running: count -1
        return part.readAll();
    writer.close();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray withField(QByteArray bytes, int offset, int length, const QByteArray &value)
{
    bytes.replace(offset, length, value.leftJustified(length, ' '));
    return bytes;
}

// A header of `signals` signals with nothing else of use in it.
QByteArray headerOf(int signalCount)
{
    QByteArray header = QByteArray("0       ").leftJustified(256, ' ');
    header = withField(header, HeaderBytesOffset, 8, QByteArray::number(256 * (signalCount + 1)));
    header = withField(header, RecordCountOffset, 8, "1");
    header = withField(header, 244, 8, "1");
    header = withField(header, SignalCountOffset, 4, QByteArray::number(signalCount));
    return header + QByteArray(256 * signalCount, ' ');
}

} // namespace

class BadFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void eachBadFileSaysWhy_data();
    void eachBadFileSaysWhy();
    void reasonsDifferByKind();

private:
    SimulatedWorld *world = nullptr;
    QTemporaryDir folder;
    QByteArray sound;
    QSet<QString> reasons;
};

void BadFilesTest::initTestCase()
{
    world = new SimulatedWorld;
    BleBackend::useSimulation(world);
    sound = soundFile(folder.path());
    QCOMPARE(sound.size(), 256 * 7 + 5 * (2 * 10 * 2 + 4 * 114));
}

void BadFilesTest::cleanupTestCase()
{
    BleBackend::reset();
    delete world;
}

void BadFilesTest::eachBadFileSaysWhy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    const QByteArray file = soundFile(folder.path());
    QTest::newRow("cut mid-header") << "a.edf" << file.left(700) << "the header is cut short (700 of 1792 bytes)";
    QTest::newRow("cut mid-record") << "b.edf" << file.chopped(7) << "the header claims 5 data records but the file ends inside data record 5";
    QTest::newRow("1000 records") << "c.edf" << withField(file, RecordCountOffset, 8, "1000")
                                  << "the header claims 1000 data records but the file holds only 5";
    QTest::newRow("3 records") << "d.edf" << withField(file, RecordCountOffset, 8, "3")
                               << "992 bytes follow the last of its 3 data records";
    QTest::newRow("-1 records") << "e.edf" << withField(file, RecordCountOffset, 8, "-1")
                                << "the record was interrupted and is not completed yet (data record count -1, 5 whole data records on disk)";
    QTest::newRow("99,999,999 records") << "f.edf" << withField(file, RecordCountOffset, 8, "99999999")
                                        << "the header claims 99999999 data records but the file holds only 5";
    QTest::newRow("empty") << "g.edf" << QByteArray() << "the file is empty";
    QTest::newRow("directory") << "h.edf" << QByteArray() << "it is a folder, not a file";
    QTest::newRow("0 signals") << "i.edf" << headerOf(0) << "the file has no signals";
    QTest::newRow("641 signals") << "j.edf" << headerOf(641) << "too many signals (641; at most 640)";
    QTest::newRow("9999 signals") << "k.edf" << headerOf(9999) << "too many signals (9999; at most 640)";
    QTest::newRow("text") << "l.edf" << QByteArray("Patient notes\nnothing else\n") << "it is not an EDF or BDF file";
    QTest::newRow("trailing garbage") << "m.edf" << file + "garbage" << "7 bytes follow the last of its 5 data records";
    // Files of other recorders: a discontinuous EDF+D file, and headers with Latin-1 bytes where
    // EDF allows ASCII only (a "µV" unit, a patient's name), are refused by the library; the reason
    // names what it met.
    QTest::newRow("EDF+D") << "o.edf" << withField(file, ReservedOffset, 44, "EDF+D")
                           << "it is a discontinuous EDF+D file (its data records may have gaps between them), which is not read";
    const int signalsOfSound = 6; // A, B and the writer's four annotation signals
    const int dimensionOffset = 256 + signalsOfSound * (16 + 80);
    QTest::newRow("Latin-1 micro sign") << "p.edf" << withField(file, dimensionOffset, 8, "\xb5V")
                                        << "signal 1's physical dimension holds the byte 0xB5, and an EDF or BDF header holds printable ASCII only";
    QTest::newRow("Latin-1 patient name") << "q.edf" << withField(file, 8, 80, "X X X M\xfcller")
                                          << "the patient field holds the byte 0xFC, and an EDF or BDF header holds printable ASCII only";
    const int physicalMinimumOffset = 256 + signalsOfSound * (16 + 80 + 8);
    QTest::newRow("flat physical range") << "r.edf" << withField(file, physicalMinimumOffset + 8, 8, "32767")
                                         << "signal 2's physical minimum equals its maximum (32767)";
    QTest::newRow("EDF+ free recording field") << "s.edf" << withField(file, 88, 80, "Routine EEG, room 3")
                                               << "the recording field of an EDF+ file does not begin with \"Startdate \"";
    QTest::newRow("unrecovered part file") << "n.edf.part" << soundFile(folder.path(), true)
                                           << "the record was interrupted and is not completed yet (data record count -1, 5 whole data records on disk)";
}

void BadFilesTest::eachBadFileSaysWhy()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    const QString path = folder.filePath(name);
    if (name == QLatin1String("h.edf")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    EDFReader reader(path);
    QVERIFY(!reader.open());
    QCOMPARE(reader.errorText(), reason);
    reasons.insert(QString::fromLatin1(QTest::currentDataTag()) + ": " + reason);

    EDFVirtualDevice player;
    player.setPath(path);
    QCOMPARE(player.getChannelCount(), 0);
    QCOMPARE(player.errorText(), reason);
    QVERIFY(GlobalConsole::currentText().contains(QStringLiteral("EDF player cannot open %1: %2").arg(path, reason)));

    VirtualDevicesSettings settings(folder.filePath(QStringLiteral("VirtualDevices.xml")));
    settings.setIsEnabled(true);
    settings.setGeneratorChannelNames(QString());
    settings.setEDFPath(path);
    CortexCore engine;
    engine.setVirtualDeviceSettings(&settings);
    QSignalSpy found(&engine, &CortexCore::deviceFound);
    engine.startDeviceSearch();
    engine.stopDeviceSearch();
    QVERIFY(found.isEmpty());
    QVERIFY(GlobalConsole::currentText().contains(
        QStringLiteral("EDF player not offered: %1 cannot be played (%2)").arg(path, reason)));
}

// Each case is told in its own words; only the interrupted record, renamed or not, is the same
// fault told the same way.
void BadFilesTest::reasonsDifferByKind()
{
    QSet<QString> texts;
    for (const QString &entry : qAsConst(reasons))
        texts.insert(entry.section(QStringLiteral(": "), 1));
    QCOMPARE(reasons.size(), 19);
    QCOMPARE(texts.size(), 18);
}

QTEST_MAIN(BadFilesTest)
#include "tst_badfiles.moc"
