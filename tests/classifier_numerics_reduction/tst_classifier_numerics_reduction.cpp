/*
 * Checks the PCA and discriminant training in DimReduction against reference results computed
 * outside the C++ code, and pins down how degenerate input is reported. Two helpers draw synthetic
 * data from a seeded generator; the reference tests pass the same matrix to ask() and to the
 * training call, then compare directions by absolute cosine, since an eigenvector's sign is
 * arbitrary. PCA reports failure through its bool result and its debug lines, so those tests share
 * the captured debug output and must clear it just before training. The discriminant reports
 * failure by throwing CortexException, whose message is compared exactly.
 */
#include "classifier/ClassifierStatistics.h"
#include "classifier/CortexException.h"
#include "classifier/DimReduction.h"
#include "classifier_numerics_common/ClassifierReference.h"

#include <QtTest>

#include <cmath>
#include <random>

using namespace ClassifierReference;

namespace {

// Windows of d features driven by a few latent factors of falling strength, plus noise.
ClassifierMatrix factorData(std::mt19937 &random, int windows, int features, const QVector<float> &strengths)
{
    std::normal_distribution<float> normal(0.0f, 1.0f);
    // The loadings are drawn once and shared by all rows; redrawing them per row would leave no
    // common directions for PCA to find.
    const ClassifierMatrix loadings = randomMatrix(random, strengths.size(), features);
    ClassifierMatrix data(windows, QVector<float>(features));
    for (QVector<float> &row : data) {
        for (int f = 0; f < strengths.size(); ++f) {
            // One draw per row and factor is spread over all features, which is what correlates
            // them. Strengths 9, 6, 4, 2 give factor variances of 81, 36, 16 and 4.
            const float factor = strengths[f] * normal(random);
            for (int j = 0; j < features; ++j)
                row[j] += factor * loadings[f][j];
        }
        // Independent noise gives each feature some variance of its own, and the offset of 10
        // gives z-scoring a mean to remove.
        for (float &value : row)
            value += 0.5f * normal(random) + 10.0f;
    }
    return data;
}

// Rows of `perClass[c]` windows for class c + 1, their means apart, a shared, well-conditioned
// within-class spread.
void classData(std::mt19937 &random, const QVector<int> &perClass, int features, ClassifierMatrix &data,
               QVector<int> &labels)
{
    std::normal_distribution<float> normal(0.0f, 1.0f);
    // One mixing matrix serves all classes, so they share the same within-class covariance and
    // differ only in their centres.
    const ClassifierMatrix mixing = randomMatrix(random, features, features);
    const ClassifierMatrix centres = randomMatrix(random, perClass.size(), features, 2.0f);
    data.clear();
    labels.clear();
    for (int c = 0; c < perClass.size(); ++c) {
        for (int i = 0; i < perClass[c]; ++i) {
            QVector<float> noise(features), row = centres[c];
            for (float &value : noise)
                value = normal(random);
            // Adds (I + 0.2 * mixing) * noise to the class centre. The identity part dominates for
            // moderate mixing entries, which keeps the spread away from singular while still
            // correlating the features.
            for (int j = 0; j < features; ++j) {
                row[j] += noise[j];
                for (int k = 0; k < features; ++k)
                    row[j] += 0.2f * mixing[j][k] * noise[k];
            }
            data.append(row);
            labels.append(c + 1);
        }
    }
}

// Returns the exception's message, or an empty string when training succeeds, so comparing with an
// expected message also fails if nothing was thrown.
QString fldFailure(const ClassifierMatrix &data, const QVector<int> &labels)
{
    try {
        ClassifierMatrix projection;
        DimReduction::TrainFLD(data, labels, projection, -1);
    } catch (const CortexException &e) {
        return e.message();
    }
    return {};
}

} // namespace

class ClassifierNumericsReductionTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before the first test function, so capturing is already on when the PCA
    // tests read the debug lines.
    void initTestCase() { TestSupport::captureDebugOutput(); }

    // scikit-learn PCA(n_components=3) on the z-scored data: our population covariance only
    // scales the eigenvalues. Directions |cos| >= 0.999, projections relative 1e-3, both up to
    // sign (each direction's sign is the solver's).
    void pcaAgainstScikitLearn_data()
    {
        QTest::addColumn<int>("windows");
        // 17 windows of 90 features give a covariance of rank 16 at most, so most eigenvalues are
        // zero; only the 240-window row has more windows than features.
        QTest::newRow("17 windows") << 17;
        QTest::newRow("68 windows") << 68;
        QTest::newRow("240 windows") << 240;
    }
    void pcaAgainstScikitLearn()
    {
        QFETCH(int, windows);
        std::mt19937 random(windows);
        const ClassifierMatrix data = factorData(random, windows, 90, {9, 6, 4, 2});
        QVector<float> means, deviations;
        const ClassifierMatrix z = zScore(data, means, deviations, -1.0f);
        QString error;
        const QJsonObject reply = ask("pca", {{"data", toJson(z)}}, &error);
        // An empty reply fails the test with the reference's error text instead of letting the
        // comparisons run on empty matrices.
        QVERIFY2(!reply.isEmpty(), qPrintable(error));
        const auto components = matrixFrom(reply["components"]);
        const auto transform = matrixFrom(reply["transform"]);

        TestSupport::clearCapturedDebug();
        ClassifierMatrix projection;
        QVERIFY(DimReduction::TrainPCA(z, projection, 3));
        const QStringList lines = TestSupport::capturedDebug();
        QCOMPARE(lines.mid(0, 2), (QStringList{"Train PCA init", "Train PCA Covariance"}));
        QVERIFY(lines.contains("Reducing dimension..."));
        // Three directions are requested and three rows come back, yet the log is expected to say
        // 4: the logged count is one above the rows kept.
        QVERIFY(lines.contains("Selected 4 dimensions"));
        QVERIFY(lines.contains("Number of dimensions 4"));
        QCOMPARE(projection.size(), 3);

        double largest = 0.0, difference = 0.0;
        for (int r = 0; r < 3; ++r) {
            QVERIFY2(absCos(projection[r], components[r]) >= 0.999, qPrintable(QString::number(r)));
            // The cosine check ignores sign, but the projections below need it. The dot product
            // with the reference direction tells whether ours is flipped, and one sign then serves
            // all windows.
            double dot = 0.0;
            for (int j = 0; j < 90; ++j)
                dot += projection[r][j] * components[r][j];
            const double sign = dot < 0 ? -1.0 : 1.0;
            for (int i = 0; i < windows; ++i) {
                // ProcessPCA gets only the row and the directions, while scikit-learn subtracts
                // column means itself; the two agree because z is already centred.
                const QVector<float> ours = DimReduction::ProcessPCA(z[i], projection);
                QCOMPARE(ours.size(), 3);
                largest = std::max(largest, std::abs(transform[i][r]));
                difference = std::max(difference, std::abs(sign * ours[r] - transform[i][r]));
            }
        }
        // The error is relative to the largest reference projection over all three directions, so
        // values near zero do not inflate it.
        QVERIFY2(difference < 1e-3 * largest, qPrintable(QString::number(difference / largest)));
    }

    void pcaDimensionCases_data()
    {
        QTest::addColumn<ClassifierMatrix>("data");
        QTest::addColumn<bool>("trained");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QStringList>("expectedLines");
        // Rows along two directions: covariance of rank 2.
        ClassifierMatrix two, one, none(6, QVector<float>{1, 2, 3, 4, 5});
        // For i = 4, a = 2 and b = 0, giving {2, 2, 4, 0, 1} in the first matrix and {2, 4, -2, 1,
        // 6} in the second. Rows of the second are all multiples of one vector, hence rank 1; the
        // six equal rows of the third have no covariance at all.
        for (int i = 0; i < 12; ++i) {
            const float a = float(i % 5) - 2.0f, b = float((i * 7) % 3) - 1.0f;
            two.append({a + b, a - b, 2 * a, b, 0.5f * a});
            one.append({a, 2 * a, -a, 0.5f * a, 3 * a});
        }
        // Eigenvalues 16, 9, 4, 1, 1: the two at the boundary are both left out.
        ClassifierMatrix equal;
        // Each axis gets one row at +s and one at -s among ten rows, so the means are zero and the
        // population variance is 2 * s * s / 10: 160 / 10 = 16 for the first, 10 / 10 = 1 for the
        // last two.
        const QVector<float> spreads{std::sqrt(80.0f), std::sqrt(45.0f), std::sqrt(20.0f), std::sqrt(5.0f),
                                     std::sqrt(5.0f)};
        for (int j = 0; j < 5; ++j)
            for (const float sign : {1.0f, -1.0f}) {
                QVector<float> row(5, 0.0f);
                row[j] = sign * spreads[j];
                equal.append(row);
            }
        const QString tooSmall = "Eigenvalues of the covariance matrix are too small. Try rescaling the data matrix";
        QTest::newRow("two eigenvalues") << two << true << 1
                                         << QStringList{"WARNING: Dimension reduced to 2 due to singularity of covariance matrix",
                                                        "Selected 2 dimensions", "Number of dimensions 2"};
        QTest::newRow("one eigenvalue") << one << false << 0 << QStringList{tooSmall};
        QTest::newRow("no eigenvalue") << none << false << 0 << QStringList{tooSmall};
        QTest::newRow("no rows") << ClassifierMatrix{} << false << 0 << QStringList{tooSmall};
        // The same request for 3 directions yields 2 rows here, one fewer than for data without a
        // tie at the cut.
        QTest::newRow("equal at the boundary")
            << equal << true << 2
            << QStringList{"Reducing dimension...", "Selected 3 dimensions", "WARNING! Wrong number of dimensions",
                           "Number of dimensions 3"};
    }
    void pcaDimensionCases()
    {
        QFETCH(ClassifierMatrix, data);
        QFETCH(bool, trained);
        QFETCH(int, kept);
        QFETCH(QStringList, expectedLines);
        TestSupport::clearCapturedDebug();
        ClassifierMatrix projection;
        QCOMPARE(DimReduction::TrainPCA(data, projection, 3), trained);
        // Skips the two opening lines that every run is expected to log, then compares the whole
        // remainder, so an extra, missing or reordered message fails.
        QCOMPARE(TestSupport::capturedDebug().mid(2), expectedLines);
        if (trained)
            QCOMPARE(projection.size(), kept);
    }

    void pcaWithTooFewSelected()
    {
        // Eigenvalues 16, 1, 1: one selected with last index 1 (the two 1s sit at the boundary).
        ClassifierMatrix data;
        for (const float sign : {1.0f, -1.0f}) {
            // The first axis has sixteen times the variance of the other two, which tie exactly,
            // so a request for one direction puts the cut next to the tie.
            data.append({sign * std::sqrt(96.0f), 0, 0});
            data.append({0, sign * std::sqrt(6.0f), 0});
            data.append({0, 0, sign * std::sqrt(6.0f)});
        }
        TestSupport::clearCapturedDebug();
        ClassifierMatrix projection;
        QVERIFY(!DimReduction::TrainPCA(data, projection, 1));
        QVERIFY(TestSupport::capturedDebug().contains("ERROR! Bad eigenvectors in PCA!"));
    }

    // Equal class counts: each discriminant row parallel to the matching scikit-learn
    // scalings_ column where its eigenvalue stands apart; unequal counts against a numpy
    // transcription (plain mean of the class means, Sw the sum of unbiased class covariances).
    void fldAgainstReferences_data()
    {
        QTest::addColumn<QVector<int>>("perClass");
        QTest::addColumn<bool>("equalCounts");
        QTest::newRow("2 classes") << QVector<int>{40, 40} << true;
        QTest::newRow("3 classes") << QVector<int>{40, 40, 40} << true;
        QTest::newRow("4 classes") << QVector<int>{30, 30, 30, 30} << true;
        QTest::newRow("3 classes, unequal") << QVector<int>{20, 45, 31} << false;
        QTest::newRow("4 classes, unequal") << QVector<int>{12, 30, 50, 22} << false;
    }
    void fldAgainstReferences()
    {
        QFETCH(QVector<int>, perClass);
        QFETCH(bool, equalCounts);
        // The seed depends on the class counts, so each data row has its own repeatable draw: {20,
        // 45, 31} gives 3 * 100 + 20 = 320.
        std::mt19937 random(perClass.size() * 100 + perClass[0]);
        ClassifierMatrix data;
        QVector<int> labels;
        classData(random, perClass, 12, data, labels);
        QString error;
        const QJsonObject reply = ask("lda", {{"data", toJson(data)}, {"labels", toJson(labels)}}, &error);
        QVERIFY2(!reply.isEmpty(), qPrintable(error));
        const auto reference = matrixFrom(reply[equalCounts ? "scalings" : "fld"]);
        const QVector<double> values = vectorFrom(reply["fld_values"]);

        ClassifierMatrix projection;
        DimReduction::TrainFLD(data, labels, projection, -1);
        const int k = perClass.size();
        QCOMPARE(projection.size(), k - 1);
        int compared = 0;
        for (int r = 0; r < k - 1; ++r) {
            // Distance to the nearer neighbouring eigenvalue; the first has none above it, hence
            // INFINITY. The last pass reads values[k - 1], so the reference must return at least k
            // eigenvalues.
            const double gap = std::min(r > 0 ? values[r - 1] - values[r] : INFINITY, values[r] - values[r + 1]);
            // Directions of nearly equal eigenvalues can rotate into each other, so comparing them
            // would mean nothing. Skipping cannot hide a problem, because the count after the loop
            // must still reach k - 1.
            if (gap < 1e-2 * values[r])
                continue;
            QVERIFY2(absCos(projection[r], reference[r]) >= 0.999, qPrintable(QString::number(r)));
            ++compared;
        }
        QCOMPARE(compared, k - 1); // the data are chosen with distinct eigenvalues
        QVector<float> mapped;
        DimReduction::ProcessFLD(data[0], projection, mapped);
        QCOMPARE(mapped.size(), k - 1);
    }

    void fldFailures()
    {
        std::mt19937 random(5);
        ClassifierMatrix data;
        QVector<int> labels;
        classData(random, {10, 10}, 4, data, labels);
        // A feature that never varies leaves a zero row and column in Sw.
        ClassifierMatrix constantFeature = data;
        // Works on a copy, so the one-row-class case below still starts from data whose features
        // all vary.
        for (QVector<float> &row : constantFeature)
            row[2] = 0.0f;
        QCOMPARE(fldFailure(constantFeature, labels), QStringLiteral("MatrixOperations::MatrixDecompose code: 1000"));
        // A class of one row has no scatter to divide.
        data.append(data[0]);
        // With n = 1 the unbiased covariance would divide by n - 1 = 0.
        labels.append(3);
        QCOMPARE(fldFailure(data, labels), QStringLiteral("DimReduction::TrainFLD code: 2001"));
        QCOMPARE(fldFailure({}, {}), QStringLiteral("MatrixOperations::MatrixDecompose code: 1001"));

        QVector<float> out;
        for (const auto &[x, w] : {std::pair{QVector<float>{}, ClassifierMatrix{{1}}}, {QVector<float>{1}, ClassifierMatrix{}}}) {
            // Reset on each pass, so a call that does not throw leaves it empty and fails the
            // comparison.
            QString text;
            try {
                DimReduction::ProcessFLD(x, w, out);
            } catch (const CortexException &e) {
                text = e.message();
            }
            QCOMPARE(text, QStringLiteral("DimReduction::ProcessFLD code: 2000"));
        }
        // Each output is the plain dot product of the input with one projection row: 1 * 3 + 2 * 4
        // = 11 and 1 * 1 + 2 * 0 = 1.
        DimReduction::ProcessFLD({1, 2}, {{3, 4}, {1, 0}}, out);
        QCOMPARE(out, (QVector<float>{11, 1}));
    }
};

// Runs the slots under a QCoreApplication, without a GUI. The moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ClassifierNumericsReductionTest)
#include "tst_classifier_numerics_reduction.moc"
