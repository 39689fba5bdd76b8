/*
 * Checks the numeric helpers: averages, limits, angles, moments, medians, powers, moving means and
 * points. Small tables with hand-worked results fix the edge cases, such as empty input, rounding
 * toward zero and sums beyond 32 bits, and many of them run the double, float and std::vector
 * overloads on the same row. agreeWithNumpy() then sends larger seeded data to a reference script
 * as JSON and compares the replies by position. The helpers at the top convert between the
 * container types and compare with a tolerance.
 */
#include "HelperTests.h"

#include "common/TestSupport.h"
#include "toolkit/helpers/NumericHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

using Doubles = QVector<double>;
using Ints = QVector<int>;

namespace {

// Stands in a table for a result that has no value; sameNumber() accepts it where == would not,
// because NaN is unequal to itself.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Compares with a relative tolerance that turns absolute below 1. With 1e-6, an expected 1000
// allows 0.001, while 0.5 or 0 allows 0.000001; without that floor an expected 0 would demand an
// exact match. A NaN result passes just when NaN is expected. Do not pass an infinite expectation,
// as infinity minus infinity is NaN; powers() checks that case with isinf().
bool sameNumber(double actual, double expected, double relative)
{
    if (std::isnan(expected))
        return std::isnan(actual);
    return std::abs(actual - expected) <= relative * std::max(1.0, std::abs(expected));
}

// Goes through a helper that is itself under test; vectorOperations() checks that conversion on
// its own.
QVector<float> toFloats(const Doubles &values)
{
    return convertVectorDoubleToFloat(values);
}

template <typename T>
std::vector<T> toStd(const QVector<T> &values)
{
    return std::vector<T>(values.begin(), values.end());
}

// Noisy test data with a few spikes, reproducible from the seed.
Doubles noisy(quint32 seed, int count)
{
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    QRandomGenerator random(seed);
    Doubles values(count);
    for (double &value : values) {
        // Values lie from -100 up to 100. About one in fifty is then multiplied by 1000, which
        // gives spikes of up to 100000 in size.
        value = random.bounded(200.0) - 100.0;
        if (random.bounded(50) == 0)
            value *= 1000.0;
    }
    return values;
}

// For finite numbers only, since JSON has no NaN or infinity; noisy() produces nothing else.
QJsonArray toJson(const Doubles &values)
{
    QJsonArray array;
    for (double value : values)
        array.append(value);
    return array;
}

// Lenient on purpose of use: a value that is no array gives an empty vector and an item that is no
// number gives 0, so callers compare sizes before they index.
Doubles fromJson(const QJsonValue &value)
{
    Doubles numbers;
    for (const QJsonValue &item : value.toArray())
        numbers.append(item.toDouble());
    return numbers;
}

} // namespace

class NumericHelpersTest : public QObject
{
    Q_OBJECT
private slots:
    // An empty input gives 0 rather than a division by zero. The means, such as -2.5 / 4 = -0.625,
    // can be held exactly by float and double, so one column serves the four overloads.
    void averages_data()
    {
        QTest::addColumn<Doubles>("values");
        QTest::addColumn<double>("mean");
        QTest::newRow("empty") << Doubles{} << 0.0;
        QTest::newRow("one") << Doubles{7} << 7.0;
        QTest::newRow("four") << Doubles{1, 2, 3, 4} << 2.5;
        QTest::newRow("signed") << Doubles{-3, 1, -1, 0.5} << -0.625;
    }
    void averages()
    {
        QFETCH(Doubles, values);
        QFETCH(double, mean);
        QCOMPARE(average(values), mean);
        QCOMPARE(average(toStd(values)), mean);
        QCOMPARE(average(toFloats(values)), float(mean));
        QCOMPARE(average(stdVectorDoubleToFloat(toStd(values))), float(mean));
    }

    // Integer means drop the fraction toward zero: 3 / 2 gives 1 and -3 / 2 gives -1, not -2. The
    // last rows need a sum wider than int, as three times INT_MAX does not fit in 32 bits although
    // the mean does.
    void integerAverage_data()
    {
        QTest::addColumn<Ints>("values");
        QTest::addColumn<int>("mean");
        QTest::newRow("empty") << Ints{} << 0;
        QTest::newRow("truncated") << Ints{1, 2} << 1;
        QTest::newRow("toward zero") << Ints{-1, -2} << -1;
        QTest::newRow("sum beyond 32 bits") << Ints{INT_MAX, INT_MAX, INT_MAX} << INT_MAX;
        QTest::newRow("negative sum beyond 32 bits") << Ints{INT_MIN, INT_MIN} << INT_MIN;
    }
    void integerAverage()
    {
        QFETCH(Ints, values);
        QFETCH(int, mean);
        QCOMPARE(average(values), mean);
    }

    void limits()
    {
        QCOMPARE(limit(5, 10, 20), 10);
        QCOMPARE(limit(25, 10, 20), 20);
        QCOMPARE(limit(15, 10, 20), 15);
        QCOMPARE(limit(15.0, 10.0, 20.0), 15.0);
        QCOMPARE(limit(-1.5, 10.0, 20.0), 10.0);
        QCOMPARE(limit(20.5f, 10.0f, 20.0f), 20.0f);
        // NaN passes through instead of turning into one of the ends, so an invalid value stays
        // visible.
        QVERIFY(std::isnan(limit(NaN, 0.0, 1.0)));
        QVERIFY(std::isnan(limit(float(NaN), 0.0f, 1.0f)));
    }

    // Whole turns are added or taken away until the angle lies in -180..180 or 0..360. Both ends
    // belong to the range, so an angle that lands on one stays: 720 becomes 360 and not 0, and
    // -180 is kept in the first range but becomes 180 in the second. For 1000000.5, 2777 turns
    // (999720) leave 280.5, and one more gives -79.5. Infinite angles have no answer and give NaN.
    void angles_data()
    {
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("within180");
        QTest::addColumn<double>("within360");
        QTest::newRow("540") << 540.0 << 180.0 << 180.0;
        QTest::newRow("-190") << -190.0 << 170.0 << 170.0;
        QTest::newRow("-30") << -30.0 << -30.0 << 330.0;
        QTest::newRow("720") << 720.0 << 0.0 << 360.0;
        QTest::newRow("-180") << -180.0 << -180.0 << 180.0;
        QTest::newRow("-360") << -360.0 << 0.0 << 0.0;
        QTest::newRow("many turns") << 1000000.5 << -79.5 << 280.5;
        QTest::newRow("many turns below") << -1000000.5 << 79.5 << 79.5;
        QTest::newRow("infinite") << Inf << NaN << NaN;
        QTest::newRow("minus infinite") << -Inf << NaN << NaN;
        QTest::newRow("nan") << NaN << NaN << NaN;
    }
    void angles()
    {
        QFETCH(double, angle);
        QFETCH(double, within180);
        QFETCH(double, within360);
        QVERIFY(sameNumber(limitAngle180(angle), within180, 1e-12));
        QVERIFY(sameNumber(limitAngle360(angle), within360, 1e-12));
    }

    void anglesInOtherRanges()
    {
        QCOMPARE(limitAngle(370.0, -90.0, 270.0), 10.0);
        // This range is one turn wide but starts at -90: -100 lies just below it, and one turn up
        // gives 260.
        QCOMPARE(limitAngle(-100.0, -90.0, 270.0), 260.0);
        // Huge angles end at once and land inside the range.
        const double huge = limitAngle360(1e300);
        QVERIFY(huge >= 0.0 && huge <= 360.0);
        // A range narrower than a turn has no answer; one turn is taken and the call returns.
        QCOMPARE(limitAngle(200.0, 0.0, 100.0), -160.0);
    }

    // The variance divides by n - 1: for 1, 2, 3, 4 the squared distances from 2.5 add up to 5,
    // and 5 / 3 is expected. A single value would divide by zero and gives NaN, while an empty
    // list gives zeros.
    void moments_data()
    {
        QTest::addColumn<Doubles>("values");
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("variance");
        QTest::newRow("empty") << Doubles{} << 0.0 << 0.0;
        QTest::newRow("single value") << Doubles{5} << 5.0 << NaN;
        QTest::newRow("four") << Doubles{1, 2, 3, 4} << 2.5 << 5.0 / 3.0;
        QTest::newRow("constant") << Doubles{2, 2, 2} << 2.0 << 0.0;
    }
    void moments()
    {
        QFETCH(Doubles, values);
        QFETCH(double, mean);
        QFETCH(double, variance);
        const double deviation = values.isEmpty() ? 0.0 : std::sqrt(variance);
        // No row expects -1, so an output that m_d_cko() leaves unwritten fails the comparison.
        double m = -1, v = -1, d = -1;
        m_d_cko(values.toList(), &m, &v, &d);
        QVERIFY(sameNumber(m, mean, 1e-15));
        QVERIFY(sameNumber(v, variance, 1e-15));
        QVERIFY(sameNumber(d, deviation, 1e-15));
        float mf = -1, vf = -1, df = -1;
        m_d_cko(toFloats(values).toList(), &mf, &vf, &df);
        QVERIFY(sameNumber(mf, mean, 1e-6));
        QVERIFY(sameNumber(vf, variance, 1e-6));
        QVERIFY(sameNumber(df, deviation, 1e-6));
    }

    // An even count averages the two middle values of the sorted data: 4, 1, 3, 2 gives (2 + 3) /
    // 2 = 2.5. Empty input gives 0.
    void medians_data()
    {
        QTest::addColumn<Doubles>("values");
        QTest::addColumn<double>("median");
        QTest::newRow("empty") << Doubles{} << 0.0;
        QTest::newRow("one") << Doubles{7} << 7.0;
        QTest::newRow("odd") << Doubles{3, 1, 2} << 2.0;
        QTest::newRow("even") << Doubles{4, 1, 3, 2} << 2.5;
        QTest::newRow("ties") << Doubles{-1, 5, -1, 5} << 2.0;
        QTest::newRow("sorted descending") << Doubles{9, 8, 7, 6, 5, 4} << 6.5;
    }
    void medians()
    {
        QFETCH(Doubles, values);
        QFETCH(double, median);
        const Doubles original = values;
        // The local variable hides the function of the same name, hence the leading colons.
        QCOMPARE(::median(values), median);
        QCOMPARE(::median(toStd(values)), median);
        QCOMPARE(::median(toFloats(values)), float(median));
        QCOMPARE(::median(toStd(toFloats(values))), float(median));
        // Finding a median needs some reordering, which must happen on a copy; the caller's vector
        // keeps its order.
        QCOMPARE(values, original);
    }

    // The window reaches halfWidth values to each side of index: index 1 with half width 1 covers
    // 5, 1, 4, whose median is 4. A window that leaves the vector is not shortened; the result is
    // 0.
    void medianWindows_data()
    {
        QTest::addColumn<uint>("index");
        QTest::addColumn<uint>("halfWidth");
        QTest::addColumn<double>("median");
        // values: 5, 1, 4, 2, 3
        QTest::newRow("first window") << 1u << 1u << 4.0;
        QTest::newRow("whole vector") << 2u << 2u << 3.0;
        QTest::newRow("width zero") << 2u << 0u << 4.0;
        QTest::newRow("last window") << 3u << 1u << 3.0;
        QTest::newRow("leaves at the front") << 0u << 1u << 0.0;
        QTest::newRow("leaves at the back") << 4u << 1u << 0.0;
        QTest::newRow("beyond the vector") << 9u << 0u << 0.0;
        // In 32-bit unsigned arithmetic 2 - 4000000000 wraps round to 294967298 instead of going
        // negative, so the bounds check must not rest on such a difference.
        QTest::newRow("huge width") << 2u << 4000000000u << 0.0;
    }
    void medianWindows()
    {
        QFETCH(uint, index);
        QFETCH(uint, halfWidth);
        QFETCH(double, median);
        QCOMPARE(medianParams(Doubles{5, 1, 4, 2, 3}, index, halfWidth), median);
    }

    void extremes()
    {
        // Empty input must leave both outputs as they were, so they start with values that can be
        // recognised. Callers therefore have to set them beforehand.
        double low = -7, high = 7;
        minmax(QList<double>{}, low, high);
        QCOMPARE(low, -7.0);
        QCOMPARE(high, 7.0);
        minmax(QList<double>{3, -1, 7, 2}, low, high);
        QCOMPARE(low, -1.0);
        QCOMPARE(high, 7.0);
        int il = 0, ih = 0;
        minmax(Ints{4, 9, -2}, il, ih);
        QCOMPARE(il, -2);
        QCOMPARE(ih, 9);
        minmax(std::vector<int>{5}, il, ih);
        QCOMPARE(il, 5);
        QCOMPARE(ih, 5);
        float fl = 0, fh = 0;
        minmax(std::vector<float>{1.5f, -0.5f}, fl, fh);
        QCOMPARE(fl, -0.5f);
        QCOMPARE(fh, 1.5f);
        minmax(QVector<float>{}, fl, fh);
        QCOMPARE(fl, -0.5f);
    }

    void vectorOperations()
    {
        QVector<double> values{1, -2, 3};
        QCOMPARE(multiplyVector(values, 2.0), (QVector<double>{2, -4, 6}));
        // multiplyVector() returns a new vector and leaves its argument alone; the Inplace variant
        // changes the argument itself.
        QCOMPARE(values, (QVector<double>{1, -2, 3}));
        multiplyVectorInplace(values, -1.0);
        QCOMPARE(values, (QVector<double>{-1, 2, -3}));
        QVector<float> floats{1.5f, 2};
        QCOMPARE(multiplyVector(floats, 2.0f), (QVector<float>{3, 4}));
        multiplyVectorInplace(floats, 0.5f);
        QCOMPARE(floats, (QVector<float>{0.75f, 1}));
        QCOMPARE(convertVectorFloatToDouble(QVector<float>{0.5f, -1}), (QVector<double>{0.5, -1}));
        QCOMPARE(convertVectorDoubleToFloat(QVector<double>{0.1}), QVector<float>{0.1f});
        QCOMPARE(stdVectorDoubleToFloat({0.1, 2}), (std::vector<float>{0.1f, 2.0f}));
    }

    // The power 0 gives 1, even for a base of 0. The row with 100000 factors shows how far
    // rounding errors add up, and 10^400 is beyond the range of double and must end as infinity.
    void powers_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<uint>("n");
        QTest::addColumn<double>("power");
        QTest::newRow("2^0") << 2.0 << 0u << 1.0;
        QTest::newRow("0^0") << 0.0 << 0u << 1.0;
        QTest::newRow("2^1") << 2.0 << 1u << 2.0;
        QTest::newRow("2^10") << 2.0 << 10u << 1024.0;
        QTest::newRow("0.5^3") << 0.5 << 3u << 0.125;
        QTest::newRow("-3^3") << -3.0 << 3u << -27.0;
        QTest::newRow("1.0001^100000") << 1.0001 << 100000u << std::pow(1.0001, 100000);
        QTest::newRow("overflow") << 10.0 << 400u << Inf;
    }
    void powers()
    {
        QFETCH(double, x);
        QFETCH(uint, n);
        QFETCH(double, power);
        // Infinity is checked apart because sameNumber() cannot compare it. The message prints 17
        // digits, enough to tell any two doubles apart.
        QVERIFY2(std::isinf(power) ? std::isinf(powerInt(x, n)) : sameNumber(powerInt(x, n), power, 1e-9),
                 qPrintable(QString::number(powerInt(x, n), 'g', 17)));
    }

    // The window starts at each value and looks forward: with width 2 the first mean is (1 + 2) /
    // 2 = 1.5. Where it no longer fits, the last full mean is repeated, so 4.5 stands twice and
    // the length is kept. A width of 1 or less, or one equal to the count, returns the data
    // unchanged.
    void movingMeans_data()
    {
        QTest::addColumn<Doubles>("values");
        QTest::addColumn<int>("width");
        QTest::addColumn<Doubles>("expected");
        QTest::newRow("width 2") << Doubles{1, 2, 3, 4, 5} << 2 << Doubles{1.5, 2.5, 3.5, 4.5, 4.5};
        QTest::newRow("width 3") << Doubles{3, 0, 3, 6, 9, 0} << 3 << Doubles{2, 3, 6, 5, 5, 5};
        QTest::newRow("width = count") << Doubles{1, 2, 3, 4, 5} << 5 << Doubles{1, 2, 3, 4, 5};
        QTest::newRow("width 1") << Doubles{1, 2} << 1 << Doubles{1, 2};
        QTest::newRow("width 0") << Doubles{1, 2} << 0 << Doubles{1, 2};
        QTest::newRow("negative width") << Doubles{1, 2} << -4 << Doubles{1, 2};
        QTest::newRow("empty") << Doubles{} << 3 << Doubles{};
    }
    void movingMeans()
    {
        QFETCH(Doubles, values);
        QFETCH(int, width);
        QFETCH(Doubles, expected);
        QCOMPARE(smoothenVector(values, width), expected);
        QCOMPARE(smoothenVector(toFloats(values), width), toFloats(expected));
    }

    void integerMovingMean()
    {
        // Each mean is cut toward zero: 1.5 becomes 1 and 4.5 becomes 4. In the next check -1.5
        // becomes -1, and the last mean is repeated at the end.
        QCOMPARE(smoothenVector(Ints{1, 2, 3, 4, 5}, 2), (Ints{1, 2, 3, 4, 4}));
        QCOMPARE(smoothenVector(Ints{-1, -2, 0}, 2), (Ints{-1, -1, -1}));
        // Window sums beyond 32 bits.
        QCOMPARE(smoothenVector(Ints{2000000000, 2000000000, 2000000000}, 2),
                 (Ints{2000000000, 2000000000, 2000000000}));
    }

    void points()
    {
        // Halves are cut toward zero for both signs: the middle of y = 1 and y = 4 is 2.5 and
        // gives 2, and the mirrored points give -2. For a list the coordinates are averaged over
        // all points, here (3 / 3, 6 / 3).
        QCOMPARE(middlePoint(QPoint(1, 1), QPoint(2, 4)), QPoint(1, 2));
        QCOMPARE(middlePoint(QPoint(-1, -1), QPoint(-2, -4)), QPoint(-1, -2));
        const QList<QPoint> list{{0, 0}, {1, 1}, {2, 5}};
        QCOMPARE(middlePoint(list), QPoint(1, 2));
        QCOMPARE(middlePoint(NList<QPoint>(list)), QPoint(1, 2));
        QCOMPARE(middlePoint(QList<QPoint>{{-1, -1}, {-2, -2}}), QPoint(-1, -1));
        QCOMPARE(middlePoint(QList<QPoint>{}), QPoint(0, 0));
        // First point minus second, so the signs depend on the order; the distances below do not.
        QCOMPARE(deltaPoint(QPoint(5, 1), QPoint(2, 4)), QPoint(3, -3));
        QCOMPARE(distance(QPoint(0, 0), QPoint(3, 4)), 5.0);
        QCOMPARE(distanceX(QPoint(-3, 0), QPoint(4, 9)), 7.0);
        QCOMPARE(distanceY(QPoint(-3, 0), QPoint(4, 9)), 9.0);
        // Far-apart points: the squares leave 32 bits.
        QCOMPARE(distance(QPoint(-2000000000, 0), QPoint(2000000000, 0)), 4e9);
        // Here the differences fit easily, but 60000 squared is 3600000000, already more than a
        // signed 32-bit number holds.
        QCOMPARE(distance(QPoint(0, 0), QPoint(60000, 80000)), 100000.0);
    }

    // Median, variance (n - 1) and the moving mean against numpy on noisy data.
    void agreeWithNumpy()
    {
        // Odd and even sizes take different paths to a median, so both occur, from a single value
        // up to 100000.
        const QVector<int> medianSizes{1, 2, 3, 10, 11, 1000, 1001, 100000};
        // Starts at 2 because a single value has no n - 1 variance to compare.
        const QVector<int> momentSizes{2, 3, 17, 1000, 50000};
        const QVector<QPair<int, int>> movingCases{{10, 3}, {1000, 7}, {10000, 250}, {5000, 2}, {300, 299}};

        QJsonObject request;
        QJsonArray medianCases, momentCases, movingJson;
        QVector<Doubles> medianData, momentData, movingData;
        // Counts on through the three loops, so no two data sets share a seed.
        quint32 seed = 1;
        for (int size : medianSizes) {
            medianData << noisy(seed++, size);
            medianCases.append(toJson(medianData.last()));
        }
        for (int size : momentSizes) {
            momentData << noisy(seed++, size);
            momentCases.append(toJson(momentData.last()));
        }
        for (const auto &c : movingCases) {
            movingData << noisy(seed++, c.first);
            movingJson.append(QJsonObject{{"values", toJson(movingData.last())}, {"width", c.second}});
        }
        request["median"] = medianCases;
        request["moments"] = momentCases;
        request["moving_mean"] = movingJson;

        const auto result = TestSupport::runReference("numeric_reference.py", {},
                                                      QJsonDocument(request).toJson(QJsonDocument::Compact));
        // A script that fails ends the test here with its error output, before an empty reply
        // could be read as data.
        QVERIFY2(result.exitCode == 0, result.err.constData());
        const QJsonObject reply = QJsonDocument::fromJson(result.out).object();

        const Doubles medians = fromJson(reply["median"]);
        // The replies are matched to the data by position, so the sizes must agree before any
        // indexing.
        QCOMPARE(medians.size(), medianData.size());
        for (int i = 0; i < medianData.size(); ++i) {
            QVERIFY2(sameNumber(median(medianData[i]), medians[i], 1e-15), qPrintable(QString::number(i)));
            QVERIFY(sameNumber(median(toFloats(medianData[i])), medians[i], 1e-6));
        }

        const QJsonArray moments = reply["moments"].toArray();
        QCOMPARE(moments.size(), momentData.size());
        for (int i = 0; i < momentData.size(); ++i) {
            // Each reply holds mean, variance and deviation, in that order.
            const Doubles expected = fromJson(moments[i]);
            double m, v, d;
            m_d_cko(momentData[i].toList(), &m, &v, &d);
            QVERIFY(sameNumber(m, expected[0], 1e-12));
            QVERIFY(sameNumber(v, expected[1], 1e-12));
            QVERIFY(sameNumber(d, expected[2], 1e-12));
            float mf, vf, df;
            m_d_cko(toFloats(momentData[i]).toList(), &mf, &vf, &df);
            // Far looser than for double: float carries about seven digits, and squaring the
            // spikes loses more of them.
            QVERIFY(sameNumber(vf, expected[1], 1e-4));
            QVERIFY(sameNumber(df, expected[2], 1e-4));
        }

        const QJsonArray moving = reply["moving_mean"].toArray();
        QCOMPARE(moving.size(), movingData.size());
        for (int i = 0; i < movingData.size(); ++i) {
            const Doubles expected = fromJson(moving[i]);
            // Data and widths were added in the same order, so one index serves both.
            const int width = movingCases[i].second;
            const Doubles actual = smoothenVector(movingData[i], width);
            const QVector<float> actualFloat = smoothenVector(toFloats(movingData[i]), width);
            QCOMPARE(actual.size(), expected.size());
            QCOMPARE(actualFloat.size(), expected.size());
            // Absolute tolerance against the data's scale: the running sum adds and removes spikes.
            for (int k = 0; k < expected.size(); ++k) {
                QVERIFY2(std::abs(actual[k] - expected[k]) < 1e-9, qPrintable(QStringLiteral("%1/%2").arg(i).arg(k)));
                // Near 100000 neighbouring floats are about 0.008 apart, so after a spike has
                // passed through the sum a much tighter bound could not hold.
                QVERIFY2(std::abs(actualFloat[k] - expected[k]) < 0.05, qPrintable(QStringLiteral("%1/%2").arg(i).arg(k)));
            }
        }
    }
};

// Returns 0 when the whole group passes, as qExec() does, so the caller can combine the results of
// several groups.
int runNumericHelpersTests(int argc, char **argv)
{
    NumericHelpersTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "NumericHelpersTests.moc"
