#pragma once

#include <QString>

#include <memory>

class BleCentral;
class BleScanner;
class QBluetoothDeviceInfo;
class QObject;
class SimulatedWorld;

// Makes the Bluetooth objects of one kind: the Qt stack (the default) or the simulated world.
// The choice is process-wide: tests make it in code; the program uses the simulation when the
// environment variable TAVLIX_BLE_SIMULATION names a scenario file (see SimulatedScenario.h).
class BleBackend
{
public:
    static constexpr const char *SimulationVariable = "TAVLIX_BLE_SIMULATION";

    virtual ~BleBackend() = default;

    virtual QString name() const = 0;
    virtual BleScanner *createScanner(QObject *parent = nullptr) = 0;
    virtual BleCentral *createCentral(const QBluetoothDeviceInfo &device,
                                      QObject *parent = nullptr) = 0;
    // The simulated world behind this backend, or null for the radio.
    virtual SimulatedWorld *world() const { return nullptr; }

    // The chosen backend; on first use without a choice, the environment decides (a console
    // line tells when the simulation is active). Any thread.
    static std::shared_ptr<BleBackend> current();

    // Objects made afterwards use the Qt stack.
    static void useQt();
    // Objects made afterwards live in `world`, which must outlive all of them.
    static void useSimulation(SimulatedWorld *world);
    // Forgets the choice, so the next current() reads the environment again.
    static void reset();
};
