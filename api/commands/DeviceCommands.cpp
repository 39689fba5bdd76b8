/*
 * Answers the commands for searching, choosing, starting and inspecting devices, and for the
 * favourite and the channel names. Queries read the engine core directly, while starting a search
 * or a device and storing the favourite go through the model. The commands that pick a found
 * device share chooseFoundDevice, so they accept the same arguments and give the same errors.
 * Changes that must not interleave with other work run on the GUI thread and are waited for; the
 * device start is only queued, so its outcome never appears in the reply.
 */
#include "api/commands/DeviceCommands.h"

#include "api/commands/ApplicationSettings.h"
#include "api/commands/ArgumentLookup.h"
#include "api/commands/CommandFamilies.h"
#include "app/model/KorvantisModel.h"
#include "app/settings/KorvantisSettings.h"
#include "core/engine/CortexCore.h"

#include <QDebug>
#include <QJsonArray>

#include <climits>

// Each add() reads its section pointer at once, so the catalogue's sections and parent must be
// filled in before this call.
void addDeviceCommands(CommandCatalogue &catalogue)
{
    catalogue.add<StartSearch>(catalogue.sections.device);
    catalogue.add<StopSearch>(catalogue.sections.device);
    catalogue.add<ListDevices>(catalogue.sections.device);
    catalogue.add<DeviceCount>(catalogue.sections.device);
    catalogue.add<GetDeviceInfo>(catalogue.sections.device);
    catalogue.add<StartDevice>(catalogue.sections.device);
    catalogue.add<CurrentDeviceInfo>(catalogue.sections.device);
    catalogue.add<MakeFavorite>(catalogue.sections.device);
    catalogue.add<GetFavoriteDeviceName>(catalogue.sections.device);
    catalogue.add<SetMontage>(catalogue.sections.device);
}

namespace {

const QString ErrorKey = QStringLiteral("error");
// Shorter "sn" texts are refused, since a single letter would match part of almost any name.
constexpr int MinimumSerialLength = 2;
constexpr int MinimumFavoriteLength = 4;

// The found device named by "sn" (its whole name, else any part of it, case ignored; the first
// in list order) or "id" (its index in the list, a whole number); false with "error" set when
// none is chosen. A whole name wins, so the page's "Tavlix" is not taken for an earlier "Tavlix 2".
bool chooseFoundDevice(const CortexCore *core, const QMap<QString, QString> &args, QJsonObject &result,
                       DeviceInfo &chosen)
{
    // Comes back holding whichever of the two argument names supplied the value; the choice
    // between index and name below depends on it.
    QString key;
    const QVariant value =
        HTWSCommand::getAnyArgumentOrErrorIfNeeded({QStringLiteral("sn"), QStringLiteral("id")}, key, result, args);
    if (!value.isValid())
        return false;
    // One copy of the list serves the range check and the lookup, so an index found valid stays
    // valid even if a running search changes the core's list meanwhile.
    const QList<DeviceInfo> found = core->getFoundDevices();
    // Must come before the index check: with no devices the upper bound would be -1 and the error
    // would speak of a range from 0 to -1.
    if (found.isEmpty()) {
        result.insert(ErrorKey, QStringLiteral("There are no devices to choose from"));
        return false;
    }
    const QString text = value.toString();
    if (key == QLatin1String("id")) {
        // With three devices found, "0" to "2" are accepted; "3" or "abc" gets an error that names
        // this range.
        const std::optional<int> index = wholeNumberArgument(key, text, 0, found.size() - 1, result);
        if (!index)
            return false;
        chosen = found.at(*index);
        return true;
    }
    if (text.size() < MinimumSerialLength) {
        result.insert(ErrorKey, QStringLiteral("Provided serial number is too short"));
        return false;
    }
    for (const DeviceInfo &device : found) {
        if (device.name.compare(text, Qt::CaseInsensitive) == 0) {
            chosen = device;
            return true;
        }
    }
    // Reached only when no whole name matched. With "Tavlix 2" and "Tavlix 3" found in that order,
    // "tavlix" picks "Tavlix 2".
    for (const DeviceInfo &device : found) {
        if (device.name.contains(text, Qt::CaseInsensitive)) {
            chosen = device;
            return true;
        }
    }
    result.insert(ErrorKey, QStringLiteral("Device with serial number '") + text + QStringLiteral("' not found"));
    return false;
}

} // namespace

bool StartSearch::processCommand(Referrer, QJsonObject &, QMap<QString, QString>)
{
    KorvantisModel *model = KorvantisModel::instance();
    if (!model)
        return false;
    // A true reply means that the search was asked for, not that a device was found; clients learn
    // that from the list or the count.
    model->startDeviceSearch();
    return true;
}

QString StartSearch::getDescription() const
{
    return tr("starts device searching procedure");
}

bool StopSearch::processCommand(Referrer, QJsonObject &, QMap<QString, QString>)
{
    m_core->stopDeviceSearch();
    return true;
}

QString StopSearch::getDescription() const
{
    return tr("Stops device searching procedure");
}

bool ListDevices::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    QJsonArray devices;
    // A device's place in this array is the "id" that chooseFoundDevice expects, so the core's
    // order must be kept. The index holds only as long as the list does not change between the two
    // calls.
    for (const DeviceInfo &device : m_core->getFoundDevices())
        devices.append(device.toJson());
    result.insert(QStringLiteral("devices"), devices);
    return true;
}

QString ListDevices::getDescription() const
{
    return tr("Get a list of available devices.");
}

QMap<QString, QString> ListDevices::getReturnsDescriptions() const
{
    return createArgs({{QStringLiteral("devices"), tr("list of available devices")}});
}

bool DeviceCount::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    result.insert(QStringLiteral("deviceCount"), m_core->getDeviceCount());
    return true;
}

QString DeviceCount::getDescription() const
{
    return tr("Returns the amount of found devices during search");
}

QMap<QString, QString> DeviceCount::getReturnsDescriptions() const
{
    return createArgs({{QStringLiteral("deviceCount"), tr("number of devices")}});
}

bool GetDeviceInfo::processCommand(Referrer, QJsonObject &result, QMap<QString, QString> args)
{
    DeviceInfo device;
    // On failure the reply already holds the reason, so nothing is added here.
    if (!chooseFoundDevice(m_core, args, result, device))
        return false;
    result.insert(QStringLiteral("info"), device.toJson());
    return true;
}

QString GetDeviceInfo::getDescription() const
{
    return tr("Get device information about a single device");
}

QMap<QString, QString> GetDeviceInfo::getArgumentDescriptions() const
{
    // These keys must stay the ones chooseFoundDevice looks for, or the help would name arguments
    // that are not read.
    return createArgs({{QStringLiteral("sn"), tr("Serial number of Korvantis device (or any part of its name)")},
                       {QStringLiteral("id"), tr("Index of Korvantis device (from 'listDevices' command)")}});
}

QMap<QString, QString> GetDeviceInfo::getReturnsDescriptions() const
{
    return createArgs({{QStringLiteral("info"), tr("device information")}});
}

bool StartDevice::processCommand(Referrer, QJsonObject &result, QMap<QString, QString> args)
{
    qDebug() << "WEBSERVER START DEVICE COMMAND";
    DeviceInfo device;
    if (!chooseFoundDevice(m_core, args, result, device))
        return false;
    // Any whole number: below 1 takes the device's preferred count.
    int channels = -1;
    // Optional, so a missing argument is no error and leaves the count at -1.
    const auto channelsArgument = args.constFind(QStringLiteral("channels"));
    if (channelsArgument != args.constEnd()) {
        // The full int range means that only the form is checked: "abc" gives "'channels' must be
        // a whole number, not 'abc'", while "0" and "-5" pass.
        const std::optional<int> count =
            wholeNumberArgument(channelsArgument.key(), channelsArgument.value(), INT_MIN, INT_MAX, result);
        if (!count)
            return false;
        channels = *count;
    }
    // Checked before queuing, since the queued call needs a living receiver.
    KorvantisModel *model = KorvantisModel::instance();
    if (!model)
        return false;
    // The start runs afterwards from the model's event loop, whichever server asked: a headset
    // that never answers keeps its start trying for over a minute, and a WebSocket command runs
    // on that thread, so every WebSocket reply would wait for it. The device goes as a queued
    // call's argument, which Qt copies and frees itself, not as a functor's capture.
    QMetaObject::invokeMethod(model, "startDevice", Qt::QueuedConnection, Q_ARG(DeviceInfo, device),
                              Q_ARG(QList<MontageChannel>, QList<MontageChannel>()), Q_ARG(int, channels));
    // Says only that the start was queued. The slot is found by its name and argument types at run
    // time, so a change to startDevice's signature must be repeated in the call above; the
    // compiler will not notice a mismatch.
    return true;
}

QString StartDevice::getDescription() const
{
    return tr("Starts device by serial number (use 'startDevice?sn=XXXX') or by index from 'listdevices' command "
              "(use 'startDevice?id=X')");
}

QMap<QString, QString> StartDevice::getArgumentDescriptions() const
{
    return createArgs({{QStringLiteral("sn"), tr("Serial number of Korvantis device (or any part of its name)")},
                       {QStringLiteral("id"), tr("Index of Korvantis device (from 'listDevices' command)")},
                       {QStringLiteral("channels"), tr("[Optional] Number of channels (less channels - higher data frequency)")}});
}

bool CurrentDeviceInfo::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    // Written before the device check, so a client learns whether a search is running even when
    // the command fails for want of a device.
    result.insert(QStringLiteral("searching"), m_core->isSearchingDevices());
    // requireDevice returns true when the device is missing, in which case the command ends here.
    if (requireDevice(result))
        return false;
    // The count from the same copy as the names: a device may start in between two getters.
    const QStringList names = m_core->getCurrentMontageChannelNames();
    result.insert(QStringLiteral("currentChannels"), names.size());
    result.insert(QStringLiteral("currentFrequency"), double(m_core->getCurrentDeviceFrequency()));
    result.insert(QStringLiteral("currentChannelsNames"), QJsonArray::fromStringList(names));
    QJsonArray quality;
    for (int value : m_core->getSignalQuality())
        quality.append(value);
    result.insert(QStringLiteral("quality"), quality);
    // Left unset on purpose: getFilters fills all four by reference, in the order low-pass,
    // high-pass, band-stop, second band-stop.
    float lpf, hpf, bsf, bsf2;
    m_core->getFilters(lpf, hpf, bsf, bsf2);
    result.insert(QStringLiteral("LPF"), double(lpf));
    result.insert(QStringLiteral("HPF"), double(hpf));
    result.insert(QStringLiteral("BSF"), double(bsf));
    // The key is left out unless the value is above zero, so clients must take a missing "BSF2" as
    // no second band-stop filter.
    if (bsf2 > 0.0f)
        result.insert(QStringLiteral("BSF2"), double(bsf2));
    // Read once, so that "isRecording" and the presence of "recordDuration" agree within one reply
    // even if a record ends in between.
    const bool recording = m_core->isRecording();
    result.insert(QStringLiteral("isRecording"), recording);
    if (recording)
        result.insert(QStringLiteral("recordDuration"), double(m_core->currentRecordDuration()));
    QJsonObject device = m_core->getCurrentDevice().toJson();
    // Dropped from this reply only; the found-device commands send the device's JSON unchanged.
    device.remove(QStringLiteral("channelModes"));
    result.insert(QStringLiteral("device"), device);
    return true;
}

QString CurrentDeviceInfo::getDescription() const
{
    return tr("Information about current device, e.g. current sampling rate (frequency), channel names and signal "
              "quality");
}

QMap<QString, QString> CurrentDeviceInfo::getReturnsDescriptions() const
{
    // "BSF2" and "recordDuration" are described here but appear in a reply only under their
    // conditions. When no device is running, "searching" is the only one of these values set by
    // processCommand itself.
    return createArgs(
        {{QStringLiteral("searching"), tr("is the application currently searching for devices")},
         {QStringLiteral("currentChannels"), tr("number of channels")},
         {QStringLiteral("currentFrequency"), tr("current device frequency")},
         {QStringLiteral("currentChannelsNames"), tr("list of channels names")},
         {QStringLiteral("quality"), tr("per channel quality array in percents, where <20 - bad signal, <90 - average "
                                        "quality, >90 - good (acceptable) signal")},
         {QStringLiteral("LPF"), tr("low-pass filter (LPF) value (Hz)")},
         {QStringLiteral("HPF"), tr("high-pass filter (HPF) value (Hz)")},
         {QStringLiteral("BSF"), tr("band-stop filter (BSF) value")},
         {QStringLiteral("BSF2"), tr("secondary BSF value (Hz)")},
         {QStringLiteral("isRecording"), tr("shows if recording is in progress")},
         {QStringLiteral("recordDuration"), tr("duration of the current record")},
         {QStringLiteral("device"), tr("device information")}});
}

bool MakeFavorite::processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args)
{
    const QVariant value = getArgumentOrErrorIfNeeded(*this, referrer, args, QStringLiteral("value"), result);
    if (!value.isValid())
        return false;
    const QString name = value.toString();
    // An empty "value" counts as given and is refused here. The name is not compared with the
    // found devices, so a device that is switched off can be made the favourite.
    if (name.size() < MinimumFavoriteLength) {
        result.insert(ErrorKey, QStringLiteral("Please provide a string of minimum 4 letters long"));
        return false;
    }
    KorvantisModel *model = KorvantisModel::instance();
    if (!model)
        return false;
    // On the GUI thread and waited for, so the next getfavoritedevicename sees the new name.
    bool stored = true;
    const bool done = onGuiThread([&] {
        // The save error is read in the same piece of work, right after the change, so that no
        // other GUI-thread save can come between and be reported in its place.
        model->setFavoriteDevice(name);
        stored = ApplicationSettings::saved(model->settings(), result);
    });
    // Two separate failures: done covers the hand-over to the GUI thread, stored covers the
    // settings file.
    return done && stored;
}

QString MakeFavorite::getDescription() const
{
    return tr("Makes selected device favorite");
}

QMap<QString, QString> MakeFavorite::getArgumentDescriptions() const
{
    return createArgs({{QStringLiteral("value"), tr("name of the device you want to make favorite")}});
}

bool GetFavoriteDeviceName::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    KorvantisModel *model = KorvantisModel::instance();
    // Without a model the name is empty and the command still succeeds.
    result.insert(QStringLiteral("device"), model ? model->favoriteDevice() : QString());
    return true;
}

QString GetFavoriteDeviceName::getDescription() const
{
    return tr("Returns favorite device name");
}

QMap<QString, QString> GetFavoriteDeviceName::getReturnsDescriptions() const
{
    return createArgs({{QStringLiteral("device"), tr("favorite device name")}});
}

bool SetMontage::processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args)
{
    // The device is checked before the argument, so a call that lacks both reports the device.
    if (requireDevice(result))
        return false;
    const QVariant names = getArgumentOrErrorIfNeeded(*this, referrer, args, QStringLiteral("channelnames"), result);
    if (!names.isValid())
        return false;
    // Nothing is trimmed or dropped here: "Fp1, Fp2" gives "Fp1" and " Fp2", and a trailing comma
    // adds an empty name that counts towards the total.
    const QStringList list = names.toString().split(QLatin1Char(','));
    bool recording = false;
    bool renamed = false;
    int channels = 0;
    // The record check and the renaming in one piece of work, so no record opens in between.
    const bool ran = onGuiThread([&] {
        recording = m_core->isRecording();
        // Taken in the same work as the renaming, so the error below quotes the channel count the
        // names were judged against.
        channels = m_core->getCurrentMontageChannelNames().size();
        if (!recording)
            renamed = m_core->setMontageChannelNames(list);
    });
    if (!ran)
        return false;
    // Tested before renamed, which is also false while recording; the other order would blame the
    // number of names.
    if (recording) {
        result.insert(ErrorKey, QStringLiteral("Cannot change montage while recording is on"));
        return false;
    }
    // Two names for a montage of four channels give "The montage has 4 channels, 2 names were
    // given".
    if (!renamed)
        result.insert(ErrorKey, QStringLiteral("The montage has %1 channels, %2 names were given")
                                    .arg(channels)
                                    .arg(list.size()));
    return renamed;
}

QMap<QString, QString> SetMontage::getArgumentDescriptions() const
{
    return createArgs({{QStringLiteral("channelnames"), tr("Array of channels names")}});
}
