/*
 * Builds device description records from advertised names and channel counts, and keeps the
 * devices found in a scan. The DeviceFinder functions hold no state: bluetoothRecord combines the
 * serial number and channel modes derived by its neighbours, while two others describe virtual
 * sources. FoundDevices holds a name-to-device map and a record list under one mutex, and hands
 * displaced pointers back to the caller instead of deleting them.
 */
#include "core/engine/DeviceFinder.h"

#include "devices/KorvantisDevice.h"

namespace DeviceFinder {

bool isBeltName(const QString &advertisedName)
{
    return advertisedName.startsWith(QStringLiteral("FL2"), Qt::CaseInsensitive);
}

// Takes the text between the first '(' and the last ')'. At least two characters must lie between
// them and one before them: "X (AB)" gives "AB" (open 2, close 5), but "X (A)" fails 4 > 4 and
// returns the whole name, as does a name without brackets.
QString serialNumberFromName(const QString &name)
{
    const int open = name.indexOf(QLatin1Char('('));
    const int close = name.lastIndexOf(QLatin1Char(')'));
    if (open >= 1 && close > open + 2)
        return name.mid(open + 1, close - open - 1);
    return name;
}

// The single key repeats the channel count; an unlisted count such as 3 yields an empty map.
QMap<qint32, float> channelModesFor(int channelCount)
{
    switch (channelCount) {
    case 1:
        return {{1, 1000.0f}};
    case 2:
        return {{2, 500.0f}};
    case 4:
        return {{4, 125.0f}};
    case 6:
        return {{6, 125.0f}};
    case 8:
        return {{8, 125.0f}};
    case 16:
        return {{16, 250.0f}};
    default:
        return {};
    }
}

QStringList channelNamesFor(int count, const QString &deviceName)
{
    // Must come before the switch, whose case 1 would otherwise return the general one-channel
    // names.
    if (count == 1 && deviceName.startsWith(QStringLiteral("Gran"), Qt::CaseInsensitive))
        return {QStringLiteral("ECG")};
    switch (count) {
    case 1:
        return KorvantisDevice::KV_ChanNames1;
    case 2:
        return KorvantisDevice::KV_ChanNames2;
    case 4:
        return KorvantisDevice::KV_ChanNames4;
    case 6:
        return KorvantisDevice::KV_ChanNames6;
    case 8:
        return KorvantisDevice::KV_ChanNames8;
    case 16:
        return {QStringLiteral("Fp1"), QStringLiteral("Fp2"), QStringLiteral("F3"),
                QStringLiteral("F4"),  QStringLiteral("C3"),  QStringLiteral("C4"),
                QStringLiteral("P3"),  QStringLiteral("P4"),  QStringLiteral("O1"),
                QStringLiteral("O2"),  QStringLiteral("T7"),  QStringLiteral("T8"),
                QStringLiteral("Fz"),  QStringLiteral("Cz"),  QStringLiteral("Pz"),
                QStringLiteral("Aux")};
    default:
        return {};
    }
}

// For a "Gran" or "Gren" name with 4 channels, only the preferred count drops to 1; channelCount,
// maxChannels and the modes still reflect 4.
DeviceInfo bluetoothRecord(const QString &name, int channelCount)
{
    DeviceInfo info;
    info.name = name;
    info.model = KorvantisModel;
    info.maxChannels = channelCount;
    info.preferredChannelCount = channelCount;
    info.channelCount = channelCount;
    info.battery = -1;
    info.channelModes = channelModesFor(channelCount);
    info.serialNumber = serialNumberFromName(name);
    // The ECG sensor offers one channel by default.
    if (name.startsWith(QStringLiteral("Gran"), Qt::CaseInsensitive)
        || name.startsWith(QStringLiteral("Gren"), Qt::CaseInsensitive))
        info.preferredChannelCount = 1;
    return info;
}

DeviceInfo generatorRecord(const QStringList &channelNames)
{
    DeviceInfo info;
    info.name = GeneratorName;
    info.serialNumber = GeneratorName;
    info.model = VirtualModel;
    // Fixed, whereas the counts below follow the list: four names give channelCount 4 and
    // maxChannels 10.
    info.maxChannels = 10;
    info.preferredChannelCount = channelNames.size();
    info.channelCount = channelNames.size();
    info.channelNames = channelNames;
    info.battery = -1;
    return info;
}

DeviceInfo edfPlayerRecord(const QStringList &channelNames)
{
    DeviceInfo info;
    info.name = EdfPlayerName;
    info.serialNumber = EdfPlayerName;
    info.model = VirtualModel;
    info.maxChannels = channelNames.size();
    info.channelCount = channelNames.size();
    info.channelNames = channelNames;
    info.battery = -1;
    return info;
}

} // namespace DeviceFinder

QList<KorvantisDevice *> FoundDevices::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Copy the pointers before emptying the map, since the returned list is how the caller can
    // still reach them.
    QList<KorvantisDevice *> held = m_devices.values();
    m_devices.clear();
    m_records.clear();
    return held;
}

// Returns the different device previously stored under this name, or nullptr. A null record stores
// the device alone; a non-null one is appended even when the name is already present.
KorvantisDevice *FoundDevices::add(const QString &name, KorvantisDevice *device,
                                   const DeviceInfo *record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    KorvantisDevice *replaced = m_devices.value(name, nullptr);
    m_devices.insert(name, device);
    if (record)
        m_records.append(*record);
    // Re-adding the same pointer reports nothing displaced, so the caller won't dispose of a
    // device still in the map.
    return replaced == device ? nullptr : replaced;
}

QList<DeviceInfo> FoundDevices::records() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy is made under the lock, so callers can iterate it while other threads add or clear.
    return m_records;
}

QList<KorvantisDevice *> FoundDevices::devices() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices.values();
}

// Yields nullptr for an unknown name. The lock covers only the lookup, not later use of the
// device.
KorvantisDevice *FoundDevices::device(const QString &name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices.value(name, nullptr);
}

int FoundDevices::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts records, not map entries, so devices added without a record are left out.
    return m_records.size();
}
