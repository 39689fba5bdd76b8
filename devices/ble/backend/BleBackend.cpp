/*
 * Keeps the one backend that the whole process shares and picks it on demand. current() returns
 * the stored choice or, when there is none, builds one from the environment: a scenario that loads
 * gives a simulated backend, an unset variable or a failed load gives the Qt one. The other static
 * methods replace the stored pointer through choose(). Callers receive a shared pointer, so a
 * backend they hold survives a later switch.
 */
#include "devices/ble/backend/BleBackend.h"

#include "devices/ble/backend/qt/QtBleBackend.h"
#include "devices/ble/backend/sim/SimulatedBackend.h"
#include "devices/ble/backend/sim/SimulatedScenario.h"
#include "devices/ble/backend/sim/SimulatedWorld.h"
#include "toolkit/console/GlobalConsole.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <mutex>

namespace {

// Also held while backendFromEnvironment() runs. It is not recursive, so nothing called from there
// may call back into current() or choose().
std::mutex backendMutex;
std::shared_ptr<BleBackend> chosenBackend;

// The scenario's world belongs to the application object, on its thread, so that peripherals
// keep answering whichever thread made the first Bluetooth object.
void giveToApplication(SimulatedWorld *world)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    // An object can be pushed to another thread only from its own thread and only without a
    // parent, so the move comes before the parenting.
    if (world->thread() != application->thread())
        world->moveToThread(application->thread());
    // A parent and its child must share a thread, so setParent() is queued to run in the
    // application's event loop.
    QMetaObject::invokeMethod(
        application, [world, application] { world->setParent(application); }, Qt::QueuedConnection);
}

std::shared_ptr<BleBackend> backendFromEnvironment()
{
    const QString scenario = qEnvironmentVariable(BleBackend::SimulationVariable);
    if (scenario.isEmpty())
        return std::make_shared<QtBleBackend>();

    auto *world = new SimulatedWorld;
    QString error;
    if (!SimulatedScenario::loadFile(scenario, world, &error)) {
        delete world;
        GlobalConsole::writeLine(QStringLiteral("BLE simulation: cannot use scenario %1 (%2); "
                                                "using the Bluetooth radio")
                                     .arg(scenario, error));
        return std::make_shared<QtBleBackend>();
    }
    GlobalConsole::writeLine(QStringLiteral("BLE simulation active: scenario %1, %2 peripherals")
                                 .arg(scenario)
                                 .arg(world->peripherals().size()));
    giveToApplication(world);
    return std::make_shared<SimulatedBackend>(world);
}

void choose(std::shared_ptr<BleBackend> backend)
{
    std::lock_guard<std::mutex> locker(backendMutex);
    chosenBackend = std::move(backend);
}

} // namespace

std::shared_ptr<BleBackend> BleBackend::current()
{
    std::lock_guard<std::mutex> locker(backendMutex);
    if (!chosenBackend)
        chosenBackend = backendFromEnvironment();
    return chosenBackend;
}

void BleBackend::useQt()
{
    choose(std::make_shared<QtBleBackend>());
}

void BleBackend::useSimulation(SimulatedWorld *world)
{
    choose(std::make_shared<SimulatedBackend>(world));
}

void BleBackend::reset()
{
    choose(nullptr);
}
