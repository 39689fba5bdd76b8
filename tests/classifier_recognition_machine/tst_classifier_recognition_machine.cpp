// The learning state machine: windows over the training stream, the smoothed training labels,
// live windows and the blocks it refuses.
#include "classifier/DataSource.h"
#include "classifier/LearningCSM.h"
#include "classifier/Preprocessor.h"
#include "classifier/Processor.h"

#include <QtTest>

namespace {

// A source that only describes the stream (0.1 s stacks); the test hands the stacks over.
class StackSource : public DataSource
{
public:
    StackSource(int rate, int labelMode)
    {
        m_samplingRate = rate;
        m_stackLength = 0.1;
        m_labelMode = labelMode;
    }
    void start(bool) override {}
    void Send() override {}
};

// Features = the window's first sample of channel 0 and its fill marker: enough to see which
// window was handed on.
class WindowPreprocessor : public Preprocessor
{
public:
    ClassifierMatrix preprocess(const ClassifierMatrix &window) override
    {
        QVector<float> features;
        for (const QVector<float> &channel : window)
            features += channel;
        return {features};
    }
};

class RecordingProcessor : public Processor
{
public:
    void addSample(const ClassifierMatrix &features, int label) override
    {
        m_labels.append(label);
        m_samples.append(features.value(0));
    }
    void classify(const ClassifierMatrix &features, ClassifierMatrix &output) override
    {
        classified.append(features.value(0));
        output = {{1.0f}};
    }
    ClassifierMatrix classified;
};

struct Machine {
    StackSource source;
    WindowPreprocessor preprocessor;
    RecordingProcessor processor;
    LearningCSM machine;
    int stacksSent = 0;

    Machine(int channels, bool waitForFullWindow, int rate = 125, int labelMode = DataSource::PerSampleLabels)
        : source(rate, labelMode), machine(&preprocessor, &processor, &source, &source)
    {
        machine.setChannelCount(channels);
        machine.configure(2.0f, 0.5f, channels, waitForFullWindow, false);
    }
    // One stack of n samples per channel; sample values count the samples sent so far.
    void sendStack(int n, int label, int channels = 1)
    {
        QVector<QVector<double>> stack(channels);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                stack[c].append(double(stacksSent * 1000 + i + 1));
        ++stacksSent;
        QVERIFY(QMetaObject::invokeMethod(&machine, "_trainDataBuffer", Qt::DirectConnection,
                                          Q_ARG(QVector<QVector<double>>, stack), Q_ARG(int, label)));
    }
};

} // namespace

class MachineTest : public QObject
{
    Q_OBJECT
private slots:
    void windowsOfTwelveSampleStacks();
    void newLabelResetsTheWindow();
    void medianOfTheLabelHistory_data();
    void medianOfTheLabelHistory();
    void liveWindows();
    void liveBlockLongerThanTheWindowLeavesItsNewest();
    void liveBlocksOfAnotherShapeAreDropped();
};

void MachineTest::windowsOfTwelveSampleStacks()
{
    Machine m(1, true);
    QCOMPARE(m.machine.windowSamples(), 250);
    QCOMPARE(m.machine.stepSamples(), 62);
    QVector<int> windowAt;
    for (int stack = 1; stack <= 40; ++stack) {
        const int before = m.processor.samples().size();
        m.sendStack(12, 1);
        if (m.processor.samples().size() > before)
            windowAt.append(stack);
    }
    QCOMPARE(windowAt, (QVector<int>{21, 27, 33, 39}));
    QCOMPARE(m.machine.labelHistory().size(), 20);
    // The first window holds the newest 250 samples: the first two of stack 1 dropped out.
    const QVector<float> first = m.processor.samples()[0];
    QCOMPARE(first.size(), 250);
    QCOMPARE(first[0], 3.0f);
    QCOMPARE(first[249], 20012.0f);
    // The second, six stacks later, again holds the newest 250 samples.
    QCOMPARE(m.processor.samples()[1][249], 26012.0f);
    QCOMPARE(m.processor.samples()[1][0], first[72]);
}

void MachineTest::newLabelResetsTheWindow()
{
    Machine m(1, true);
    QVector<int> labelsAt;
    for (int stack = 1; stack <= 60; ++stack) {
        const int before = m.processor.labels().size();
        m.sendStack(12, stack <= 30 ? 1 : 2);
        if (stack == 31)
            QCOMPARE(m.machine.fill(), 12); // emptied, then the new stack
        if (m.processor.labels().size() > before)
            labelsAt.append(stack);
    }
    QCOMPARE(labelsAt, (QVector<int>{21, 27, 51, 57}));
    QCOMPARE(m.processor.labels(), (QVector<int>{1, 1, 2, 2}));
    // The window after the reset holds stacks of label 2 only.
    QVERIFY(m.processor.samples()[2][0] >= 30000.0f);
}

void MachineTest::medianOfTheLabelHistory_data()
{
    QTest::addColumn<int>("oldLabel");
    QTest::addColumn<int>("newLabel");
    QTest::newRow("rising 1 -> 2") << 1 << 2;
    // A first-in-first-out history: the median of a sorted copy, so a lower label wins too.
    QTest::newRow("falling 3 -> 1") << 3 << 1;
}

void MachineTest::medianOfTheLabelHistory()
{
    QFETCH(int, oldLabel);
    QFETCH(int, newLabel);
    // Without waiting for full windows every stack gives a training sample and its label.
    Machine m(1, false);
    for (int stack = 0; stack < 30; ++stack)
        m.sendStack(12, oldLabel);
    // Zeros fill the history at first: the label rises once 11 of the 20 carry it.
    QVERIFY(m.processor.labels()[9] != oldLabel);
    QCOMPARE(m.processor.labels()[10], oldLabel);
    for (int stack = 1; stack <= 20; ++stack) {
        m.sendStack(12, newLabel);
        const int label = m.processor.labels().last();
        // At 10 of 20 the median is the mean of the two labels.
        const int expected = stack < 10 ? oldLabel : stack == 10 ? int((oldLabel + newLabel) / 2.0) : newLabel;
        QCOMPARE(label, expected);
    }
}

void MachineTest::liveWindows()
{
    Machine m(2, true);
    for (int stack = 0; stack < 25; ++stack)
        m.sendStack(12, 1, 2);
    QVERIFY(m.machine.fill() > 0);
    // A successful training empties the window: no live window holds replayed samples.
    QVERIFY(QMetaObject::invokeMethod(&m.machine, "_takeTrainResult", Qt::DirectConnection, Q_ARG(bool, true)));
    QCOMPARE(m.machine.fill(), 0);

    QSignalSpy passed(&m.machine, &SolverModel::PassedThrough);
    QVector<float> block;
    int fed = 0;
    auto feed = [&](int n) {
        block.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                block.append(float(c * 100000 + fed + i));
        fed += n;
        m.machine.addLiveData(block, n);
    };
    for (int i = 0; i < 9; ++i)
        feed(25); // 225 samples: no full window yet
    QCOMPARE(m.processor.classified.size(), 0);
    feed(25);
    QCOMPARE(m.processor.classified.size(), 1);
    QCOMPARE(passed.count(), 1);
    // Channel 1 of the window is the second half of the block, not channel 0 again.
    const QVector<float> window = m.processor.classified[0];
    QCOMPARE(window[0], 0.0f);
    QCOMPARE(window[250], 100000.0f);
    QCOMPARE(window[499], 100249.0f);
    feed(50);
    QCOMPARE(m.processor.classified.size(), 1);
    feed(12);
    QCOMPARE(m.processor.classified.size(), 2);
}

// A block of 300 samples into a window of 250: the window holds the block's last 250, on each
// channel.
void MachineTest::liveBlockLongerThanTheWindowLeavesItsNewest()
{
    Machine m(2, true);
    QVERIFY(QMetaObject::invokeMethod(&m.machine, "_takeTrainResult", Qt::DirectConnection, Q_ARG(bool, true)));
    QVector<float> block;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 300; ++i)
            block.append(float(c * 100000 + i));
    m.machine.addLiveData(block, 300);
    QCOMPARE(m.processor.classified.size(), 1);
    const QVector<float> window = m.processor.classified[0];
    QCOMPARE(window.size(), 500);
    QCOMPARE(window[0], 50.0f);
    QCOMPARE(window[249], 299.0f);
    QCOMPARE(window[250], 100050.0f);
    QCOMPARE(window[499], 100299.0f);
}

void MachineTest::liveBlocksOfAnotherShapeAreDropped()
{
    Machine m(2, true);
    QVERIFY(QMetaObject::invokeMethod(&m.machine, "_takeTrainResult", Qt::DirectConnection, Q_ARG(bool, true)));
    const QVector<float> threeChannels(3 * 250, 1.0f);
    m.machine.addLiveData(threeChannels, 250);
    m.machine.addLiveData(QVector<float>(500, 1.0f), 0);
    m.machine.addLiveData(QVector<float>(499, 1.0f), 250);
    QCOMPARE(m.machine.fill(), 0);
    QCOMPARE(m.processor.classified.size(), 0);
    m.machine.addLiveData(QVector<float>(500, 1.0f), 250);
    QCOMPARE(m.processor.classified.size(), 1);
}

QTEST_GUILESS_MAIN(MachineTest)
#include "tst_classifier_recognition_machine.moc"
