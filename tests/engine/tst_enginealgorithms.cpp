/*
 * Tests the user-defined algorithms from their JSON definition lines up to the values the engine
 * publishes. A line becomes either a rhythm algorithm, which turns spectra into a band's
 * percentage, or a math algorithm, which writes current values into a formula's text and runs it
 * as a script under time and memory limits. The later tests put both kinds into an engine, where
 * results land in one map keyed by name and formulas read what earlier algorithms put there. Two
 * things outlive a single test: the static device channel list, which tests set before relying on
 * it, and the console text, so most tests count its lines against a number taken beforehand.
 */
#include "EngineTest.h"
#include "EngineTestSupport.h"

#include "core/algorithms/CustomMathAlgorithm.h"
#include "core/algorithms/CustomRhythmAlgorithm.h"
#include "core/algorithms/ScriptWatchdog.h"
#include "toolkit/console/GlobalConsole.h"
#include "common/TestSupport.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <iterator>
#include <limits>

using ValueMap = QMap<QString, double>;
// The alias is needed as well as the registration: the comma inside QMap<QString, double> would
// split the macro's argument in two. Without the registration the map could not be a test data
// column.
Q_DECLARE_METATYPE(ValueMap)

namespace {

// An algorithm of a chosen data type that returns a fixed value and remembers its inputs.
class ProbeAlgorithm : public CustomBCIAlgorithm
{
public:
    ProbeAlgorithm(QString name, CustomBCIAlgorithm_DataType type, double value)
        : m_name(std::move(name)), m_type(type), m_value(value)
    {
    }
    QString name() const override { return m_name; }
    QString color() const override { return QStringLiteral("#123"); }
    CustomBCIAlgorithm_DataType dataType() const override { return m_type; }
    // The three hooks count into the same counter, so a test can tell that an algorithm ran, and
    // the fixed result shows in the engine's value map which algorithm wrote there.
    double internalProcessData(QVector<QVector<float>> &block) override
    {
        ++calls;
        lastChannels = block.size();
        return m_value;
    }
    double internalProcessSpectrum(QVector<QVector<float>> &spectra, float step) override
    {
        ++calls;
        lastChannels = spectra.size();
        lastStep = step;
        return m_value;
    }
    double internalProcessRhythms(QVector<StandartRhythmSample> &rhythms) override
    {
        ++calls;
        lastChannels = rhythms.size();
        return m_value;
    }

    int calls = 0;
    // Starts at -1 so that never having been called differs from having been called with no
    // channels. The same holds for lastStep, which only the spectrum hook sets.
    int lastChannels = -1;
    float lastStep = -1.0f;

private:
    QString m_name;
    CustomBCIAlgorithm_DataType m_type;
    double m_value;
};

// The six definition lines the program ships with.
const QStringList BuiltInLines = {
    QStringLiteral(R"({"name":"alpha2","type":"Rhythm","frequencyLow":7,"frequencyHigh":10,"color":"#b7d107","channels":"O1,O2","mode":"Average","hidden":true})"),
    QStringLiteral(R"({"name":"Расслабление","type":"Rhythm","frequencyLow":10,"frequencyHigh":14,"color":"#5b2","channels":"O1,O2","mode":"Average","hidden":true})"),
    QStringLiteral(R"({"name":"betaHigh","type":"Rhythm","frequencyLow":13,"frequencyHigh":18,"color":"#b52","channels":"F3,F4,Fp1,Fp2","mode":"Average","hidden":true})"),
    QStringLiteral(R"({"name":"Theta","type":"Rhythm","frequencyLow":4,"frequencyHigh":8,"color":"#b52","channels":"T3,T4","mode":"Average","hidden":true})"),
    QStringLiteral(R"({"name":"Восприимчивость","type":"Math","color":"#fa8b1f","func":"100*alpha2/Расслабление"})"),
    QStringLiteral(R"({"name":"Внимание","type":"Math","color":"#a11cdf","func":"100*betaHigh/Theta"})"),
};

// Share (percent) of [low, high] in the spectrum, both edges included.
double bandShare(const QVector<float> &spectrum, float step, double low, double high)
{
    // Bin i lies at i * step, and the total takes in every bin, the one at 0 Hz too. Spectrum
    // {1,1,1,1} with step 1 and band 1 to 2 gives 100 * 2 / 4 = 50. The spectrum must have a
    // non-zero sum.
    double total = 0.0, band = 0.0, f = 0.0;
    for (float v : spectrum) {
        total += v;
        if (f >= low && f <= high)
            band += v;
        f += step;
    }
    return 100.0 * band / total;
}

} // namespace

// Rows marked invalid still fill every column, because a row needs a value for each;
// rhythmFromJson() returns before it fetches those fillers. Each invalid row aims at one defect:
// "no name", for instance, has a proper band of 0 to 8, since a missing lower edge counts as 0.
void EngineTest::rhythmFromJson_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("channels");
    // Held as int because the column is declared int, and a test row accepts only values of
    // exactly the column's type.
    const int maxMode = CustomRhythmAlgorithm::Calculate_Max;
    const int minMode = CustomRhythmAlgorithm::Calculate_Min;
    const int avgMode = CustomRhythmAlgorithm::Calculate_Average;
    QTest::newRow("built-in line") << BuiltInLines[0] << true << 7.0 << 10.0 << avgMode << false << "O1,O2";
    QTest::newRow("type case ignored, no mode")
        << R"({"type":"rhythm","name":"a","color":"#fff","frequencyLow":8,"frequencyHigh":12})"
        << true << 8.0 << 12.0 << avgMode << true << "";
    QTest::newRow("mode maximum") << R"({"type":"Rhythm","name":"a","color":"#fff","frequencyHigh":12,"mode":"maximum"})"
                                  << true << 0.0 << 12.0 << maxMode << true << "";
    QTest::newRow("mode MIN") << R"({"type":"Rhythm","name":"a","color":"#fff","frequencyHigh":12,"mode":"MIN"})"
                              << true << 0.0 << 12.0 << minMode << true << "";
    QTest::newRow("mode avg") << R"({"type":"Rhythm","name":"a","color":"#fff","frequencyHigh":12,"mode":"avg"})"
                              << true << 0.0 << 12.0 << avgMode << true << "";
    // The presence of the key decides, not its value: "hidden":false makes the algorithm invisible
    // just as true does.
    QTest::newRow("hidden false still hides")
        << R"({"type":"Rhythm","name":"a","color":"#fff","frequencyHigh":12,"hidden":false})"
        << true << 0.0 << 12.0 << avgMode << false << "";
    QTest::newRow("edge as text counts as 0")
        << R"({"type":"Rhythm","name":"a","color":"#fff","frequencyLow":"8","frequencyHigh":12})"
        << true << 0.0 << 12.0 << avgMode << true << "";
    // 7.3 has no exact float form; as a float it is about 7.3000002. The expected values go
    // through float as well, since the difference from the double 7.3 is larger than QCOMPARE's
    // tolerance for doubles.
    QTest::newRow("edges kept in single precision")
        << R"({"type":"Rhythm","name":"a","color":"#fff","frequencyLow":7.3,"frequencyHigh":12.1})"
        << true << double(7.3f) << double(12.1f) << avgMode << true << "";
    // The lower edge must lie strictly below the upper one, so a band of zero width is refused
    // like a reversed one.
    QTest::newRow("empty band 8-8") << R"({"type":"Rhythm","name":"a","color":"#fff","frequencyLow":8,"frequencyHigh":8})"
                                    << false << 0.0 << 0.0 << 0 << true << "";
    QTest::newRow("reversed band 14-8") << R"({"type":"Rhythm","name":"a","color":"#fff","frequencyLow":14,"frequencyHigh":8})"
                                        << false << 0.0 << 0.0 << 0 << true << "";
    QTest::newRow("no name") << R"({"type":"Rhythm","color":"#fff","frequencyHigh":8})" << false << 0.0 << 0.0 << 0 << true << "";
    QTest::newRow("empty colour") << R"({"type":"Rhythm","name":"a","color":"","frequencyHigh":8})" << false << 0.0 << 0.0 << 0 << true << "";
    QTest::newRow("no type") << R"({"name":"a","color":"#fff","frequencyHigh":8})" << false << 0.0 << 0.0 << 0 << true << "";
    // A line of the other algorithm type gives null rather than a wrong object.
    // builtInDefinitionsInTheEngine() relies on this when it tries the rhythm parser first and the
    // math parser second.
    QTest::newRow("math line") << BuiltInLines[4] << false << 0.0 << 0.0 << 0 << true << "";
    QTest::newRow("empty object") << "{}" << false << 0.0 << 0.0 << 0 << true << "";
    QTest::newRow("array") << R"([{"type":"Rhythm"}])" << false << 0.0 << 0.0 << 0 << true << "";
    QTest::newRow("not JSON") << "alpha 8 12" << false << 0.0 << 0.0 << 0 << true << "";
}

void EngineTest::rhythmFromJson()
{
    QFETCH(QString, line);
    QFETCH(bool, valid);
    // fromJson() hands out a raw pointer that the caller owns, null for a refused line. The parent
    // check at the end confirms that no QObject parent would delete it a second time.
    std::unique_ptr<CustomRhythmAlgorithm> algorithm(CustomRhythmAlgorithm::fromJson(line));
    QCOMPARE(algorithm != nullptr, valid);
    if (!valid)
        return;
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, mode);
    QFETCH(bool, visible);
    QFETCH(QString, channels);
    QCOMPARE(algorithm->frequencyLow(), low);
    QCOMPARE(algorithm->frequencyHigh(), high);
    QCOMPARE(int(algorithm->mode()), mode);
    QCOMPARE(algorithm->visibleToControl(), visible);
    QCOMPARE(algorithm->channels(), channels);
    // A rhythm algorithm works on finished spectra, so the engine has a value from it only once a
    // window is complete.
    QCOMPARE(algorithm->dataType(), CustomBCIAlgorithm::DataType_Spectrum);
    QVERIFY(!algorithm->name().isEmpty());
    QVERIFY(algorithm->parent() == nullptr);
}

// The same rules for name, colour and hidden apply as for rhythm lines, and a math line also needs
// a formula that is not empty. Any value of "hidden" hides, here the number 1.
void EngineTest::mathFromJson_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("visible");
    QTest::newRow("built-in line") << BuiltInLines[5] << true << true;
    QTest::newRow("type in capitals, hidden") << R"({"type":"MATH","name":"m","color":"#fff","func":"1+1","hidden":1})" << true << false;
    QTest::newRow("no formula") << R"({"type":"Math","name":"m","color":"#fff"})" << false << true;
    QTest::newRow("empty formula") << R"({"type":"Math","name":"m","color":"#fff","func":""})" << false << true;
    QTest::newRow("rhythm line") << BuiltInLines[0] << false << true;
    QTest::newRow("no colour") << R"({"type":"Math","name":"m","func":"1"})" << false << true;
}

void EngineTest::mathFromJson()
{
    QFETCH(QString, line);
    QFETCH(bool, valid);
    QFETCH(bool, visible);
    std::unique_ptr<CustomMathAlgorithm> algorithm(CustomMathAlgorithm::fromJson(line));
    QCOMPARE(algorithm != nullptr, valid);
    if (!valid)
        return;
    QCOMPARE(algorithm->visibleToControl(), visible);
    QVERIFY(!algorithm->formula().isEmpty());
    QCOMPARE(algorithm->dataType(), CustomBCIAlgorithm::DataType_Spectrum);
}

// The text is split at commas, and a piece is either a zero-based index or an exact channel name.
// With channels Fp1, O1, O2 the text "1,O2" gives 1 from the number and 2 from the name. Unknown
// names vanish without an error, and the order of the text is kept.
void EngineTest::rhythmChannelReferences_data()
{
    QTest::addColumn<QStringList>("deviceChannels");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("indexes");
    QTest::newRow("number and name") << QStringList{"Fp1", "O1", "O2"} << "1,O2" << QList<int>{1, 2};
    QTest::newRow("a name with a leading blank is not trimmed") << QStringList{"Fp1", "O1", "O2"} << "1, O2" << QList<int>{1};
    QTest::newRow("unless a channel is named so") << QStringList{"Fp1", "O1", " O2"} << "1, O2" << QList<int>{1, 2};
    QTest::newRow("names are case-sensitive") << QStringList{"O1", "O2"} << "o1" << QList<int>{};
    QTest::newRow("numbers are trimmed") << QStringList{"O1", "O2"} << " 1 ,O1" << QList<int>{1, 0};
    QTest::newRow("repeats kept once") << QStringList{"O1"} << "O1,0,O1" << QList<int>{0};
    // Indexes outside the device pass through here; the calculation is where they are skipped, as
    // the "0,5" row of bandPower_data() shows.
    QTest::newRow("numbers are not range-checked") << QStringList{"A"} << "-1,7" << QList<int>{-1, 7};
    QTest::newRow("empty text") << QStringList{"A"} << "" << QList<int>{};
}

void EngineTest::rhythmChannelReferences()
{
    QFETCH(QStringList, deviceChannels);
    QFETCH(QString, text);
    QFETCH(QList<int>, indexes);
    // This list is static and shared by all algorithms, so every row sets its own; otherwise names
    // would resolve against whatever the row or test before it left.
    CustomBCIAlgorithm::DeviceChannels = deviceChannels;
    CustomRhythmAlgorithm algorithm("r", "#fff", 8, 12, text);
    QCOMPARE(algorithm.channelIndexes(), indexes);
}

void EngineTest::bandPower_data()
{
    QTest::addColumn<QString>("channels");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<float>("step");
    QTest::addColumn<double>("expected");
    QTest::addColumn<QList<int>>("indexesAfter");
    // Spectra: channel 0 {1,1,1,1}, channel 1 {0,2,2,0}, channel 2 all zero.
    const int avg = CustomRhythmAlgorithm::Calculate_Average;
    // Channel 0 has 2 of 4 in the band, 50 percent, and channel 1 has 4 of 4, 100 percent, which
    // average to 75. Channel 2 has no power at all and must not count: as a zero it would pull the
    // average down to 50.
    QTest::newRow("every channel; the silent one left out") << "" << avg << 1.0 << 2.0 << 1.0f << 75.0 << QList<int>{0, 1, 2};
    QTest::newRow("maximum") << "0,1" << int(CustomRhythmAlgorithm::Calculate_Max) << 1.0 << 2.0 << 1.0f << 100.0 << QList<int>{0, 1};
    QTest::newRow("minimum") << "0,1" << int(CustomRhythmAlgorithm::Calculate_Min) << 1.0 << 2.0 << 1.0f << 50.0 << QList<int>{0, 1};
    QTest::newRow("edges included") << "0" << avg << 1.0 << 1.0 << 1.0f << 25.0 << QList<int>{0};
    // With a step of 0.5 the bins lie at 0, 0.5, 1 and 1.5 Hz, so the band 1 to 1.5 takes the last
    // two: 2 of 4 is 50 percent. Using bin numbers as frequencies would take only one bin.
    QTest::newRow("half-hertz bins") << "0" << avg << 1.0 << 1.5 << 0.5f << 50.0 << QList<int>{0};
    // Channel 5 does not exist in the spectra. It is left out of the divisor too: the result stays
    // 50 instead of being halved to 25, and the index list keeps the 5.
    QTest::newRow("channel beyond the spectra skipped") << "0,5" << avg << 1.0 << 2.0 << 1.0f << 50.0 << QList<int>{0, 5};
    QTest::newRow("no channel gives a result") << "2" << avg << 1.0 << 2.0 << 1.0f << 0.0 << QList<int>{2};
}

void EngineTest::bandPower()
{
    QFETCH(QString, channels);
    QFETCH(int, mode);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(float, step);
    QFETCH(double, expected);
    QFETCH(QList<int>, indexesAfter);
    CustomBCIAlgorithm::DeviceChannels = QStringList();
    CustomRhythmAlgorithm algorithm("r", "#fff", low, high, channels,
                                    CustomRhythmAlgorithm::CalculationMode(mode));
    ChannelDataVector spectra = {{1, 1, 1, 1}, {0, 2, 2, 0}, {0, 0, 0, 0}};
    QCOMPARE(algorithm.processSpectrumData(spectra, step), expected);
    // Checked after the calculation because an empty channel text stands for all channels, and the
    // list is compared once the number of spectra is known: three spectra give 0, 1, 2.
    QCOMPARE(algorithm.channelIndexes(), indexesAfter);
    // An algorithm asked for a kind of data it does not take answers 0 instead of working on the
    // wrong input; here the spectra are offered as raw samples.
    QCOMPARE(algorithm.processData(spectra), 0.0); // not its data type
}

void EngineTest::substitution_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<ValueMap>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("longer key first") << "alpha_rel * 2" << ValueMap{{"alpha_rel", 12.5}, {"alpha", 3}} << "12.5 * 2";
    QTest::newRow("case ignored") << "ALPHA + alpha" << ValueMap{{"alpha", 3}} << "3 + 3";
    // Values enter the script as text with six significant digits, so 1234567 arrives as
    // 1.23457e+06. Formula results therefore carry a small relative error, which the engine test
    // further down allows for.
    QTest::newRow("six significant digits") << "x*2" << ValueMap{{"x", 1234567}} << "1.23457e+06*2";
    // The parentheses keep the minus sign apart from an operator in front of it: a formula written
    // "a-b" would otherwise become "5--2", which is not valid script.
    QTest::newRow("negative value in parentheses") << "a - b" << ValueMap{{"a", 5}, {"b", -2}} << "5 - (-2)";
    QTest::newRow("Cyrillic names") << "100*alpha2/Расслабление" << ValueMap{{"alpha2", 4}, {"Расслабление", 8}} << "100*4/8";
    QTest::newRow("unknown names stay") << "beta/2" << ValueMap{} << "beta/2";
    // Whole names only, where the script reads a name.
    const ValueMap e{{"e", 2.5}, {"full", 4}};
    QTest::newRow("not inside a number's exponent") << "e / 1e2 + full * 1E3" << e << "2.5 / 1e2 + 4 * 1E3";
    QTest::newRow("not inside other identifiers") << "element + e + full_e + eFull" << e << "element + 2.5 + full_e + eFull";
    QTest::newRow("not in strings or comments") << "'e' + \"e\" + `e` + e // e" << e << "'e' + \"e\" + `e` + 2.5 // e";
    // The keys bear the names of members of Math on purpose: a name after a dot belongs to the
    // object before it and must stay, while the same name standing alone is replaced.
    const ValueMap math{{"PI", 3}, {"sqrt", 4}, {"x", 9}, {"t", 16}};
    QTest::newRow("not a member after a dot") << "Math.PI + Math . sqrt(x) + PI" << math << "Math.PI + Math . sqrt(9) + 3";
    // The single dot of "?." makes t a member, but the three dots of a spread do not, so only the
    // second t becomes 16.
    QTest::newRow("optional member, spread") << "a?.t + f(...t)" << math << "a?.t + f(...16)";
    // The e in 0x1e is a hexadecimal digit and the one in .5e1 an exponent. Both literals must
    // come through whole for the number to keep its value.
    QTest::newRow("hexadecimal and fraction") << "0x1e + .5e1 + t" << math << "0x1e + .5e1 + 16";
    // Names may hold blanks, so order matters: with "alpha" replaced first the text would read "2
    // rel + 2", and "alpha rel" could no longer be found.
    QTest::newRow("name with a blank, longest first") << "alpha rel + alpha" << ValueMap{{"alpha rel", 1}, {"alpha", 2}} << "1 + 2";
    // These are the spellings that the script language reads back as numbers; negative infinity
    // gets parentheses like any other negative value.
    QTest::newRow("not a number") << "a + b + c" << ValueMap{{"a", qQNaN()}, {"b", qInf()}, {"c", -qInf()}}
                                  << "NaN + Infinity + (-Infinity)";
}

void EngineTest::substitution()
{
    QFETCH(QString, formula);
    QFETCH(ValueMap, values);
    QFETCH(QString, expected);
    QCOMPARE(CustomMathAlgorithm::substitute(formula, values), expected);
}

// What the time limit cannot stop gives 0 with a reason and is switched off, leaving nothing running.
void EngineTest::unboundedFormulas_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("reason"); // a regular expression
    // An endless loop is the one row here that must run into the time limit. The others are meant
    // to be refused by name or by the size they ask for, which is why their expected reasons
    // differ.
    QTest::newRow("runaway loop") << "while (true) {}" << "stopped after";
    QTest::newRow("eval") << "eval('1')" << "eval";
    QTest::newRow("Function") << "Function('return 1')()" << "Function";
    QTest::newRow("Function constructor of a function") << "(function () {}).constructor('return 1')()" << "Function constructor";
    QTest::newRow("generator constructor") << "(function* () {}).constructor('yield 1')().next().value" << "Function constructor";
    QTest::newRow("regular expression literal") << "/(a+)+$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!') ? 1 : 2" << "Regular expressions";
    QTest::newRow("pattern from a text") << "'aaaa'.match('(a+)+$') ? 1 : 2" << "Regular expressions";
    QTest::newRow("pattern object") << "'aaaa'.replace(/a/g, 'b').length" << "Regular expressions";
    QTest::newRow("buffer") << "new ArrayBuffer(1e9).byteLength" << "ArrayBuffer";
    QTest::newRow("typed array") << "new Float64Array(1e9).length" << "Float64Array";
    QTest::newRow("long repeat") << "'xy'.repeat(1e9).length" << "too large";
    QTest::newRow("long padding") << "''.padStart(2e9, 'x').length" << "too large";
    QTest::newRow("walk of a huge array-like") << "Array.prototype.indexOf.call({length: 1e15}, 1)" << "too large";
    // Setting one element at 1e9 makes the array 1000000001 long though it holds a single value. A
    // join has to go by the length, not by the number of values held.
    QTest::newRow("join of a long sparse array") << "var a = []; a[1e9] = 1; a.join('x').length" << "too large";
    QTest::newRow("text of a long sparse array") << "var a = []; a.length = 1e9; String(a).length" << "too large";
    // Making the text takes a few milliseconds: a slow build (a sanitizer's) may use up the step's
    // allowance first.
    QTest::newRow("parse of a long text") << "JSON.parse('1,'.repeat(500000) + '  ').length" << "too large|stopped after";
    QTest::newRow("serialised long array") << "var a = []; a[1e9] = 1; JSON.stringify({a: a}).length" << "too large";
    QTest::newRow("huge argument list") << "Math.max.apply(null, {length: 1e9})" << "too large";
    QTest::newRow("array from a huge length") << "Array.from({length: 1e9}).length" << "too large";
}

void EngineTest::unboundedFormulas()
{
    QFETCH(QString, formula);
    QFETCH(QString, reason);
    ValueMap values;
    CustomMathAlgorithm algorithm(QStringLiteral("bounded"), "#fff", formula);
    // The algorithm is given the address of the map, not a copy, so the map has to outlive it.
    // Declaring the map first ensures that, since locals are destroyed in reverse order.
    algorithm.setCurrentValues(&values);
    ChannelDataVector spectra;
    // As many steps as overrunning takes to switch a formula off (a name that is not defined is
    // final only after the first evaluation).
    for (int step = 0; step < CustomMathAlgorithm::OverrunsToSwitchOff; ++step)
        QCOMPARE(algorithm.processSpectrumData(spectra, 1.0f), 0.0);
    const QString console = GlobalConsole::currentText();
    // All rows use the name "bounded", so older rows leave similar lines behind. The console puts
    // the newest first, and the first match is therefore the one closest to this row.
    const int line = console.indexOf(QStringLiteral("Formula of \"bounded\" switched off")); // the newest first
    QVERIFY2(line >= 0, qPrintable(console.left(600)));
    const QRegularExpression expected(reason);
    // Only the text up to the next line break is searched, so a reason from an older line cannot
    // satisfy the check.
    QVERIFY2(console.mid(line, console.indexOf(QLatin1Char('\n'), line) - line).contains(expected), qPrintable(console.left(600)));
    QVERIFY2(algorithm.stopReason().contains(expected), qPrintable(algorithm.stopReason()));
}

// Two outcomes without a usable number are kept apart: a formula that fails, by syntax or by an
// unknown name, gives 0, while one that finishes with something that is no number gives NaN.
void EngineTest::formulaValues_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<ValueMap>("values");
    QTest::addColumn<double>("expected");
    QTest::newRow("longer key replaced first") << "alpha_rel * 2" << ValueMap{{"alpha_rel", 12.5}, {"alpha", 3}} << 25.0;
    QTest::newRow("built-in formula") << "100*alpha2/Расслабление" << ValueMap{{"alpha2", 4}, {"Расслабление", 8}} << 50.0;
    QTest::newRow("negative value") << "a - b" << ValueMap{{"a", 5}, {"b", -2}} << 7.0;
    QTest::newRow("Math") << "Math.max(first, second) * 2" << ValueMap{{"first", 5}, {"second", -2}} << 10.0;
    QTest::newRow("syntax error") << "a +* (" << ValueMap{{"a", 5}} << 0.0;
    QTest::newRow("value not yet known") << "beta * 2" << ValueMap{} << 0.0;
    QTest::newRow("script without a number") << "this.constructor" << ValueMap{} << std::numeric_limits<double>::quiet_NaN();
    // Each typeof must say 'undefined', and a single object that exists turns the result to 0. The
    // names are those by which script hosts commonly offer files, network, processes or output.
    QTest::newRow("no file, network or process access")
        << "[typeof Qt, typeof XMLHttpRequest, typeof require, typeof process, typeof print, typeof console]"
           ".every(function (t) { return t === 'undefined'; }) ? 1 : 0"
        << ValueMap{} << 1.0;
    // The quoted pieces stay as they are and only the bare a becomes 7, so the parsed text is "[1,
    // 2, 7]" with length 3. It also shows that parsing a short text is allowed.
    QTest::newRow("parsed text") << "JSON.parse('[1, 2, ' + a + ']').length" << ValueMap{{"a", 7}} << 3.0;
    QTest::newRow("division of zeros") << "a/a" << ValueMap{{"a", 0}} << std::numeric_limits<double>::quiet_NaN();
}

void EngineTest::formulaValues()
{
    QFETCH(QString, formula);
    QFETCH(ValueMap, values);
    QFETCH(double, expected);
    CustomMathAlgorithm algorithm("m", "#fff", formula);
    algorithm.setCurrentValues(&values);
    ChannelDataVector spectra;
    const double value = algorithm.processSpectrumData(spectra, 1.0f);
    // NaN equals nothing, not even itself, so these rows are checked for being NaN instead of
    // being compared with the expected value.
    if (std::isnan(expected))
        QVERIFY(std::isnan(value));
    else
        QCOMPARE(value, expected);
}

// Comparisons, ?: and the logical operators evaluate as Python evaluates the same expressions,
// for values that take either branch.
void EngineTest::formulasMatchPython()
{
    // One computation written in both languages. The Python side is worded to give the script's
    // result, for example "and" and "or", which like && and || return one of their operands.
    struct Case {
        const char *formula;
        const char *python;
    };
    const Case cases[] = {
        {"alpha > beta ? alpha : beta", "alpha if alpha > beta else beta"},
        {"alpha >= 5 && beta < 3", "(alpha >= 5) and (beta < 3)"},
        {"!(alpha == beta) || theta", "(not (alpha == beta)) or theta"},
        {"theta < 0 ? -theta : theta * 2", "-theta if theta < 0 else theta * 2"},
        {"alpha != 4 && beta <= alpha ? Math.max(alpha, beta) : 0",
         "max(alpha, beta) if (alpha != 4 and beta <= alpha) else 0"},
        {"alpha === 4 || beta !== 3", "alpha == 4 or beta != 3"},
        {"alpha > 10 ? 1 : beta > 2 ? 2 : 3", "1 if alpha > 10 else (2 if beta > 2 else 3)"},
        {"(alpha > beta) + (beta > theta) * 10", "(alpha > beta) + (beta > theta) * 10"},
        {"0 && alpha", "0 and alpha"},
        {"theta || beta / 2", "theta or beta / 2"},
        {"!theta + !!alpha", "(not theta) + (not not alpha)"},
        // Scripts beyond expressions, as the script engine runs them.
        {"var a = alpha; a * 3", "alpha * 3"},
        {"[alpha, beta][1]", "[alpha, beta][1]"},
        {"'ab'.length + alpha", "len('ab') + alpha"},
        {"typeof alpha === 'number' ? beta : 0", "beta"},
        {"(function (y) { return y * y; })(beta)", "beta * beta"},
        {"let s = 0; for (let i = 0; i < 4; i++) s += i * alpha; s", "6 * alpha"},
        {"[1, 2, 3].map(v => v * beta).reduce((p, q) => p + q, 0)", "6 * beta"},
        {"'abc'.indexOf('c') + Math.max(alpha, theta)", "2 + max(alpha, theta)"},
        // Names that are also words of the script or parts of numbers.
        {"e / 1e2 + full * 1e3", "e / 1e2 + full * 1e3"},
        {"Math.sqrt(t) * Math.PI + PI", "sqrt(t) * pi + PI"},
        {"var ax = 2; ax + x", "2 + x"},
    };
    // The sets differ so that conditions go both ways: alpha > beta holds for 4 and 2.5 but not
    // for 12 and 12, and theta is truthy at -2.5 and falsy at 0. "theta || beta / 2" thus gives
    // -2.5 from the first set and 12 / 2 = 6 from the second. All values are short enough to
    // survive six-digit substitution unchanged.
    const ValueMap valueSets[] = {{{"alpha", 4}, {"beta", 2.5}, {"theta", -2.5}, {"e", 2.5}, {"full", 1.5}, {"t", 9},
                                   {"x", 0.25}, {"PI", 7}},
                                  {{"alpha", 12}, {"beta", 12}, {"theta", 0}, {"e", 100}, {"full", -3}, {"t", 0.5},
                                   {"x", -1}, {"PI", -2}}};
    QJsonArray request;
    QVector<double> ours;
    for (const ValueMap &values : valueSets) {
        QJsonObject names;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            names.insert(it.key(), it.value());
        // Request and own results grow in step, the cases running fastest, so entry i belongs to
        // case i % cases and value set i / cases. The failure message below decodes i that way;
        // changing the nesting of these loops means changing it too.
        for (const Case &c : cases) {
            request.append(QJsonObject{{"python", c.python}, {"values", names}});
            CustomMathAlgorithm algorithm("m", "#fff", c.formula);
            algorithm.setCurrentValues(&values);
            ChannelDataVector spectra;
            ours.append(algorithm.processSpectrumData(spectra, 1.0f));
        }
    }
    // All expressions go to Python in one run, since starting a process for each would be slow.
    // The exit code is checked first, so that a failed script shows its error text and not a
    // puzzling size mismatch.
    const TestSupport::ProcessResult python = TestSupport::runReference(
        QStringLiteral("formula_eval.py"), {}, QJsonDocument(request).toJson());
    QVERIFY2(python.exitCode == 0, python.err.constData());
    const QJsonArray expected = QJsonDocument::fromJson(python.out).array();
    QCOMPARE(expected.size(), ours.size());
    // The comparison is exact, without tolerance: both sides are to do the same arithmetic in
    // double precision on the same inputs.
    for (int i = 0; i < ours.size(); ++i)
        QVERIFY2(ours[i] == expected[i].toDouble(),
                 qPrintable(QStringLiteral("%1 with value set %2: %3, Python %4")
                                .arg(QLatin1String(cases[i % std::size(cases)].formula))
                                .arg(i / std::size(cases))
                                .arg(ours[i])
                                .arg(expected[i].toDouble())));

    // A failing formula is switched off: it says so once, naming its algorithm, and is not run
    // again though its values change every block.
    ValueMap values{{"alpha", 1}};
    // After substitution this reads null[1], a TypeError. Unlike a slow step, a script error is
    // final at the first evaluation.
    CustomMathAlgorithm failing(QStringLiteral("Failing"), "#fff", "null[alpha]");
    failing.setCurrentValues(&values);
    ChannelDataVector spectra;
    QCOMPARE(failing.processSpectrumData(spectra, 1.0f), 0.0);
    values["alpha"] = 2;
    QCOMPARE(failing.processSpectrumData(spectra, 1.0f), 0.0);
    // The name "Failing" is used nowhere else in these tests, so the total can be compared with 1
    // directly, without a count taken beforehand.
    QCOMPARE(GlobalConsole::currentText().count(QStringLiteral("Formula of \"Failing\" switched off: TypeError")), 1);
}

// Covers the watchdog by itself: an endless script comes back as an error no sooner than its
// limit, and the outcome and time it reports always belong to the latest evaluation.
void EngineTest::watchdogInterruptsRunawayScript()
{
    using std::chrono::milliseconds;
    QJSEngine engine;
    ScriptWatchdog watchdog(&engine);
    const QJSValue runaway = watchdog.evaluate(QStringLiteral("while (true) {}"), milliseconds(50));
    QVERIFY(runaway.isError());
    QCOMPARE(watchdog.lastOutcome(), ScriptWatchdog::Outcome::TimedOut);
    QVERIFY(watchdog.lastTime() >= milliseconds(50));
    // The engine is usable again afterwards.
    const QJSValue next = watchdog.evaluate(QStringLiteral("6 * 7"), milliseconds(1000));
    // An interruption set on a QJSEngine stays in force until it is taken back. Were it left set,
    // this harmless script would fail as well.
    QCOMPARE(next.toNumber(), 42.0);
    QCOMPARE(watchdog.lastOutcome(), ScriptWatchdog::Outcome::Finished);
    // The time must start anew with each evaluation; had the first run's 50 ms been carried over,
    // this check would fail.
    QVERIFY(watchdog.lastTime() < milliseconds(50));
}

// A script that keeps taking memory is interrupted once the process has grown by the limit,
// long before its time is up; the process then holds no more than the limit and what the last
// step of the script took beyond it.
void EngineTest::watchdogStopsGrowingMemory()
{
    auto *engine = new QJSEngine;
    ScriptWatchdog watchdog(engine);
    const qint64 before = ScriptWatchdog::residentBytes();
    // A reading of 0 would mean that the process size could not be measured, and the growth
    // computed below would mean nothing.
    QVERIFY(before > 0);
    // Both variables are shared between this thread and the sampler, hence atomic. Only the
    // sampler writes the peak after its start, so a plain read followed by a write loses no
    // update.
    std::atomic<bool> done{false};
    std::atomic<qint64> peak{before};
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak.load(), ScriptWatchdog::residentBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Each round keeps another text of about 100000 characters, and appending the length makes
    // each one different. The limit of 60 seconds is set so high that memory, not time, has to be
    // what ends the script.
    const QJSValue result = watchdog.evaluate(
        QStringLiteral("var kept = []; for (;;) kept.push('x'.repeat(100000) + kept.length); 1"), std::chrono::seconds(60));
    // The flag must be set before join(), or the sampler would never leave its loop. Both must
    // come before the first check: a failing QVERIFY returns at once, and destroying a thread that
    // is still joinable ends the program.
    done = true;
    sampler.join();
    QVERIFY(result.isError());
    QCOMPARE(watchdog.lastOutcome(), ScriptWatchdog::Outcome::OutOfMemory);
    // 16 MiB in bytes, the allowance for what one last script step can take before the
    // interruption has its effect.
    const qint64 margin = qint64(16) << 20;
    QVERIFY2(peak - before < ScriptWatchdog::MemoryLimitBytes + margin,
             qPrintable(QStringLiteral("grew by %1 MiB").arg((peak - before) >> 20)));
}

// What the user sees of a formula that is switched off, and that it never runs again: one
// console line naming it with the reason, the reason readable, the value 0.
void EngineTest::formulasSwitchedOff_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("reason");
    QTest::newRow("runaway loop") << "while (true) {}" << "stopped after";
    // Doubling gets large fast: twenty rounds already make 2^20, or 1048576, characters. These
    // growing rows are expected to reach the time allowance of a step before the memory limit.
    QTest::newRow("text doubled") << "var s = 'x'; for (;;) s += s; 1" << "stopped after";
    QTest::newRow("array doubled") << "var a = [1]; for (;;) a = a.concat(a); 1" << "stopped after";
    QTest::newRow("array grown") << "var a = []; for (;;) a[a.length] = a.length; 1" << "stopped after";
    QTest::newRow("script error") << "null.x" << "TypeError";
    QTest::newRow("thrown") << "throw new Error('no good')" << "Error: no good";
    QTest::newRow("name never known") << "nothing + 1" << "ReferenceError: nothing is not defined";
}

void EngineTest::formulasSwitchedOff()
{
    QFETCH(QString, formula);
    QFETCH(QString, reason);
    ValueMap values{{"known", 1}};
    CustomMathAlgorithm algorithm(QStringLiteral("off"), "#fff", formula);
    algorithm.setCurrentValues(&values);
    const qint64 before = ScriptWatchdog::residentBytes();
    // Every row names its algorithm "off", so lines from earlier rows are already in the console,
    // and only the increase by one says anything about this row.
    const int linesBefore = GlobalConsole::currentText().count(QStringLiteral("Formula of \"off\" switched off"));
    ChannelDataVector spectra;
    // Four steps have to be enough for every row: a script error needs one, an unknown name a
    // second evaluation, and a slow formula the number of overruns that switches it off. Steps
    // left over check that nothing is reported twice.
    for (int step = 0; step < 4; ++step)
        QCOMPARE(algorithm.processSpectrumData(spectra, 1.0f), 0.0);
    QVERIFY2(algorithm.stopReason().startsWith(reason), qPrintable(algorithm.stopReason()));
    const QString console = GlobalConsole::currentText();
    QCOMPARE(console.count(QStringLiteral("Formula of \"off\" switched off")), linesBefore + 1);
    const int line = console.indexOf(QStringLiteral("Formula of \"off\" switched off")); // the newest first
    const QString text = console.mid(line, console.indexOf(QLatin1Char('\n'), line) - line).trimmed();
    // The console line carries the formula's text at its end, so a user can see which definition
    // to correct. trimmed() removes trailing white space that would defeat the endsWith() test.
    QVERIFY2(text.contains(reason) && text.endsWith(formula), qPrintable(text));
    if (reason == QLatin1String("stopped after"))
        QVERIFY2(algorithm.stopReason().contains(QStringLiteral("20 ms per step")), qPrintable(algorithm.stopReason()));
    // What it built went with its engine.
    QVERIFY(ScriptWatchdog::residentBytes() - before < qint64(32) << 20);
}

namespace {
// Gives the first algorithm of that name, or null when there is none or it is not a math
// algorithm. The engine keeps ownership, and clearing the list invalidates the pointer, so callers
// look it up again each time.
CustomMathAlgorithm *formulaOf(const CortexCore &engine, const QString &name)
{
    for (const auto &algorithm : engine.getCustomAlgoritms()) {
        if (algorithm->name() == name)
            return qobject_cast<CustomMathAlgorithm *>(algorithm.get());
    }
    return nullptr;
}
} // namespace

// In the engine: a runaway formula takes the whole allowance of each step until it is switched off,
// so the formulas after it are not run in those steps (they keep their last values) and give
// their values from the next one on.
// The runaway one stays off when the list is rebuilt from the same definitions, and runs again
// once its text is changed. A formula that names an algorithm later in the list gives no value
// in the first step only.
void EngineTest::formulasShareTheStepAllowance()
{
    EngineRig rig(1, 100.0f);
    rig.engine.startSpectrumCalculation(1.0f, 0.5f, 0.0f);
    // Rebuilds the list from nothing, which also empties the value map. The order matters: "loop"
    // comes first to use up the allowance, and "early" stands before the "later" it reads, so it
    // sees that value one step late.
    const auto define = [&](const QString &loop) {
        rig.engine.clearCustomBCIAlgorithms();
        rig.engine.addCustomBCIAlgorithm(new CustomMathAlgorithm("loop", "#fff", loop));
        rig.engine.addCustomBCIAlgorithm(new CustomMathAlgorithm("early", "#fff", "later * 2"));
        rig.engine.addCustomBCIAlgorithm(new CustomMathAlgorithm("later", "#fff", "6 * 7"));
    };
    // Two blocks of 25 samples are the 50 by which the window of 100 moves on, so each call after
    // the first brings exactly one new spectrum and one run of the formulas.
    const auto step = [&] {
        for (int b = 0; b < 2; ++b)
            rig.feed(constantBlock(1, 25, 1.0f));
        return rig.engine.customValues();
    };
    const QString loopLine = QStringLiteral("Formula of \"loop\" switched off");
    const int linesBefore = GlobalConsole::currentText().count(loopLine);

    define(QStringLiteral("while (true) {}"));
    step(); // half of the first window; from then on every call completes one
    // The reason is checked before each step and again after the loop, which pins the switching
    // off to exactly the last allowed overrun, neither earlier nor later.
    for (int overrun = 1; overrun <= CustomMathAlgorithm::OverrunsToSwitchOff; ++overrun) {
        QVERIFY(formulaOf(rig.engine, "loop")->stopReason().isEmpty());
        QCOMPARE(step(), (ValueMap{{"loop", 0}, {"early", 0}, {"later", 0}}));
    }
    QVERIFY(formulaOf(rig.engine, "loop")->stopReason().startsWith(QStringLiteral("stopped after")));
    // The allowance is free again and "later" gives 42, but "early" ran before it in this step.
    // Only the next step can give it 42 * 2 = 84.
    QCOMPARE(step(), (ValueMap{{"loop", 0}, {"early", 0}, {"later", 42}}));
    QCOMPARE(step(), (ValueMap{{"loop", 0}, {"early", 84}, {"later", 42}}));
    QCOMPARE(GlobalConsole::currentText().count(loopLine), linesBefore + 1);

    // The same definitions again: no new line, and the others lose no step.
    define(QStringLiteral("while (true) {}"));
    // Checked before any step has run: the new object already knows it is stopped, so the engine
    // carries the stop over to an algorithm with the same definition.
    QVERIFY(formulaOf(rig.engine, "loop")->stopReason().startsWith(QStringLiteral("stopped after")));
    QCOMPARE(step(), (ValueMap{{"loop", 0}, {"early", 0}, {"later", 42}}));
    QCOMPARE(step(), (ValueMap{{"loop", 0}, {"early", 84}, {"later", 42}}));
    // In the first step after the rebuild the name "later" had no value yet when "early" ran. One
    // such miss must not switch a formula off, or the order of the list would decide whether it
    // ever works.
    QVERIFY(formulaOf(rig.engine, "early")->stopReason().isEmpty());
    QCOMPARE(GlobalConsole::currentText().count(loopLine), linesBefore + 1);

    define(QStringLiteral("var i = 0; while (i < 10) i++; i"));
    QVERIFY(formulaOf(rig.engine, "loop")->stopReason().isEmpty());
    // This step only gives "later" its value; the one checked below is the first in which "early"
    // can use it.
    step();
    QCOMPARE(step(), (ValueMap{{"loop", 10}, {"early", 84}, {"later", 42}}));
}

// A load spike: the shipped "Внимание" formula, its steps made slow at will by a loop far beyond
// the allowance. Fewer slow steps in a row than switch it off cost it nothing but their values;
// as many switch it off, and it is tried again after RetryAfter: back in time, it stays on. A
// runaway one is switched off again by its first step back, and is not run in between.
void EngineTest::formulasComeBackAfterASpike()
{
    using std::chrono::seconds;
    constexpr int Overruns = CustomMathAlgorithm::OverrunsToSwitchOff;
    // Chosen for an easy result: 100 * 3 / 4 = 75. The formulas hold this map's address, so
    // changing an entry here takes effect at their next step.
    ValueMap values{{"betaHigh", 3}, {"Theta", 4}, {"spike", 0}};
    CustomMathAlgorithm attention("Внимание", "#a11cdf", "for (var i = 0; i < spike; ++i) {} 100*betaHigh/Theta");
    CustomMathAlgorithm runaway("runaway", "#fff", "while (true) {}");
    attention.setCurrentValues(&values);
    runaway.setCurrentValues(&values);
    FormulaStop::Clock::time_point now = FormulaStop::Clock::now();
    // Each call gets a budget of its own, so an overrun of one formula takes nothing from the next
    // call. The time comes from the variable now, which lets the test pass RetryAfter by adding to
    // it instead of waiting.
    const auto step = [&](CustomMathAlgorithm &formula) {
        CustomMathAlgorithm::StepBudget budget;
        budget.now = now;
        return formula.evaluate(budget);
    };
    // Runs the given number of slow steps, then takes the loop away again without running a quick
    // step. What the count of overruns does next is left to the caller.
    const auto spike = [&](int steps) {
        values["spike"] = 1e10;
        for (int i = 0; i < steps; ++i)
            step(attention);
        values["spike"] = 0;
    };
    const QString triedAgain = QStringLiteral("Formula of \"runaway\" is tried again");
    const QString runawayOff = QStringLiteral("Formula of \"runaway\" switched off");
    const int linesBefore = GlobalConsole::currentText().count(runawayOff);

    QCOMPARE(step(attention), 75.0);
    values["spike"] = 1e10;
    for (int i = 1; i < Overruns; ++i) {
        QCOMPARE(step(attention), 75.0); // its last value
        QVERIFY(!attention.switchedOff().isOff());
    }
    values["spike"] = 0;
    // Changed so that a new result, 100 * 4 / 4 = 100, can be told from the 75 that the slow steps
    // kept repeating.
    values["betaHigh"] = 4;
    QCOMPARE(step(attention), 100.0);
    spike(Overruns - 1); // a step in time in between starts the count anew
    QVERIFY(!attention.switchedOff().isOff());

    spike(Overruns);
    const FormulaStop stopped = attention.switchedOff();
    QCOMPARE(stopped.kind, FormulaStop::Overran);
    QVERIFY2(attention.stopReason().startsWith(QStringLiteral("stopped after")), qPrintable(attention.stopReason()));
    // Once switched off the formula gives 0 and no longer its last value, though this very step
    // would have been quick.
    QCOMPARE(step(attention), 0.0);
    // One second short of the wait it must still be off; the second added below reaches RetryAfter
    // exactly, and that is already enough for the retry.
    now += CustomMathAlgorithm::RetryAfter - seconds(1);
    QCOMPARE(step(attention), 0.0);
    now += seconds(1);
    QCOMPARE(step(attention), 100.0);
    QVERIFY(!attention.switchedOff().isOff());
    spike(Overruns - 1); // back for good: a short spike is forgiven again
    QCOMPARE(step(attention), 100.0);
    QVERIFY(!attention.switchedOff().isOff());

    for (int i = 0; i < Overruns; ++i)
        QCOMPARE(step(runaway), 0.0);
    QCOMPARE(runaway.switchedOff().kind, FormulaStop::Overran);
    for (int retry = 1; retry <= 3; ++retry) {
        // Steps within the waiting time must neither run the formula nor write to the console,
        // hence the count of retries is still the one from the previous round.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(step(runaway), 0.0);
        QCOMPARE(GlobalConsole::currentText().count(triedAgain), retry - 1);
        now += CustomMathAlgorithm::RetryAfter;
        // A single slow step is enough here, while the first switching off took the full number of
        // overruns. Each round thus adds one line for the retry and one for the stop: after the
        // third there are four stop lines in all.
        QCOMPARE(step(runaway), 0.0);
        QCOMPARE(GlobalConsole::currentText().count(triedAgain), retry);
        QCOMPARE(runaway.switchedOff().kind, FormulaStop::Overran);
        QCOMPARE(GlobalConsole::currentText().count(runawayOff), linesBefore + 1 + retry);
    }
}

namespace {
// Borrowed pointers in the order of the engine's list, so that identity and order can be checked
// in one comparison. The engine goes on owning the objects.
QList<CustomBCIAlgorithm *> algorithmsOf(const CortexCore &engine)
{
    QList<CustomBCIAlgorithm *> algorithms;
    for (const auto &algorithm : engine.getCustomAlgoritms())
        algorithms.append(algorithm.get());
    return algorithms;
}
} // namespace

void EngineTest::engineAlgorithmList()
{
    // Created on the heap so that the test can delete it at a chosen moment and see what becomes
    // of the algorithms it owns.
    auto *engine = new CortexCore;
    engine->createDevice(1, 100.0f);
    engine->addCustomBCIAlgorithm(nullptr);
    QVERIFY(engine->getCustomAlgoritms().isEmpty());

    // A QPointer turns null when its object is destroyed, which is how the test sees deletions it
    // does not perform itself. The name "x" is used twice because names need not be unique in the
    // list.
    QPointer<ProbeAlgorithm> first = new ProbeAlgorithm("x", CustomBCIAlgorithm::DataType_Data, 1);
    QPointer<ProbeAlgorithm> second = new ProbeAlgorithm("y", CustomBCIAlgorithm::DataType_Data, 2);
    QPointer<ProbeAlgorithm> third = new ProbeAlgorithm("x", CustomBCIAlgorithm::DataType_Data, 3);
    for (ProbeAlgorithm *algorithm : {first.data(), second.data(), third.data()})
        engine->addCustomBCIAlgorithm(algorithm);
    QCOMPARE(algorithmsOf(*engine),
             (QList<CustomBCIAlgorithm *>{first.data(), second.data(), third.data()}));
    engine->addDataChannelWise(constantBlock(1, 10, 1.0f));
    QCOMPARE(engine->customValues(), (ValueMap{{"x", 3}, {"y", 2}})); // the later "x" wrote last

    // Takes out only the first algorithm with the name, so the third one, also "x", stays. The
    // result tells whether anything was removed.
    QVERIFY(engine->removeCustomBCIAlgorithm("x"));
    QVERIFY(!engine->removeCustomBCIAlgorithm("z"));
    QCOMPARE(algorithmsOf(*engine), (QList<CustomBCIAlgorithm *>{second.data(), third.data()}));
    QCOMPARE(engine->customValues(), (ValueMap{{"x", 3}, {"y", 2}})); // the removed value stays
    // Removed algorithms are deleted later, through a posted event. No event loop runs inside the
    // test, so the pending deletions have to be sent by hand before the pointer can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());

    engine->clearCustomBCIAlgorithms();
    QVERIFY(engine->getCustomAlgoritms().isEmpty());
    // Clearing the list also drops the values, unlike the removal of a single algorithm above,
    // which left its value in the map.
    QVERIFY(engine->customValues().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(second.isNull() && third.isNull());

    QPointer<ProbeAlgorithm> owned = new ProbeAlgorithm("z", CustomBCIAlgorithm::DataType_Data, 1);
    engine->addCustomBCIAlgorithm(owned);
    delete engine;
    // No events are sent here: destroying the engine must delete its algorithms at once, because
    // nothing may be left to a later event when the owner is gone.
    QVERIFY(owned.isNull());
}

// An algorithm runs when the kind of data it takes is ready: sample algorithms with every block,
// rhythm and spectrum algorithms only with a block that completes a window.
void EngineTest::algorithmsRunInTheirStep()
{
    EngineRig rig(2, 100.0f);
    rig.engine.startSpectrumCalculation(1.0f, 0.5f, 0.0f);
    auto *data = new ProbeAlgorithm("data", CustomBCIAlgorithm::DataType_Data, 1);
    auto *rhythms = new ProbeAlgorithm("rhythms", CustomBCIAlgorithm::DataType_Rhythms, 2);
    auto *spectra = new ProbeAlgorithm("spectra", CustomBCIAlgorithm::DataType_Spectrum, 3);
    for (CustomBCIAlgorithm *algorithm : {static_cast<CustomBCIAlgorithm *>(data), static_cast<CustomBCIAlgorithm *>(rhythms),
                                          static_cast<CustomBCIAlgorithm *>(spectra)})
        rig.engine.addCustomBCIAlgorithm(algorithm);

    // Three blocks make 75 of the 100 samples a window needs, so there is no spectrum yet. The
    // value map holds just the one result, with no entries for algorithms that have not run.
    for (int b = 0; b < 3; ++b)
        rig.feed(constantBlock(2, 25, float(b)));
    QCOMPARE(data->calls, 3);
    QCOMPARE(rhythms->calls + spectra->calls, 0);
    QCOMPARE(rig.engine.customValues(), (ValueMap{{"data", 1}}));

    rig.feed({sines(25, 100.0f, {{10.0, 50.0}}), sines(25, 100.0f, {{20.0, 50.0}})}); // window complete
    QCOMPARE(data->calls, 4);
    QCOMPARE(data->lastChannels, 2);
    QCOMPARE(rhythms->calls, 1);
    QCOMPARE(rhythms->lastChannels, 2);
    QCOMPARE(spectra->calls, 1);
    QCOMPARE(spectra->lastChannels, 2);
    QCOMPARE(spectra->lastStep, rig.engine.getSpectrumFrequencyStep());
    QCOMPARE(rig.engine.customValues(), (ValueMap{{"data", 1}, {"rhythms", 2}, {"spectra", 3}}));
}

// The shipped definitions over a montage that holds their channels: the rhythm algorithms give
// the band share of their channels' spectra, the formulas combine those results of the same block.
void EngineTest::builtInDefinitionsInTheEngine()
{
    // The order gives the channel numbers that the mean() calls below use: O1 and O2 are 0 and 1,
    // F3 to Fp2 are 2 to 5, T3 and T4 are 6 and 7.
    const QStringList names = {"O1", "O2", "F3", "F4", "Fp1", "Fp2", "T3", "T4"};
    EngineRig rig(names.size(), 250.0f);
    rig.engine.setMontageChannelNames(names);
    rig.engine.startSpectrumCalculation(2.0f, 0.2f, 50.0f);
    for (const QString &line : BuiltInLines) {
        // Each parser returns null for a line of the other type, so trying them in turn finds the
        // right one without looking at the type here.
        CustomBCIAlgorithm *algorithm = CustomRhythmAlgorithm::fromJson(line);
        if (!algorithm)
            algorithm = CustomMathAlgorithm::fromJson(line);
        QVERIFY(algorithm);
        rig.engine.addCustomBCIAlgorithm(algorithm);
    }
    // The 500 samples are exactly one window of 2 seconds at 250 Hz, so the last block completes
    // it and the values read afterwards belong to that spectrum. The mix of tones differs from
    // channel to channel, so a result taken from wrong channels would show.
    ChannelDataVector signal;
    for (int c = 0; c < names.size(); ++c)
        signal.append(sines(500, 250.0f, {{5.0 + c, 20.0}, {9.0, 10.0 + c}, {12.0, 15.0}, {16.0, 8.0 + c}}));
    CortexDataResult last;
    QSignalSpy results(&rig.engine, &CortexCore::newCortexDataResult);
    rig.feedInBlocks(signal, 25);
    last = results.last().at(0).value<CortexDataResult>();
    QVERIFY(last.hasSpectrum);

    const float step = rig.engine.getSpectrumFrequencyStep();
    // Averages the shares of the single channels, as the definitions' mode asks. Summing the
    // spectra first would let a strong channel outweigh a weak one and give another number.
    const auto mean = [&](QVector<int> channels, double low, double high) {
        double sum = 0.0;
        for (int c : channels)
            sum += bandShare(last.spectrum[c], step, low, high);
        return sum / channels.size();
    };
    const ValueMap values = rig.engine.customValues();
    QCOMPARE(values.size(), 6);
    // The expected shares are computed from the engine's own spectrum, so only rounding in double
    // precision may separate the two, hence the narrow tolerance.
    QVERIFY(std::abs(values["alpha2"] - mean({0, 1}, 7, 10)) < 1e-9);
    QVERIFY(std::abs(values["Расслабление"] - mean({0, 1}, 10, 14)) < 1e-9);
    QVERIFY(std::abs(values["betaHigh"] - mean({2, 3, 4, 5}, 13, 18)) < 1e-9);
    QVERIFY(std::abs(values["Theta"] - mean({6, 7}, 4, 8)) < 1e-9);
    // The formulas see the values written with six significant digits.
    QVERIFY(std::abs(values["Восприимчивость"] / (100.0 * values["alpha2"] / values["Расслабление"]) - 1.0) < 1e-5);
    // Rounding to six significant digits shifts a value by at most 5 parts in a million. Two
    // rounded values enter the quotient, so it may be off by about 1e-5, far more than the rhythm
    // values are allowed above.
    QVERIFY(std::abs(values["Внимание"] / (100.0 * values["betaHigh"] / values["Theta"]) - 1.0) < 1e-5);
}
