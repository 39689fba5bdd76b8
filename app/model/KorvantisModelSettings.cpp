// The model's handlers that push settings into the engine, migrate settings after an upgrade,
// warn about weak equipment and follow the engine's index thresholds.
#include "app/model/KorvantisModel.h"

#include "app/model/EngineLink.h"
#include "app/rating/WindowsSystemInfo.h"
#include "app/settings/KorvantisSettings.h"
#include "toolkit/helpers/AppHelper.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>

namespace {

// The engine's index normaliser takes its low threshold within 0..45 and its top one within 5..80.
constexpr float LowThresholdMinimum = 0.0f;
// The two ranges overlap between 5 and 45, so they alone do not keep the low threshold under the
// top one.
constexpr float LowThresholdMaximum = 45.0f;
constexpr float TopThresholdMinimum = 5.0f;
constexpr float TopThresholdMaximum = 80.0f;
// Shorter histories from the settings are raised to this length before they reach the engine.
constexpr int MinimumHistory = 10;
// Counted in results that carry rhythms, not in time.
constexpr int ThresholdDisplayEvery = 100;

// Shared by all calls of updateThresholdDisplays; starting at the full count puts the first update
// at the 100th result.
int resultsUntilThresholdDisplay = ThresholdDisplayEvery;

// The property name doubles as the translation key and is shown unchanged when no translation is
// loaded.
QString displayName(const char *property)
{
    return QCoreApplication::translate("Generic", property);
}

} // namespace

void KorvantisModel::applyFilterSettings()
{
    // A call made before the settings or the engine exist does nothing; the other handlers here
    // that push settings begin with the same test.
    if (!m_settings || !m_engine)
        return;
    // Both orders are handed over before the filters, so setFilters runs with the new orders
    // already given.
    m_engine->setHPFOrder(m_settings->getHPFOrder(), false);
    m_engine->setLPFOrder(m_settings->getLPFOrder(), false);
    m_engine->setFilters(m_settings->getLPF(), m_settings->getHPF(), m_settings->getBSF(), m_settings->getBSF2());
}

void KorvantisModel::applySpectrumSettings()
{
    if (!m_settings || !m_engine)
        return;
    m_engine->startSpectrumCalculation(float(m_settings->getSpectrumWindowSizeSeconds()),
                                       float(m_settings->getSpectrumWindowOverlapSeconds()),
                                       float(m_settings->getSpectrumHammingWindowPercent()));
}

// Meters index 0, as applyConcentrationSettings does for index 1. The two bodies differ only in
// that number and in the settings they read, so a change to the clamping belongs in both.
void KorvantisModel::applyMeditationSettings()
{
    if (!m_settings || !m_engine)
        return;
    const int low = std::max(MinimumHistory, m_settings->getMeditationLowThresholdHistory());
    const int top = std::max(MinimumHistory, m_settings->getMeditationTopThresholdHistory());
    // The saved thresholds are the ones updateThresholdDisplays stored, so metering resumes from
    // them. The argument after the four limits is twice the longer history: 30 and 50 give 100,
    // while 4 and 6 are first raised to 10 each and give 20. Smoothing is kept at 1 or more.
    m_engine->startMetaIndexMetering(0, m_settings->getMeditationChannels(), m_settings->getMeditationLowThreshold(),
                                     m_settings->getMeditationTopThreshold(), LowThresholdMinimum, LowThresholdMaximum,
                                     TopThresholdMinimum, TopThresholdMaximum, 2 * std::max(low, top), low, top,
                                     std::max(1, m_settings->getMeditationSmoothing()),
                                     m_settings->getMeditationLimitTo100());
}

void KorvantisModel::applyConcentrationSettings()
{
    if (!m_settings || !m_engine)
        return;
    const int low = std::max(MinimumHistory, m_settings->getConcentrationLowThresholdHistory());
    const int top = std::max(MinimumHistory, m_settings->getConcentrationTopThresholdHistory());
    // Same argument order as for index 0, with the concentration values.
    m_engine->startMetaIndexMetering(1, m_settings->getConcentrationChannels(),
                                     m_settings->getConcentrationLowThreshold(),
                                     m_settings->getConcentrationTopThreshold(), LowThresholdMinimum,
                                     LowThresholdMaximum, TopThresholdMinimum, TopThresholdMaximum,
                                     2 * std::max(low, top), low, top,
                                     std::max(1, m_settings->getConcentrationSmoothing()),
                                     m_settings->getConcentrationLimitTo100());
}

// Does its work when the saved version differs in any way from the running one, so going back to
// an older version counts as well. The version is saved last.
void KorvantisModel::migrateSettings()
{
    const QString version = AppHelper::appVersion(true);
    if (m_settings->getLastVersion() == version)
        return;
    // Only this exact text is replaced; any other channel choice of the user stays.
    if (m_settings->getConcentrationChannels() == QLatin1String("F3,F4"))
        m_settings->resetConcentrationChannels();
    // An earlier "do not show again" is undone, so weak equipment is reported once more under the
    // new version.
    m_settings->setShowEquipmentWarning(true);

    // Serves only as the source of the recommended values; nothing is set on it.
    KorvantisSettings defaults(QString(), nullptr);
    QString lines;
    // Adds a line such as "HPF = 0.5 -> 1", and nothing when both texts are equal.
    const auto line = [&lines](const char *property, const QString &current, const QString &recommended) {
        if (current != recommended)
            lines += displayName(property) + QStringLiteral(" = ") + current + QStringLiteral(" -> ") + recommended
                     + QLatin1Char('\n');
    };
    const auto number = [](int value) { return QString::number(value); };
    // Compared as text with six significant digits, so 0.5 and 0.5000001 count as the same and do
    // not raise the question.
    line("HPF", QString::number(m_settings->getHPF(), 'g', 6), QString::number(defaults.getHPF(), 'g', 6));
    line("ConcentrationLowThresholdHistory", number(m_settings->getConcentrationLowThresholdHistory()),
         number(defaults.getConcentrationLowThresholdHistory()));
    line("ConcentrationTopThresholdHistory", number(m_settings->getConcentrationTopThresholdHistory()),
         number(defaults.getConcentrationTopThresholdHistory()));
    line("MeditationLowThresholdHistory", number(m_settings->getMeditationLowThresholdHistory()),
         number(defaults.getMeditationLowThresholdHistory()));
    line("MeditationTopThresholdHistory", number(m_settings->getMeditationTopThresholdHistory()),
         number(defaults.getMeditationTopThresholdHistory()));

    // With no differences the user is not asked at all.
    if (!lines.isEmpty()
        && AppHelper::confirmDialog(tr("Рекомендованные настройки"),
                                    tr("Применить настройки, рекомендованные для версии") + QLatin1Char(' ')
                                        + version + QStringLiteral("?\n\n") + lines,
                                    QMessageBox::Information)) {
        // These resets must cover the same settings as the lines above; otherwise the user would
        // agree to a change that is not made. All are reset together, since those not listed
        // already match.
        m_settings->resetHPF();
        m_settings->resetConcentrationLowThresholdHistory();
        m_settings->resetConcentrationTopThresholdHistory();
        m_settings->resetMeditationLowThresholdHistory();
        m_settings->resetMeditationTopThresholdHistory();
    }
    // Reached after a refusal too, so the question is not repeated until the version changes
    // again.
    m_settings->setLastVersion(version);
}

// Builds one paragraph per weak part and a common ending. With marks 1500 and 920 only the
// processor is named: 1500 is below 2000, but 920 is not below 920.
QString KorvantisModel::equipmentWarningText(int cpuMark, const QString &cpuName, int gpuMark, const QString &gpuName)
{
    QString text;
    if (cpuMark >= 1 && cpuMark < MinimumCpuMark) {
        text += tr("The processor") + QStringLiteral(" '") + cpuName + QStringLiteral("' ") + tr("has benchmark index")
                + QStringLiteral(" - ") + QString::number(cpuMark) + QLatin1Char('\n')
                + tr("The least recommended benchmark index for CPUs is") + QLatin1Char(' ')
                + QString::number(MinimumCpuMark) + QLatin1Char('\n');
    }
    if (gpuMark >= 1 && gpuMark < MinimumGpuMark) {
        // Separates the two paragraphs by an empty line when both parts are weak.
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += tr("The graphics card") + QStringLiteral(" '") + gpuName + QStringLiteral("' ")
                + tr("has benchmark index") + QStringLiteral(" - ") + QString::number(gpuMark) + QLatin1Char('\n')
                + tr("The least recommended benchmark index for GPUs is") + QLatin1Char(' ')
                + QString::number(MinimumGpuMark) + QLatin1Char('\n');
    }
    // The ending is added only to a real warning, so warnAboutEquipment can take an empty text as
    // nothing to report.
    if (text.isEmpty())
        return text;
    return text + QLatin1Char('\n') + tr("User experience on this equipment can be compromised.") + QLatin1Char('\n')
           + tr("We suggest to upgrade your equipment or use another computer.") + QStringLiteral("\n\n");
}

void KorvantisModel::warnAboutEquipment()
{
    if (!m_settings->getShowEquipmentWarning())
        return;
    const WindowsSystemInfo *info = WindowsSystemInfo::instance();
    const QString text = equipmentWarningText(info->cpuMark(), info->cpuName(), info->gpuMark(), info->gpuName());
    if (text.isEmpty())
        return;
    bool doNotShowAgain = false;
    // The tick counts only when the dialog returns true; dismissed otherwise, the warning stays on
    // for the next start.
    if (AppHelper::infoDialogWithCheckBox(tr("Equipment insufficient"), text, tr("Do not show this message again"),
                                          &doNotShowAgain, QStringLiteral("font-size: 12px; color: #666"),
                                          QMessageBox::Warning, nullptr)
        && doNotShowAgain)
        m_settings->setShowEquipmentWarning(false);
}

// Puts the settings behind both indices, along with the system and the program version, into the
// engine's log as named values. The thresholds themselves are not among them, only their
// histories.
void KorvantisModel::logRecordSettings()
{
    if (!m_settings || !m_engine)
        return;
    const auto log = [this](const QVariant &value, const char *name) {
        m_engine->addLogItem(value, QString::fromLatin1(name), QDateTime()); // stamped by the record
    };
    log(m_settings->getMeditationChannels(), "MeditationChannels");
    log(m_settings->getMeditationTopThresholdHistory(), "MeditationTopThresholdHistory");
    log(m_settings->getMeditationLowThresholdHistory(), "MeditationLowThresholdHistory");
    log(m_settings->getMeditationSmoothing(), "MeditationSmoothing");
    log(m_settings->getConcentrationChannels(), "ConcentrationChannels");
    log(m_settings->getConcentrationTopThresholdHistory(), "ConcentrationTopThresholdHistory");
    log(m_settings->getConcentrationLowThresholdHistory(), "ConcentrationLowThresholdHistory");
    log(m_settings->getConcentrationSmoothing(), "ConcentrationSmoothing");
    log(AppHelper::OS(), "OS");
    log(AppHelper::appVersion(true), "Version");
    // An unset identifier leaves no entry rather than an empty one.
    if (!m_settings->getUserGuid().isEmpty())
        log(m_settings->getUserGuid(), "GUID");
}

// Carries the thresholds the engine has worked out back into the settings, at a reduced rate
// because results arrive continuously.
void KorvantisModel::updateThresholdDisplays(const CortexDataResult &result)
{
    // Such results do not advance the counter either.
    if (!result.hasRhythms)
        return;
    // From 100, the counter gives 99 down to 1 for the first 99 results, which return here; the
    // 100th reaches 0 and goes on.
    if (--resultsUntilThresholdDisplay >= 1)
        return;
    // Restarted before the indices are examined, so a result without a usable value still uses up
    // its turn and the next attempt comes 100 results later.
    resultsUntilThresholdDisplay = ThresholdDisplayEvery;
    // An index with no value yet (a poor signal since the start) or no longer metered (no
    // channel) has no thresholds of its own (-1): the saved ones stay for its next values.
    const auto hasValue = [](const RhythmNormSample &sample) { return sample.value >= 0.0f; };
    // The indices are handled separately: one without a value does not hold back the other.
    if (result.hasMeditation && hasValue(result.meditation)) {
        m_settings->setMeditationLowThreshold(result.meditation.lowThreshold);
        m_settings->setMeditationTopThreshold(result.meditation.topThreshold);
    }
    if (result.hasConcentration && hasValue(result.concentration)) {
        m_settings->setConcentrationLowThreshold(result.concentration.lowThreshold);
        m_settings->setConcentrationTopThreshold(result.concentration.topThreshold);
    }
}
