/*
 * Drives the desktop views against simulated Bluetooth peripherals and checks what they show. The
 * set-up names a scenario file in the simulation variable and resets the backend before the model
 * is made; both tests then share that model, its engine and the simulated world. Each test finds a
 * device by name, starts it, waits for the widgets to follow and stops it again. Device data
 * arrives through the event loop, so checks that depend on it poll with a time-out.
 */
#include "ViewsFixture.h"

#include <QPushButton>

#include <memory>
#include <vector>

#include "common/TestSupport.h"
#include "desktop/views/BatteryWidget.h"
#include "desktop/views/CustomRhythmsWidget.h"
#include "desktop/views/GaugeViewer.h"
#include "desktop/views/HeadEEGWidget.h"
#include "desktop/views/HeadQualityWidget.h"
#include "desktop/views/KorvantisDeviceButton.h"
#include "desktop/views/RhythmsViewer.h"
#include "desktop/views/SignalViewerWidget.h"
#include "desktop/views/SpectrumViewerWidget.h"
#include "devices/ble/backend/BleBackend.h"
#include "devices/ble/backend/sim/SimulatedWorld.h"
#include "devices/ble/sim/SimulatedBelt.h"
#include "devices/ble/sim/SimulatedDeviceKinds.h"

// The views with the simulated peripherals the program meets when TAVLIX_BLE_SIMULATION names a
// scenario: a headset whose battery reads 57 % and a belt that measures impedance.
namespace {

const QString HeadsetName = QStringLiteral("Korvantis-8 (5A57)");
const QString BeltName = QStringLiteral("FL2 (B0B2)");
// The limit for one polled wait. A wait ends as soon as its condition holds, so the full 20 s pass
// only when a test is failing.
constexpr int WaitMs = 20000;

// Every view with the frame's header.
std::vector<std::unique_ptr<DeviceHeaderedWidget>> everyHeaderedView(KorvantisModel *model)
{
    // No parent is passed to the views, so the vector owns them and destroys them when it goes out
    // of scope in the test.
    std::vector<std::unique_ptr<DeviceHeaderedWidget>> views;
    views.emplace_back(new SignalViewerWidget(model));
    views.emplace_back(new SpectrumViewerWidget(model));
    views.emplace_back(new HeadQualityWidget(model));
    views.emplace_back(new RhythmsViewer(model));
    views.emplace_back(new GaugeViewer(model, true));
    views.emplace_back(new GaugeViewer(model, false));
    views.emplace_back(new CustomRhythmsWidget(model));
    return views;
}

// Gives one text per view, made of its class name and level, so that a failed list comparison
// tells which view differs. The two GaugeViewer entries share a class name and are told apart by
// position only.
QStringList batteryLevels(const std::vector<std::unique_ptr<DeviceHeaderedWidget>> &views)
{
    QStringList levels;
    for (const auto &view : views)
        levels << QStringLiteral("%1 %2").arg(QLatin1String(view->metaObject()->className())).arg(view->batteryIndicator()->value());
    return levels;
}

// The list batteryLevels must give when all views show `level`. Format and order are the same
// there, so change both together.
QStringList expectedLevels(const std::vector<std::unique_ptr<DeviceHeaderedWidget>> &views, int level)
{
    QStringList levels;
    for (const auto &view : views)
        levels << QStringLiteral("%1 %2").arg(QLatin1String(view->metaObject()->className())).arg(level);
    return levels;
}

} // namespace

class SimulatedDevicesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void headsetBatteryEverywhere();
    void beltImpedanceButton();

private:
    DeviceInfo found(const QString &name);
    SimulatedWorld *world() const { return BleBackend::current()->world(); }

    // Made once in initTestCase and used by both tests, so a device one test leaves running would
    // still run in the next.
    KorvantisModel *m_model = nullptr;
};

void SimulatedDevicesTest::initTestCase()
{
    // The order matters: the device kinds and the variable are in place before the backend is
    // reset and the model made, so that the search meets the scenario's peripherals.
    registerSimulatedDeviceKinds();
    qputenv(BleBackend::SimulationVariable, TestSupport::fixturePath(QStringLiteral("simulation/views.json")).toUtf8());
    BleBackend::reset();
    m_model = ViewsFixture::makeModel();
    LanguageContext::setLanguage(QStringLiteral("en_US"));
    // A failure here keeps the tests from running; beltImpedanceButton uses the world's pointer
    // without a check of its own.
    QVERIFY(world());
}

// Starts a search only if the name is not listed yet, then polls the list. After a time-out it
// returns a default DeviceInfo, whose empty name fails the caller's name comparison, so the result
// of the wait can be dropped.
DeviceInfo SimulatedDevicesTest::found(const QString &name)
{
    CortexCore *core = m_model->core();
    auto named = [core, &name] {
        for (const DeviceInfo &info : core->getFoundDevices()) {
            if (info.name == name)
                return info;
        }
        return DeviceInfo();
    };
    if (named().name.isEmpty())
        core->startDeviceSearch();
    (void)QTest::qWaitFor([&named] { return !named().name.isEmpty(); }, WaitMs);
    return named();
}

// The entry and every header show the level the headset reports, also a header opened after it
// came.
void SimulatedDevicesTest::headsetBatteryEverywhere()
{
    CortexCore *core = m_model->core();
    const auto before = everyHeaderedView(m_model);
    // A level of -1 means that no level is known, as before a start and after a stop.
    for (const auto &view : before)
        QCOMPARE(view->batteryIndicator()->value(), -1);
    const DeviceInfo headset = found(HeadsetName);
    QCOMPARE(headset.name, HeadsetName);
    KorvantisDeviceButton entry(headset);
    entry.mainButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(core->isDeviceStarted(), WaitMs);
    QCOMPARE(core->getCurrentDevice().name, HeadsetName);

    // The entry may have no battery indicator yet, so each poll tests the pointer before it reads
    // the value.
    QTRY_VERIFY_WITH_TIMEOUT(entry.battery() && entry.battery()->value() == 57, WaitMs);
    QVERIFY(!entry.battery()->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(batteryLevels(before), expectedLevels(before, 57), WaitMs);
    QCOMPARE(core->getCurrentDevice().battery, 57);
    const auto after = everyHeaderedView(m_model);
    // Compared without a wait: a header made after the level came must show it at once.
    QCOMPARE(batteryLevels(after), expectedLevels(after, 57));
    entry.resize(entry.sizeHint());
    ViewsFixture::saveScreenshot(&entry, QStringLiteral("device_entry_running"));

    core->stopDevice();
    QTRY_COMPARE_WITH_TIMEOUT(batteryLevels(before), expectedLevels(before, -1), WaitMs);
}

// The belt measures impedance: the head map's button shows, and switches the belt between its
// impedance records and its data stream.
void SimulatedDevicesTest::beltImpedanceButton()
{
    CortexCore *core = m_model->core();
    HeadQualityWidget view(m_model);
    QVERIFY(view.impedanceButton()->isHidden());
    const DeviceInfo belt = found(BeltName);
    QCOMPARE(belt.name, BeltName);
    QVERIFY(core->startDevice(belt, {}, -1));
    QTRY_VERIFY_WITH_TIMEOUT(core->isDeviceStarted(), WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!view.impedanceButton()->isHidden(), WaitMs);
    // The simulated belt itself tells which mode it is in, independently of what the view shows.
    // The cast gives null if the peripheral of that name is not a belt.
    auto *peripheral = qobject_cast<SimulatedBelt *>(world()->findPeripheral(BeltName));
    QVERIFY(peripheral);
    QTRY_COMPARE_WITH_TIMEOUT(peripheral->mode(), SimulatedBelt::Mode::Streaming, WaitMs);

    view.impedanceButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(peripheral->mode(), SimulatedBelt::Mode::Impedance, WaitMs);
    // The belt can be in impedance mode before its first record reaches the view, so the values
    // are waited for separately.
    QTRY_VERIFY_WITH_TIMEOUT(view.headMap()->valuesShown(), WaitMs);
    QCOMPARE(view.headMap()->unit(), QStringLiteral("K"));
    // The belt reports 5 kΩ upwards in steps of 1 kΩ per channel.
    const QList<double> values = view.headMap()->values();
    QVERIFY(values.size() >= 2);
    QCOMPARE(values.at(0), 5.0);
    QCOMPARE(values.at(1), 6.0);
    view.resize(300, 332);
    ViewsFixture::saveScreenshot(&view, QStringLiteral("head_impedance_belt"));

    view.impedanceButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(peripheral->mode(), SimulatedBelt::Mode::Streaming, WaitMs);
    const QStringList commands = peripheral->commands();
    const int impedance = commands.lastIndexOf(QStringLiteral("impedance"));
    // An index of -1 (never sent) or 0 (nothing sent before it) fails. The command right after the
    // last impedance must begin with start: "start, impedance, start" passes, "start, impedance,
    // stop, start" does not.
    QVERIFY2(impedance > 0 && commands.mid(impedance + 1).join(QLatin1Char(' ')).startsWith(QStringLiteral("start")),
             qPrintable(commands.join(QStringLiteral(", "))));
    // Quality values switch the map back.
    QTRY_VERIFY_WITH_TIMEOUT(!view.headMap()->valuesShown(), WaitMs);

    // Stopped while measuring: the button hides switched off, and the next start streams.
    view.impedanceButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(peripheral->mode(), SimulatedBelt::Mode::Impedance, WaitMs);
    core->stopDevice();
    QTRY_VERIFY_WITH_TIMEOUT(view.impedanceButton()->isHidden(), WaitMs);
    QVERIFY(!view.impedanceButton()->isChecked());
    QVERIFY(core->startDevice(belt, {}, -1));
    QTRY_VERIFY_WITH_TIMEOUT(!view.impedanceButton()->isHidden(), WaitMs);
    QVERIFY(!view.impedanceButton()->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(peripheral->mode(), SimulatedBelt::Mode::Streaming, WaitMs);

    core->stopDevice();
    QTRY_VERIFY_WITH_TIMEOUT(view.impedanceButton()->isHidden(), WaitMs);
}

QTEST_MAIN(SimulatedDevicesTest)
#include "tst_views_simulated.moc"
