#pragma once

#include "devices/DeviceInfo.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <mutex>

class KorvantisDevice;

// The rules that turn a found device into the record the engine offers and starts.
namespace DeviceFinder {

const QString KorvantisModel = QStringLiteral("Korvantis");
const QString VirtualModel = QStringLiteral("Virtual");
const QString GeneratorName = QStringLiteral("GeneratorDevice");
const QString EdfPlayerName = QStringLiteral("EDFVirtualDevice");

// Belts advertise names starting with "FL2" (any case).
bool isBeltName(const QString &advertisedName);

// The text strictly between the first "(" and the last ")" when the "(" is not the first
// character and at least two characters lie between them; otherwise the whole name.
QString serialNumberFromName(const QString &name);

// Channel count -> sample rate the device runs at with that many channels; empty for counts
// the devices do not offer.
QMap<qint32, float> channelModesFor(int channelCount);

// Channel names of a headset or belt running `count` channels; empty for other counts.
QStringList channelNamesFor(int count, const QString &deviceName);

// The record of a Bluetooth device named `name` that delivers `channelCount` channels.
DeviceInfo bluetoothRecord(const QString &name, int channelCount);

// The records of the two virtual devices.
DeviceInfo generatorRecord(const QStringList &channelNames);
DeviceInfo edfPlayerRecord(const QStringList &channelNames);

} // namespace DeviceFinder

// The devices reported since the last search began: their records in the order found, and the
// device objects by name. Written on the discovery thread, read on the engine's and the API's
// threads, so every access takes the lock.
class FoundDevices
{
public:
    // Forgets everything and hands back the device objects that were held.
    QList<KorvantisDevice *> clear();
    // Enters the device object under the name (replacing an older entry of that name, which is
    // handed back so the caller can dispose of it) and, when `record` is set, appends the record.
    KorvantisDevice *add(const QString &name, KorvantisDevice *device, const DeviceInfo *record);

    QList<DeviceInfo> records() const;
    QList<KorvantisDevice *> devices() const;
    KorvantisDevice *device(const QString &name) const;
    int count() const;

private:
    mutable std::mutex m_mutex;
    QList<DeviceInfo> m_records;
    QMap<QString, KorvantisDevice *> m_devices;
};
