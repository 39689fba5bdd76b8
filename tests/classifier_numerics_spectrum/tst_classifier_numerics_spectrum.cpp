/*
 * Checks the classifier's numerics (amplitude spectrum, radix-2 FFT, z-scores, small statistics
 * and resampling) against an external numpy reference and against values worked out by hand. The
 * reference tests draw seeded random input, send it with its parameters through ask() as JSON, run
 * the C++ function on the same data and compare the two with relativeError. Debug output is
 * captured once before the first test; tests that read messages clear the capture first, so they
 * see only what their own call logged.
 */
#include "classifier/ClassifierStatistics.h"
#include "classifier/WindowSpectrum.h"
#include "classifier_numerics_common/ClassifierReference.h"

#include <QtTest>

#include <cmath>
#include <complex>
#include <random>

using namespace ClassifierReference;

namespace {

// The generator comes in by reference, so successive calls continue its sequence and give
// different windows, while a fixed seed keeps the whole run repeatable. The offset of 40 gives the
// mean removal something to remove.
QVector<float> noisySines(std::mt19937 &random, int n, float rate)
{
    std::normal_distribution<float> noise(0.0f, 2.0f);
    QVector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = 40.0f + 25.0f * float(std::sin(2 * M_PI * 10.0 * i / rate)) + 8.0f * float(std::sin(2 * M_PI * 23.5 * i / rate))
               + noise(random);
    return x;
}

} // namespace

// The class has no fields: tests share nothing but the debug capture, so one can be run alone. Qt
// Test calls initTestCase before the first of them.
class ClassifierNumericsSpectrumTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::captureDebugOutput(); }

    // Against numpy's rfft of the window with the taper transcribed; amplitudes within 1e-5 of
    // the peak, frequencies exact to float rounding.
    void spectrumAgainstNumpy()
    {
        struct Case {
            int n;
            float fraction;
            int kind;
            int rate;
        };
        QVector<Case> cases;
        // The lengths sit around a power of two: 250 is padded to 256, 256 stays as it is, 257
        // jumps to 512.
        for (const int n : {250, 256, 257})
            for (const float fraction : {0.0f, 0.1f, 0.5f, 0.7f})
                for (const int kind : {0, 1, 2})
                    cases.append({n, fraction, kind, 125});
        cases.append({2000, 0.1f, 0, 1000});
        std::mt19937 random(8);
        QVector<QVector<float>> windows;
        QJsonArray json;
        for (const Case &c : cases) {
            // Windows are kept and serialised before any transform runs, because amplitudeSpectrum
            // overwrites its input; the reference has to get the untouched samples.
            windows.append(noisySines(random, c.n, float(c.rate)));
            json.append(QJsonObject{{"x", toJson(windows.last())}, {"fraction", double(c.fraction)},
                                    {"kind", c.kind}, {"rate", c.rate}});
        }
        QString error;
        const QJsonArray replies = ask("spectrum", {{"cases", json}}, &error)["cases"].toArray();
        // A failed reference call gives an empty array, so this stops the test with the error text
        // before replies are indexed.
        QVERIFY2(replies.size() == cases.size(), qPrintable(error));

        // One workspace serves all the cases, so state left over from an earlier length or taper
        // would show up as a mismatch.
        SpectrumWorkspace work;
        QVector<float> frequencies, amplitudes;
        for (int i = 0; i < cases.size(); ++i) {
            const Case &c = cases[i];
            const QString name = QStringLiteral("N %1 p %2 kind %3").arg(c.n).arg(c.fraction).arg(c.kind);
            const QJsonObject reply = replies[i].toObject();
            amplitudeSpectrum(windows[i], c.fraction, c.rate, frequencies, amplitudes, work, c.kind);
            QCOMPARE(spectrumPaddedLength(c.n), reply["M"].toInt());
            // A real signal of M samples has M / 2 + 1 distinct bins, both ends included: 129 for
            // M = 256.
            QCOMPARE(amplitudes.size(), reply["M"].toInt() / 2 + 1);
            // relativeError compares matrices, so the single vectors are wrapped as one-row
            // matrices.
            QVERIFY2(relativeError(QVector<QVector<float>>{amplitudes}, {vectorFrom(reply["amplitudes"])}) < 1e-5,
                     qPrintable(name));
            QVERIFY2(relativeError(QVector<QVector<float>>{frequencies}, {vectorFrom(reply["frequencies"])}) < 1e-6,
                     qPrintable(name));
        }
    }

    void paddedLengthsAndAxis()
    {
        SpectrumWorkspace work;
        QVector<float> frequencies, amplitudes;
        for (const auto &[n, m] : {std::pair{250, 256}, {256, 256}, {257, 512}}) {
            QVector<float> x(n, 1.0f);
            amplitudeSpectrum(x, 0.0f, 125, frequencies, amplitudes, work);
            QCOMPARE(frequencies.size(), m / 2 + 1);
            QCOMPARE(amplitudes.size(), m / 2 + 1);
        }
        // Bins are rate / M apart: 125 / 256 = 0.48828125 Hz. The last, bin 128, lies at half the
        // rate, 62.5 Hz.
        spectrumFrequencies(256, 125.0f, frequencies);
        QCOMPARE(frequencies[1], 0.48828125f);
        QCOMPARE(frequencies.last(), 62.5f);
    }

    void binCentredSineReadsItsAmplitude()
    {
        SpectrumWorkspace work;
        QVector<float> frequencies, amplitudes;
        // With the rate equal to n the bins are 1 Hz apart, and 256 needs no padding. The sine
        // makes exactly 20 cycles, so its amplitude falls into bin 20 without leaking; the offset
        // of 7 must be gone from bin 0.
        const int n = 256;
        QVector<float> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = 3.5f * float(std::sin(2 * M_PI * 20 * i / n)) + 7.0f;
        amplitudeSpectrum(x, 0.0f, 256, frequencies, amplitudes, work);
        QVERIFY(std::abs(amplitudes[20] - 3.5f) < 1e-4f);
        QVERIFY(std::abs(amplitudes[0]) < 1e-4f);
    }

    void taperEndsAndGain()
    {
        // A constant offset of 1 after the mean is removed: a flat window shows the taper.
        SpectrumWorkspace work;
        QVector<float> frequencies, amplitudes;
        QVector<float> x(100, 0.0f);
        x[50] = 100.0f; // mean 1: every other sample is -1 after its removal
        // The call leaves the tapered window in x, which the checks below read. A fraction of 0.1
        // tapers 10 of the 100 samples at either end, and the expected values carry a gain of 1.2:
        // -0.6 halfway up the taper, -1.2 on the flat part. Sample 95 pairs with sample 5, so the
        // window mirrors about 100, not 99.
        amplitudeSpectrum(x, 0.1f, 100, frequencies, amplitudes, work, 0);
        QCOMPARE(x[0], 0.0f);                                        // Hann starts at 0
        QVERIFY(std::abs(x[5] - (-1.0f * 0.5f * 1.2f)) < 1e-6f);     // (1 - cos(pi/2)) / 2
        QVERIFY(std::abs(x[10] - (-1.2f)) < 1e-6f);                  // first untapered sample
        QVERIFY(std::abs(x[89] - (-1.2f)) < 1e-6f);                  // last untapered sample
        QVERIFY(std::abs(x[95] - (-1.0f * 0.5f * 1.2f)) < 1e-6f);
    }

    void shortWindowsGiveNoBins()
    {
        SpectrumWorkspace work;
        // Both outputs start with an element, so finding them empty proves that they were cleared.
        QVector<float> frequencies{1}, amplitudes{1};
        for (const QVector<float> &window : {QVector<float>{}, QVector<float>{4.0f}}) {
            QVector<float> x = window;
            amplitudeSpectrum(x, 0.0f, 125, frequencies, amplitudes, work);
            QVERIFY(frequencies.isEmpty() && amplitudes.isEmpty());
        }
    }

    void fftRadix2AgainstDirectSum()
    {
        const int n = 16;
        QVector<std::complex<float>> in(n), out;
        // Unrelated real and imaginary parts make a swapped component or a wrong sign in the
        // exponent visible, which a symmetric input could hide.
        for (int t = 0; t < n; ++t)
            in[t] = {float(std::cos(0.3 * t * t)), float(std::sin(0.7 * t))};
        fftRadix2(n, in, out);
        QCOMPARE(out.size(), n);
        for (int k = 0; k < n; ++k) {
            // The defining sum, in double precision: negative exponent and no division by n, so
            // fftRadix2 must return unscaled values.
            std::complex<double> sum = 0;
            for (int t = 0; t < n; ++t)
                sum += std::complex<double>(in[t]) * std::polar(1.0, -2 * M_PI * k * t / n);
            QVERIFY(std::abs(sum - std::complex<double>(out[k])) < 1e-4);
        }
        // The smallest transform is one butterfly: 1 + 3 = 4 and 1 - 3 = -2.
        fftRadix2(2, {{1, 0}, {3, 0}}, out);
        QCOMPARE(out, (QVector<std::complex<float>>{{4, 0}, {-2, 0}}));
    }

    // numpy with ddof=1 (scikit-learn's StandardScaler divides by n instead).
    void zScoreAgainstNumpy()
    {
        std::mt19937 random(3);
        ClassifierMatrix samples = randomMatrix(random, 40, 12, 5.0f);
        for (QVector<float> &row : samples)
            row[7] = 2.5f; // a constant feature
        QString error;
        const QJsonObject reply = ask("zscore", {{"samples", toJson(samples)}}, &error);
        QVERIFY2(!reply.isEmpty(), qPrintable(error));
        QVector<float> means, deviations;
        TestSupport::clearCapturedDebug();
        // The threshold of -1 is not positive, so no z-value is replaced and the result stays
        // comparable with the plain numpy one.
        const ClassifierMatrix z = zScore(samples, means, deviations, -1.0f);
        QVERIFY(TestSupport::capturedDebug().contains(QStringLiteral("nFeat 12")));
        QVERIFY(relativeError(z, matrixFrom(reply["z"])) < 1e-5);
        QVERIFY(relativeError(ClassifierMatrix{means}, {vectorFrom(reply["means"])}) < 1e-6);
        QVERIFY(relativeError(ClassifierMatrix{deviations}, {vectorFrom(reply["deviations"])}) < 1e-5);
        // The constant column has zero deviation; its scores must be 0 rather than the NaN of 0 /
        // 0.
        QCOMPARE(deviations[7], 0.0f);
        for (const QVector<float> &row : z)
            QCOMPARE(row[7], 0.0f);
    }

    void zScoreSmallCases()
    {
        // The 9 is a marker: after the call with no samples, the means must still hold it.
        QVector<float> means{9}, deviations{9};
        QVERIFY(zScore({}, means, deviations, -1.0f).isEmpty());
        QCOMPARE(means, QVector<float>{9});

        // Deviations (sqrt 2, 0): the second feature carries no information and scores 0.
        const ClassifierMatrix z = zScore({{1, 2}, {3, 2}}, means, deviations, -1.0f);
        QCOMPARE(means, (QVector<float>{2, 2}));
        QCOMPARE(deviations, (QVector<float>{std::sqrt(2.0f), 0}));
        QCOMPARE(z, (ClassifierMatrix{{-1 / std::sqrt(2.0f), 0}, {1 / std::sqrt(2.0f), 0}}));

        // Applying stored values: features past them, and uninformative ones, give 0.
        QVector<float> out;
        // 3 gives (3 - 2) / sqrt 2, 5 meets a zero deviation, and 7 has no stored mean. The output
        // keeps the input's length.
        applyZScore({3, 5, 7}, means, deviations, out);
        QCOMPARE(out, (QVector<float>{1 / std::sqrt(2.0f), 0, 0}));
        // A NaN deviation counts as uninformative too; a test for zero alone would let it through.
        applyZScore({3, 5}, means, {std::sqrt(2.0f), NAN}, out);
        QCOMPARE(out, (QVector<float>{1 / std::sqrt(2.0f), 0}));

        // A positive artifact threshold replaces z-values above it by the feature's mean.
        TestSupport::clearCapturedDebug();
        // Mean 2.5, deviation sqrt(75 / 3) = 5, so the 10 scores 1.5 and exceeds the threshold of
        // 1. What replaces it is the raw mean 2.5, not the 0 that a mean has as a z-value.
        const ClassifierMatrix clipped = zScore({{0}, {0}, {0}, {10}}, means, deviations, 1.0f);
        QCOMPARE(clipped[3][0], means[0]);
        QVERIFY(TestSupport::capturedDebug().contains(QStringLiteral("Found 1 artifacts")));
    }

    void statistics()
    {
        QVector<float> v{3, 1, 2, 4};
        QCOMPARE(vectorMedian(v), 2.5f);
        // vectorMedian sorts its argument in place; the subtraction further down relies on that
        // order.
        QCOMPARE(v, (QVector<float>{1, 2, 3, 4}));
        QVector<float> odd{5, 1, 3};
        QCOMPARE(vectorMedian(odd), 3.0f);
        QCOMPARE(vectorMean({1, 2, 3, 4}), 2.5f);
        // The mean is 5 and the squared differences add up to 32, divided by n - 1 = 7.
        QCOMPARE(vectorStdDev({2, 4, 4, 4, 5, 5, 7, 9}), float(std::sqrt(32.0 / 7.0)));
        QCOMPARE(vectorSum({1, -2, 40}), 39);
        subtractValue(v, 1.0f);
        QCOMPARE(v, (QVector<float>{0, 1, 2, 3}));
        QCOMPARE(eucDist({0, 0}, {3, 4}), 5.0f);
        TestSupport::clearCapturedDebug();
        // Vectors of unequal length give 0 and one logged error, so a caller can't tell this
        // result from a true distance of 0.
        QCOMPARE(eucDist({0, 0}, {3}), 0.0f);
        QCOMPARE(TestSupport::capturedDebug(), QStringList{"ERROR! Wrong dimensions in eucDist"});
    }

    void resamplingAgainstNumpy_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("target");
        // The expected length is 250 * target / source, for example 250 * 250 / 125 = 500.
        QTest::addColumn<int>("expected");
        QTest::newRow("250 to 125 Hz") << 250 << 125 << 125;
        QTest::newRow("125 to 250 Hz") << 125 << 250 << 500;
        QTest::newRow("250 to 100 Hz") << 250 << 100 << 100;
    }
    void resamplingAgainstNumpy()
    {
        QFETCH(int, source);
        QFETCH(int, target);
        QFETCH(int, expected);
        std::mt19937 random(source + target);
        const QVector<float> x = noisySines(random, 250, float(source));
        // The same signal on two channels must come out identical, so nothing may carry over from
        // one channel to the next. The 10 is also sent to the reference, as "half".
        const ClassifierMatrix y = resample({x, x}, source, target, 10);
        QCOMPARE(y.size(), 2);
        QCOMPARE(y[0].size(), expected);
        QCOMPARE(y[1], y[0]);
        QString error;
        const QJsonObject reply =
            ask("resample", {{"x", toJson(x)}, {"source", source}, {"target", target}, {"half", 10}}, &error);
        QVERIFY2(!reply.isEmpty(), qPrintable(error));
        QVERIFY(relativeError(ClassifierMatrix{y[0]}, {vectorFrom(reply["y"])}) < 1e-5);
    }

    void resamplingEdges()
    {
        QVERIFY(resample({}, 250, 125, 10).isEmpty());
        // A source rate of zero has no usable ratio and gives an empty result.
        QVERIFY(resample({{1, 2, 3}}, 0, 125, 10).isEmpty());
    }
};

QTEST_GUILESS_MAIN(ClassifierNumericsSpectrumTest)
#include "tst_classifier_numerics_spectrum.moc"
