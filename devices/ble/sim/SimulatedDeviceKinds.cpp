/*
 * Turns a scenario's JSON description into a concrete simulated peripheral. One template serves
 * both kinds, since they share the setter names it calls, and registration ties each instantiation
 * to its kind name.
 */
#include "devices/ble/sim/SimulatedDeviceKinds.h"

#include "devices/ble/backend/sim/SimulatedScenario.h"
#include "devices/ble/sim/SimulatedBelt.h"
#include "devices/ble/sim/SimulatedHeadset.h"

#include <QJsonObject>

namespace {

template <typename Peripheral>
SimulatedPeripheral *make(const QString &name, const QBluetoothAddress &address,
                          const QJsonObject &description, QString *)
{
    auto *peripheral = new Peripheral(name, address);
    // Set only when the key is present, so otherwise the peripheral keeps the level it was built
    // with.
    if (description.contains(QStringLiteral("batteryLevel")))
        peripheral->setBatteryLevel(description.value(QStringLiteral("batteryLevel")).toInt());
    peripheral->setRateFactor(description.value(QStringLiteral("rateFactor")).toDouble(1.0));
    peripheral->setDropEvery(description.value(QStringLiteral("dropEvery")).toInt(0));
    return peripheral;
}

} // namespace

void registerSimulatedDeviceKinds()
{
    SimulatedScenario::registerKind(QStringLiteral("headset"), make<SimulatedHeadset>);
    SimulatedScenario::registerKind(QStringLiteral("belt"), make<SimulatedBelt>);
}
