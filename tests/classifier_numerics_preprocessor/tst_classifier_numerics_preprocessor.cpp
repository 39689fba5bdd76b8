#include "classifier/PortalPreprocessor.h"
#include "classifier_numerics_common/ClassifierReference.h"

#include <QMetaEnum>
#include <QtTest>

#include <cmath>
#include <random>

using namespace ClassifierReference;

namespace {

// A 2 s window of EEG-like channels: offset, a few rhythms and noise, in microvolts.
ClassifierMatrix eegWindow(int channels, int rate, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    ClassifierMatrix window(channels, QVector<float>(2 * rate));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 2 * rate; ++i)
            window[c][i] = 100.0f * float(c + 1) + 20.0f * float(std::sin(2 * M_PI * (8.0 + c) * i / rate))
                           + 6.0f * float(std::sin(2 * M_PI * 21.3 * i / rate + c)) + noise(random);
    return window;
}

} // namespace

class ClassifierNumericsPreprocessorTest : public QObject
{
    Q_OBJECT
private slots:
    // numpy's 2 |rfft(x - mean, M)| / N over 1 <= f < 45 Hz, channel after channel; within 1e-5
    // of the peak.
    void featuresAgainstNumpy_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("binsPerChannel");
        QTest::newRow("125 Hz") << 125 << 90;
        QTest::newRow("250 Hz") << 250 << 90;
        QTest::newRow("500 Hz") << 500 << 90;
        QTest::newRow("100 Hz") << 100 << 113;
        QTest::newRow("128 Hz: 1.0 Hz kept, 45.0 Hz left out") << 128 << 88;
    }
    void featuresAgainstNumpy()
    {
        QFETCH(int, rate);
        QFETCH(int, binsPerChannel);
        const ClassifierMatrix window = eegWindow(4, rate, unsigned(rate));
        PortalPreprocessor preprocessor(1.0f, 45.0f, PortalPreprocessor::CanyonKnn);
        preprocessor.setSamplingRate(rate);
        const ClassifierMatrix features = preprocessor.preprocess(window);
        QCOMPARE(features.size(), 1);
        QCOMPARE(features[0].size(), 4 * binsPerChannel);
        QString error;
        const QJsonObject reply =
            ask("features", {{"window", toJson(window)}, {"rate", rate}, {"low", 1.0}, {"high", 45.0}}, &error);
        QVERIFY2(!reply.isEmpty(), qPrintable(error));
        QVERIFY(relativeError(features, {vectorFrom(reply["features"])}) < 1e-5);
        // A second window through the same work vectors gives the same answer.
        QCOMPARE(preprocessor.preprocess(window), features);
    }

    void edgeCases()
    {
        PortalPreprocessor preprocessor(1.0f, 45.0f, PortalPreprocessor::CanyonKnnIndepChan);
        ClassifierMatrix window = eegWindow(2, 125, 1);
        // The sampling rate is still 0: every frequency is 0 and no bin lies in the band.
        QCOMPARE(preprocessor.preprocess(window), ClassifierMatrix{QVector<float>{}});
        preprocessor.setSamplingRate(125);
        QCOMPARE(preprocessor.preprocess({}), ClassifierMatrix{QVector<float>{}});
        // A constant channel has nothing left once its mean is removed.
        window[1].fill(25.0f);
        const QVector<float> features = preprocessor.preprocess(window)[0];
        QCOMPARE(features.size(), 180);
        QVERIFY(features.mid(0, 90) != QVector<float>(90, 0.0f));
        QCOMPARE(features.mid(90), QVector<float>(90, 0.0f));

        // A band without bins contributes nothing.
        PortalPreprocessor inverted(45.0f, 1.0f, PortalPreprocessor::CanyonKnn);
        inverted.setSamplingRate(125);
        QCOMPARE(inverted.preprocess(window), ClassifierMatrix{QVector<float>{}});
    }

    void settingsAndModeNames()
    {
        PortalPreprocessor preprocessor(1.0f, 45.0f, PortalPreprocessor::CanyonKnnIndepChan);
        QCOMPARE(preprocessor.samplingRate(), 0);
        QCOMPARE(preprocessor.lowFrequency(), 1.0f);
        QCOMPARE(preprocessor.highFrequency(), 45.0f);
        QCOMPARE(preprocessor.mode(), PortalPreprocessor::CanyonKnnIndepChan);
        const QMetaEnum modes = QMetaEnum::fromType<PortalPreprocessor::PortalMode>();
        QCOMPARE(modes.valueToKey(0), "CanyonKnn");
        QCOMPARE(modes.valueToKey(1), "CanyonKnnIndepChan");
        QVERIFY(!preprocessor.isICAReady());
    }
};

QTEST_GUILESS_MAIN(ClassifierNumericsPreprocessorTest)
#include "tst_classifier_numerics_preprocessor.moc"
