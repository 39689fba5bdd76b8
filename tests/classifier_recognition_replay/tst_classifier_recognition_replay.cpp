// Offline replay of state recordings: loading, labels, stack boundaries and the end of data,
// checked against the files as MNE reads them.
#include "../classifier_recognition_common/RecognitionTestSupport.h"
#include "classifier/OfflineDataSource.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace RecognitionTestSupport;

namespace {

// One emitted stack: samples by channel, with a single label for the whole stack.
struct Stack {
    QVector<QVector<double>> channels;
    int label;
};

// Replays the source to its end of data (as fast as the 1 ms timer allows).
QVector<Stack> replay(OfflineDataSource &source, bool *ended)
{
    QVector<Stack> stacks;
    QObject::connect(&source, &DataSource::receivedNewStack, &source,
                     [&stacks](QVector<QVector<double>> stack, int label) { stacks.append({stack, label}); });
    // The spy has to be in place before start. wait() reports just the emissions that come while
    // it waits, so the count is checked too, for an end of data that came earlier.
    QSignalSpy end(&source, &DataSource::endOfData);
    source.start(false);
    *ended = end.wait(20000) || end.count() == 1;
    return stacks;
}

} // namespace

class ReplayTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void stateNumbers_data();
    void stateNumbers();
    void twoStatesAt125HzAreReplayedWhole();
    void integerStacksAt250Hz();
    void loadsThatFail();
    void textFiles();

private:
    // Replaced by init before every test function and data row. The old directory is deleted with
    // its files, so names such as 1.edf can be used again without meeting leftovers.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void ReplayTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The file name without folder and extension must be a positive number in its plain form; anything
// else gives -1. The dotted folder row guards against cutting the path at its first dot, which
// would leave "/a".
void ReplayTest::stateNumbers_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("state");
    QTest::newRow("plain") << "/data/MentalStates/1.edf" << 1;
    QTest::newRow("two digits") << "12.edf" << 12;
    QTest::newRow("leading zero") << "01.edf" << -1;
    QTest::newRow("sign") << "+1.edf" << -1;
    QTest::newRow("negative") << "-1.edf" << -1;
    QTest::newRow("letters") << "abc.edf" << -1;
    QTest::newRow("spaces") << " 1.edf" << -1;
    QTest::newRow("zero") << "0.edf" << -1;
    QTest::newRow("dotted folder") << "/a.b/3.edf" << 3;
}

void ReplayTest::stateNumbers()
{
    QFETCH(QString, file);
    QFETCH(int, state);
    QCOMPARE(stateNumberOfFile(file), state);
}

void ReplayTest::twoStatesAt125HzAreReplayedWhole()
{
    // Ten seconds per file, with other frequencies in each channel and file, so that swapped
    // channels or files would show in the comparison of samples.
    const ClassifierMatrix one = sineChannels({10.0, 13.0}, 1250, 125.0, 5.0, 1);
    const ClassifierMatrix three = sineChannels({11.0, 17.0}, 1250, 125.0, 5.0, 2);
    QVERIFY(writeStateFile(path("1.edf"), one, 125));
    QVERIFY(writeStateFile(path("3.edf"), three, 125));

    // 125 Hz times 0.1 s is 12.5 samples per stack, the case where stack lengths cannot all be
    // equal.
    OfflineDataSource source(125, 0.1, OfflineDataSource::EdfFiles);
    QVERIFY(source.loadFiles({path("1.edf"), path("3.edf")}, 2, 4));
    QCOMPARE(source.channelCount(), 2);
    QCOMPARE(source.fileLengths(), (QVector<int>{1250, 1250}));
    // The files are joined in the order given, 1250 + 1250 samples per channel, and the label
    // changes exactly at the joint.
    QCOMPARE(source.data()[0].size(), 2500);
    QCOMPARE(source.sampleLabels().count(1), 1250);
    QCOMPARE(source.sampleLabels()[1249], 1);
    QCOMPARE(source.sampleLabels()[1250], 3);
    QCOMPARE(source.sampleLabels().count(3), 1250);

    bool ended = false;
    const QVector<Stack> stacks = replay(source, &ended);
    QVERIFY(ended);
    // Stack k covers int(12.5 k) .. int(12.5 (k + 1)) - 1: 12 and 13 samples alternate, and the
    // stack that would reach sample 2500 is not sent.
    QCOMPARE(stacks.size(), 199);
    // start is the index of the stack's first sample, carried along by the lengths received, so a
    // gap or an overlap would upset every later check.
    int start = 0;
    QVector<QVector<double>> replayed(2);
    for (int k = 0; k < stacks.size(); ++k) {
        const int length = stacks[k].channels[0].size();
        // For k = 0 this is 12 - 0 = 12 and for k = 1 it is 25 - 12 = 13.
        QCOMPARE(length, int(12.5 * (k + 1)) - int(12.5 * k));
        const int last = start + length - 1;
        // The joint at 1250 is 12.5 * 100, a stack boundary: stack 99 covers 1237 to 1249 and
        // stack 100 covers 1250 to 1261, so no stack mixes two states.
        QCOMPARE(stacks[k].label, last < 1250 ? 1 : 3);
        if (start == 1237)
            QCOMPARE(last, 1249);
        if (start == 1250) {
            QCOMPARE(last, 1261);
            QCOMPARE(stacks[k].label, 3);
        }
        for (int c = 0; c < 2; ++c)
            replayed[c] += stacks[k].channels[c];
        start += length;
    }
    // int(12.5 * 199) = 2487, so the last 13 samples stay unsent and the comparison below ends
    // there too.
    QCOMPARE(start, 2487);

    // Sample for sample the files as MNE reads them (the program's reader undoes the writer's
    // negation).
    const ClassifierMatrix mneOne = readWithMne(path("1.edf"));
    const ClassifierMatrix mneThree = readWithMne(path("3.edf"));
    QCOMPARE(mneOne.size(), 2);
    QCOMPARE(mneThree.size(), 2);
    for (int c = 0; c < 2; ++c) {
        // + on QVector appends, so this is the second recording after the first, like the source's
        // own data.
        const QVector<float> file = mneOne[c] + mneThree[c];
        // The signs are opposite, so a matching pair sums to about 0, as 2.5 and -2.5 do.
        for (int i = 0; i < start; ++i) {
            if (std::abs(replayed[c][i] + double(file[i])) > 1e-3)
                QFAIL(qPrintable(QStringLiteral("channel %1 sample %2: %3 against %4")
                                     .arg(c).arg(i).arg(replayed[c][i]).arg(-file[i])));
        }
    }
}

void ReplayTest::integerStacksAt250Hz()
{
    QVERIFY(writeStateFile(path("2.edf"), sineChannels({10.0}, 2500, 250.0, 1.0, 3), 250));
    OfflineDataSource source(250, 0.1, OfflineDataSource::EdfFiles);
    QVERIFY(source.loadFiles({path("2.edf")}, 1, 4));
    bool ended = false;
    const QVector<Stack> stacks = replay(source, &ended);
    QVERIFY(ended);
    // 250 Hz times 0.1 s gives 25 samples per stack. 2500 samples would make 100 stacks, but the
    // hundredth ends at the end of the data and is held back.
    QCOMPARE(stacks.size(), 99);
    for (const Stack &stack : stacks) {
        QCOMPARE(stack.channels[0].size(), 25);
        QCOMPARE(stack.label, 2);
    }
    // The last stack sent is 2450-2474.
    QCOMPARE(stacks.last().channels[0].first(), source.data()[0][2450]);
    QCOMPARE(stacks.last().channels[0].last(), source.data()[0][2474]);

    // A second start replays from the beginning.
    bool endedAgain = false;
    OfflineDataSource again(250, 0.1, OfflineDataSource::EdfFiles);
    QVERIFY(again.loadFiles({path("2.edf")}, 1, 4));
    // Started and stopped before any receiver is attached; the replay that follows must still
    // deliver all 99 stacks.
    again.start(false);
    again.stop();
    QCOMPARE(replay(again, &endedAgain).size(), 99);
}

// The same source goes through the failing loads and then a good one, so the last check also shows
// that nothing of the failed loads is left in it.
void ReplayTest::loadsThatFail()
{
    QVERIFY(writeStateFile(path("1.edf"), sineChannels({10.0}, 1250, 125.0, 1.0, 4), 125));
    QFile notes(path("notes.edf"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not an EDF file");
    // Closing flushes the buffered text to disk before the source opens the file.
    notes.close();
    QFile broken(path("2.edf"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not an EDF file either");
    broken.close();

    OfflineDataSource source(125, 0.1, OfflineDataSource::EdfFiles);
    // A name without a state number leaves no file to load, which must end like the empty list
    // below.
    QVERIFY(!source.loadFiles({path("notes.edf")}, 1, 4));
    QVERIFY(!source.loadFiles({}, 1, 4));
    // A channel count of 0 leaves no usable label.
    QVERIFY(!source.loadFiles({path("1.edf")}, 0, 4));
    // An unreadable state file leaves its label without data.
    QVERIFY(!source.loadFiles({path("1.edf"), path("2.edf")}, 1, 4));
    // The name decides the label; "notes.edf" is dropped beside a state file.
    QVERIFY(source.loadFiles({path("notes.edf"), path("1.edf")}, 1, 4));
    QCOMPARE(source.fileLengths(), QVector<int>{1250});

    // Not ready: start sends nothing.
    OfflineDataSource unloaded(125, 0.1, OfflineDataSource::EdfFiles);
    QSignalSpy stacks(&unloaded, &DataSource::receivedNewStack);
    QSignalSpy end(&unloaded, &DataSource::endOfData);
    unloaded.start(false);
    // Long enough for many ticks of the 1 ms timer, so a stack sent by mistake would be seen.
    QTest::qWait(30);
    QCOMPARE(stacks.count(), 0);
    QCOMPARE(end.count(), 0);
}

// Each line is one channel, and a run of spaces or tabs counts as one separator, so both lines
// give three samples.
void ReplayTest::textFiles()
{
    QFile text(path("1.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("1 2  3\n4\t5\t\t6\n");
    text.close();
    OfflineDataSource source(10, 0.1, OfflineDataSource::TextFiles);
    QVERIFY(source.loadFiles({path("1.txt")}, 2, 4));
    QCOMPARE(source.channelCount(), 2);
    QCOMPARE(source.data()[0], (QVector<double>{1, 2, 3}));
    QCOMPARE(source.data()[1], (QVector<double>{4, 5, 6}));
    QCOMPARE(source.fileLengths(), QVector<int>{3});
    QCOMPARE(source.sampleLabels(), (QVector<int>{1, 1, 1}));
    // One sample per stack at 10 Hz: stacks 0, 1; the one ending at sample 3 is not sent.
    bool ended = false;
    const QVector<Stack> stacks = replay(source, &ended);
    QVERIFY(ended);
    QCOMPARE(stacks.size(), 2);
    QCOMPARE(stacks[1].channels[1], QVector<double>{5});
}

QTEST_GUILESS_MAIN(ReplayTest)
#include "tst_classifier_recognition_replay.moc"
