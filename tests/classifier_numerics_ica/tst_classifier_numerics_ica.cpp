/*
 * Checks independent component analysis on mixtures whose sources are known, both through FastICA
 * directly and through PortalPreprocessor, which gathers blocks in a buffer first. The recovery
 * tests draw uniform sources, mix them with a small matrix, run the analysis and compare
 * components with sources by correlation, since their order, sign and scale are not determined.
 * Other tests cover failures, small hand-made inputs and the growth of the buffer. Some tests read
 * captured debug output, so initTestCase has to start the capture first, and they clear it shortly
 * before the call they look at.
 */
#include "classifier/DataSource.h"
#include "classifier/FastICA.h"
#include "classifier/PortalPreprocessor.h"
#include "classifier_numerics_common/ClassifierReference.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <random>

using namespace ClassifierReference;

namespace {

// Two independent uniform sources, zero mean, T samples each.
ClassifierMatrix uniformSources(int samples, unsigned seed)
{
    // Uniform rather than normal values: independent Gaussian sources of equal variance look the
    // same after any rotation, so no analysis could tell them apart.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    ClassifierMatrix sources(2, QVector<float>(samples));
    for (QVector<float> &row : sources)
        for (float &value : row)
            value = uniform(random);
    return sources;
}

// Each sample is the mixing matrix times the source values at that time, plus the same offset in
// every channel. With rows {1, 0.6} and {0.4, 1}, offset 12 and sources 0.5 and -0.5, the channels
// are 0.5 - 0.3 + 12 = 12.2 and 0.2 - 0.5 + 12 = 11.7.
ClassifierMatrix mix(const ClassifierMatrix &mixing, const ClassifierMatrix &sources, float offset)
{
    ClassifierMatrix x;
    MatrixOperations::Multiply(mixing, sources, x, true);
    for (QVector<float> &row : x)
        for (float &value : row)
            value += offset;
    return x;
}

// Pearson correlation. Both means are removed, so a constant offset or a positive scale changes
// nothing and a negative scale only flips the sign. b needs at least as many values as a.
double correlation(const QVector<float> &a, const QVector<double> &b)
{
    const int n = a.size();
    double ma = 0, mb = 0;
    for (int i = 0; i < n; ++i)
        ma += a[i], mb += b[i];
    ma /= n, mb /= n;
    double ab = 0, aa = 0, bb = 0;
    for (int i = 0; i < n; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

// Every component matches a different reference row with |correlation| >= 0.99.
bool matchesUpToOrderSignAndScale(const ClassifierMatrix &components, const QVector<QVector<double>> &reference)
{
    if (components.size() != reference.size())
        return false;
    // A reference row can be claimed once, so two components that both follow the same source do
    // not pass. With equal sizes checked above, this makes the match one to one.
    QVector<bool> used(reference.size(), false);
    for (const QVector<float> &component : components) {
        bool found = false;
        for (int r = 0; r < reference.size() && !found; ++r) {
            if (!used[r] && std::abs(correlation(component, reference[r])) >= 0.99)
                used[r] = found = true;
        }
        if (!found)
            return false;
    }
    return true;
}

// Brings the known sources into the type of a parsed reply, so both can be passed as the
// reference.
QVector<QVector<double>> toDouble(const ClassifierMatrix &m)
{
    QVector<QVector<double>> result;
    for (const QVector<float> &row : m)
        result.append(QVector<double>(row.begin(), row.end()));
    return result;
}

// Replays channel-wise data in stacks of 25 samples as soon as it is started.
class BlockSource : public DataSource
{
public:
    explicit BlockSource(const ClassifierMatrix &data) : m_data(data) {}
    void start(bool) override
    {
        // Sends every stack before start returns. m_next is not reset, so a second start would
        // only emit endOfData.
        while (m_next < (m_data.isEmpty() ? 0 : m_data[0].size()))
            Send();
        emit endOfData();
    }
    void Send() override
    {
        QVector<QVector<double>> stack;
        // The end is capped at the channel length, so the last stack may be shorter: 30 samples go
        // out as 25 and 5, and 3000 as 120 full stacks.
        for (const QVector<float> &channel : m_data)
            stack.append(QVector<double>(channel.begin() + m_next, channel.begin() + std::min(m_next + 25, channel.size())));
        m_next += 25;
        emit receivedNewStack(stack, 0);
    }

private:
    ClassifierMatrix m_data;
    int m_next = 0;
};

} // namespace

class ClassifierNumericsIcaTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::captureDebugOutput(); }

    // W X recovers the sources up to order, sign and scale, and matches scikit-learn
    // FastICA(algorithm="deflation", fun="cube") the same way (|correlation| >= 0.99).
    void unmixesTwoUniformSources()
    {
        const ClassifierMatrix sources = uniformSources(5000, 3);
        ClassifierMatrix x = mix({{1.0f, 0.6f}, {0.4f, 1.0f}}, sources, 12.0f);
        QString error;
        // Asked before Calculate, which centres x in place, so the script receives the data with
        // its offset of 12.
        const QJsonObject reply = ask("ica", {{"x", toJson(x)}}, &error);
        QVERIFY2(!reply.isEmpty(), qPrintable(error));

        TestSupport::clearCapturedDebug();
        FastICA ica(11);
        const ClassifierMatrix unmixing = ica.Calculate(x, -1);
        QCOMPARE(unmixing.size(), 2);
        const QStringList lines = TestSupport::capturedDebug();
        QVERIFY(lines.contains("PrinComp done"));
        // Exactly one line for each of the two components; the number of iterations is left open.
        QVERIFY(lines.filter(QRegularExpression("^Component [12] converged in \\d+ iterations$")).size() == 2);
        QVERIFY(lines.contains("Adding the mean back to the data"));
        ClassifierMatrix components;
        MatrixOperations::Multiply(unmixing, x, components, true); // x was centred in place
        QVERIFY(matchesUpToOrderSignAndScale(components, toDouble(sources)));
        QVERIFY(matchesUpToOrderSignAndScale(components, matrixFrom(reply["sources"])));

        // The whole analysis: A W is the identity on the retained directions.
        ClassifierMatrix w, a, signalsOut, product;
        // The mixture is built again from the same sources because Calculate has already taken the
        // mean out of x.
        ClassifierMatrix again = mix({{1.0f, 0.6f}, {0.4f, 1.0f}}, sources, 12.0f);
        ica.setSeed(11);
        ica.Run(again, w, a, signalsOut);
        MatrixOperations::Multiply(w, a, product, true);
        QVERIFY(relativeError(product, {{1, 0}, {0, 1}}) < 1e-3);
        QCOMPARE(signalsOut.size(), 2);
        QCOMPARE(signalsOut[0].size(), 5000);
    }

    void copiesOfOneSignalFail()
    {
        // Three equal channels have a covariance matrix of rank 1, so only one direction carries
        // any variance. The analysis must give up with its message, leave no result and no ready
        // flag, and still empty the buffer.
        const ClassifierMatrix sources = uniformSources(1000, 5);
        Preprocessor *preprocessor = new PortalPreprocessor(1.0f, 45.0f, PortalPreprocessor::CanyonKnn, this);
        QVector<QVector<double>> block(3, QVector<double>(sources[0].begin(), sources[0].end()));
        preprocessor->CollectICABuffer(block);
        TestSupport::clearCapturedDebug();
        preprocessor->CalcICA();
        QVERIFY(TestSupport::capturedDebug().contains(
            "Eigenvalues of the covariance matrix are too small. Try rescaling the data matrix"));
        QVERIFY(preprocessor->icaResult().isEmpty());
        QVERIFY(!preprocessor->isICAReady());
        QVERIFY(preprocessor->icaBuffer().isEmpty());
    }

    // Two directions for three channels: two components and no write beyond the whitened
    // directions (the sanitizer build watches it); the ready flag stays clear.
    void threeChannelsWithTwoCopies()
    {
        const ClassifierMatrix sources = uniformSources(4000, 9);
        ClassifierMatrix x = mix({{1.0f, 0.5f}, {0.3f, 1.0f}}, sources, 3.0f);
        // The third channel repeats the second, so the 3 x 3 covariance matrix has rank 2 and one
        // direction has to be dropped.
        x.append(x[1]);
        ClassifierMatrix w, a, componentSignals;
        TestSupport::clearCapturedDebug();
        FastICA(2).Run(x, w, a, componentSignals);
        QVERIFY(TestSupport::capturedDebug().contains(
            "WARNING: Dimension reduced to 2 due to singularity of covariance matrix"));
        // w leads from three channels to two components and a leads back, hence 2 x 3 and 3 x 2.
        QCOMPARE(w.size(), 2);
        QCOMPARE(w[0].size(), 3);
        QCOMPARE(a.size(), 3);
        QCOMPARE(a[0].size(), 2);
        QVERIFY(matchesUpToOrderSignAndScale(componentSignals, toDouble(sources)));

        PortalPreprocessor preprocessor(1.0f, 45.0f, PortalPreprocessor::CanyonKnn);
        QVector<QVector<double>> block;
        for (const QVector<float> &channel : x)
            block.append(QVector<double>(channel.begin(), channel.end()));
        preprocessor.CollectICABuffer(block);
        preprocessor.CalcICA();
        // The reduced result is kept although the flag stays clear, unlike in
        // copiesOfOneSignalFail, where the result is empty. A caller therefore can't judge
        // readiness by the result being filled.
        QCOMPARE(preprocessor.icaResult().size(), 2);
        QVERIFY(!preprocessor.isICAReady());
    }

    void tooManyFailuresToConverge()
    {
        const ClassifierMatrix sources = uniformSources(2000, 4);
        ClassifierMatrix x = mix({{1.0f, 0.6f}, {0.4f, 1.0f}}, sources, 0.0f);
        // a and w start with content, so finding them empty at the end shows that FixedPoint
        // cleared them.
        ClassifierMatrix samples, vectors, whitened, whitening, dewhitening, a{{1}}, w{{1}};
        QVector<float> values;
        // PrinComp takes one row per sample, while Whiten below takes one row per channel, hence
        // the transposed copy for the first.
        MatrixOperations::Transpose(x, samples, true);
        QVERIFY(FastICA::PrinComp(samples, vectors, values, 0, -1));
        QCOMPARE(vectors.size(), 2);
        QVERIFY(values[0] <= values[1]); // ascending
        FastICA::Whiten(x, vectors, values, whitened, whitening, dewhitening);
        TestSupport::clearCapturedDebug();
        // With 1 as the last argument the first component does not converge in any try. The
        // message appears six times before the analysis gives up, and it never gets to a second
        // component.
        FastICA(1).FixedPoint(whitened, whitening, dewhitening, a, w, 2, 1e-4f, 1);
        const QStringList lines = TestSupport::capturedDebug();
        QCOMPARE(lines.count("Component number 1 did not converge"), 6);
        QCOMPARE(lines.last(), QStringLiteral("Too many failures to converge"));
        QVERIFY(a.isEmpty());
        QVERIFY(w.isEmpty());
    }

    void orthogonalizeAndNorm()
    {
        QVector<float> w{3, 3, 4};
        // The part along the first axis is removed, leaving {0, 3, 4}; dividing by its length 5
        // gives {0, 0.6, 0.8}. The zero vectors of the basis take nothing away.
        FastICA::Orthogonalize(w, {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 3);
        QCOMPARE(w, (QVector<float>{0, 0.6f, 0.8f}));
        // Nothing left after the projection: stays 0 rather than 0 / 0.
        QVector<float> inside{1, 1};
        FastICA::Orthogonalize(inside, {{1, 0}, {0, 1}}, 2);
        QCOMPARE(inside, (QVector<float>{0, 0}));
        // The vector is passed as a column matrix: the root of 9 + 16 is 5.
        QCOMPARE(FastICA::Norm({{3}, {4}}), 5.0f);
    }

    void gathersFromADataSource()
    {
        const ClassifierMatrix sources = uniformSources(3000, 6);
        const ClassifierMatrix x = mix({{1.0f, 0.6f}, {0.4f, 1.0f}}, sources, 5.0f);
        BlockSource source(x);
        PortalPreprocessor preprocessor(1.0f, 45.0f, PortalPreprocessor::CanyonKnn);
        QSignalSpy calculated(&preprocessor, &Preprocessor::ICACalculated);
        // Returns before any stack has been gathered. The work runs in the event loop that
        // calculated.wait starts below, so source and preprocessor must both stay alive until
        // then.
        preprocessor.trainICA(&source);
        QVERIFY(preprocessor.icaBuffer().isEmpty()); // gathering is queued
        QVERIFY(calculated.wait(10000));
        QVERIFY(preprocessor.isICAReady());
        QCOMPARE(preprocessor.icaResult().size(), 2);
        QVERIFY(preprocessor.icaBuffer().isEmpty());
        // Works on a copy, from which each channel's mean (close to the offset of 5) is taken
        // before the unmixing matrix is applied; x keeps its offset.
        ClassifierMatrix centred = x, components;
        for (QVector<float> &row : centred) {
            const float mean = std::accumulate(row.begin(), row.end(), 0.0f) / row.size();
            for (float &value : row)
                value -= mean;
        }
        MatrixOperations::Multiply(preprocessor.icaResult(), centred, components, true);
        QVERIFY(matchesUpToOrderSignAndScale(components, toDouble(sources)));
    }

    void bufferGrowsWithTheBlocks()
    {
        PortalPreprocessor preprocessor(1.0f, 45.0f, PortalPreprocessor::CanyonKnn);
        // Channel 0 grows from {1, 2} to {1, 2, 3}. Channel 1 first appears in the second block
        // and starts with that block's values, without padding for the samples it missed, so rows
        // may differ in length.
        preprocessor.CollectICABuffer({{1, 2}});
        preprocessor.CollectICABuffer({{3}, {4, 5}});
        QCOMPARE(preprocessor.icaBuffer(), (ClassifierMatrix{{1, 2, 3}, {4, 5}}));
    }
};

// Provides a QCoreApplication without a GUI, which the queued gathering in gathersFromADataSource
// needs for its event loop.
QTEST_GUILESS_MAIN(ClassifierNumericsIcaTest)
#include "tst_classifier_numerics_ica.moc"
