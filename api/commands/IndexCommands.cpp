/*
 * Answers requests for the two mental-state indexes: one current level, the samples gathered since
 * the client last asked, or a summary joined with the recognised state and the custom algorithms'
 * values. Each command first passes its guards, where a true return means stop, and then reads the
 * engine through m_core; only the recognised state comes from the model's recogniser instead. The
 * two history commands share one processCommand in their base, which calls the grabHistory that
 * each of them ties to its own index.
 */
#include "api/commands/IndexCommands.h"

#include "api/commands/CommandFamilies.h"
#include "app/model/KorvantisModel.h"
#include "classifier/Portal.h"
#include "core/engine/CortexCore.h"

#include <QJsonArray>

#include <cmath>

// Each index's level and history commands share a section, while BCI, which spans both indexes,
// goes into the shorthand one. A new command of this family needs its own line here to enter the
// catalogue.
void addIndexCommands(CommandCatalogue &catalogue)
{
    catalogue.add<Meditation>(catalogue.sections.meditation);
    catalogue.add<MeditationHistory>(catalogue.sections.meditation);
    catalogue.add<Concentration>(catalogue.sections.concentration);
    catalogue.add<ConcentrationHistory>(catalogue.sections.concentration);
    catalogue.add<BCI>(catalogue.sections.shorthand);
}

namespace {

// These names are both the reply's fields and the keys of the returns descriptions, in the single
// commands and in BCI alike, so changing one renames the field for clients in all those places.
const QString MeditationKey = QStringLiteral("meditation");
const QString ConcentrationKey = QStringLiteral("concentration");

// The normalised and smoothed value of an index's latest sample, widened unrounded.
double latestIndexLevel(const CortexCore *core, int index)
{
    return double(core->getLastMetaIndexResult(index).level);
}

// The last recognised mental state; -1 until the model has a recogniser that recognised one.
int recognisedMentalState()
{
    // A missing model and a missing recogniser give the same -1, so a caller cannot tell them from
    // a recogniser that has recognised nothing yet.
    KorvantisModel *model = KorvantisModel::instance();
    Portal *portal = model ? model->portal() : nullptr;
    // The locked snapshot: bci runs on connection threads while the recogniser changes.
    return portal ? portal->status().lastState : -1;
}

} // namespace

bool Meditation::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    if (requireDevice(result))
        return false;
    result.insert(MeditationKey, latestIndexLevel(m_core, CortexCore::Meditation));
    return true;
}

QString Meditation::getDescription() const
{
    return tr("Get current 'meditation' percentage ('-1' if the device is unavailable)");
}

QMap<QString, QString> Meditation::getReturnsDescriptions() const
{
    return createArgs({{MeditationKey, tr("Percent of 'meditation'")}});
}

bool Concentration::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    if (requireDevice(result))
        return false;
    result.insert(ConcentrationKey, latestIndexLevel(m_core, CortexCore::Concentration));
    return true;
}

QString Concentration::getDescription() const
{
    return tr("Get current 'concentration' percentage  ('-1' if the device is unavailable)");
}

QMap<QString, QString> Concentration::getReturnsDescriptions() const
{
    return createArgs({{ConcentrationKey, tr("Percent of 'concentration'")}});
}

bool BaseMentalHistory::processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString>)
{
    // Both guards must pass before grabHistory runs, because a grab moves the point from which
    // this client's next call continues.
    if (requireDevice(result) || requireGrabMode(result))
        return false;
    QJsonArray history;
    // An empty history still succeeds, with an empty array.
    for (const RhythmNormSample &sample : grabHistory(referrer.client()))
        history.append(QJsonObject{{QStringLiteral("t"), double(sample.timestamp)},
                                   {QStringLiteral("v"), double(sample.level)}});
    result.insert(QStringLiteral("history"), history);
    return true;
}

QString MeditationHistory::getDescription() const
{
    return tr("Get timestamped list of 'meditation' percentages  (if the device is on and metering started and "
              "'DataGrabMode' is enabled)");
}

QVector<RhythmNormSample> MeditationHistory::grabHistory(quint64 client)
{
    return m_core->grabMetaIndexData(CortexCore::Meditation, client);
}

QString ConcentrationHistory::getDescription() const
{
    return tr("Get timestamped list of 'concentration' percentages  (if the device is on and metering started and "
              "'DataGrabMode' is enabled)");
}

QVector<RhythmNormSample> ConcentrationHistory::grabHistory(quint64 client)
{
    return m_core->grabMetaIndexData(CortexCore::Concentration, client);
}

bool BCI::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    if (requireDevice(result))
        return false;
    // Sent even as -1: having no recogniser does not make the command fail.
    result.insert(QStringLiteral("mental_state"), recognisedMentalState());
    // Truncated toward zero, so -1 stays -1.
    result.insert(MeditationKey, std::trunc(latestIndexLevel(m_core, CortexCore::Meditation)));
    // A level of 63.8 goes out as 63 here, while the concentration command sends it with its
    // fraction.
    result.insert(ConcentrationKey, std::trunc(latestIndexLevel(m_core, CortexCore::Concentration)));

    // Read once before the loop, so that all algorithms are looked up in the same set of values.
    const QMap<QString, double> values = m_core->customValues();
    for (const auto &algorithm : m_core->getCustomAlgoritms()) {
        if (!algorithm->visibleToControl())
            continue;
        // An algorithm that has no value yet is left out rather than sent as 0, so a client must
        // expect its key to be absent.
        const auto value = values.constFind(algorithm->name());
        if (value != values.constEnd())
            result.insert(algorithm->name(), value.value());
    }
    return true;
}

QString BCI::getDescription() const
{
    return tr("Get all available control values, by default the 'meditation' and 'concentration' values");
}

QMap<QString, QString> BCI::getReturnsDescriptions() const
{
    // The custom algorithms' fields cannot be listed here, as their names are known only at run
    // time.
    return createArgs({{MeditationKey, tr("Percent of 'meditation'")},
                       {ConcentrationKey, QStringLiteral("Percent of 'concentration'")}});
}
