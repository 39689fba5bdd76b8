// The discriminant where the within-class scatter is well-conditioned, ill-conditioned or
// singular, against a numpy/scipy computation of the same rule; identical channels against one
// channel, and near-identical channels against fresh data of the same states.
#include "classifier/CortexException.h"
#include "classifier/DimReduction.h"
#include "classifier/KNearestNeighbours.h"
#include "classifier_numerics_common/ClassifierReference.h"

#include <QtTest>

#include <cmath>
#include <random>

using namespace ClassifierReference;

namespace {

constexpr int Classes = 4;
constexpr int Features = 3;

// Windows of four states in `features` values: state means apart, a correlated spread around them.
void stateWindows(std::mt19937 &random, int perClass, ClassifierMatrix &data, QVector<int> &labels)
{
    std::mt19937 fixed(41); // the same states for every draw
    const ClassifierMatrix centres = randomMatrix(fixed, Classes, Features, 3.0f);
    const ClassifierMatrix mixing = randomMatrix(fixed, Features, Features);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    data.clear();
    labels.clear();
    for (int c = 0; c < Classes; ++c) {
        for (int i = 0; i < perClass; ++i) {
            QVector<float> noise(Features), row = centres[c];
            for (float &value : noise)
                value = normal(random);
            for (int j = 0; j < Features; ++j)
                for (int k = 0; k < Features; ++k)
                    row[j] += (j == k ? 1.0f : 0.3f * mixing[j][k]) * noise[k];
            data.append(row);
            labels.append(c + 1);
        }
    }
}

// Six channels of the same values; each gets its own noise of `spread` (0: identical channels).
ClassifierMatrix sixChannels(const ClassifierMatrix &data, float spread, std::mt19937 &random)
{
    std::normal_distribution<float> normal(0.0f, spread);
    ClassifierMatrix result;
    for (const QVector<float> &row : data) {
        QVector<float> wide;
        for (int channel = 0; channel < 6; ++channel)
            for (const float value : row)
                wide.append(spread > 0.0f ? value + normal(random) : value);
        result.append(wide);
    }
    return result;
}

ClassifierMatrix mapped(const ClassifierMatrix &data, const ClassifierMatrix &projection)
{
    ClassifierMatrix result;
    for (const QVector<float> &row : data) {
        QVector<float> out;
        DimReduction::ProcessFLD(row, projection, out);
        result.append(out);
    }
    return result;
}

// Every discriminant row against the reference's, up to sign, where its eigenvalue stands apart.
void compareWithReference(const ClassifierMatrix &data, const QVector<int> &labels, double *condition = nullptr,
                          double *ridge = nullptr)
{
    QString error;
    const QJsonObject reply = ask("regularised",
                                  {{"data", toJson(data)}, {"labels", toJson(labels)},
                                   {"limit", DimReduction::DoubleConditionLimit}},
                                  &error);
    QVERIFY2(!reply.isEmpty(), qPrintable(error));
    const auto reference = matrixFrom(reply["fld"]);
    const QVector<double> values = vectorFrom(reply["values"]);
    if (condition)
        *condition = reply["condition"].toDouble();
    if (ridge)
        *ridge = reply["ridge"].toDouble();

    ClassifierMatrix projection;
    DimReduction::TrainRegularisedFLD(data, labels, projection, -1);
    QCOMPARE(projection.size(), Classes - 1);
    for (int r = 0; r < Classes - 1; ++r) {
        QVERIFY(values[r] > 1e-3 * values[0]);
        if (r + 1 < values.size())
            QVERIFY2(values[r] - values[r + 1] > 1e-2 * values[r], "the data give distinct eigenvalues");
        QVERIFY2(absCos(projection[r], reference[r]) >= 0.999,
                 qPrintable(QStringLiteral("row %1: %2").arg(r).arg(absCos(projection[r], reference[r]))));
    }
}

// Share of fresh windows whose k-nearest-neighbour vote (k = 10) in discriminant space against
// the training windows gives their own state.
double recognised(const ClassifierMatrix &projection, const ClassifierMatrix &training, const QVector<int> &labels,
                  const ClassifierMatrix &fresh, const QVector<int> &freshLabels)
{
    const ClassifierMatrix trainingSet = mapped(training, projection);
    const QVector<int> classes{1, 2, 3, 4};
    int hits = 0;
    const ClassifierMatrix queries = mapped(fresh, projection);
    for (int i = 0; i < queries.size(); ++i)
        hits += knnVote(trainingSet, labels, classes, 10, queries[i]) == freshLabels[i];
    return double(hits) / queries.size();
}

} // namespace

class RegularisedDiscriminantTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::captureDebugOutput(); }

    // Below the limit the result is the unregularised discriminant's, number for number.
    void wellConditionedIsUnchanged()
    {
        std::mt19937 random(3);
        ClassifierMatrix data;
        QVector<int> labels;
        stateWindows(random, 30, data, labels);
        const ClassifierMatrix wide = sixChannels(data, 1.0f, random);
        for (const ClassifierMatrix &case_ : {data, wide}) {
            ClassifierMatrix plain, regularised;
            DimReduction::TrainFLD(case_, labels, plain, -1);
            DimReduction::TrainRegularisedFLD(case_, labels, regularised, -1);
            QCOMPARE(regularised, plain);
            double condition = 0.0, ridge = -1.0;
            compareWithReference(case_, labels, &condition, &ridge);
            QVERIFY2(condition > 0.0 && condition <= DimReduction::FloatConditionLimit, qPrintable(QString::number(condition)));
            QCOMPARE(ridge, 0.0);
        }
    }

    // Six identical channels: Sw has rank 3 of 18; the discriminant maps every window as the
    // one channel's discriminant does, up to one scale (sqrt 6) and each row's sign.
    void identicalChannelsTrainAsOne()
    {
        std::mt19937 random(5);
        ClassifierMatrix data;
        QVector<int> labels;
        stateWindows(random, 30, data, labels);
        const ClassifierMatrix wide = sixChannels(data, 0.0f, random);
        double condition = 0.0, ridge = 0.0;
        compareWithReference(wide, labels, &condition, &ridge);
        QVERIFY2(condition < 0.0 || condition > DimReduction::DoubleConditionLimit, qPrintable(QString::number(condition)));
        QVERIFY(ridge > 0.0);

        ClassifierMatrix one, six;
        DimReduction::TrainFLD(data, labels, one, -1);
        DimReduction::TrainRegularisedFLD(wide, labels, six, -1);
        const ClassifierMatrix byOne = mapped(data, one), bySix = mapped(wide, six);
        for (int r = 0; r < Classes - 1; ++r) {
            QVector<double> a, b;
            for (int i = 0; i < data.size(); ++i) {
                a.append(byOne[i][r]);
                b.append(bySix[i][r]);
            }
            const double sign = std::copysign(1.0, a[0] * b[0]);
            for (int i = 0; i < a.size(); ++i)
                QVERIFY2(std::abs(b[i] - sign * std::sqrt(6.0) * a[i]) <= 1e-3 * (1.0 + std::abs(a[i])),
                         qPrintable(QStringLiteral("row %1 window %2: %3 vs %4").arg(r).arg(i).arg(b[i]).arg(a[i])));
        }
    }

    // Channels alike to within `spread` (relative to values of a few units): at 1e-3 Sw is
    // ill-conditioned for single precision and solved in double; at 1e-7, the values' own
    // resolution, it is beyond double precision and gets the ridge. Either way the discriminant
    // recognises fresh windows of the same states.
    void nearlyIdenticalChannelsGeneralise_data()
    {
        QTest::addColumn<float>("spread");
        QTest::addColumn<bool>("ridged");
        QTest::newRow("ill-conditioned") << 1e-3f << false;
        QTest::newRow("near-singular") << 1e-7f << true;
    }
    void nearlyIdenticalChannelsGeneralise()
    {
        QFETCH(float, spread);
        QFETCH(bool, ridged);
        std::mt19937 random(7);
        ClassifierMatrix data, fresh;
        QVector<int> labels, freshLabels;
        stateWindows(random, 30, data, labels);
        stateWindows(random, 50, fresh, freshLabels);
        const ClassifierMatrix training = sixChannels(data, spread, random);
        const ClassifierMatrix test = sixChannels(fresh, spread, random);
        double condition = 0.0, ridge = 0.0;
        compareWithReference(training, labels, &condition, &ridge);
        QVERIFY2(condition < 0.0 || condition > DimReduction::FloatConditionLimit, qPrintable(QString::number(condition)));
        QCOMPARE(ridge > 0.0, ridged);

        ClassifierMatrix projection, one;
        DimReduction::TrainRegularisedFLD(training, labels, projection, -1);
        DimReduction::TrainFLD(data, labels, one, -1);
        const double rate = recognised(projection, training, labels, test, freshLabels);
        const double oneChannel = recognised(one, data, labels, fresh, freshLabels);
        QVERIFY2(oneChannel >= 0.9, qPrintable(QString::number(oneChannel)));
        QVERIFY2(rate >= oneChannel - 0.02, qPrintable(QStringLiteral("%1 vs one channel %2").arg(rate).arg(oneChannel)));
    }

    // The exceptions of the unregularised discriminant stay; a zero Sw (every state one point)
    // trains on the between-class spread alone.
    void failuresAndZeroScatter()
    {
        auto failure = [](const ClassifierMatrix &data, const QVector<int> &labels) -> QString {
            try {
                ClassifierMatrix projection;
                DimReduction::TrainRegularisedFLD(data, labels, projection, -1);
            } catch (const CortexException &e) {
                return e.message();
            }
            return {};
        };
        QCOMPARE(failure({}, {}), QStringLiteral("MatrixOperations::MatrixDecompose code: 1001"));
        QCOMPARE(failure({{1, 2}, {2, 1}, {3, 3}}, {1, 1, 2}), QStringLiteral("DimReduction::TrainFLD code: 2001"));

        const ClassifierMatrix points{{1, 0}, {1, 0}, {0, 1}, {0, 1}, {0, 0}, {0, 0}};
        ClassifierMatrix projection;
        DimReduction::TrainRegularisedFLD(points, {1, 1, 2, 2, 3, 3}, projection, -1);
        QCOMPARE(projection.size(), 2);
        const ClassifierMatrix images = mapped(points, projection);
        for (int a = 0; a < 6; a += 2)
            for (int b = a + 2; b < 6; b += 2)
                QVERIFY(eucDistance(images[a], images[b]) > 0.5);
    }

private:
    static double eucDistance(const QVector<float> &a, const QVector<float> &b)
    {
        double sum = 0.0;
        for (int i = 0; i < a.size(); ++i)
            sum += double(a[i] - b[i]) * double(a[i] - b[i]);
        return std::sqrt(sum);
    }
};

QTEST_GUILESS_MAIN(RegularisedDiscriminantTest)
#include "tst_classifier_numerics_regularised.moc"
