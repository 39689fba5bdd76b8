// The whole loop through the engine: states recorded by the recogniser, trained, then recognised
// in live data. On the signal generator in real time, and on four synthetic states fed faster
// than real time against a scikit-learn pipeline trained on the same files.
#include "classifier/LearningCSM.h"
#include "classifier/Portal.h"
#include "classifier/PortalProcessor.h"
#include "common/TestSupport.h"
#include "core/engine/CortexCore.h"
#include "devices/virtual/VirtualDevicesSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <mutex>

namespace {

QJsonObject ask(const QString &mode, const QJsonObject &request)
{
    const TestSupport::ProcessResult result = TestSupport::runReference(
        QStringLiteral("classifier_recognition.py"), {mode}, QJsonDocument(request).toJson(QJsonDocument::Compact));
    if (result.exitCode != 0)
        qWarning().noquote() << result.err;
    return QJsonDocument::fromJson(result.out).object();
}

ClassifierMatrix matrixFrom(const QJsonValue &value)
{
    ClassifierMatrix m;
    for (const QJsonValue &row : value.toArray()) {
        QVector<float> values;
        for (const QJsonValue &v : row.toArray())
            values.append(float(v.toDouble()));
        m.append(values);
    }
    return m;
}

void checkRates(Portal &portal)
{
    const ProcessResult result = portal.currentProcessor()->result();
    for (auto it = result.cbegin(); it != result.cend(); ++it) {
        if (it.key().startsWith(QStringLiteral("rate_")))
            QVERIFY2(it.value() >= 0.7f, qPrintable(it.key() + QStringLiteral(" = ") + QString::number(it.value())));
    }
}

} // namespace

class EndToEndTest : public QObject
{
    Q_OBJECT
private slots:
    void generatorInRealTime();
    void fourSyntheticStatesAgainstScikitLearn();
};

void EndToEndTest::generatorInRealTime()
{
    QTemporaryDir dir;
    VirtualDevicesSettings settings(dir.filePath(QStringLiteral("VirtualDevices.xml")));
    settings.setIsEnabled(true);
    settings.setSignalType(GeneratorSignal::Random);
    constexpr float LoudAmplitude = 250.0f;
    constexpr float QuietAmplitude = 100.0f;
    settings.setGeneratorAmplitude(LoudAmplitude);
    CortexCore engine;
    engine.setVirtualDeviceSettings(&settings);
    Portal portal(&engine);
    portal.setRecordsFolder(dir.filePath(QStringLiteral("MentalStates")));
    QSignalSpy found(&engine, &CortexCore::deviceFound);
    QVERIFY(engine.startDeviceSearch());
    QVERIFY(!found.isEmpty());
    QVERIFY(engine.startDevice(found[0][0].value<DeviceInfo>(), {}, -1));
    engine.stopDeviceSearch();

    // State 1: noise of 250 µV; state 2: the same noise of 100 µV, as two states of unlike rhythm
    // power. Not noise against sines: a sine has next to no scatter of its own, so the
    // discriminant rests on ten seconds of noise alone, and about one training in eight took part
    // of the fresh noise for the sine (once more than half of it).
    QSignalSpy ended(&portal, &Portal::stateRecordingEnded);
    portal.startStateRecording(1);
    QVERIFY(ended.wait(120000));
    settings.setGeneratorAmplitude(QuietAmplitude);
    portal.startStateRecording(2);
    QVERIFY(ended.wait(120000));
    QCOMPARE(portal.recordedStates(), (QList<int>{1, 2}));

    QSignalSpy finished(&portal, &Portal::trainingFinished);
    QVERIFY(portal.startRecognition());
    QVERIFY(finished.wait(120000));
    QVERIFY(finished[0][0].toBool());
    QCOMPARE(portal.recognitionState(), Portal::Recognizing);
    checkRates(portal);

    // Each result is taken where it is made, on the engine's thread inside the block step, with
    // the samples that reached the engine since the last switch of the signal before that block.
    // The portal's own handler of the block (connected at training) runs before the counter.
    struct Result {
        qint64 samplesSinceSwitch;
        int state;
    };
    std::mutex mutex;
    qint64 samplesSinceSwitch = 0;
    QVector<Result> results;
    connect(portal.currentProcessor(), &Processor::newResults, this, [&](const ProcessResult &result) {
        if (!result.contains(QStringLiteral("Class")))
            return;
        std::lock_guard<std::mutex> lock(mutex);
        results.append({samplesSinceSwitch, int(result.value(QStringLiteral("Class")))});
    }, Qt::DirectConnection);
    connect(&engine, &CortexCore::newDataByChannel, this, [&](const ChannelDataVector &data) {
        std::lock_guard<std::mutex> lock(mutex);
        samplesSinceSwitch += data.isEmpty() ? 0 : data[0].size();
    }, Qt::DirectConnection);
    // A result is judged once its two-second window holds only samples that came after the
    // switch, with a second more for samples of the old signal still on their way: judged by the
    // data, so a slow machine only takes longer.
    const qint64 settledSamples = qint64(3 * settings.getGeneratorSamplingRate());
    int judged = 0;
    int right = 0;
    for (const auto &segment : {QPair<float, int>{LoudAmplitude, 1}, {QuietAmplitude, 2}}) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            results.clear();
            samplesSinceSwitch = 0;
        }
        settings.setGeneratorAmplitude(segment.first);
        const auto settled = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            QVector<Result> taken;
            for (const Result &result : qAsConst(results))
                if (result.samplesSinceSwitch >= settledSamples)
                    taken.append(result);
            return taken;
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled().size() >= 13, 120000);
        for (const Result &result : settled()) {
            ++judged;
            if (result.state == segment.second)
                ++right;
            else
                qInfo() << "State" << segment.second << "taken for" << result.state << "after"
                        << result.samplesSinceSwitch << "samples of it";
        }
    }
    qInfo().noquote() << QStringLiteral("Generator states recognised: %1 of %2 (%3%)")
                             .arg(right).arg(judged).arg(100.0 * right / qMax(1, judged), 0, 'f', 1);
    QVERIFY(judged >= 25);
    QVERIFY(right * 10 >= judged * 9);
}

void EndToEndTest::fourSyntheticStatesAgainstScikitLearn()
{
    constexpr int Rate = 125;
    constexpr int Channels = 4;
    const QJsonArray states{1, 2, 3, 4};
    const QJsonArray recorded = ask(QStringLiteral("signals"), {{"states", states}, {"channels", Channels},
                                                                {"rate", Rate}, {"seconds", 12}, {"seed", 21}, {"peak", 15.0}})
                                    .value(QStringLiteral("signals")).toArray();
    const QJsonArray live = ask(QStringLiteral("signals"), {{"states", states}, {"channels", Channels},
                                                            {"rate", Rate}, {"seconds", 10}, {"seed", 22}, {"peak", 15.0}})
                                .value(QStringLiteral("signals")).toArray();
    QCOMPARE(recorded.size(), 4);

    QTemporaryDir dir;
    CortexCore engine;
    double elapsedMs = 0.0;
    engine.setClock([&elapsedMs] { return 1700000000000LL + qint64(elapsedMs); });
    Portal portal(&engine);
    portal.setRecordsFolder(dir.filePath(QStringLiteral("MentalStates")));
    engine.createDevice(Channels, Rate);
    // Blocks of 40 ms, each followed by the queued calls, as fast as they go.
    auto feed = [&](const ClassifierMatrix &signal) {
        for (int start = 0; start + 5 <= signal[0].size(); start += 5) {
            ChannelDataVector block;
            for (const QVector<float> &channel : signal)
                block.append(channel.mid(start, 5));
            elapsedMs += 40.0;
            engine.addDataChannelWise(block);
            QCoreApplication::processEvents();
        }
    };

    QJsonArray files;
    for (int s = 0; s < 4; ++s) {
        portal.startStateRecording(s + 1);
        feed(matrixFrom(recorded[s]));
        QCoreApplication::processEvents();
        files.append(QJsonArray{portal.recordsFolder() + QString::number(s + 1) + QStringLiteral(".edf"), s + 1});
    }
    QCOMPARE(portal.recordedStates(), (QList<int>{1, 2, 3, 4}));

    QSignalSpy finished(&portal, &Portal::trainingFinished);
    QVERIFY(portal.startRecognition());
    QVERIFY(finished.wait(30000));
    QVERIFY(finished[0][0].toBool());
    checkRates(portal);

    // Every live window as the classifier saw it, with the state being fed; the results arrive
    // queued, in the same order.
    ClassifierMatrix windows;
    QVector<int> windowStates;
    QVector<int> windowAges;
    int currentState = 0;
    int fedInState = 0;
    LearningCSM *machine = portal.currentMachine();
    connect(machine, &SolverModel::PassedThrough, this, [&] {
        QVector<float> window;
        for (const QVector<float> &channel : machine->windowBuffer())
            window += channel;
        windows.append(window);
        windowStates.append(currentState);
        windowAges.append(fedInState);
    });
    QVector<int> answers;
    connect(&portal, &Portal::stateRecognized, this, [&answers](int state) { answers.append(state); });
    for (int s = 0; s < 4; ++s) {
        currentState = s + 1;
        fedInState = 0;
        const ClassifierMatrix signal = matrixFrom(live[s]);
        for (int start = 0; start + 5 <= signal[0].size(); start += 5) {
            ChannelDataVector block;
            for (const QVector<float> &channel : signal)
                block.append(channel.mid(start, 5));
            elapsedMs += 40.0;
            fedInState += 5;
            engine.addDataChannelWise(block);
            QCoreApplication::processEvents();
        }
    }
    QCoreApplication::processEvents();
    QCOMPARE(answers.size(), windows.size());

    // Judged: the windows wholly inside one state (2 s after its start).
    ClassifierMatrix judgedWindows;
    QJsonArray judgedLabels;
    int right = 0;
    for (int i = 0; i < windows.size(); ++i) {
        if (windowAges[i] < 2 * Rate)
            continue;
        judgedWindows.append(windows[i]);
        judgedLabels.append(windowStates[i]);
        right += answers[i] == windowStates[i] ? 1 : 0;
    }
    QVERIFY(judgedWindows.size() >= 40);
    const double ours = double(right) / judgedWindows.size();

    // scikit-learn's features of the same windows come from numpy's transform, channel by channel.
    QJsonArray liveFeatures;
    for (const QVector<float> &window : judgedWindows) {
        QJsonArray channels;
        for (int c = 0; c < Channels; ++c) {
            QJsonArray values;
            for (const float v : window.mid(c * 2 * Rate, 2 * Rate))
                values.append(double(v));
            channels.append(values);
        }
        liveFeatures.append(channels);
    }
    const QJsonObject reference = ask(QStringLiteral("pipeline"), {{"files", files}, {"live", liveFeatures},
                                                                   {"live_labels", judgedLabels}, {"rate", Rate},
                                                                   {"channels", Channels}});
    QVERIFY(reference.contains(QStringLiteral("accuracy")));
    const double theirs = reference.value(QStringLiteral("accuracy")).toDouble();
    const double transcribed = reference.value(QStringLiteral("transcription")).toDouble();
    qInfo().noquote() << QStringLiteral("Four states: ours %1%, scikit-learn %2%, numpy transcription %3% over %4 live windows")
                             .arg(100.0 * ours, 0, 'f', 1).arg(100.0 * theirs, 0, 'f', 1)
                             .arg(100.0 * transcribed, 0, 'f', 1).arg(judgedWindows.size());
    QVERIFY(ours >= 0.9);
    QVERIFY(std::abs(ours - theirs) <= 0.05);
}

QTEST_MAIN(EndToEndTest)
#include "tst_classifier_recognition_endtoend.moc"
