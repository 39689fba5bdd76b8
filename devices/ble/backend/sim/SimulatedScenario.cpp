/*
 * Turns a JSON scenario into peripherals of a simulated world. loadFile() parses the file and
 * passes the object to load(), which has readPeripheral() build each description: a maker looked
 * up by kind creates the object, then applyCommonKeys() and readServices() add what does not
 * depend on the kind. Failures travel back as false or null with a text in error, which names the
 * peripheral where its name is known. The table of makers is shared by the whole process, so the
 * code here holds kindsMutex whenever it calls kinds().
 */
#include "devices/ble/backend/sim/SimulatedScenario.h"

#include "devices/ble/backend/sim/SimulatedPeripheral.h"
#include "devices/ble/backend/sim/SimulatedWorld.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QUuid>

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Needs nothing from the description and reports no error, hence the unnamed parameters. The
// caller owns the result.
SimulatedPeripheral *makeGeneric(const QString &name, const QBluetoothAddress &address,
                                 const QJsonObject &, QString *)
{
    return new SimulatedPeripheral(name, address);
}

// Guards the table behind kinds(), which does not lock by itself: hold this for as long as the
// returned reference is in use.
std::mutex kindsMutex;

// The kinds a scenario may name. New kinds of peripheral are added here.
QMap<QString, SimulatedScenario::PeripheralMaker> &kinds()
{
    // Built on the first call, so a registerKind() run while another file's static objects are
    // being set up already finds the table.
    static QMap<QString, SimulatedScenario::PeripheralMaker> table{
        {QStringLiteral("generic"), makeGeneric},
    };
    return table;
}

// Returns false so that a caller can report and leave in one statement. A null error means the
// caller does not want the text.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// "180f", "0x180f" or a full UUID with or without braces; null when unreadable.
QBluetoothUuid readUuid(const QString &text)
{
    QString hex = text.trimmed();
    if (hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        hex = hex.mid(2);
    // Up to four digits are a 16-bit UUID: "0x180F" loses its prefix and becomes 0x180f. Empty
    // text, as from a missing key, fails in toUInt() and gives the null UUID. Anything longer must
    // be a full UUID, so "0000180f" is not accepted as a short one.
    if (hex.size() <= 4) {
        bool ok = false;
        const uint value = hex.toUInt(&ok, 16);
        return ok ? QBluetoothUuid(quint16(value)) : QBluetoothUuid();
    }
    return QBluetoothUuid(QUuid(hex));
}

// Adds flags to *properties without clearing it, so the caller passes an empty set. After a
// failure it may hold the flags of the names before the unknown one.
bool readProperties(const QJsonArray &names, QLowEnergyCharacteristic::PropertyTypes *properties,
                    QString *error)
{
    static const QMap<QString, QLowEnergyCharacteristic::PropertyType> known{
        {QStringLiteral("read"), QLowEnergyCharacteristic::Read},
        {QStringLiteral("write"), QLowEnergyCharacteristic::Write},
        {QStringLiteral("writeNoResponse"), QLowEnergyCharacteristic::WriteNoResponse},
        {QStringLiteral("notify"), QLowEnergyCharacteristic::Notify},
        {QStringLiteral("indicate"), QLowEnergyCharacteristic::Indicate},
    };
    for (const QJsonValue &name : names) {
        // An entry that is not a string reads as empty text and is refused here too.
        if (!known.contains(name.toString()))
            return fail(error, QStringLiteral("unknown property \"%1\"").arg(name.toString()));
        *properties |= known.value(name.toString());
    }
    return true;
}

// Services are added one by one, so after a failure the peripheral keeps the earlier ones;
// readPeripheral() then deletes it. A missing array reads as empty and succeeds.
bool readServices(const QJsonArray &services, SimulatedPeripheral *peripheral, QString *error)
{
    for (const QJsonValue &serviceValue : services) {
        const QJsonObject serviceObject = serviceValue.toObject();
        SimulatedService service;
        service.uuid = readUuid(serviceObject.value(QStringLiteral("uuid")).toString());
        if (service.uuid.isNull())
            return fail(error, QStringLiteral("a service has no valid \"uuid\""));
        const QJsonArray characteristics =
            serviceObject.value(QStringLiteral("characteristics")).toArray();
        for (const QJsonValue &characteristicValue : characteristics) {
            const QJsonObject object = characteristicValue.toObject();
            const QBluetoothUuid uuid = readUuid(object.value(QStringLiteral("uuid")).toString());
            if (uuid.isNull())
                return fail(error, QStringLiteral("a characteristic of %1 has no valid \"uuid\"")
                                       .arg(service.uuid.toString()));
            QLowEnergyCharacteristic::PropertyTypes properties;
            if (!readProperties(object.value(QStringLiteral("properties")).toArray(), &properties,
                                error))
                return false;
            // Two digits make a byte: "57" is the single byte 0x57. A missing key gives an empty
            // value.
            const QByteArray value = QByteArray::fromHex(
                object.value(QStringLiteral("value")).toString().toLatin1());
            service.characteristics.append(makeCharacteristic(uuid, properties, value));
        }
        peripheral->addService(service);
    }
    return true;
}

// Starts from the peripheral's present settings and uses each as the default for its key, so
// values set by the maker survive unless the scenario names them. With only "delayMs": 50 given,
// the number of reports and the interval stay as they were.
void applyCommonKeys(const QJsonObject &description, SimulatedPeripheral *peripheral)
{
    const QJsonObject advertisingObject = description.value(QStringLiteral("advertising")).toObject();
    SimulatedPeripheral::Advertising advertising = peripheral->advertising();
    advertising.enabled = advertisingObject.value(QStringLiteral("enabled")).toBool(advertising.enabled);
    advertising.delayMs = advertisingObject.value(QStringLiteral("delayMs")).toInt(advertising.delayMs);
    advertising.reports = advertisingObject.value(QStringLiteral("reports")).toInt(advertising.reports);
    advertising.intervalMs =
        advertisingObject.value(QStringLiteral("intervalMs")).toInt(advertising.intervalMs);
    peripheral->setAdvertising(advertising);

    const QJsonObject timingObject = description.value(QStringLiteral("timing")).toObject();
    SimulatedPeripheral::Timing timing = peripheral->timing();
    timing.connectMs = timingObject.value(QStringLiteral("connectMs")).toInt(timing.connectMs);
    timing.serviceDiscoveryMs =
        timingObject.value(QStringLiteral("serviceDiscoveryMs")).toInt(timing.serviceDiscoveryMs);
    timing.detailsMs = timingObject.value(QStringLiteral("detailsMs")).toInt(timing.detailsMs);
    timing.readMs = timingObject.value(QStringLiteral("readMs")).toInt(timing.readMs);
    timing.writeMs = timingObject.value(QStringLiteral("writeMs")).toInt(timing.writeMs);
    peripheral->setTiming(timing);

    // Faults are not merged like the settings above: a missing key sets false or 0, whatever the
    // maker chose.
    const QJsonObject faults = description.value(QStringLiteral("faults")).toObject();
    peripheral->setSilent(faults.value(QStringLiteral("silent")).toBool(false));
    peripheral->setConnectFailures(faults.value(QStringLiteral("connectFailures")).toInt(0));
    peripheral->setServiceDiscoveryFails(
        faults.value(QStringLiteral("serviceDiscoveryFails")).toBool(false));
    peripheral->setDisconnectAfterMs(faults.value(QStringLiteral("disconnectAfterMs")).toInt(0));
}

// Returns a new peripheral that the caller owns, or null with the reason in error.
SimulatedPeripheral *readPeripheral(const QJsonObject &description, QString *error)
{
    const QString name = description.value(QStringLiteral("name")).toString();
    const QBluetoothAddress address(description.value(QStringLiteral("address")).toString());
    // An empty name is accepted as long as the key is present; only a missing key is an error.
    if (name.isEmpty() && !description.contains(QStringLiteral("name"))) {
        fail(error, QStringLiteral("a peripheral has no \"name\""));
        return nullptr;
    }
    if (address.isNull()) {
        fail(error, QStringLiteral("peripheral \"%1\" has no valid \"address\"").arg(name));
        return nullptr;
    }
    const QString kind = description.value(QStringLiteral("kind")).toString(QStringLiteral("generic"));
    SimulatedScenario::PeripheralMaker maker;
    {
        // The lock covers just the copying of the maker. The maker runs after it is released, so
        // one that calls registerKind() does not deadlock on this non-recursive mutex. An unknown
        // kind yields an empty function, which the test below catches.
        std::lock_guard<std::mutex> locker(kindsMutex);
        maker = kinds().value(kind);
    }
    if (!maker) {
        fail(error, QStringLiteral("peripheral \"%1\" has the unknown kind \"%2\"").arg(name, kind));
        return nullptr;
    }
    // Collected apart so that the peripheral's name can be put in front, and so that the maker
    // gets a valid pointer even when error is null.
    QString makerError;
    std::unique_ptr<SimulatedPeripheral> peripheral(maker(name, address, description, &makerError));
    if (!peripheral) {
        fail(error, QStringLiteral("peripheral \"%1\": %2").arg(name, makerError));
        return nullptr;
    }
    applyCommonKeys(description, peripheral.get());
    QString servicesError;
    if (!readServices(description.value(QStringLiteral("services")).toArray(), peripheral.get(),
                      &servicesError)) {
        fail(error, QStringLiteral("peripheral \"%1\": %2").arg(name, servicesError));
        return nullptr;
    }
    return peripheral.release();
}

} // namespace

// Peripherals made earlier keep their old kind; only later loads see the new maker. Registering
// "generic" replaces the default kind as well.
void SimulatedScenario::registerKind(const QString &kind, const PeripheralMaker &maker)
{
    std::lock_guard<std::mutex> locker(kindsMutex);
    kinds().insert(kind, maker);
}

// The whole scenario is read before the world changes, so a faulty file adds nothing.
bool SimulatedScenario::load(const QJsonObject &scenario, SimulatedWorld *world, QString *error)
{
    // Owns the finished peripherals until all descriptions are read; an early return deletes them.
    std::vector<std::unique_ptr<SimulatedPeripheral>> peripherals;
    const QJsonArray descriptions = scenario.value(QStringLiteral("peripherals")).toArray();
    for (const QJsonValue &description : descriptions) {
        SimulatedPeripheral *peripheral = readPeripheral(description.toObject(), error);
        if (!peripheral)
            return false;
        peripherals.emplace_back(peripheral);
    }
    // Without the key the world keeps its present time-out; a value that is not a number reads as
    // 0.
    if (scenario.contains(QStringLiteral("connectTimeoutMs")))
        world->setConnectTimeoutMs(scenario.value(QStringLiteral("connectTimeoutMs")).toInt());
    // The world takes over each peripheral here, so load() has to run on the world's thread.
    // Peripherals already in the world stay.
    for (std::unique_ptr<SimulatedPeripheral> &peripheral : peripherals)
        world->addPeripheral(peripheral.release());
    return true;
}

bool SimulatedScenario::loadFile(const QString &path, SimulatedWorld *world, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, file.errorString());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A syntax error leaves a null document, so this one test catches both that and valid JSON
    // whose top level is, say, an array. parseError tells the two apart for the message.
    if (!document.isObject())
        return fail(error, parseError.error != QJsonParseError::NoError
                               ? parseError.errorString()
                               : QStringLiteral("the scenario is not a JSON object"));
    return load(document.object(), world, error);
}
