#pragma once

#include <QBluetoothAddress>
#include <QJsonObject>
#include <QString>

#include <functional>

class SimulatedPeripheral;
class SimulatedWorld;

// Fills a simulated world from a JSON scenario:
//
// {
//   "connectTimeoutMs": 20000,
//   "peripherals": [
//     {
//       "kind": "generic",                       (optional; the default)
//       "name": "KR8G (0031)",
//       "address": "00:11:22:33:44:55",
//       "advertising": { "enabled": true, "delayMs": 20, "reports": 1, "intervalMs": 100 },
//       "timing": { "connectMs": 20, "serviceDiscoveryMs": 20, "detailsMs": 10,
//                   "readMs": 5, "writeMs": 5 },
//       "faults": { "silent": false, "connectFailures": 0, "serviceDiscoveryFails": false,
//                   "disconnectAfterMs": 0 },
//       "services": [
//         { "uuid": "180f",
//           "characteristics": [
//             { "uuid": "2a19", "properties": ["read", "notify"], "value": "57" } ] } ]
//     } ]
// }
//
// UUIDs are 16-bit hexadecimal ("180f", "0x180f") or full; values are hexadecimal bytes;
// properties are "read", "write", "writeNoResponse", "notify", "indicate". "connectFailures"
// -1 makes every attempt fail. Every key but "name" and "address" may be left out.
//
// A kind of peripheral is made by its maker from the name, the address and its own keys of the
// description; the keys above are then applied to whatever kind was made ("services" are added
// after the kind's own).
namespace SimulatedScenario {

using PeripheralMaker = std::function<SimulatedPeripheral *(
    const QString &name, const QBluetoothAddress &address, const QJsonObject &description,
    QString *error)>;

// Adds or replaces a kind. Built-in kinds are listed in SimulatedScenario.cpp.
void registerKind(const QString &kind, const PeripheralMaker &maker);

bool load(const QJsonObject &scenario, SimulatedWorld *world, QString *error);
bool loadFile(const QString &path, SimulatedWorld *world, QString *error);

} // namespace SimulatedScenario
