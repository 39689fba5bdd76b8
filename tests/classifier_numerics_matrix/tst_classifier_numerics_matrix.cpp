/*
 * Checks MatrixOperations in two ways. Random float32 matrices go to the numpy reference in a
 * single request per test, and results are compared with the named fields of the reply; small
 * hand-made matrices pin down exact values, shapes, row exchanges and error texts. The generators
 * have fixed seeds, so the inputs repeat from run to run. Errors arrive in two forms, as a
 * CortexException or, when more eigenvectors are asked for than exist, as a plain C string, and a
 * test has to catch the matching type.
 */
#include "classifier/CortexException.h"
#include "classifier/MatrixOperations.h"
#include "classifier_numerics_common/ClassifierReference.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <random>

using namespace ClassifierReference;

namespace {

// A product of L and U of a decomposition, rows in permutation order.
QVector<QVector<double>> recompose(const ClassifierMatrix &lu)
{
    // Both factors share one matrix: U on and above the diagonal, L below it, with L's diagonal of
    // ones not stored. That is why k == i counts as 1 and k stops at the smaller index, beyond
    // which one factor is 0. For {{4, 6}, {0.5, 2}} the second row is 0.5 * 4 = 2 and 0.5 * 6 + 1
    // * 2 = 5.
    const int n = lu.size();
    QVector<QVector<double>> product(n, QVector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k <= std::min(i, j); ++k)
                product[i][j] += (k == i ? 1.0 : double(lu[i][k])) * lu[k][j];
    return product;
}

// Text of the CortexException that Inverse raises for this matrix, or an empty string if it raises
// none, so an inverse that wrongly succeeds fails the comparison. Exceptions of other types pass
// through to the test.
QString raisedText(const ClassifierMatrix &a)
{
    try {
        ClassifierMatrix inverse;
        MatrixOperations::Inverse(a, inverse);
    } catch (const CortexException &e) {
        return e.message();
    }
    return {};
}

} // namespace

class ClassifierNumericsMatrixTest : public QObject
{
    Q_OBJECT
private slots:
    // Every routine on random float32 matrices against numpy; relative to the largest reference
    // value, 1e-4 (inverses of condition numbers below 1e3 included).
    void routinesAgainstNumpy()
    {
        std::mt19937 random(21);
        const QVector<int> sizes{1, 2, 7, 32};
        QJsonArray cases;
        struct Inputs {
            ClassifierMatrix a, b, data, square;
            QVector<int> labels;
        };
        QVector<Inputs> inputs;
        for (const int n : sizes) {
            // Braced initialisers are evaluated from left to right, so the generator fills a, b,
            // data and square in a fixed order.
            Inputs in{randomMatrix(random, n, n), randomMatrix(random, n, n), randomMatrix(random, n + 6, n),
                      randomMatrix(random, n, n), {}};
            // For n = 32 this adds 64 to each diagonal entry, while the other 31 entries of a row
            // have magnitudes that add up to about 25 on average.
            for (int i = 0; i < n; ++i)
                in.square[i][i] += float(2 * n); // diagonally dominant: well conditioned
            // Labels run 1, 2, 3, 1 and so on. Even for n = 1 the 7 rows hold two of label 2, the
            // fewest for which a sample covariance, divided by count - 1, is defined.
            for (int i = 0; i < in.data.size(); ++i)
                in.labels.append(1 + i % 3);
            inputs.append(in);
            cases.append(QJsonObject{{"a", toJson(in.a)}, {"b", toJson(in.b)}, {"data", toJson(in.data)},
                                     {"labels", toJson(in.labels)}, {"label", 2}, {"square", toJson(in.square)}});
        }
        QString error;
        // A failed run gives an empty object and so an empty array here; the size check below then
        // reports the script's error text.
        const QJsonArray replies = ask("matrix", {{"cases", cases}}, &error)["cases"].toArray();
        QVERIFY2(replies.size() == sizes.size(), qPrintable(error));

        for (int c = 0; c < sizes.size(); ++c) {
            const Inputs &in = inputs[c];
            const QJsonObject reply = replies[c].toObject();
            QVERIFY(reply["condition"].toDouble() < 1e3);
            ClassifierMatrix out;
            // Compares whatever the last routine left in out, so each check has to follow its call
            // directly. A failing QVERIFY2 returns from the lambda only, and the remaining checks
            // still run.
            const auto check = [&](const char *name) {
                const double err = relativeError(out, matrixFrom(reply[name]));
                QVERIFY2(err < 1e-4, qPrintable(QStringLiteral("size %1, %2: %3").arg(sizes[c]).arg(name).arg(err)));
            };
            MatrixOperations::Multiply(in.a, in.b, out, true);
            check("product");
            MatrixOperations::Transpose(in.data, out, true);
            out.clear();
            MatrixOperations::Transpose(in.a, out, true);
            check("transpose");
            MatrixOperations::Add(in.a, in.b, out, true);
            check("sum");
            MatrixOperations::Subtract(in.a, in.b, out, true);
            check("difference");
            // The flag picks the divisor: true divides by the number of rows, false by one less.
            MatrixOperations::Covariance(in.data, true, out);
            check("covariance_population");
            MatrixOperations::Covariance(in.data, false, out);
            check("covariance_sample");
            MatrixOperations::ClassMean(in.data, in.labels, 2, out, true);
            check("class_mean");
            MatrixOperations::ClassScatter(in.data, in.labels, 2, out);
            check("class_scatter");
            MatrixOperations::ClassCovariance(in.data, in.labels, 2, true, out);
            check("class_covariance_population");
            MatrixOperations::ClassCovariance(in.data, in.labels, 2, false, out);
            check("class_covariance_sample");
            MatrixOperations::Inverse(in.square, out);
            check("inverse");

            // P A = L U, with the sign of the permutation.
            QVector<int> permutation;
            // Starts at 0, which is neither valid sign, so the check below shows that
            // MatrixDecompose has set it.
            int sign = 0;
            ClassifierMatrix lu;
            MatrixOperations::MatrixDecompose(in.square, permutation, sign, lu);
            ClassifierMatrix permuted;
            for (const int row : permutation)
                permuted.append(in.square[row]);
            QVERIFY(relativeError(permuted, recompose(lu)) < 1e-5);
            QVERIFY(sign == 1 || sign == -1);
            // LUSolve of the permuted unit vector 0 gives column 0 of the inverse.
            QVector<float> b(sizes[c], 0.0f), x;
            // permutation[i] is the original row that ended up at i, so the right-hand side has to
            // be reordered the same way: for the permutation {1, 0}, b is {0, 1}.
            for (int i = 0; i < sizes[c]; ++i)
                b[i] = permutation[i] == 0 ? 1.0f : 0.0f;
            MatrixOperations::LUSolve(lu, b, x);
            const auto inverse = matrixFrom(reply["inverse"]);
            // The added 1 keeps the bound from shrinking to nothing where an entry of the inverse
            // is close to 0.
            for (int i = 0; i < sizes[c]; ++i)
                QVERIFY(std::abs(x[i] - inverse[i][0]) < 1e-4 * (1.0 + std::abs(inverse[i][0])));
        }
    }

    void smallCases()
    {
        ClassifierMatrix out;
        // The column means are 2 and 3, so the rows deviate by {-1, -1} and {1, 1}, and each sum
        // of products is 2. Divided by 2 rows that is 1; below, divided by 2 - 1, it is 2.
        MatrixOperations::Covariance({{1, 2}, {3, 4}}, true, out);
        QCOMPARE(out, (ClassifierMatrix{{1, 1}, {1, 1}}));
        MatrixOperations::Covariance({{1, 2}, {3, 4}}, false, out);
        QCOMPARE(out, (ClassifierMatrix{{2, 2}, {2, 2}}));
        MatrixOperations::VectorToColumn({1, 2, 3}, out, true);
        QCOMPARE(out, (ClassifierMatrix{{1}, {2}, {3}}));
        // Keeps the values that fit and fills the rest with 0: the third row is dropped and two
        // columns are added.
        MatrixOperations::Resize(2, 3, out);
        QCOMPARE(out, (ClassifierMatrix{{1, 0, 0}, {2, 0, 0}}));
        // The output takes the result's shape whatever it held before.
        out = ClassifierMatrix(5, QVector<float>(5, 9.0f));
        // 1 * 3 + 2 * 4 = 11, a single entry, where out held 5 x 5 values before.
        MatrixOperations::Multiply({{1, 2}}, {{3}, {4}}, out, false);
        QCOMPARE(out, (ClassifierMatrix{{11}}));
    }

    void exchangeOfRows()
    {
        QVector<int> permutation;
        int sign = 0;
        ClassifierMatrix lu, inverse;
        // The first pivot is 0, so the rows have to be exchanged; one exchange makes the sign -1.
        MatrixOperations::MatrixDecompose({{0, 1}, {1, 0}}, permutation, sign, lu);
        QCOMPARE(sign, -1);
        QCOMPARE(permutation, (QVector<int>{1, 0}));
        MatrixOperations::Inverse({{0, 1}, {1, 0}}, inverse);
        QCOMPARE(inverse, (ClassifierMatrix{{0, 1}, {1, 0}}));
        // Three rows in a cycle take two exchanges.
        MatrixOperations::MatrixDecompose({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, permutation, sign, lu);
        // Exchanging rows 0 and 1 brings the order to {1, 0, 2}, and exchanging the last two gives
        // {1, 2, 0}. Each exchange flips the sign, so it is back at 1.
        QCOMPARE(permutation, (QVector<int>{1, 2, 0}));
        QCOMPARE(sign, 1);
    }

    void singularAndEmptyMatricesRaise_data()
    {
        QTest::addColumn<ClassifierMatrix>("matrix");
        QTest::addColumn<QString>("text");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        const QString singular = QStringLiteral("MatrixOperations::MatrixDecompose code: 1000");
        // The second row is twice the first, so elimination leaves 4 - 2 * 2 = 0, or 2 - 0.5 * 4 =
        // 0 after an exchange.
        QTest::newRow("second pivot 0") << ClassifierMatrix{{1, 2}, {2, 4}} << singular;
        QTest::newRow("zero column") << ClassifierMatrix{{0, 1}, {0, 2}} << singular;
        QTest::newRow("no rows") << ClassifierMatrix{} << QStringLiteral("MatrixOperations::MatrixDecompose code: 1001");
        // NaN compares false with every number, so a check that only asks whether a pivot is too
        // small would let it through. Matrices that are not finite have to raise the same text as
        // singular ones.
        QTest::newRow("NaN entries") << ClassifierMatrix{{nan, nan}, {nan, nan}} << singular;
        QTest::newRow("NaN under a zero pivot") << ClassifierMatrix{{0, 1}, {nan, 2}} << singular;
        QTest::newRow("infinite entry") << ClassifierMatrix{{inf, 1}, {1, 2}} << singular;
    }
    void singularAndEmptyMatricesRaise()
    {
        QFETCH(ClassifierMatrix, matrix);
        QFETCH(QString, text);
        QCOMPARE(raisedText(matrix), text);
    }

    // Symmetric random matrices against numpy.linalg.eigh: values relative 1e-4 of the largest,
    // vectors |cos| >= 0.999 where the eigenvalue is apart from the others (up to sign).
    void eigenvectorsOfSymmetricMatrices()
    {
        std::mt19937 random(4);
        QVector<ClassifierMatrix> matrices;
        QJsonArray json;
        for (const int n : {2, 7, 32}) {
            const ClassifierMatrix r = randomMatrix(random, n, n);
            ClassifierMatrix s(n, QVector<float>(n));
            // Both s[i][j] and s[j][i] add the same two floats, so they are equal to the last bit
            // and the matrix is exactly symmetric.
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    s[i][j] = r[i][j] + r[j][i];
            matrices.append(s);
            json.append(toJson(s));
        }
        QString error;
        const QJsonArray replies = ask("eigh", {{"matrices", json}}, &error)["cases"].toArray();
        QVERIFY2(replies.size() == matrices.size(), qPrintable(error));
        for (int c = 0; c < matrices.size(); ++c) {
            const int n = matrices[c].size();
            const QVector<double> values = vectorFrom(replies[c].toObject()["values"]);
            const auto vectors = matrixFrom(replies[c].toObject()["vectors"]);
            double largest = 0.0;
            for (const double v : values)
                largest = std::max(largest, std::abs(v));
            ClassifierMatrix ours;
            QVector<float> ourValues;
            // With -1 as the count all n vectors are returned, one per row.
            MatrixOperations::calcEigenVectors(matrices[c], true, -1, ours, ourValues);
            QCOMPARE(ours.size(), n);
            QCOMPARE(ourValues.size(), n);
            for (int r = 0; r < n; ++r) {
                if (r > 0)
                    QVERIFY(std::abs(ourValues[r - 1]) >= std::abs(ourValues[r]));
                // numpy sorts eigenvalues in ascending order, ours fall in magnitude, so an index
                // does not pair them: -3, 1, 2 there is -3, 2, 1 here. Each value is matched with
                // the closest reference value instead.
                int nearest = 0;
                for (int i = 1; i < n; ++i)
                    if (std::abs(values[i] - ourValues[r]) < std::abs(values[nearest] - ourValues[r]))
                        nearest = i;
                QVERIFY2(std::abs(values[nearest] - ourValues[r]) < 1e-4 * largest,
                         qPrintable(QStringLiteral("n %1 value %2").arg(n).arg(r)));
                // When two eigenvalues nearly coincide, small rounding differences can turn their
                // vectors within the plane they share. Vectors are therefore compared only where
                // the nearest other eigenvalue is more than 1 % of the largest away.
                double gap = INFINITY;
                for (int i = 0; i < n; ++i)
                    if (i != nearest)
                        gap = std::min(gap, std::abs(values[i] - values[nearest]));
                if (gap > 1e-2 * largest)
                    QVERIFY2(absCos(ours[r], vectors[nearest]) >= 0.999,
                             qPrintable(QStringLiteral("n %1 vector %2").arg(n).arg(r)));
            }
        }
    }

    void eigenvectorsSortedByMagnitude()
    {
        ClassifierMatrix vectors;
        QVector<float> values;
        // The eigenvalues 1, -3 and 2 sort by magnitude to -3, 2, 1. Asking for two limits the
        // vectors but not the values, which stay at three.
        MatrixOperations::calcEigenVectors({{1, 0, 0}, {0, -3, 0}, {0, 0, 2}}, true, 2, vectors, values);
        QCOMPARE(values.mid(0, 2), (QVector<float>{-3, 2}));
        QCOMPARE(values.size(), 3);
        QCOMPARE(vectors.size(), 2);
        QVERIFY(absCos(vectors[0], QVector<float>{0, 1, 0}) > 0.99999);
        QVERIFY(absCos(vectors[1], QVector<float>{0, 0, 1}) > 0.99999);

        // A matrix that is not symmetric takes the general solver: eigenvalues 3 and 2.
        MatrixOperations::calcEigenVectors({{2, 1}, {0, 3}}, true, -1, vectors, values);
        // {1, 1} maps to {3, 3} and {1, 0} to {2, 0}. The transposed matrix has other
        // eigenvectors, so this also tells whether rows and columns were mixed up on the way to
        // the solver.
        QVERIFY(std::abs(values[0] - 3.0f) < 1e-5f && std::abs(values[1] - 2.0f) < 1e-5f);
        QVERIFY(absCos(vectors[0], QVector<float>{1, 1}) > 0.99999);
        QVERIFY(absCos(vectors[1], QVector<float>{1, 0}) > 0.99999);
    }

    void eigenvectorFailures()
    {
        ClassifierMatrix vectors;
        QVector<float> values;
        const ClassifierMatrix identity{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        QString plain;
        // Four vectors from a 3 x 3 matrix is one too many. This error is thrown as a C string,
        // which a handler for CortexException would not catch, and its text has no colon after
        // "code".
        try {
            MatrixOperations::calcEigenVectors(identity, true, 4, vectors, values);
        } catch (const char *text) {
            plain = QString::fromLatin1(text);
        }
        QCOMPARE(plain, QStringLiteral("MatrixOperations::calcEigenVectors code 1004"));

        const float nan = std::numeric_limits<float>::quiet_NaN();
        // One NaN sits on the diagonal of an otherwise symmetric matrix, the other in an
        // unsymmetric one; both have to end in the same exception.
        for (const ClassifierMatrix &bad : {ClassifierMatrix{{nan, 0}, {0, 1}}, ClassifierMatrix{{1, nan}, {2, 1}}}) {
            QString text;
            try {
                MatrixOperations::calcEigenVectors(bad, true, -1, vectors, values);
            } catch (const CortexException &e) {
                text = e.message();
            }
            QCOMPARE(text, QStringLiteral("MatrixOperations::calcEigenVectors code: 1005"));
        }
    }

    void exceptionCarriesItsText()
    {
        const CortexException original(QStringLiteral("DimReduction::ProcessFLD code: 2000"));
        // An exception object may be copied on its way to a handler, so the text has to survive
        // that, and what() has to give it as UTF-8.
        const CortexException copy = original;
        QCOMPARE(copy.message(), original.message());
        QCOMPARE(QString::fromUtf8(copy.what()), original.message());
    }
};

QTEST_GUILESS_MAIN(ClassifierNumericsMatrixTest)
#include "tst_classifier_numerics_matrix.moc"
