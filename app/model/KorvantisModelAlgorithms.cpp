// The custom control algorithms: the built-in definitions, the periodic fetch of definitions from
// the maker's service and the rebuilding of the engine's algorithms.
#include "app/model/KorvantisModel.h"

#include "app/model/EngineLink.h"
#include "app/settings/KorvantisSettings.h"
#include "core/algorithms/CustomMathAlgorithm.h"
#include "core/algorithms/CustomRhythmAlgorithm.h"
#include "toolkit/net/HttpHelper.h"
#include "toolkit/net/ServiceConfig.h"

#include <mutex>

namespace {

// Control algorithms every start offers, after those of the setting.
struct BuiltInRhythm {
    // The formulas and the engine know a rhythm by this name.
    const char *name;
    double low;
    double high;
    const char *channels;
};
// These names are the operands of the formulas below: attention divides beta1 by theta1. Renaming
// a rhythm means changing each formula that uses it.
const BuiltInRhythm BuiltInRhythms[] = {
    {"smr1", 12, 15, "T3,T4"},
    {"beta1", 13, 18, "F3,F4,Fp1,Fp2"},
    {"theta1", 4, 8, "T3,T4"},
};
struct BuiltInFormula {
    const char *name;
    const char *color;
    const char *formula;
};
const BuiltInFormula BuiltInFormulas[] = {
    {"attention", "#811fe3", "100*beta1/theta1"},
    {"smr", "#d2810d", "100*smr1/theta1"},
};

} // namespace

// One JSON object per line, without a trailing newline. loadCustomAlgorithms splits at the
// newlines and parses each piece alone, so an object must not span two lines. The Math entries
// name the Rhythm entries above them in "func".
QString KorvantisModel::builtInAlgorithmLines()
{
    return QStringLiteral(
        "{\"name\":\"alpha2\",\"type\":\"Rhythm\",\"frequencyLow\":7,\"frequencyHigh\":10,\"color\":\"#b7d107\","
        "\"channels\":\"O1,O2\",\"mode\":\"Average\",\"hidden\":true}\n"
        "{\"name\":\"Расслабление\",\"type\":\"Rhythm\",\"frequencyLow\":10,\"frequencyHigh\":14,\"color\":\"#5b2\","
        "\"channels\":\"O1,O2\",\"mode\":\"Average\",\"hidden\":true}\n"
        "{\"name\":\"betaHigh\",\"type\":\"Rhythm\",\"frequencyLow\":13,\"frequencyHigh\":18,\"color\":\"#b52\","
        "\"channels\":\"F3,F4,Fp1,Fp2\",\"mode\":\"Average\",\"hidden\":true}\n"
        "{\"name\":\"Theta\",\"type\":\"Rhythm\",\"frequencyLow\":4,\"frequencyHigh\":8,\"color\":\"#b52\","
        "\"channels\":\"T3,T4\",\"mode\":\"Average\",\"hidden\":true}\n"
        "{\"name\":\"Восприимчивость\",\"type\":\"Math\",\"color\":\"#fa8b1f\",\"func\":\"100*alpha2/Расслабление\"}\n"
        "{\"name\":\"Внимание\",\"type\":\"Math\",\"color\":\"#a11cdf\",\"func\":\"100*betaHigh/Theta\"}");
}

// Only brings the saved text up to date; loadCustomAlgorithms is what turns that text into engine
// algorithms.
void KorvantisModel::fetchCustomAlgorithms()
{
    // The fetch waits in a local event loop: a tick arriving meanwhile must not start another.
    if (m_fetchingAlgorithms || !m_settings)
        return;
    m_fetchingAlgorithms = true;
    bool succeeded = false;
    const QString reply = QString::fromUtf8(HttpHelper::get(
        ServiceConfig::address(ServiceConfig::Service::Update, QString::fromLatin1(ServiceConfig::AlgorithmsPath)),
        &succeeded));
    // Cleared on failure too, so that a later call can try again.
    m_fetchingAlgorithms = false;
    // A failed request, or a reply that does not begin with an object, leaves the saved
    // definitions as they are. Only the first character is tested here; a malformed line further
    // down is dropped while loading.
    if (succeeded && reply.startsWith(QLatin1Char('{')) && reply != m_settings->getCustomAlgorithms())
        m_settings->setCustomAlgorithms(reply);
}

void KorvantisModel::loadCustomAlgorithms()
{
    if (!m_settings || !m_engine)
        return;
    // The lists are rebuilt from nothing, so a repeated load does not add the same definitions
    // twice.
    m_engine->clearCustomBCIAlgorithms();

    // These two are not custom algorithms. Seeding them puts them first and keeps a custom
    // algorithm of the same name from adding a second entry or changing the colour.
    QStringList proportional{QStringLiteral("meditation"), QStringLiteral("concentration")};
    QMap<QString, QString> colors{{QStringLiteral("meditation"), QStringLiteral("#3C0")},
                                  {QStringLiteral("concentration"), QStringLiteral("#C30")}};
    // Every algorithm goes to the engine, but only a visible one with a new name is listed. The
    // first of a name wins: a visible "attention" from the settings keeps its own colour in the
    // map although the built-in one is added later.
    const auto add = [&](CustomBCIAlgorithm *algorithm) {
        m_engine->addCustomBCIAlgorithm(algorithm);
        if (algorithm->visibleToControl() && !proportional.contains(algorithm->name())) {
            proportional.append(algorithm->name());
            colors.insert(algorithm->name(), algorithm->color());
        }
    };

    const QStringList lines = m_settings->getCustomAlgorithms().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        CustomBCIAlgorithm *algorithm = CustomRhythmAlgorithm::fromJson(line);
        // A null result means the line is not a rhythm, so it is tried as a formula. A line that
        // neither parser accepts is skipped without stopping the rest.
        if (!algorithm)
            algorithm = CustomMathAlgorithm::fromJson(line);
        if (algorithm)
            add(algorithm);
    }
    for (const BuiltInRhythm &rhythm : BuiltInRhythms) {
        auto *algorithm = new CustomRhythmAlgorithm(QString::fromUtf8(rhythm.name), QStringLiteral("#FFF"), rhythm.low,
                                                    rhythm.high, QString::fromUtf8(rhythm.channels),
                                                    CustomRhythmAlgorithm::Calculate_Average);
        // Hidden, because these serve as operands only; their white colour therefore never reaches
        // the colour map.
        algorithm->setVisibleToControl(false);
        add(algorithm);
    }
    for (const BuiltInFormula &formula : BuiltInFormulas) {
        add(new CustomMathAlgorithm(QString::fromUtf8(formula.name), QString::fromUtf8(formula.color),
                                    QString::fromUtf8(formula.formula)));
    }

    QStringList discrete;
    {
        // The lock covers just the copying. The signals follow after its release, since a directly
        // connected slot that takes this non-recursive mutex would otherwise deadlock.
        std::lock_guard<std::mutex> lock(m_algorithmLock);
        m_proportionalNames = proportional;
        m_algorithmColors = colors;
        discrete = m_discreteNames;
    }
    emit changedControlTypes();
    emit changedCustomAlgorithms(proportional, discrete);
}
