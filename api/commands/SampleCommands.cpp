/*
 * Answers web clients with the device's filtered or unfiltered samples, and adds annotations to
 * the open record. Two base commands do the checks and write the matrix under "data", while their
 * subclasses only choose the engine call that supplies it. The plain commands ask without naming a
 * client; the grab commands pass the client's number, because the engine tracks what each one has
 * taken. The annotation command stands apart and checks all its arguments before it calls the
 * engine.
 */
#include "api/commands/SampleCommands.h"

#include "api/commands/ArgumentLookup.h"
#include "api/commands/CommandFamilies.h"
#include "core/engine/CortexCore.h"

#include <climits>

void addSampleCommands(CommandCatalogue &catalogue)
{
    catalogue.add<FilteredData>(catalogue.sections.dataSamples);
    catalogue.add<GrabFilteredData>(catalogue.sections.dataSamples);
    catalogue.add<RawData>(catalogue.sections.dataSamples);
    catalogue.add<GrabRawData>(catalogue.sections.dataSamples);
    catalogue.add<AddEDFAnnotation>(catalogue.sections.dataSamples);
}

bool BaseDataCommand::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    if (requireDevice(result))
        return false;
    result.insert(QStringLiteral("data"), matrixValue(fetchData()));
    return true;
}

BaseGrabDataCommand::BaseGrabDataCommand(QObject *parent, HTWSCommandCategory *category)
    : DataServerCommand(parent, category)
{
}

bool BaseGrabDataCommand::processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString>)
{
    if (requireDevice(result))
        return false;
    // With the flag cleared in a subclass, requireGrabMode is not called at all. The check comes
    // before the fetch, so a refused command takes no samples from the client's queue.
    if (requiresGrabMode && requireGrabMode(result))
        return false;
    result.insert(QStringLiteral("data"), matrixValue(fetchData(referrer.client())));
    return true;
}

QString FilteredData::getDescription() const
{
    return tr("Get channel-wise filtered samples (not more than 'StorageTime' ago) (if the device is on)");
}

QVector<QVector<float>> FilteredData::fetchData()
{
    return m_core->getFilteredData();
}

QString GrabFilteredData::getDescription() const
{
    return tr("Grab (clear queue) channel-wise filtered samples (not more than 'StorageTime' ago) (if the device "
              "is on and 'DataGrabMode' is enabled)");
}

QVector<QVector<float>> GrabFilteredData::fetchData(quint64 client)
{
    return m_core->grabFilteredData(client);
}

QString RawData::getDescription() const
{
    return tr("Get channel-wise unfiltered device samples (not more than 'StorageTime' ago) (if the device is on)");
}

QVector<QVector<float>> RawData::fetchData()
{
    return m_core->getRawData();
}

QString GrabRawData::getDescription() const
{
    return tr("Grab (clear queue) channel-wise unfiltered device samples (not more than 'StorageTime' ago) (if the "
              "device is on and 'DataGrabMode' is enabled)");
}

QVector<QVector<float>> GrabRawData::fetchData(quint64 client)
{
    return m_core->grabOriginalData(client);
}

bool AddEDFAnnotation::processCommand(Referrer, QJsonObject &result, QMap<QString, QString> args)
{
    if (requireDevice(result))
        return false;
    // Looking up the entry tells a missing "text" from an empty one: only the missing one is
    // refused.
    const auto text = args.constFind(QStringLiteral("text"));
    if (text == args.constEnd()) {
        result.insert(QStringLiteral("error"), QStringLiteral("Provide 'text' parameter"));
        return false;
    }
    // Stands for "no position given" in the engine call. A client that sends -1 therefore gets the
    // same call as one that leaves "pos" out.
    int position = -1;
    const auto pos = args.constFind(QStringLiteral("pos"));
    if (pos != args.constEnd()) {
        // The bounds admit the whole int range, negative values included, but 2147483648 is one
        // too many. On a refusal the helper has the result object for its error, so none is added
        // here.
        const std::optional<int> value = wholeNumberArgument(pos.key(), pos.value(), INT_MIN, INT_MAX, result);
        if (!value)
            return false;
        position = *value;
        // Echoes the requested position; "pos" further down holds the onset the engine returned.
        // The key is absent when the client gave no position.
        result.insert(QStringLiteral("pos_ms"), position);
    }
    int duration = -1;
    const auto dur = args.constFind(QStringLiteral("duration"));
    if (dur != args.constEnd()) {
        const std::optional<int> value = wholeNumberArgument(dur.key(), dur.value(), INT_MIN, INT_MAX, result);
        if (!value)
            return false;
        duration = *value;
        result.insert(QStringLiteral("dur"), duration);
    }
    // Runs only after both numbers were accepted, so a bad duration cannot leave a half-specified
    // annotation in the record.
    const int onset = m_core->addAnnotation(text.value(), position, duration);
    result.insert(QStringLiteral("pos"), onset);
    // An onset of 0 is a success; only a negative one means failure, and it is still sent under
    // "pos" beside the error.
    if (onset < 0)
        result.insert(QStringLiteral("error"), QStringLiteral("No record is being written"));
    return onset >= 0;
}

QString AddEDFAnnotation::getDescription() const
{
    return tr("Adding annotation to EDF");
}

QMap<QString, QString> AddEDFAnnotation::getArgumentDescriptions() const
{
    return createArgs({{QStringLiteral("text"), tr("Text for annotation")},
                       {QStringLiteral("pos"), tr("Position in msecs")},
                       {QStringLiteral("duration"), tr("Duration in msecs")}});
}
