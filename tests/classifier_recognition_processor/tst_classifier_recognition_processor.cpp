// The trainable classifier against a numpy transcription of its training and scikit-learn's
// k-nearest-neighbour scores, its failures and what it refuses to classify.
#include "classifier/PortalPreprocessor.h"
#include "classifier/PortalProcessor.h"
#include "common/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <limits>

namespace {

// The same rate goes into the request for windows and into the preprocessor, so the signals are
// analysed at the rate they were made for.
constexpr int Rate = 125;
constexpr int Channels = 4;

// Passes the mode as the script's one argument and the request as JSON on stdin, then parses
// stdout. A failed run does not stop the test here: its stderr is printed as a warning, and output
// that is no JSON object comes back as an empty object, so the caller finds its keys missing.
QJsonObject ask(const QString &mode, const QJsonObject &request)
{
    const TestSupport::ProcessResult result = TestSupport::runReference(
        QStringLiteral("classifier_recognition.py"), {mode}, QJsonDocument(request).toJson(QJsonDocument::Compact));
    if (result.exitCode != 0)
        qWarning().noquote() << result.err;
    return QJsonDocument::fromJson(result.out).object();
}

QJsonArray toJson(const QVector<float> &v)
{
    QJsonArray array;
    for (const float value : v)
        array.append(double(value));
    return array;
}

// Builds on the vector overload above, giving an array of rows. Widening float to double is exact,
// so the reference starts from the very values the program holds.
QJsonArray toJson(const ClassifierMatrix &m)
{
    QJsonArray array;
    for (const QVector<float> &row : m)
        array.append(toJson(row));
    return array;
}

// A value that is no array gives an empty vector and an element that is no number gives 0, so the
// size checks of the callers matter.
QVector<double> numbers(const QJsonValue &value)
{
    QVector<double> v;
    for (const QJsonValue &element : value.toArray())
        v.append(element.toDouble());
    return v;
}

// Compares directions only: an eigenvector is fixed up to its sign and scale, so {1, 2} and {-2,
// -4} must count as equal (|-10| / sqrt(5 * 20) = 1). b needs at least as many elements as a. An
// all-zero vector gives NaN, which fails a >= check.
double absoluteCosine(const QVector<float> &a, const QVector<double> &b)
{
    double dot = 0.0, aa = 0.0, bb = 0.0;
    for (int i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        aa += double(a[i]) * a[i];
        bb += b[i] * b[i];
    }
    return std::abs(dot) / std::sqrt(aa * bb);
}

// Feature windows of the reference's states (spectral peaks per state in noise).
struct TrainingData {
    ClassifierMatrix features;
    // labels[i] belongs to features[i], so both vectors have to be cut or extended together.
    QVector<int> labels;
};

// Fetches perState windows of two seconds for each state from the reference and turns every
// window, channels by samples, into one feature vector. The seed is sent along, so each test names
// the data it wants.
TrainingData trainingData(const QVector<int> &states, int perState, int seed)
{
    QJsonArray stateArray;
    for (const int state : states)
        stateArray.append(state);
    const QJsonObject reply = ask(QStringLiteral("windows"),
                                  {{"states", stateArray}, {"channels", Channels}, {"per_state", perState},
                                   {"rate", Rate}, {"seconds", 2.0}, {"seed", seed}});
    PortalPreprocessor preprocessor(1.0f, 45.0f, PortalPreprocessor::CanyonKnn);
    preprocessor.setSamplingRate(Rate);
    TrainingData data;
    const QJsonArray windows = reply.value(QStringLiteral("windows")).toArray();
    for (int w = 0; w < windows.size(); ++w) {
        ClassifierMatrix window;
        for (const QJsonValue &channel : windows[w].toArray()) {
            QVector<float> samples;
            for (const double value : numbers(channel))
                samples.append(float(value));
            window.append(samples);
        }
        // value(0) gives an empty vector when the preprocessor returns no row, so such a window
        // shows up as a feature vector of the wrong size and not as an access out of range.
        data.features.append(preprocessor.preprocess(window).value(0));
        data.labels.append(reply.value(QStringLiteral("labels")).toArray()[w].toInt());
    }
    return data;
}

// Trains without a worker thread; the result and how often each signal came.
struct Run {
    bool result = false;
    int results = 0;
    int finishes = 0;
};

// Adds all samples, then calls runSlot directly, so the whole training happens inside this call
// and the counts are final when it returns. result stays false when no result signal came, which
// is why callers also check results.
Run train(PortalProcessor &processor, const TrainingData &data)
{
    for (int i = 0; i < data.features.size(); ++i)
        processor.addSample({data.features[i]}, data.labels[i]);
    // A spy records what is emitted after its construction, so both have to exist before runSlot.
    QSignalSpy result(&processor, &PortalProcessor::getTrainProcessResult);
    QSignalSpy finish(&processor, &PortalProcessor::finishThread);
    processor.runSlot();
    Run run;
    run.results = result.count();
    run.finishes = finish.count();
    if (!result.isEmpty())
        run.result = result[0][0].toBool();
    return run;
}

} // namespace

// The slots share no members: each builds its own data and processor and can be run alone.
class ProcessorTest : public QObject
{
    Q_OBJECT
private slots:
    void modelMatchesTheTranscription_data();
    void modelMatchesTheTranscription();
    void minimumRateIsInclusive();
    void failedTrainings_data();
    void failedTrainings();
    void refusedFeatureVectors();
    void trainsOnItsWorkerThreadAndComesBack();
};

void ProcessorTest::modelMatchesTheTranscription_data()
{
    // States 1 and 3 leave a gap in the numbering. This separates a class's position from its
    // label: the rates are keyed by position (rate_0, rate_1), while classify must answer with the
    // label 3.
    QTest::addColumn<QVector<int>>("states");
    QTest::newRow("two states") << QVector<int>{1, 2};
    QTest::newRow("states 1 and 3") << QVector<int>{1, 3};
    QTest::newRow("three states") << QVector<int>{1, 2, 3};
    QTest::newRow("four states") << QVector<int>{1, 2, 3, 4};
}

void ProcessorTest::modelMatchesTheTranscription()
{
    QFETCH(QVector<int>, states);
    const TrainingData data = trainingData(states, 30, 7 + states.size());
    QCOMPARE(data.features[0].size(), Channels * 90);

    // The 10 has to equal the k in the rates request below, and 0.7 is the lowest rate with which
    // a training still succeeds.
    PortalProcessor processor(4, 3.0f, 10, 0.7f, Channels, 1);
    const Run run = train(processor, data);
    QCOMPARE(run.results, 1);
    QCOMPARE(run.finishes, 1);
    QVERIFY(run.result);
    QCOMPARE(processor.classes().size(), states.size());

    QJsonArray labels, pca;
    for (const int label : data.labels)
        labels.append(label);
    // Sent in part order, so that an index into the reply's matrices means the same part as an
    // index into the processor's.
    for (const ClassifierMatrix &matrix : processor.pcaMatrices())
        pca.append(toJson(matrix));
    const QJsonObject model = ask(QStringLiteral("model"), {{"samples", toJson(data.features)}, {"labels", labels},
                                                            {"parts", Channels}, {"components", 3}, {"pca", pca}});
    const QVector<double> means = numbers(model.value(QStringLiteral("means")));
    const QVector<double> deviations = numbers(model.value(QStringLiteral("deviations")));
    // The loop indexes both vectors by the reference's length, so the sizes have to agree first.
    QCOMPARE(processor.featureMeans().size(), means.size());
    // The tolerance is relative with a small absolute floor: a mean of 20 may be off by about
    // 2e-4, while a mean of exactly 0 still allows 1e-9.
    for (int j = 0; j < means.size(); ++j) {
        QVERIFY2(std::abs(processor.featureMeans()[j] - means[j]) <= 1e-5 * std::abs(means[j]) + 1e-9,
                 qPrintable(QString::number(j)));
        QVERIFY(std::abs(processor.featureDeviations()[j] - deviations[j]) <= 1e-5 * deviations[j] + 1e-9);
    }
    const QJsonArray referencePca = model.value(QStringLiteral("pca")).toArray();
    for (int part = 0; part < Channels; ++part) {
        const ClassifierMatrix &rows = processor.pcaMatrices()[part];
        QCOMPARE(rows.size(), 3);
        for (int r = 0; r < 3; ++r) {
            // A cosine of 0.999 allows an angle of about 2.6 degrees between the two axes.
            const double cosine = absoluteCosine(rows[r], numbers(referencePca[part].toArray()[r]));
            QVERIFY2(cosine >= 0.999, qPrintable(QStringLiteral("part %1 row %2: %3").arg(part).arg(r).arg(cosine)));
        }
    }
    const QJsonArray referenceFld = model.value(QStringLiteral("fld")).toArray();
    // Fisher's discriminant separates n classes with at most n - 1 axes: four states give three
    // rows, two states a single one.
    QCOMPARE(processor.fldMatrix().size(), states.size() - 1);
    for (int r = 0; r < referenceFld.size(); ++r) {
        const double cosine = absoluteCosine(processor.fldMatrix()[r], numbers(referenceFld[r]));
        QVERIFY2(cosine >= 0.999, qPrintable(QStringLiteral("FLD row %1: %2").arg(r).arg(cosine)));
    }

    // The self-test's rates against scikit-learn on the same discriminant-space training set.
    const QJsonObject scores =
        ask(QStringLiteral("rates"), {{"train", toJson(processor.trainingSet())}, {"labels", labels}, {"k", 10}});
    const QVector<double> rates = numbers(scores.value(QStringLiteral("rates")));
    QCOMPARE(rates.size(), states.size());
    // QCOMPARE on doubles allows about one part in 1e12, so the reference's rate has to equal the
    // float after widening. 29/30 kept in double precision would already differ in the eighth
    // decimal.
    for (int c = 0; c < rates.size(); ++c) {
        const QString key = QStringLiteral("rate_") + QString::number(c);
        QVERIFY(processor.result().contains(key));
        QCOMPARE(double(processor.result().value(key)), rates[c]);
    }
    // Keys count from 0, so with two states rate_2 must be absent.
    QVERIFY(!processor.result().contains(QStringLiteral("rate_") + QString::number(states.size())));

    // Classifying: the label, as float, in the output and the result map with the rates.
    QSignalSpy results(&processor, &Processor::newResults);
    ClassifierMatrix output;
    processor.classify({data.features.last()}, output);
    QCOMPARE(output, (ClassifierMatrix{{float(states.last())}}));
    QCOMPARE(results.count(), 1);
    // ProcessResult is the processor's result map here, not the TestSupport type of the same name
    // that ask uses for a finished process.
    const ProcessResult emitted = results[0][0].value<ProcessResult>();
    QCOMPARE(emitted.value(QStringLiteral("Class")), float(states.last()));
    QVERIFY(emitted.contains(QStringLiteral("rate_0")));
}

// Trains three times on the same data: a minimum of 0 reveals the lowest rate, exactly that rate
// as the minimum must pass, and 0.01 more must fail. This relies on training being repeatable,
// since a rate measured in one processor is the limit of the next.
void ProcessorTest::minimumRateIsInclusive()
{
    // Overlapping states: some windows are voted into the other class.
    TrainingData data = trainingData({1, 2}, 25, 3);
    // The generator's seed is fixed, but the standard leaves the algorithm of normal_distribution
    // to the library, so the overlap can differ between libraries; the check on lowest below
    // catches data that no longer suits the test.
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (QVector<float> &features : data.features)
        for (float &value : features)
            value = std::abs(value + 40.0f * noise(random));
    PortalProcessor probe(4, 3.0f, 10, 0.0f, Channels, 1);
    QVERIFY(train(probe, data).result);
    const float lowest = qMin(probe.result().value(QStringLiteral("rate_0")), probe.result().value(QStringLiteral("rate_1")));
    // At 1 the raised minimum would lie beyond any possible rate, and at 0 the second training
    // would merely repeat the first.
    QVERIFY2(lowest < 1.0f && lowest > 0.0f, qPrintable(QString::number(lowest)));

    PortalProcessor equal(4, 3.0f, 10, lowest, Channels, 1);
    QVERIFY(train(equal, data).result);
    PortalProcessor above(4, 3.0f, 10, lowest + 0.01f, Channels, 1);
    const Run failed = train(above, data);
    QVERIFY(!failed.result);
    QCOMPARE(failed.results, 1);
    QCOMPARE(failed.finishes, 1);
    // The rates stay in the result map.
    QCOMPARE(above.result().value(QStringLiteral("rate_0")), probe.result().value(QStringLiteral("rate_0")));
}

void ProcessorTest::failedTrainings_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("a silent channel") << "silent";
    QTest::newRow("a state with one window") << "single";
    QTest::newRow("no samples") << "empty";
    QTest::newRow("no channels") << "channels";
}

// Whatever the fault, training must report false once and finish once, so that a listener waiting
// for either signal is released.
void ProcessorTest::failedTrainings()
{
    QFETCH(QString, fault);
    TrainingData data = trainingData({1, 2}, 12, 11);
    int channels = Channels;
    // Features lie channel after channel, 90 for each, so the second channel is 90 to 179.
    if (fault == QLatin1String("silent")) {
        // The second channel of one window has no amplitude at all.
        std::fill(data.features[5].begin() + 90, data.features[5].begin() + 180, 0.0f);
    } else if (fault == QLatin1String("single")) {
        // With the windows grouped by state, 12 for each, the first 13 leave twelve of state 1 and
        // one of state 2.
        data.features = data.features.mid(0, 13);
        data.labels = data.labels.mid(0, 13);
    } else if (fault == QLatin1String("empty")) {
        data = {};
    } else {
        channels = 0;
    }
    PortalProcessor processor(4, 3.0f, 10, 0.7f, channels, 1);
    const Run run = train(processor, data);
    QVERIFY(!run.result);
    QCOMPARE(run.results, 1);
    QCOMPARE(run.finishes, 1);
}

void ProcessorTest::refusedFeatureVectors()
{
    const TrainingData data = trainingData({1, 2}, 20, 13);
    PortalProcessor processor(4, 3.0f, 10, 0.7f, Channels, 1);
    QVERIFY(train(processor, data).result);
    QSignalSpy results(&processor, &Processor::newResults);
    // Starts filled, so the first refusal has to clear the output and not just leave it alone.
    ClassifierMatrix output{{5.0f}};

    QVector<float> shorter = data.features[0];
    shorter.removeLast();
    QVector<float> longer = data.features[0];
    longer.append(1.0f);
    QVector<float> notFinite = data.features[0];
    notFinite[17] = std::numeric_limits<float>::quiet_NaN();
    QVector<float> infinite = data.features[0];
    infinite[3] = std::numeric_limits<float>::infinity();
    for (const QVector<float> &features : {shorter, longer, notFinite, infinite, QVector<float>{}}) {
        processor.classify({features}, output);
        QVERIFY(output.isEmpty());
    }
    // No row at all, as opposed to the one empty row that ends the list above.
    processor.classify({}, output);
    QCOMPARE(results.count(), 0);
    // The refusals must not have harmed the trained model: a proper vector still gives a result.
    processor.classify({data.features[0]}, output);
    QCOMPARE(results.count(), 1);
}

// The processor lives on the worker during training. Nothing here starts the worker directly, so
// startTraining has to do it through the thread given to setThread; started then leads to runSlot
// and finishThread to quit.
void ProcessorTest::trainsOnItsWorkerThreadAndComesBack()
{
    const TrainingData data = trainingData({1, 2}, 20, 17);
    PortalProcessor processor(4, 3.0f, 10, 0.7f, Channels, 1);
    QThread worker;
    processor.setThread(&worker);
    processor.moveToThread(&worker);
    connect(&worker, &QThread::started, &processor, &PortalProcessor::runSlot, Qt::QueuedConnection);
    // The QThread object belongs to the test's thread, so the queued quit is carried out while
    // this thread handles events, as it does inside QTRY_COMPARE_WITH_TIMEOUT.
    connect(&processor, &PortalProcessor::finishThread, &worker, &QThread::quit, Qt::QueuedConnection);
    // Written on the emitting thread through the direct connection and read here, hence atomic.
    // The results vector below needs no such care, because its queued slot runs on the test's
    // thread.
    std::atomic<QThread *> trainedOn{nullptr};
    connect(&processor, &PortalProcessor::getTrainProcessResult, this,
            [&trainedOn] { trainedOn = QThread::currentThread(); }, Qt::DirectConnection);
    QVector<bool> results;
    connect(&processor, &PortalProcessor::getTrainProcessResult, this,
            [&results](bool ok) { results.append(ok); }, Qt::QueuedConnection);
    // The processor already belongs to the worker, but that thread has not started, so adding
    // samples from here meets no concurrent access.
    for (int i = 0; i < data.features.size(); ++i)
        processor.addSample({data.features[i]}, data.labels[i]);
    processor.startTraining();
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 30000);
    // The worker must have ended before the local QThread is destroyed, since destroying a running
    // one aborts the program.
    QVERIFY(worker.wait(5000));
    QCOMPARE(trainedOn.load(), &worker);
    QVERIFY(results[0]);
    // Handed back before its thread ended: classify runs here.
    QCOMPARE(processor.thread(), QThread::currentThread());
    ClassifierMatrix output;
    processor.classify({data.features[0]}, output);
    QCOMPARE(output.size(), 1);
}

QTEST_GUILESS_MAIN(ProcessorTest)
#include "tst_classifier_recognition_processor.moc"
