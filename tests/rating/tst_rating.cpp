/*
 * Tests how hardware names are cleaned, matched to marks in tab-separated tables and reported as
 * console statuses. initTestCase writes two small tables into a temporary folder that the later
 * tests load, so their marks do not depend on the machine running them. Constructing a
 * WindowsSystemInfo does the rating and publishes the statuses in GlobalConsole, which the whole
 * process shares; init therefore clears them before each test. The last tests build imitation
 * system folders and files in the same temporary folder and read them through MachineDescription.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/rating/MachineDescription.h"
#include "app/rating/WindowsSystemInfo.h"
#include "toolkit/console/GlobalConsole.h"

// The equipment rating: name rules, table lookup, the marks and statuses of a described machine,
// the shipped tables and the Linux description of the graphics adapters.
class RatingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void nameRules_data();
    void nameRules();
    void lookUp_data();
    void lookUp();
    void tableLoading();
    void twoAdaptersReportSixStatuses();
    void listedAdapterBeatsUnlisted();
    void unknownProcessor();
    void shippedTables();
    void adaptersFromDrmFolder();
    void processorBrandFromCpuInfo_data();
    void processorBrandFromCpuInfo();

private:
    // Writes the content under m_dir byte for byte and returns the full path for loadTable or a
    // WindowsSystemInfo.
    QString writeTable(const QString &name, const QByteArray &content);

    // Lives as long as the test object, so files written by one test stay until the end; the tests
    // use different file names to keep apart.
    QTemporaryDir m_dir;
    QString m_cpuTable;
    QString m_gpuTable;
};

QString RatingTest::writeTable(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // Opened without the Text flag, so the CR LF and bare LF line ends in the content reach the
    // file unchanged on any platform. The file is flushed and closed when it goes out of scope,
    // before the caller reads it.
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

void RatingTest::initTestCase()
{
    // The clock speed is left in the names on purpose: loading applies the processor name rules,
    // so the first key becomes "Intel Core i5-8400" and matches a brand string cleaned the same
    // way.
    m_cpuTable = writeTable(QStringLiteral("cpu.txt"), "Intel Core i5-8400 @ 2.80GHz\t9214\r\n"
                                                       "AMD Ryzen 5 3600\t17858\r\n"
                                                       "Intel Celeron N3050 @ 1.60GHz\t560\r\n");
    // One GTX 1060 key contains the other and their marks differ, so the look-up tests can tell
    // which of the two was chosen.
    m_gpuTable = writeTable(QStringLiteral("gpu.txt"), "GeForce GTX 1060\t9859\r\n"
                                                       "GeForce GTX 1060 3GB\t9681\r\n"
                                                       "Intel HD 520\t920\r\n"
                                                       "Intel UHD 600\t400\r\n");
}

void RatingTest::init()
{
    // Without this a status left by an earlier test could satisfy a check, or break the one that
    // expects CPUMark to be absent.
    GlobalConsole::clearStatus();
}

void RatingTest::nameRules_data()
{
    QTest::addColumn<bool>("processor");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("normalised");
    // "(R)", "(TM)" and "CPU" go, the text from "@" on is cut, and the gaps left behind close up
    // to single spaces.
    QTest::newRow("intel brand") << true << "Intel(R) Core(TM) i5-8400 CPU @ 2.80GHz" << "Intel Core i5-8400";
    // Only the outer spaces go. The words after the model number stay, so such a name can meet the
    // shorter table key "AMD Ryzen 5 3600" by containing it, not by equality.
    QTest::newRow("amd brand") << true << "  AMD Ryzen 5 3600 6-Core Processor  " << "AMD Ryzen 5 3600 6-Core Processor";
    // The marks are matched with their case: "(r)", "(tm)" and "cpu" in small letters stay.
    QTest::newRow("case kept") << true << "Intel(r) Xeon(tm) cpu" << "Intel(r) Xeon(tm) cpu";
    // The maker's name is dropped because the table lists these adapters from "GeForce" on.
    QTest::newRow("nvidia") << false << "NVIDIA GeForce GTX 1060 6GB" << "GeForce GTX 1060 6GB";
    // For adapters the word "Graphics" goes as well, giving the form the table uses for Intel
    // parts.
    QTest::newRow("intel adapter") << false << "Intel(R) UHD Graphics 620" << "Intel UHD 620";
    // The cut at "@" belongs to the processor rules alone.
    QTest::newRow("adapter keeps @") << false << "Radeon @ home" << "Radeon @ home";
}

void RatingTest::nameRules()
{
    QFETCH(bool, processor);
    QFETCH(QString, name);
    QFETCH(QString, normalised);
    QCOMPARE(processor ? WindowsSystemInfo::normaliseProcessorName(name) : WindowsSystemInfo::normaliseAdapterName(name),
             normalised);
}

void RatingTest::lookUp_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mark");
    QTest::newRow("equal, other case") << "geforce gtx 1060 3gb" << 9681;
    QTest::newRow("equal before contained") << "GeForce GTX 1060" << 9859;
    QTest::newRow("key contains the name") << "GTX 1060 3" << 9681;
    // Both GTX 1060 keys contain this text. QMap iterates in key order and the shorter key sorts
    // first, hence 9859 and not 9681.
    QTest::newRow("first key containing it") << "gtx 1060" << 9859;
    // No key equals or contains the 6GB name, but the name contains "GeForce GTX 1060", so that
    // key's mark is used.
    QTest::newRow("name contains a key") << "GeForce GTX 1060 6GB" << 9859;
    QTest::newRow("nothing") << "Radeon RX 580" << -1;
    // The empty string is contained in any key, so it needs its own answer: -1, not the first mark
    // in the table.
    QTest::newRow("empty") << "" << -1;
}

void RatingTest::lookUp()
{
    QFETCH(QString, name);
    QFETCH(int, mark);
    QCOMPARE(WindowsSystemInfo::lookUp(WindowsSystemInfo::loadTable(m_gpuTable), name), mark);
}

void RatingTest::tableLoading()
{
    // The lines cover, in order, a name that normalises to the next line's key, a line with three
    // parts, a mark that is not a number, and a bare LF inside a line.
    const QString path = writeTable(QStringLiteral("odd.txt"), "Intel(R) Core(TM) i3 CPU @ 3GHz\t100\r\n"
                                                               "Intel Core i3\t200\r\n"
                                                               "three\tparts\there\r\n"
                                                               "no mark\tabc\r\n"
                                                               "unix line\t5\nnext\t6\r\n");
    const QMap<QString, int> table = WindowsSystemInfo::loadTable(path);
    // A later line with the same normalised name replaces the earlier one.
    QCOMPARE(table.value(QStringLiteral("Intel Core i3")), 200);
    QVERIFY(!table.contains(QStringLiteral("three")));
    // The default -1 tells a missing key from a stored 0, which is what the text "abc" turns into.
    QCOMPARE(table.value(QStringLiteral("no mark"), -1), 0);
    // Lines are separated by CR LF only: a bare LF stays inside the line, which then splits in three.
    QVERIFY(!table.contains(QStringLiteral("unix line")));
    // The keys are "Intel Core i3" and "no mark". The empty piece after the final CR LF adds none.
    QCOMPARE(table.size(), 2);
    QVERIFY(WindowsSystemInfo::loadTable(m_dir.filePath(QStringLiteral("missing.txt"))).isEmpty());
}

void RatingTest::twoAdaptersReportSixStatuses()
{
    // Sizes are in bytes: 6 << 30 is 6144 Mb and 128 << 20 is 128 Mb. The ull suffix matters, as 6
    // << 30 does not fit an int.
    const QList<GraphicsAdapter> adapters{{QStringLiteral("NVIDIA GeForce GTX 1060 6GB"), 6ull << 30, 8ull << 30},
                                          {QStringLiteral("Intel(R) UHD Graphics 600"), 128ull << 20, 4ull << 30}};
    // The constructor publishes the statuses, so they can be read straight after it. The first
    // adapter's names carry no number and the second's start with GPU2.
    WindowsSystemInfo info(QStringLiteral("Intel(R) Core(TM) i5-8400 CPU @ 2.80GHz"), adapters, m_cpuTable, m_gpuTable);
    QCOMPARE(GlobalConsole::getStatus(QStringLiteral("GPU")), QStringLiteral("NVIDIA GeForce GTX 1060 6GB"));
    QCOMPARE(GlobalConsole::getStatus(QStringLiteral("GPU Dedicated")), QStringLiteral("6144Mb"));
    QCOMPARE(GlobalConsole::getStatus(QStringLiteral("GPU Shared")), QStringLiteral("8192Mb"));
    QCOMPARE(GlobalConsole::getStatus(QStringLiteral("GPU2")), QStringLiteral("Intel(R) UHD Graphics 600"));
    QCOMPARE(GlobalConsole::getStatus(QStringLiteral("GPU2 Dedicated")), QStringLiteral("128Mb"));
    QCOMPARE(GlobalConsole::getStatus(QStringLiteral("GPU2 Shared")), QStringLiteral("4096Mb"));
    // The first adapter's 9859 is taken, not the 400 of the UHD 600. The adapter's name is
    // reported as given, while cpuName below is the normalised form.
    QCOMPARE(info.gpuMark(), 9859);
    QCOMPARE(info.gpuName(), QStringLiteral("NVIDIA GeForce GTX 1060 6GB"));
    QCOMPARE(info.cpuMark(), 9214);
    QCOMPARE(info.cpuName(), QStringLiteral("Intel Core i5-8400"));
    QCOMPARE(GlobalConsole::getStatus(QStringLiteral("CPUMark")), QStringLiteral("9214"));
    QCOMPARE(GlobalConsole::getStatus(QStringLiteral("GPUMark")), QStringLiteral("9859"));
}

void RatingTest::listedAdapterBeatsUnlisted()
{
    // The spy has to exist before the constructor runs, because the statuses are sent during
    // construction.
    QSignalSpy statuses(GlobalConsole::Instance(), &GlobalConsole::updatedStatus);
    const QList<GraphicsAdapter> adapters{{QStringLiteral("Matrox G200eR"), 0, 0},
                                          {QStringLiteral("Intel(R) HD Graphics 520"), 0, 0}};
    WindowsSystemInfo info(QString(), adapters, m_cpuTable, m_gpuTable);
    // The first adapter has no mark, so the second supplies both name and mark.
    QCOMPARE(info.gpuName(), QStringLiteral("Intel(R) HD Graphics 520"));
    QCOMPARE(info.gpuMark(), 920);
    int markReports = 0;
    for (const QList<QVariant> &update : statuses)
        markReports += update.first().toString() == QLatin1String("GPUMark");
    QCOMPARE(markReports, 1);

    // No listed adapter: every line, each ending with CR LF, and no mark.
    WindowsSystemInfo unrated(QString(), {{QStringLiteral("Matrox G200eR"), 0, 0}, {QStringLiteral("Other"), 0, 0}},
                              m_cpuTable, m_gpuTable);
    QCOMPARE(unrated.gpuName(), QStringLiteral("Matrox G200eR\r\nOther\r\n"));
    QCOMPARE(unrated.gpuMark(), -1);
    // With no adapters the name is empty, without even a line end.
    WindowsSystemInfo none(QString(), {}, m_cpuTable, m_gpuTable);
    QCOMPARE(none.gpuMark(), -1);
    QVERIFY(none.gpuName().isEmpty());
}

void RatingTest::unknownProcessor()
{
    // The normalised name still reaches the CPU status, but without a table entry cpuName stays
    // empty and no CPUMark status is made. The last check relies on init, since other tests do
    // publish CPUMark.
    WindowsSystemInfo info(QStringLiteral("Imaginary(TM) X9 CPU @ 9GHz"), {}, m_cpuTable, m_gpuTable);
    QCOMPARE(info.cpuMark(), -1);
    QVERIFY(info.cpuName().isEmpty());
    QCOMPARE(GlobalConsole::getStatus(QStringLiteral("CPU")), QStringLiteral("Imaginary X9"));
    QVERIFY(!GlobalConsole::getStatusNames().contains(QStringLiteral("CPUMark")));
}

void RatingTest::shippedTables()
{
    for (const QString &path : {QStringLiteral(":/benchmarks/cpu.txt"), QStringLiteral(":/benchmarks/gpu.txt")}) {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QVERIFY(lines.size() > 10);
        // The files end with a line feed, so the split leaves one empty piece at the end, which
        // mid drops.
        for (const QByteArray &line : lines.mid(0, lines.size() - 1)) {
            QVERIFY2(line.endsWith('\r'), line.constData());
            if (line.startsWith("# ")) {
                QVERIFY2(!line.contains('\t'), line.constData()); // a note must never load as a row
                continue;
            }
            const QList<QByteArray> parts = line.chopped(1).split('\t');
            QCOMPARE(parts.size(), 2);
            bool number = false;
            // toInt gives 0 for text that is not a number, so requiring a positive mark together
            // with the flag keeps such rows out of the shipped files.
            QVERIFY(parts.at(1).toInt(&number) > 0 && number);
        }
    }
    const QMap<QString, int> cpu = WindowsSystemInfo::loadTable(QStringLiteral(":/benchmarks/cpu.txt"));
    QCOMPARE(WindowsSystemInfo::lookUp(cpu, QStringLiteral("Intel Core i5-8400")), 9214);
    QCOMPARE(WindowsSystemInfo::lookUp(cpu, QStringLiteral("AMD Ryzen 5 3600")), 17858);
    const QMap<QString, int> gpu = WindowsSystemInfo::loadTable(QStringLiteral(":/benchmarks/gpu.txt"));
    QCOMPARE(WindowsSystemInfo::lookUp(gpu, QStringLiteral("GeForce GTX 1060")), 9859);
    QCOMPARE(WindowsSystemInfo::lookUp(gpu, QStringLiteral("GeForce GTX 1060 3GB")), 9681);
}

void RatingTest::adaptersFromDrmFolder()
{
    const QString drm = m_dir.filePath(QStringLiteral("drm"));
    // A QVERIFY that fails in here returns from the lambda only; the test is still counted as
    // failed. The parent folders are made first because QFile does not create them.
    const auto write = [&](const QString &relative, const QByteArray &content) {
        QVERIFY(QDir().mkpath(QFileInfo(drm + '/' + relative).absolutePath()));
        QFile file(drm + '/' + relative);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    // card10 is written before card0, but the result must list card0 first. The ids carry a 0x
    // prefix and a line end, as the system's files do.
    write(QStringLiteral("card10/device/vendor"), "0x1002\n");
    write(QStringLiteral("card10/device/device"), "0x67df\n");
    write(QStringLiteral("card10/device/mem_info_vram_total"), "8589934592\n");
    write(QStringLiteral("card0/device/vendor"), "0x8086\n");
    write(QStringLiteral("card0/device/device"), "0x5917\n");
    write(QStringLiteral("card0-eDP-1/status"), "connected\n"); // a connector, not an adapter
    // A render node is no card folder, so it must not count as a third adapter.
    write(QStringLiteral("renderD128/dev"), "226:128\n");

    const QList<GraphicsAdapter> adapters = MachineDescription::graphicsAdapters(drm);
    QCOMPARE(adapters.size(), 2);
    // Named from the PCI id database where the system has one, by their ids otherwise.
    QVERIFY(adapters.at(0).name.contains(QStringLiteral("5917")) || adapters.at(0).name.startsWith(QStringLiteral("Intel")));
    // 8589934592 bytes is 8 << 30; the figure also shows that the second entry is card10.
    QCOMPARE(adapters.at(1).dedicatedBytes, 8589934592ull);
    QVERIFY(MachineDescription::graphicsAdapters(m_dir.filePath(QStringLiteral("absent"))).isEmpty());

    // The layout of the PCI id list: vendors start at the margin, their devices follow after one
    // tab, and subsystems after two.
    const QString ids = QStringLiteral("# comment\n"
                                       "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
                                       "\t67df  Ellesmere [Radeon RX 470/480/570/570X/580/580X/590]\n"
                                       "\t\t1002 0b31  Radeon RX 580\n"
                                       "10de  NVIDIA Corporation\n"
                                       "\t1c03  GP106 [GeForce GTX 1060 6GB]\n"
                                       "\t1c04  GP106 board\n"
                                       "8086  Intel Corporation\n");
    // The device's bracketed text is preferred as the readable name, and the vendor is shortened
    // to NVIDIA.
    QCOMPARE(MachineDescription::adapterNameFromIds(ids, QStringLiteral("10de"), QStringLiteral("1c03")),
             QStringLiteral("NVIDIA GeForce GTX 1060 6GB"));
    // Without brackets the whole device text is used, and the vendor id matches in capitals too.
    QCOMPARE(MachineDescription::adapterNameFromIds(ids, QStringLiteral("10DE"), QStringLiteral("1c04")),
             QStringLiteral("NVIDIA GP106 board"));
    QCOMPARE(MachineDescription::adapterNameFromIds(ids, QStringLiteral("1002"), QStringLiteral("67df")),
             QStringLiteral("AMD Radeon RX 470/480/570/570X/580/580X/590"));
    // 0b31 stands only on a two-tab subsystem line, which must not be taken for a device.
    QVERIFY(MachineDescription::adapterNameFromIds(ids, QStringLiteral("1002"), QStringLiteral("0b31")).isEmpty());
    // The vendor is listed but has no devices below it, so the answer is empty and not the
    // vendor's name alone.
    QVERIFY(MachineDescription::adapterNameFromIds(ids, QStringLiteral("8086"), QStringLiteral("5917")).isEmpty());
}

void RatingTest::processorBrandFromCpuInfo_data()
{
    QTest::addColumn<QByteArray>("cpuInfo");
    QTest::addColumn<QString>("brand");
    const QByteArray x86 = "processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu family\t: 25\n"
                           "model name\t: AMD Ryzen 7 5800X 8-Core Processor            \nflags\t\t: fpu vme\n\n"
                           "processor\t: 1\nmodel name\t: Second Core Is Not Read\n";
    QTest::newRow("first core's model name, padding trimmed") << x86 << QStringLiteral("AMD Ryzen 7 5800X 8-Core Processor");
    // Only the first colon separates the label from the value; later ones belong to the brand.
    QTest::newRow("a brand with its own colon")
        << QByteArray("model name\t: Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz: rev 1\n")
        << QStringLiteral("Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz: rev 1");
    QTest::newRow("the last line without a line end") << QByteArray("model name : Oxide Virtual Turin-like Processor")
                                                       << QStringLiteral("Oxide Virtual Turin-like Processor");
    QTest::newRow("an architecture without model names")
        << QByteArray("processor\t: 0\nBogoMIPS\t: 48.00\nCPU implementer\t: 0x41\n") << QString();
    QTest::newRow("an empty file") << QByteArray() << QString();
}

void RatingTest::processorBrandFromCpuInfo()
{
    QFETCH(QByteArray, cpuInfo);
    QFETCH(QString, brand);
    const QString path = m_dir.filePath(QStringLiteral("cpuinfo"));
    QFile file(path);
    // Each row writes the same file anew, so nothing of a longer earlier row may remain behind a
    // shorter one.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(cpuInfo);
    // Closed before the read so that the buffered bytes are in the file.
    file.close();
    QCOMPARE(MachineDescription::processorBrand(path), brand);
    QVERIFY(MachineDescription::processorBrand(m_dir.filePath(QStringLiteral("absent"))).isEmpty());
}

QTEST_GUILESS_MAIN(RatingTest)
#include "tst_rating.moc"
