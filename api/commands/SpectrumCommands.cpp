/*
 * Answers web clients with the engine's spectra and rhythm values. The spectrum commands share one
 * base that checks the device and the grab mode, lets the subclass write "spectrum", and then adds
 * the calculation parameters. The subclasses differ in the engine call and in the shape of the
 * answer: the last spectrum is a plain matrix, the other two give time-stamped entries. The two
 * rhythm commands do their own checks and share the helpers that turn samples into JSON. Commands
 * that depend on what a client has already taken pass its number to the engine.
 */
#include "api/commands/SpectrumCommands.h"

#include "api/commands/CommandFamilies.h"
#include "core/engine/CortexCore.h"

void addSpectrumCommands(CommandCatalogue &catalogue)
{
    catalogue.add<Rhythms>(catalogue.sections.rhythms);
    catalogue.add<RhythmsHistory>(catalogue.sections.rhythms);
    catalogue.add<LastSpectrum>(catalogue.sections.spectrum);
    catalogue.add<GrabSpectrum>(catalogue.sections.spectrum);
    catalogue.add<GetSpectrum>(catalogue.sections.spectrum);
}

namespace {

// Timestamps and powers all become JSON doubles. QJsonObject keeps its keys sorted, so the order
// written here does not reach the client.
QJsonObject rhythmObject(const StandartRhythmSample &sample)
{
    return QJsonObject{{QStringLiteral("alpha"), double(sample.alpha)},
                       {QStringLiteral("beta"), double(sample.beta)},
                       {QStringLiteral("gamma"), double(sample.gamma)},
                       {QStringLiteral("delta"), double(sample.delta)},
                       {QStringLiteral("theta"), double(sample.theta)},
                       {QStringLiteral("t"), double(sample.timestamp)}};
}

// Keeps the order of the samples, so an element's index is that of its channel; an empty vector
// gives an empty array.
QJsonArray rhythmArray(const QVector<StandartRhythmSample> &samples)
{
    QJsonArray array;
    for (const StandartRhythmSample &sample : samples)
        array.append(rhythmObject(sample));
    return array;
}

} // namespace

// Prepares the texts that all spectrum commands share. They are translated once, at construction,
// while the texts in the getDescription methods are translated at each call.
SpectrumGrabCommand::SpectrumGrabCommand(QObject *parent, HTWSCommandCategory *category)
    : DataServerCommand(parent, category)
{
    baseReturns = createArgs(
        {{QStringLiteral("frequencyStepHz"), tr("Spectrum discrete step")},
         {QStringLiteral("windowSeconds"), tr("Data window size")},
         {QStringLiteral("windowStepSeconds"), tr("Spectrum calculation step (time diff until next calculation)")},
         {QStringLiteral("hanningPercent"), tr("Share of the data window, in percent, tapered by the window function")},
         {QStringLiteral("deviceFrequencyHz"), tr("Current device frequency")}});
    grabModeNote = tr("Data grab mode should be enabled via 'EnableDataGrabMode'");
}

// The order matters: both checks come before writeSpectrum, since a grab changes what the client
// gets next time. The parameters follow only when writeSpectrum returns true, so a subclass that
// returns false has to leave its own error in the result.
bool SpectrumGrabCommand::processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString>)
{
    if (requireDevice(result))
        return false;
    if (requiresGrabMode && requireGrabMode(result))
        return false;
    if (!writeSpectrum(result, referrer.client()))
        return false;
    result.insert(QStringLiteral("frequencyStepHz"), double(m_core->getSpectrumFrequencyStep()));
    result.insert(QStringLiteral("windowSeconds"), double(m_core->getSpectrumWindowSeconds()));
    result.insert(QStringLiteral("windowStepSeconds"), double(m_core->getSpectrumWindowStepSeconds()));
    result.insert(QStringLiteral("hanningPercent"), double(m_core->getSpectrumHanningPercent()));
    result.insert(QStringLiteral("deviceFrequencyHz"), double(m_core->getCurrentDeviceFrequency()));
    return true;
}

// Joins the subclass's entry with the five shared ones, six in all for the commands here. This
// cannot move into the constructor, where the subclass's override of the pure virtual method is
// not yet in effect. A shared entry would replace a subclass entry of the same name.
QMap<QString, QString> SpectrumGrabCommand::getReturnsDescriptions() const
{
    QMap<QString, QString> descriptions = spectrumReturnsDescriptions();
    for (auto it = baseReturns.constBegin(); it != baseReturns.constEnd(); ++it)
        descriptions.insert(it.key(), it.value());
    return descriptions;
}

// Each entry pairs a timestamp "t" with the channel matrix "d" of that moment. The order is taken
// over from the argument, so the caller must pass the oldest first. An empty history gives an
// empty "spectrum" array, not a missing key.
void SpectrumGrabCommand::writeHistory(QJsonObject &result, const QVector<TimestampedData> &history)
{
    QJsonArray entries;
    for (const TimestampedData &entry : history)
        entries.append(QJsonObject{{QStringLiteral("t"), double(entry.timestamp)},
                                   {QStringLiteral("d"), matrixValue(entry.data)}});
    result.insert(QStringLiteral("spectrum"), entries);
}

LastSpectrum::LastSpectrum(QObject *parent, HTWSCommandCategory *category)
    : SpectrumGrabCommand(parent, category)
{
    // Must come after the base constructor, which leaves the flag true. It lets this command
    // answer without data-grab mode.
    requiresGrabMode = false;
}

QString LastSpectrum::getDescription() const
{
    return tr("Returns last calculated spectrum in uV");
}

bool LastSpectrum::writeSpectrum(QJsonObject &result, quint64)
{
    // The key is the same as in the history commands but the value is a bare matrix without
    // timestamps, so clients must read it according to the command they sent.
    result.insert(QStringLiteral("spectrum"), matrixValue(m_core->getLastSpectrum()));
    return true;
}

QMap<QString, QString> LastSpectrum::spectrumReturnsDescriptions() const
{
    return createArgs({{QStringLiteral("spectrum"), tr("Channel-wise data of spectrum in uV")}});
}

QString GrabSpectrum::getDescription() const
{
    return tr("Returns spectrum history and clears the buffer. The buffer contains data not older than "
              "'StorageTime' seconds.")
           + QLatin1Char(' ') + grabModeNote;
}

bool GrabSpectrum::writeSpectrum(QJsonObject &result, quint64 client)
{
    // Taking the history changes the engine's state for this client: a second call right after it
    // returns only what was added in between.
    writeHistory(result, m_core->grabSpectrumData(client));
    return true;
}

QMap<QString, QString> GrabSpectrum::spectrumReturnsDescriptions() const
{
    return createArgs({{QStringLiteral("spectrum"), tr("Array of { t: timestamp, d: data } of channel-wise spectrum in uV")}});
}

QString GetSpectrum::getDescription() const
{
    return tr("Returns spectrum history not older than 'StorageTime' seconds.") + QLatin1Char(' ') + grabModeNote;
}

// What the client's grabspectrum would answer now: for a client that never grabs it, the whole
// history.
bool GetSpectrum::writeSpectrum(QJsonObject &result, quint64 client)
{
    // The client's number matters although nothing is taken, because the history starts where that
    // client's last grab ended.
    writeHistory(result, m_core->getSpectrumData(client));
    return true;
}

QMap<QString, QString> GetSpectrum::spectrumReturnsDescriptions() const
{
    return createArgs({{QStringLiteral("spectrum"), tr("Array of { t: timestamp, d: data } of channel-wise spectrum in uV")}});
}

bool Rhythms::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    // The device is checked first, and the grab mode only when that passes, so the reply carries
    // the error of one check.
    if (requireDevice(result) || requireGrabMode(result))
        return false;
    // No client number is passed: this reads the newest values and takes nothing from a client's
    // history.
    result.insert(QStringLiteral("rhythms"), rhythmArray(m_core->getLastStandartRhythms()));
    return true;
}

QString Rhythms::getDescription() const
{
    return tr("Get last 'alpha', 'beta', 'delta', 'gamma', 'theta' and 't' for timestamp for every device channel "
              "(if the device is on and metering started)");
}

QMap<QString, QString> Rhythms::getReturnsDescriptions() const
{
    // These names describe the fields of each object inside the "rhythms" array, not keys at the
    // top of the reply.
    return createArgs({{QStringLiteral("alpha"), tr("alpha rhythm")},
                       {QStringLiteral("beta"), tr("beta rhythm")},
                       {QStringLiteral("theta"), tr("theta rhythm")},
                       {QStringLiteral("delta"), tr("delta rhythm")},
                       {QStringLiteral("gamma"), tr("gamma rhythm")},
                       {QStringLiteral("t"), tr("timestamp")}});
}

bool RhythmsHistory::processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString>)
{
    if (requireDevice(result) || requireGrabMode(result))
        return false;
    QJsonArray history;
    // Builds three levels: steps, then channels, then the named values. Three steps from a
    // two-channel device give three arrays of two objects each. The call also moves this client's
    // position on, so these steps are not sent to it again.
    for (const QVector<StandartRhythmSample> &step : m_core->grabLastStandartRhythms(referrer.client()))
        history.append(rhythmArray(step));
    result.insert(QStringLiteral("history"), history);
    return true;
}

QString RhythmsHistory::getDescription() const
{
    return tr("Get timestamped list of 'alpha', 'beta', 'delta', 'gamma', 'theta' and 't' for timestamp for every "
              "device channel (if the device is on and metering started and 'DataGrabMode' is enabled)");
}
