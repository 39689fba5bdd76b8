/*
 * Lets API clients switch data grabbing, set how long data is stored and change the filter
 * cut-offs. Commands are put into the catalogue by section, and each then works on the engine
 * through m_core. Commands that take a value check it first and leave the engine untouched if it
 * is rejected. The single-filter commands share one base method, which handles the value and asks
 * the subclass which cut-off is its own. Filter changes go to the engine and the application
 * settings in one step on the GUI thread, and a failed save makes the command fail.
 */
#include "api/commands/StorageAndFilterCommands.h"

#include "api/commands/ApplicationSettings.h"
#include "api/commands/ArgumentLookup.h"
#include "api/commands/CommandFamilies.h"
#include "app/model/KorvantisModel.h"
#include "app/settings/KorvantisSettings.h"
#include "core/engine/CortexCore.h"

#include <cmath>

void addStorageAndFilterCommands(CommandCatalogue &catalogue)
{
    catalogue.add<EnableDataGrabMode>(catalogue.sections.storage);
    catalogue.add<DisableDataGrabMode>(catalogue.sections.storage);
    catalogue.add<SetDataStorageTime>(catalogue.sections.storage);
    catalogue.add<GetDataStorageTime>(catalogue.sections.storage);
    catalogue.add<GetFilters>(catalogue.sections.filters);
    catalogue.add<SetFilters>(catalogue.sections.filters);
    catalogue.add<SetLPF>(catalogue.sections.filters);
    catalogue.add<SetBSF>(catalogue.sections.filters);
    catalogue.add<SetHPF>(catalogue.sections.filters);
}

namespace {

// The same key serves the argument lookup and the argument descriptions, so the documented name
// stays the accepted one.
const QString ValueKey = QStringLiteral("value");
// The error text and the argument description spell out 1 and 3600 as literals, so a change to
// either storage limit has to be carried into both.
constexpr int MinimumStorageSeconds = 1;
constexpr int MaximumStorageSeconds = CortexCore::MaximumStorageTimeSeconds;
constexpr float MaximumCutOffHz = 100.0f;

// All four parameters are floats, so a swapped pair would still compile: callers must keep the
// order LPF, HPF, BSF, BSF2. The keys must match those listed in
// GetFilters::getReturnsDescriptions.
void writeFilters(QJsonObject &result, float lpf, float hpf, float bsf, float bsf2)
{
    result.insert(QStringLiteral("LPF"), double(lpf));
    result.insert(QStringLiteral("HPF"), double(hpf));
    result.insert(QStringLiteral("BSF"), double(bsf));
    result.insert(QStringLiteral("BSF2"), double(bsf2));
}

} // namespace

// Adds nothing to the result: success shows in the return value alone. The current mode is not
// checked first.
bool EnableDataGrabMode::processCommand(Referrer, QJsonObject &, QMap<QString, QString>)
{
    m_core->enableDataGrabMode(true);
    return true;
}

QString EnableDataGrabMode::getDescription() const
{
    return tr("Enables grab mode");
}

bool DisableDataGrabMode::processCommand(Referrer, QJsonObject &, QMap<QString, QString>)
{
    m_core->enableDataGrabMode(false);
    return true;
}

QString DisableDataGrabMode::getDescription() const
{
    return tr("Disables grab mode");
}

bool SetDataStorageTime::processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args)
{
    // The helper is handed the result object along with the arguments. An invalid variant ends the
    // command here, before the engine is touched.
    const QVariant value = getArgumentOrErrorIfNeeded(*this, referrer, args, ValueKey, result);
    if (!value.isValid())
        return false;
    // An empty optional stands for whatever wholeNumber rejects, so unusable text and a number
    // outside the limits get the same error.
    const std::optional<int> seconds = wholeNumber(value.toString(), MinimumStorageSeconds, MaximumStorageSeconds);
    if (!seconds) {
        result.insert(QStringLiteral("error"), QStringLiteral("Provide a number between 1 and 3600 seconds"));
        return false;
    }
    m_core->setStorageTimeSeconds(*seconds);
    return true;
}

QString SetDataStorageTime::getDescription() const
{
    return tr("Sets storage time (seconds) for data (including the data for 'DataGrabMode')");
}

QMap<QString, QString> SetDataStorageTime::getArgumentDescriptions() const
{
    return createArgs({{ValueKey, tr("1-3600 seconds")}});
}

bool GetDataStorageTime::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    result.insert(QStringLiteral("storageTime"), m_core->getStorageTimeSeconds());
    return true;
}

QString GetDataStorageTime::getDescription() const
{
    return tr("Current storage time (seconds) for data (including the data for 'DataGrabMode')");
}

QMap<QString, QString> GetDataStorageTime::getReturnsDescriptions() const
{
    return createArgs({{QStringLiteral("storageTime"), QStringLiteral("Amount of storage time in seconds")}});
}

bool GetFilters::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    // The floats start without a value, so getFilters has to fill all four through its reference
    // parameters before they are written out.
    float lpf, hpf, bsf, bsf2;
    m_core->getFilters(lpf, hpf, bsf, bsf2);
    writeFilters(result, lpf, hpf, bsf, bsf2);
    return true;
}

QString GetFilters::getDescription() const
{
    return tr("Returns filters values");
}

QMap<QString, QString> GetFilters::getReturnsDescriptions() const
{
    return createArgs({{QStringLiteral("LPF"), tr("filter's LPF")},
                       {QStringLiteral("HPF"), tr("filter's HPF")},
                       {QStringLiteral("BSF"), tr("filter's BSF")},
                       {QStringLiteral("BSF2"), tr("filter's BSF2")}});
}

// Ignores its arguments: the values come from the CortexCore defaults, and the reply lists the
// cut-offs now in force.
bool SetFilters::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    float lpf = 0, hpf = 0, bsf = 0, bsf2 = 0;
    // Starts as true so that a missing settings object, for which nothing is saved, does not count
    // as a failure.
    bool stored = true;
    // One piece of work on the GUI thread, so no other filter command interleaves.
    const bool done = onGuiThread([&] {
        m_core->setFilters(CortexCore::DefaultLPF, CortexCore::DefaultHPF, CortexCore::DefaultBSF,
                           CortexCore::DefaultBSF2);
        // Reads the cut-offs back, so that the settings and the reply hold what the engine reports
        // rather than the constants passed in.
        m_core->getFilters(lpf, hpf, bsf, bsf2);
        if (KorvantisSettings *settings = ApplicationSettings::instance()) {
            settings->setLPF(lpf);
            settings->setHPF(hpf);
            settings->setBSF(bsf);
            settings->setBSF2(bsf2);
            stored = ApplicationSettings::saved(settings, result);
        }
    });
    // The work captures these locals by reference, so it must have ended before this point. Both
    // flags are needed: one tells whether the work was done, the other whether the save succeeded.
    if (!done || !stored)
        return false;
    writeFilters(result, lpf, hpf, bsf, bsf2);
    return true;
}

QString SetFilters::getDescription() const
{
    return tr("Sets filter settings");
}

// Shared by the single-filter commands. The value is checked in full before any work goes to the
// GUI thread, so a rejected one changes neither engine nor settings.
bool BaseSetFilterCommand::processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args)
{
    const QVariant value = getArgumentOrErrorIfNeeded(*this, referrer, args, ValueKey, result);
    if (!value.isValid())
        return false;
    const QString text = value.toString();
    bool ok = false;
    // QString::toFloat follows the C locale whatever the system language: "1.5" parses, while
    // "1,5" ends in the parse error.
    const float hz = text.toFloat(&ok);
    if (!ok) {
        result.insert(QStringLiteral("error"), QStringLiteral("Could not parse '") + text + QStringLiteral("' as float"));
        return false;
    }
    // "nan" and "inf" parse as floats; neither is a cut-off.
    if (!std::isfinite(hz) || hz < 0.0f || hz > MaximumCutOffHz) {
        // Both ends of the range are allowed: 0 and 100 pass, while -1 and 100.5 are refused.
        result.insert(QStringLiteral("error"),
                      QStringLiteral("Filter value should be between 0 (off) and 100 Hz, '") + text
                          + QStringLiteral("' given"));
        return false;
    }
    // Read, replace and write in one piece of work on the GUI thread, so two filter commands
    // at once cannot undo each other's cut-off.
    bool stored = true;
    const bool done = onGuiThread([&] {
        float cutOffs[4];
        m_core->getFilters(cutOffs[0], cutOffs[1], cutOffs[2], cutOffs[3]);
        // The index follows the argument order of getFilters: LPF 0, HPF 1, BSF 2. Index 3, BSF2,
        // is never chosen and goes back as it was read. For example, SetHPF with 5 turns {30, 1,
        // 0, 0} into {30, 5, 0, 0}.
        const int own = cutOff() == LPF ? 0 : cutOff() == HPF ? 1 : 2;
        cutOffs[own] = hz;
        // Updates the settings object only; the save comes after the engine has the new values.
        applyFilter(cutOffs[0], cutOffs[1], cutOffs[2], cutOffs[3]);
        m_core->setFilters(cutOffs[0], cutOffs[1], cutOffs[2], cutOffs[3]);
        stored = ApplicationSettings::saved(ApplicationSettings::instance(), result);
    });
    // False can also mean that the save failed after the engine had already taken the new cut-off.
    return done && stored;
}

// The range in this text has to follow MaximumCutOffHz.
QMap<QString, QString> BaseSetFilterCommand::getArgumentDescriptions() const
{
    return createArgs({{ValueKey, tr("Floating point value of filter (0..100 Hz)")}});
}

QString SetLPF::getDescription() const
{
    return tr("Low-pass filter");
}

// Uses only the first position, its own cut-off, and does nothing without a settings object.
// Saving is left to processCommand.
void SetLPF::applyFilter(float lpf, float, float, float)
{
    if (KorvantisSettings *settings = ApplicationSettings::instance())
        settings->setLPF(lpf);
}

QString SetBSF::getDescription() const
{
    return tr("Band-stop filter");
}

// Takes the third position, matching index 2 in processCommand.
void SetBSF::applyFilter(float, float, float bsf, float)
{
    if (KorvantisSettings *settings = ApplicationSettings::instance())
        settings->setBSF(bsf);
}

QString SetHPF::getDescription() const
{
    return tr("High-pass filter");
}

// Takes the second position, matching index 1 in processCommand.
void SetHPF::applyFilter(float, float hpf, float, float)
{
    if (KorvantisSettings *settings = ApplicationSettings::instance())
        settings->setHPF(hpf);
}
