/*
 * Checks the normaliser with hand-worked numbers, against an external numpy script and with edge
 * inputs. The expected figures fit a window of past values split at its mean: low is the mean of
 * the values below it, top the mean of the rest, and an input becomes a percentage of the way
 * between them, averaged over the latest few. The tests build a normaliser with chosen bounds,
 * feed it in order and look at its state between calls, since an accepted value shifts the
 * thresholds for the next one. NormaliserParameters carries one set of constructor arguments
 * through a data-driven test.
 */
#include "core/indexes/MetaIndex.h"
#include "core/indexes/RhythmNormalizer.h"
#include "signal_common/SignalReference.h"

#include <QtTest>

#include <cmath>
#include <limits>

// The constructor's arguments in the constructor's own order. The data rows fill these fields by
// position, so moving a field here shifts the values of those rows.
struct NormaliserParameters {
    float low, top, lowMin, lowMax;
    int historySizeLow;
    float topMin, topMax;
    int historySizeTop, historySize, smoothing;
    bool limitTo100;

    RhythmNormalizer make() const
    {
        return RhythmNormalizer(low, top, lowMin, lowMax, historySizeLow, topMin, topMax, historySizeTop,
                                historySize, smoothing, limitTo100);
    }
};
// QTest's data columns and QFETCH carry the struct as a QVariant, which needs this registration
// after the complete type and at global scope.
Q_DECLARE_METATYPE(NormaliserParameters)

class NormaliserTest : public QObject
{
    Q_OBJECT
private slots:
    void workedExample()
    {
        // The window starts as 0, 100, 0, 100 and so on. With 50 added, the newest 1000 values are
        // 499 zeros, 500 hundreds and the 50: their mean is 50.05, and those below it average 50 /
        // 500 = 0.1. Top looks at the newest ten, whose mean is 55, so only the hundreds count and
        // it stays 100.
        RhythmNormalizer normaliser;
        QCOMPARE(normaliser.addValue(50, 1000), 49.0f);
        QVERIFY(std::fabs(normaliser.getLow() - 0.1f) < 1e-6f);
        QCOMPARE(normaliser.getTop(), 100.0f);
        // (50 - 0.1) / (100 - 0.1) * 100 = 49.95; the level returned above is its whole part.
        QVERIFY(std::fabs(normaliser.getLastValue() - 49.95f) < 1e-4f);

        // The second 50 brings the mean to exactly 50, and a value equal to the mean is not below
        // it, so low averages zeros alone. The newest ten hold four zeros, four hundreds and two
        // fifties: top = 500 / 6 = 83.33, and 50 is 60 percent of that. The level averages the
        // whole parts 49 and 60 to 54.5 and drops the fraction.
        QCOMPARE(normaliser.addValue(50, 1200), 54.0f);
        QCOMPARE(normaliser.getLow(), 0.0f);
        QVERIFY(std::fabs(normaliser.getTop() - 83.3333f) < 1e-3f);
        QVERIFY(std::fabs(normaliser.getLastValue() - 60.0f) < 1e-4f);

        const RhythmNormSample sample = normaliser.lastSample();
        QCOMPARE(sample.value, 50.0f);
        QCOMPARE(sample.lowThreshold, normaliser.getLow());
        QCOMPARE(sample.topThreshold, normaliser.getTop());
        QCOMPARE(sample.level, 54.0f);
        QCOMPARE(sample.timestamp, qint64(1200));
        // One entry per added value; the numbers the window started with are not part of these
        // histories.
        QCOMPARE(normaliser.getHistoryOfLow().size(), 2);
        QCOMPARE(normaliser.getHistoryOfTop().size(), 2);
        QCOMPARE(normaliser.getHistoryOfValues().size(), 2);
    }

    // Every step against a float32 emulation in numpy over 10 000 random values (negative ones
    // and ones above 100 included).
    void matchesFloat32Emulation_data()
    {
        QTest::addColumn<NormaliserParameters>("parameters");
        QTest::newRow("defaults") << NormaliserParameters{0, 100, 0, 100, 1000, 0, 100, 10, 1000, 16, true};
        QTest::newRow("the model's bounds") << NormaliserParameters{20, 60, 0, 45, 30, 5, 80, 12, 61, 8, true};
        QTest::newRow("not limited") << NormaliserParameters{0, 100, 0, 100, 200, 0, 150, 10, 400, 4, false};
        // Windows of 5, 3 and 7 values push the starting values out within a few steps, and
        // smoothing 1 leaves each result unaveraged.
        QTest::newRow("short histories") << NormaliserParameters{10, 90, 0, 100, 5, 0, 100, 3, 7, 1, true};
    }
    void matchesFloat32Emulation()
    {
        QFETCH(NormaliserParameters, parameters);
        RhythmNormalizer normaliser = parameters.make();
        // A fixed seed gives the same 10 000 values on each run, so a mismatch can be repeated.
        QRandomGenerator random(42);
        QVector<float> values, levels, lows, tops, lasts;
        for (int i = 0; i < 10000; ++i) {
            // A wearer whose level drifts, with spikes below 0 and above 100.
            const double drift = 40.0 + 25.0 * std::sin(i / 700.0);
            // The drift runs from 15 to 65 and the random part adds -22.5 to 22.5, so values fall
            // to about -7.5 without any spike; each 97th gains 120 and lands between 112.5 and
            // 207.5.
            const float value = float(drift + 45.0 * (random.generateDouble() - 0.5) + (i % 97 == 0 ? 120.0 : 0.0));
            values << value;
            levels << normaliser.addValue(value, i);
            lows << normaliser.getLow();
            tops << normaliser.getTop();
            lasts << normaliser.getLastValue();
        }
        const NormaliserParameters &p = parameters;
        // The parameters travel as name=value text, which loses nothing because the rows use whole
        // numbers. The inputs go along with the four result series, and the reply holds one error
        // figure for each series.
        const auto reply = SignalReference::ask(
            QStringLiteral("normaliser_reference.py"),
            {QStringLiteral("low=%1").arg(double(p.low)), QStringLiteral("top=%1").arg(double(p.top)),
             QStringLiteral("lowMin=%1").arg(double(p.lowMin)), QStringLiteral("lowMax=%1").arg(double(p.lowMax)),
             QStringLiteral("historySizeLow=%1").arg(p.historySizeLow), QStringLiteral("topMin=%1").arg(double(p.topMin)),
             QStringLiteral("topMax=%1").arg(double(p.topMax)), QStringLiteral("historySizeTop=%1").arg(p.historySizeTop),
             QStringLiteral("historySize=%1").arg(p.historySize), QStringLiteral("smoothing=%1").arg(p.smoothing),
             QStringLiteral("limitTo100=%1").arg(p.limitTo100 ? 1 : 0)},
            {{QStringLiteral("values"), values}, {QStringLiteral("level"), levels}, {QStringLiteral("low"), lows},
             {QStringLiteral("top"), tops}, {QStringLiteral("last"), lasts}});
        QVERIFY2(reply.ok, qPrintable(reply.error));
        // The same single-precision operations in the same order: the results agree exactly.
        for (const QString &key : {QStringLiteral("level"), QStringLiteral("low"), QStringLiteral("top"), QStringLiteral("last")})
            QVERIFY2(reply[key + QStringLiteral("_error")] == 0.0,
                     qPrintable(QStringLiteral("%1: %2").arg(key).arg(reply[key + QStringLiteral("_error")])));
    }

    void inputIsClamped_data()
    {
        QTest::addColumn<bool>("limit");
        QTest::addColumn<float>("input");
        QTest::addColumn<float>("value");
        QTest::newRow("negative counts as 0") << true << -3.0f << 0.0f;
        QTest::newRow("above 100 counts as 100") << true << 250.0f << 100.0f;
        QTest::newRow("without the limit above 100 stays") << false << 250.0f << 250.0f;
    }
    void inputIsClamped()
    {
        QFETCH(bool, limit);
        QFETCH(float, input);
        QFETCH(float, value);
        // Fixed thresholds 0..100 (bounds pinned), no smoothing: the level is the integer part.
        RhythmNormalizer normaliser(0, 100, 0, 0, 1000, 100, 100, 10, 1000, 1, limit);
        const float level = normaliser.addValue(input, 5);
        // The sample keeps the clamped value, not the raw input: -3 is stored as 0, and 250 as 100
        // when the limit is on.
        QCOMPARE(normaliser.lastSample().value, value);
        QCOMPARE(normaliser.getLastValue(), value);
        QCOMPARE(level, std::trunc(value));
    }

    void equalThresholdsDoNotDivideByZero()
    {
        // Every value in the top window equals the low threshold: top becomes low + 0.01.
        RhythmNormalizer normaliser(20, 20, 0, 100, 4, 0, 100, 4, 4, 1, true);
        QCOMPARE(normaliser.addValue(20, 0), 0.0f);
        QCOMPARE(normaliser.getLow(), 20.0f);
        // The sum is made in double and then narrowed. QCOMPARE on floats allows about 1 part in
        // 100 000, so 20.01 is still told apart from 20.
        QCOMPARE(normaliser.getTop(), float(20.0 + 0.01));
        QCOMPARE(normaliser.getLastValue(), 0.0f);
    }

    void smoothing_data()
    {
        QTest::addColumn<int>("smoothing");
        QTest::addColumn<QVector<float>>("levels");
        // Fixed thresholds 0..100: inputs 10, 31, 60 normalise to themselves.
        QTest::newRow("0 means 1") << 0 << QVector<float>{10, 31, 60};
        QTest::newRow("256 keeps its low 8 bits, 0") << 256 << QVector<float>{10, 31, 60};
        // The inputs lose their fractions before averaging: (10 + 31) / 2 = 20.5 gives 20, where
        // 10.5 and 31.9 would give 21. The third result, (31 + 60) / 2 = 45.5, shows that inputs
        // are averaged and not earlier levels.
        QTest::newRow("2") << 2 << QVector<float>{10, 20, 45};
        // Until three values have come, the mean covers those there are: 10, then 20, then 101 / 3
        // = 33.
        QTest::newRow("3") << 3 << QVector<float>{10, 20, 33};
    }
    void smoothing()
    {
        QFETCH(int, smoothing);
        QFETCH(QVector<float>, levels);
        RhythmNormalizer normaliser(0, 100, 0, 0, 1000, 100, 100, 10, 1000, smoothing, true);
        QVector<float> got;
        for (float v : {10.5f, 31.9f, 60.2f})
            got << normaliser.addValue(v, 0);
        QCOMPARE(got, levels);
    }

    void partialValues()
    {
        RhythmNormalizer normaliser(0, 100, 0, 0, 1000, 100, 100, 10, 1000, 1, true);
        // With nothing waiting the call returns false and records nothing: the sample keeps the
        // level -1 and time 0 it has before the first value.
        QVERIFY(!normaliser.addValueFromPartial(7));
        QCOMPARE(normaliser.lastSample().level, -1.0f);
        QCOMPARE(normaliser.lastSample().timestamp, qint64(0));

        normaliser.addPartialValue(20);
        normaliser.addPartialValue(41);
        QCOMPARE(normaliser.partialValuesCount(), 2);
        // The waiting values go in as one input, their mean (20 + 41) / 2 = 30.5, and the list is
        // emptied so that the next mean starts afresh.
        QVERIFY(normaliser.addValueFromPartial(8));
        QCOMPARE(normaliser.partialValuesCount(), 0);
        QCOMPARE(normaliser.lastSample().value, 30.5f);
        QCOMPARE(normaliser.lastSample().timestamp, qint64(8));

        normaliser.addPartialValue(5);
        normaliser.clearPartialValues();
        QVERIFY(!normaliser.addValueFromPartial(9));
    }

    // A value that is not a number (or infinite) changes nothing: the normaliser continues as
    // if it had never come.
    void nonFiniteValuesAreIgnored()
    {
        RhythmNormalizer clean(0, 100, 0, 45, 20, 5, 80, 10, 40, 4, true);
        // Both start from the same state, so a later difference can only come from the extra
        // inputs that fed alone receives.
        RhythmNormalizer fed = clean;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        for (int i = 0; i < 200; ++i) {
            const float value = float(30 + 20 * std::sin(i * 0.3));
            if (i % 7 == 0) {
                // On the first pass nothing has been added yet, so the level expected back is the
                // initial -1.
                const float level = fed.lastSample().level;
                // The multiples of 7 are even and odd in turn, so infinity and NaN alternate.
                QCOMPARE(fed.addValue(i % 2 ? nan : inf, i), level);
                fed.addPartialValue(nan);
                fed.addPartialValue(-inf);
                QVERIFY(!fed.addValueFromPartial(i));
            }
            QCOMPARE(fed.addValue(value, i), clean.addValue(value, i));
        }
        QCOMPARE(fed.getHistoryOfValues(), clean.getHistoryOfValues());
        QCOMPARE(fed.getLow(), clean.getLow());
        QCOMPARE(fed.getTop(), clean.getTop());

        // Partial values: the finite ones still make the mean.
        fed.addPartialValue(nan);
        fed.addPartialValue(40);
        QVERIFY(fed.addValueFromPartial(500));
        // 40 / 1: the skipped NaN does not count in the divisor either.
        QCOMPARE(fed.lastSample().value, 40.0f);
    }

    void historySizes()
    {
        RhythmNormalizer normaliser;
        // The setters move a size into 1 to 100000 instead of refusing it.
        normaliser.setHistorySize(0);
        QCOMPARE(normaliser.getHistorySize(), 1);
        normaliser.setHistorySize(200000);
        QCOMPARE(normaliser.getHistorySize(), 100000);
        normaliser.setHistorySizeLow(-4);
        QCOMPARE(normaliser.getHistorySizeLow(), 1);
        normaliser.setHistorySizeTop(12);
        QCOMPARE(normaliser.getHistorySizeTop(), 12);

        // A history size below 1 (possible through init) yields 0 and records nothing.
        RhythmNormalizer empty(0, 100, 0, 100, 10, 0, 100, 10, 0, 16, true);
        QCOMPARE(empty.addValue(50, 3), 0.0f);
        QVERIFY(empty.getHistoryOfValues().isEmpty());
        QCOMPARE(empty.lastSample().level, -1.0f);
    }

    void initRestartsEverything()
    {
        RhythmNormalizer normaliser;
        for (int i = 0; i < 50; ++i)
            normaliser.addValue(float(i), i);
        // Left waiting on purpose: init has to drop partial values as well as histories.
        normaliser.addPartialValue(3);
        normaliser.init(10, 90, 0, 100, 5, 0, 100, 5, 5, 1, true);
        QVERIFY(normaliser.getHistoryOfLow().isEmpty());
        QCOMPARE(normaliser.partialValuesCount(), 0);
        QCOMPARE(normaliser.getLow(), 10.0f);
        QCOMPARE(normaliser.getTop(), 90.0f);
        // The history starts as 10, 90, 10, 90, 10, 90; with 50 added the newest five are
        // 10, 90, 10, 90, 50: low = mean of those below 50 (10), top = mean of the rest.
        normaliser.addValue(50, 0);
        QCOMPARE(normaliser.getLow(), 10.0f);
        // The window's mean is 250 / 5 = 50 and the added 50 is not below it, so it counts towards
        // top: (90 + 90 + 50) / 3.
        QVERIFY(std::fabs(normaliser.getTop() - 230.0f / 3.0f) < 1e-4f);

        // The bounds raise the starting thresholds.
        normaliser.init(1, 2, 5, 45, 10, 30, 80, 10, 20, 4, true);
        // The start values 1 and 2 lie below the lower bounds 5 and 30, so each threshold begins
        // at its bound.
        QCOMPARE(normaliser.getLow(), 5.0f);
        QCOMPARE(normaliser.getTop(), 30.0f);
    }

    void metaIndexDefaults()
    {
        MetaIndex index;
        QVERIFY(index.channels.isEmpty());
        QVERIFY(index.history.isEmpty());
        QCOMPARE(index.noDataSince, qint64(-1));
        QCOMPARE(index.noDataTimeoutMs, qint64(1000));
        QCOMPARE(index.normalizer.getHistorySize(), 1000);
        QCOMPARE(index.normalizer.getHistorySizeLow(), 1000);
        QCOMPARE(index.normalizer.getHistorySizeTop(), 10);
        QVERIFY(index.normalizer.isLimitedTo100());
        QCOMPARE(index.normalizer.addValue(50, 1), 49.0f); // the worked example's normaliser
    }
};

// Supplies a main with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(NormaliserTest)
#include "tst_normaliser.moc"
