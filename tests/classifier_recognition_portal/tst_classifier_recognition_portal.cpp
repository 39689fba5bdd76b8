// The recogniser on an engine whose made-up device is fed faster than real time: the check of
// the recordings (English and Russian), state recordings and their interruptions, training runs
// and their resets, and recognition of live data.
#include "../classifier_recognition_common/RecognitionTestSupport.h"
#include "classifier/LearningCSM.h"
#include "classifier/Portal.h"
#include "classifier/PortalProcessor.h"
#include "core/engine/CortexCore.h"
#include "records/EDFReader.h"
#include "records/RecordRecovery.h"
#include "toolkit/settings/LanguageContext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace RecognitionTestSupport;

namespace {

// Samples per second of the test signals and of the devices in most tests. It has to divide by 5,
// because feed() sends blocks of Rate / 5 = 25 samples, and liveWindows() has that 25 and the
// window of 250 samples written out, so a change here means changing those too.
constexpr int Rate = 125;

// States 1 and 2 with their own peaks on every channel, in noise.
ClassifierMatrix stateSignal(int state, int channels, int seconds, unsigned seed)
{
    // State 1 gets 8, 9, 10 and 11 Hz on four channels, and any other number gets 19, 20, 21 and
    // 22 Hz, so this signal separates only two classes. Tests that want new data of the same state
    // pass another seed; the test of alike states passes the same one on purpose.
    QVector<double> frequencies;
    for (int c = 0; c < channels; ++c)
        frequencies.append(state == 1 ? 8.0 + c : 19.0 + c);
    return sineChannels(frequencies, seconds * Rate, Rate, 15.0, seed);
}

// An engine with a made-up device, a clock that follows the samples fed, and the recogniser.
struct Rig {
    // The order of the members matters. They are destroyed in reverse, so the portal goes before
    // the engine it points to, and the temporary folder is removed after both have finished with
    // their files.
    QTemporaryDir dir;
    CortexCore engine;
    Portal portal;
    double elapsedMs = 0.0;
    int fed = 0;

    Rig(int channels, float rate) : portal(&engine)
    {
        // The clock reads elapsedMs through this, so a Rig has to stay where it was built and must
        // not be copied or moved. Time stands still unless feed() is called, which makes durations
        // depend on the samples and not on the speed of the machine.
        engine.setClock([this] { return 1700000000000LL + qint64(elapsedMs); });
        // With 0 channels the engine is left without a device, which is how the test of recording
        // without one gets its starting point.
        if (channels > 0)
            engine.createDevice(channels, rate);
        portal.setRecordsFolder(folder());
    }
    QString folder() const { return dir.filePath(QStringLiteral("MentalStates")); }
    QString file(const QString &name) const { return folder() + QLatin1Char('/') + name; }
    // Feeds whole seconds of a signal in blocks of a fifth of a second, letting queued calls run
    // after each.
    void feed(const ClassifierMatrix &signal, int fromSecond, int seconds)
    {
        // At 125 Hz a block is 25 samples, or 200 ms on the clock. Tests count progress signals
        // and windows per block, so another block size would change their expected numbers.
        const int block = Rate / 5;
        for (int start = fromSecond * Rate; start < (fromSecond + seconds) * Rate; start += block) {
            ChannelDataVector part;
            // mid() returns fewer samples, or none, once the signal runs out, so callers pass a
            // signal at least fromSecond + seconds long.
            for (const QVector<float> &channel : signal)
                part.append(channel.mid(start, block));
            // The clock moves on before the block is delivered, so while the engine handles a
            // block the time is already that of the block's end. The first block arrives at 200
            // ms, not at 0.
            elapsedMs += block * 1000.0 / Rate;
            engine.addDataChannelWise(part);
            QCoreApplication::processEvents();
        }
    }
    // Records a state through the recogniser.
    void record(int state, const ClassifierMatrix &signal)
    {
        portal.startStateRecording(state);
        // A state recording is complete after 10 s, so the eleventh second arrives when it has
        // already ended. That also shows that further data does no harm to a finished recording.
        feed(signal, 0, 11);
        QCoreApplication::processEvents();
    }
    // The shortest way to a portal that can be trained: two states of four channels each, so the
    // Rig needs a device of four channels at Rate.
    void recordTwoStates()
    {
        record(1, stateSignal(1, 4, 12, 1));
        record(2, stateSignal(2, 4, 12, 2));
    }
};


// Complete 2 s windows (250 samples, step 62) in live blocks of 25 samples: a window completes
// with the block that brings the fill to 250.
int liveWindows(int samples)
{
    // Worked example: nine blocks bring the fill to 225 and the tenth completes window 1. The fill
    // then drops to 188 and grows to 213 and 238, and the thirteenth block completes window 2.
    // From there on a window completes with every third block, so 1250 samples give 14 windows,
    // 2500 give 31 and 3750 give 47.
    int fill = 0;
    int windows = 0;
    for (int fed = 0; fed + 25 <= samples; fed += 25) {
        // The step is taken when the next block arrives, not when the window completes, so the
        // fill stays at 250 between the two.
        if (fill >= 250)
            fill -= 62;
        if (fill + 25 >= 250) {
            // The fill is capped: 238 + 25 would be 263, but the window holds 250. Carrying the 13
            // extra samples over would shift the later windows and break the expected counts.
            fill = 250;
            ++windows;
        } else {
            fill += 25;
        }
    }
    return windows;
}

// One file to place in the records folder before a check. A row with 0 channels stands for a file
// that is not a recording at all; checkOfTheRecordings() then writes plain text in its place.
struct StateFileRow {
    QString name;
    int channels;
    int seconds;
};

} // namespace

// QtTest can hold this type in a data column only once it is known as a metatype. The macro has to
// stand outside any namespace, after the full type and before the first addColumn or QFETCH that
// uses it.
Q_DECLARE_METATYPE(QVector<StateFileRow>)

class PortalTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void checkOfTheRecordings_data();
    void checkOfTheRecordings();
    void folderWithBackslashes();
    void recordingAState();
    void interruptedRecordingKeepsTheEarlierOne();
    void recordOfAnotherCallerIsNotStopped();
    void newDeviceEndsARecordingAndSaysSo();
    void filesOfAStoppedStateRecordingCanBeRead();
    void recordingWithoutADeviceEndsAtOnce();
    void recordingAtARateNoRecordHoldsSaysWhy();
    void erasingAState();
    void trainsAndRecognisesLiveData();
    void stopDuringTrainingLeavesNoLiveFeed();
    void onlyTheNewestRunCounts();
    void filesThatCannotBeLoaded();
    void failedTrainingSaysWhy_data();
    void failedTrainingSaysWhy();
    void identicalChannelsOfFourSines();
};

void PortalTest::cleanup()
{
    // The language is shared by the whole process, and some data rows switch it to Russian. QtTest
    // calls this after each test and each data row, even a failed one, so later tests can compare
    // English texts.
    LanguageContext::setLanguage(QStringLiteral("en_US"));
}

void PortalTest::checkOfTheRecordings_data()
{
    // The values streamed into each row below must follow this order of columns and match their
    // types. A row with an empty list of errors is one whose check must pass.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QVector<StateFileRow>>("files");
    QTest::addColumn<int>("deviceChannels");
    QTest::addColumn<double>("deviceRate");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QStringList>("errors");

    const QVector<StateFileRow> oneAndThree{{"1.edf", 4, 10}, {"3.edf", 4, 10}};
    const QString atLeast = QStringLiteral("At least 2 states are required for recognition");
    const QString press = QStringLiteral("Press on a state circle to start recording");
    QTest::newRow("1 and 3") << "en_US" << oneAndThree << 4 << 125.0 << QList<int>{1, 3} << QStringList{};
    // One usable state is not enough, and the check then gives two messages: the reason and what
    // to do about it. Rows further down that lose a file and keep fewer than two states end with
    // the same pair.
    QTest::newRow("2 alone") << "en_US" << QVector<StateFileRow>{{"2.edf", 4, 10}} << 4 << 125.0 << QList<int>{2}
                             << QStringList{atLeast, press};
    QTest::newRow("2 alone, Russian")
        << "ru_RU" << QVector<StateFileRow>{{"2.edf", 4, 10}} << 4 << 125.0 << QList<int>{2}
        << QStringList{QStringLiteral("Необходимо не менее 2 состояний для распознавания"),
                       QStringLiteral("Нажмите на кружок состояния для начала записи")};
    // Only the plain names of states 1 to 4 count. A number out of range, a leading zero, a sign
    // or letters make the check pass over the file without an error, so the result is the same as
    // for files 1 and 3 alone.
    QTest::newRow("other names ignored")
        << "en_US"
        << (oneAndThree + QVector<StateFileRow>{{"5.edf", 4, 10}, {"abc.edf", 4, 10}, {"01.edf", 4, 10},
                                            {"+1.edf", 4, 10}, {"0.edf", 4, 10}})
        << 4 << 125.0 << QList<int>{1, 3} << QStringList{};
    QTest::newRow("9 s") << "en_US" << QVector<StateFileRow>{{"1.edf", 4, 9}, {"3.edf", 4, 10}} << 4 << 125.0
                         << QList<int>{3}
                         << QStringList{QStringLiteral("Duration should be at least 10 seconds: '1.edf' -> 9s"),
                                        atLeast, press};
    QTest::newRow("9 s, Russian")
        << "ru_RU" << QVector<StateFileRow>{{"1.edf", 4, 9}, {"3.edf", 4, 10}} << 4 << 125.0 << QList<int>{3}
        << QStringList{QStringLiteral("Длительность записи должна быть не менее 10 секунд: '1.edf' -> 9с"),
                       QStringLiteral("Необходимо не менее 2 состояний для распознавания"),
                       QStringLiteral("Нажмите на кружок состояния для начала записи")};
    // The rate in this message is the file's, not the device's. The rows at 126.5 and 126.0 Hz
    // enclose the tolerance: a difference of 1.5 Hz is refused, while 1.0 Hz is still accepted.
    const QString rateText = QStringLiteral("Sampling rate should be the same as in current device: '%1' -> 125Hz");
    QTest::newRow("126.5 Hz") << "en_US" << oneAndThree << 4 << 126.5 << QList<int>{}
                              << QStringList{rateText.arg("1.edf"), rateText.arg("3.edf"), atLeast, press};
    QTest::newRow("126.5 Hz, Russian")
        << "ru_RU" << QVector<StateFileRow>{{"1.edf", 4, 10}} << 4 << 126.5 << QList<int>{}
        << QStringList{QStringLiteral("Частота дискретизации должна быть такой же, как и у текущего устройства: "
                                      "'1.edf' -> 125Гц"),
                       QStringLiteral("Необходимо не менее 2 состояний для распознавания"),
                       QStringLiteral("Нажмите на кружок состояния для начала записи")};
    QTest::newRow("126.0 Hz") << "en_US" << oneAndThree << 4 << 126.0 << QList<int>{1, 3} << QStringList{};
    // With one file of each size there is no majority to go by. The file with the device's 8
    // channels is kept and the one with 4 is reported.
    QTest::newRow("4 against 8 channels")
        << "en_US" << QVector<StateFileRow>{{"1.edf", 4, 10}, {"3.edf", 8, 10}} << 8 << 125.0 << QList<int>{3}
        << QStringList{QStringLiteral("Channel amount doesn't match other files: '1.edf' -> 4ch"), atLeast, press};
    QTest::newRow("4 against 8 channels, Russian")
        << "ru_RU" << QVector<StateFileRow>{{"1.edf", 4, 10}, {"3.edf", 8, 10}} << 8 << 125.0 << QList<int>{3}
        << QStringList{QStringLiteral("Количество каналов не соответствует другим файлам: '1.edf' -> 4ch"),
                       QStringLiteral("Необходимо не менее 2 состояний для распознавания"),
                       QStringLiteral("Нажмите на кружок состояния для начала записи")};
    // Two good states remain here, yet training must stay blocked: a single unreadable file is
    // enough to fail the check. For the same reason the two messages about too few states are
    // absent.
    QTest::newRow("unreadable") << "en_US" << QVector<StateFileRow>{{"1.edf", 0, 0}, {"3.edf", 4, 10}, {"4.edf", 4, 10}}
                                << 4 << 125.0 << QList<int>{3, 4}
                                << QStringList{QStringLiteral("Cannot open file for reading: '1.edf' -> it is not an EDF or BDF file")};
}

void PortalTest::checkOfTheRecordings()
{
    QFETCH(QString, language);
    QFETCH(QVector<StateFileRow>, files);
    QFETCH(int, deviceChannels);
    QFETCH(double, deviceRate);
    QFETCH(QList<int>, states);
    QFETCH(QStringList, errors);

    LanguageContext::setLanguage(language);
    Rig rig(deviceChannels, float(deviceRate));
    for (const StateFileRow &row : files) {
        if (row.channels == 0) {
            // Opening works because the Rig's constructor has set the records folder, which
            // creates it. The file is closed when it goes out of scope at the continue, so its
            // text is on disk before the check reads it.
            QFile garbage(rig.file(row.name));
            QVERIFY(garbage.open(QIODevice::WriteOnly));
            garbage.write("no EDF header here");
            continue;
        }
        QVERIFY(writeStateFile(rig.file(row.name), sineChannels(QVector<double>(row.channels, 10.0),
                                                                row.seconds * Rate, Rate, 1.0, 1),
                               Rate));
    }
    // The spies are attached after the Rig is built and the files are written, so signals from
    // setting the folder are not counted and one check must account for exactly one
    // recordsChanged.
    QSignalSpy canTrain(&rig.portal, &Portal::canTrainChanged);
    QSignalSpy records(&rig.portal, &Portal::recordsChanged);
    QCOMPARE(rig.portal.checkRecords(), errors.isEmpty());
    QCOMPARE(rig.portal.recordedStates(), states);
    QCOMPARE(rig.portal.recordErrors(), errors);
    QCOMPARE(rig.portal.canBeTrained(), errors.isEmpty());
    QCOMPARE(records.count(), 1);
    // Changed from false only when the check passes.
    QCOMPARE(canTrain.count(), errors.isEmpty() ? 1 : 0);

    // status() gathers in one structure what the separate getters return, so both views are
    // compared with the same expected values. No state has been recognised yet, which lastState
    // shows as -1.
    const Portal::Status status = rig.portal.status();
    QCOMPARE(status.recordedStates, states);
    QCOMPARE(status.trainingError, errors);
    QCOMPARE(status.canBeTrained, errors.isEmpty());
    QCOMPARE(status.maxStates, 4);
    QCOMPARE(status.lastState, -1);
    QCOMPARE(status.recognitionState, Portal::NotRecognizing);
}

void PortalTest::folderWithBackslashes()
{
    Rig rig(4, Rate);
    // Backslashes are turned into slashes and a closing slash is added. Without the conversion,
    // systems where a backslash is an ordinary character would get one oddly named folder instead
    // of States inside Mental.
    const QString native = rig.dir.path() + QStringLiteral("\\Mental\\States");
    rig.portal.setRecordsFolder(native);
    QCOMPARE(rig.portal.recordsFolder(), rig.dir.path() + QStringLiteral("/Mental/States/"));
    QVERIFY(QDir(rig.dir.path() + QStringLiteral("/Mental/States")).exists());
}

void PortalTest::recordingAState()
{
    Rig rig(4, Rate);
    QSignalSpy started(&rig.portal, &Portal::stateRecordingStarted);
    QSignalSpy ended(&rig.portal, &Portal::stateRecordingEnded);
    QSignalSpy progress(&rig.portal, &Portal::recordProgress);
    QSignalSpy states(&rig.portal, &Portal::recognitionStateChanged);

    // States run from 1 to 4. A number just outside, or a negative one, must be refused before
    // anything happens: no change of state is signalled and the engine does not start to record.
    for (const int invalid : {0, 5, -1}) {
        rig.portal.startStateRecording(invalid);
        QCOMPARE(states.count(), 0);
        QVERIFY(!rig.engine.isRecording());
    }

    const ClassifierMatrix signal = stateSignal(1, 4, 12, 1);
    rig.portal.startStateRecording(1);
    QCOMPARE(started.count(), 1);
    QCOMPARE(rig.portal.recognitionState(), Portal::Recording);
    QVERIFY(rig.engine.isRecording());
    // Nothing in place before the recording is whole.
    rig.feed(signal, 0, 5);
    QVERIFY(!QFile::exists(rig.file("1.edf")));
    // The recovery of interrupted records in the data folder leaves the staging file alone.
    const QString part = rig.file(Portal::StagingFolderName + QStringLiteral("/1.edf.part"));
    QVERIFY(QFile::exists(part));
    QCOMPARE(RecordRecovery::recoverFolder(rig.dir.path()), QStringList{});
    QCOMPARE(RecordRecovery::recoverFolder(rig.folder()), QStringList{});
    QVERIFY(QFile::exists(part));
    // Five seconds are 25 blocks, and 25 / 5 * 10 = 50.
    QCOMPARE(progress.last()[0].toInt(), 50);
    // A file attached while it runs goes into place with it.
    QVERIFY(rig.engine.addFileToRecord(QStringLiteral("txt"), "eyes closed"));
    rig.feed(signal, 5, 5);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended[0][0].toInt(), 1);
    QVERIFY(!rig.engine.isRecording());
    QCOMPARE(rig.portal.recognitionState(), Portal::NotRecognizing);
    QList<int> percents;
    for (const QList<QVariant> &p : progress)
        percents.append(p[0].toInt());
    // After every block of 0.2 s: the whole seconds recorded, as a percentage of 10 s.
    QList<int> expected;
    // The integer division comes first: blocks 1 to 4 give 0, blocks 5 to 9 give 10, and block 49
    // gives 90. The fiftieth block completes the recording and is reported by stateRecordingEnded,
    // so there is no value of 100 and the list has 49 entries.
    for (int block = 1; block < 50; ++block)
        expected.append(block / 5 * 10);
    QCOMPARE(percents, expected);

    EDFReader reader(rig.file("1.edf"));
    QVERIFY(reader.open());
    QCOMPARE(reader.getSeconds(), 10.0);
    QCOMPARE(reader.channelAmount(), 4);
    QVERIFY(QFile::exists(rig.file("1.log")));
    QCOMPARE(TestSupport::fileBytes(rig.file("1.txt")), QByteArray("eyes closed"));
    // The staging folder is left empty.
    QCOMPARE(QDir(rig.file(Portal::StagingFolderName)).entryList(QDir::Files), QStringList{});
    QCOMPARE(rig.portal.recordedStates(), QList<int>{1});
    // A new recording of the state replaces all of the earlier one's files.
    rig.record(1, signal);
    QCOMPARE(QDir(rig.folder()).entryList({"1.*"}, QDir::Files), QStringList({"1.edf", "1.log"}));
}

void PortalTest::interruptedRecordingKeepsTheEarlierOne()
{
    Rig rig(4, Rate);
    rig.record(1, stateSignal(1, 4, 12, 1));
    // The bytes are compared at the end, which is stricter than checking that the file exists. The
    // later attempts use other signals, so even a partial overwrite would show.
    const QByteArray earlier = TestSupport::fileBytes(rig.file("1.edf"));
    const QByteArray earlierLog = TestSupport::fileBytes(rig.file("1.log"));
    QVERIFY(!earlier.isEmpty());

    // Cut by a reset after 3 s, and by the recording of another state after 4 s; each says so.
    const QString cutShort = QStringLiteral("The state recording was stopped before it was complete: '%1.edf'");
    rig.portal.startStateRecording(1);
    rig.feed(stateSignal(2, 4, 5, 2), 0, 3);
    rig.portal.stopRecognition();
    QVERIFY(!rig.engine.isRecording());
    QCOMPARE(rig.portal.status().trainingError.last(), cutShort.arg(1));
    rig.portal.startStateRecording(1);
    rig.feed(stateSignal(2, 4, 5, 3), 0, 4);
    QVERIFY(rig.engine.addFileToRecord(QStringLiteral("txt"), "cut short"));
    // Starting state 2 ends the unfinished recording of state 1, so the message names file 1
    // although state 2 has just been requested. The stop that follows cuts state 2 in turn, and
    // then the message names file 2.
    rig.portal.startStateRecording(2);
    QCOMPARE(rig.portal.status().trainingError.last(), cutShort.arg(1));
    rig.portal.stopRecognition();
    QCoreApplication::processEvents();
    QCOMPARE(rig.portal.status().trainingError.last(), cutShort.arg(2));

    QCOMPARE(TestSupport::fileBytes(rig.file("1.edf")), earlier);
    QCOMPARE(TestSupport::fileBytes(rig.file("1.log")), earlierLog);
    QVERIFY(!QFile::exists(rig.file("2.edf")));
    // The text was attached to a recording that never became whole. It has to be dropped with it
    // and not end up beside the earlier, complete recording.
    QVERIFY(!QFile::exists(rig.file("1.txt")));
    QCOMPARE(QDir(rig.file(Portal::StagingFolderName)).entryList(QDir::Files), QStringList{});
    QCOMPARE(rig.portal.recognitionState(), Portal::NotRecognizing);
}

void PortalTest::recordOfAnotherCallerIsNotStopped()
{
    Rig rig(4, Rate);
    QSignalSpy ended(&rig.portal, &Portal::stateRecordingEnded);
    const ClassifierMatrix signal = stateSignal(1, 4, 16, 1);
    rig.portal.startStateRecording(1);
    rig.feed(signal, 0, 2);
    const QString other = rig.dir.filePath(QStringLiteral("other"));
    // The engine holds one record at a time, so this call ends the state recording after 2 s. From
    // here on the portal must not treat the running record as its own.
    rig.engine.startRecord(other, false);
    // 2 s and 13 s together pass the 10 s at which a state recording is complete. A portal that
    // went on counting would stop the other caller's record during this feed, and the 13.0 s read
    // at the end would come out shorter.
    rig.feed(signal, 2, 13);
    QVERIFY(rig.engine.isRecording());
    QCOMPARE(rig.engine.lastRecordFileName(), other);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(rig.portal.recognitionState(), Portal::NotRecognizing);
    // Said, so that it is not taken for a recording that ended whole.
    QCOMPARE(rig.portal.recordErrors().last(),
             QStringLiteral("The state recording was stopped before it was complete: '1.edf'"));
    QVERIFY(!QFile::exists(rig.file("1.edf")));
    // The interrupted recording stays staged until the state is recorded again.
    QCOMPARE(QDir(rig.file(Portal::StagingFolderName)).entryList(QDir::Files),
             (QStringList{QStringLiteral("1.edf"), QStringLiteral("1.log")}));
    rig.engine.stopRecord();
    EDFReader reader(other + QStringLiteral(".edf"));
    QVERIFY(reader.open());
    QCOMPARE(reader.getSeconds(), 13.0);
}

// A device search stops the device under a state recording; the next device ends the recording,
// which says so instead of vanishing.
void PortalTest::newDeviceEndsARecordingAndSaysSo()
{
    Rig rig(4, Rate);
    rig.portal.startStateRecording(3);
    rig.feed(stateSignal(1, 4, 4, 1), 0, 4);
    QCOMPARE(rig.portal.recognitionState(), Portal::Recording);
    // The new device has the same channels and rate as the old one, so it is the change of device
    // itself, not a mismatch, that ends the recording.
    rig.engine.createDevice(4, Rate);
    QCoreApplication::processEvents();
    QCOMPARE(rig.portal.recognitionState(), Portal::NotRecognizing);
    QCOMPARE(rig.portal.recordErrors().last(),
             QStringLiteral("The state recording was stopped before it was complete: '3.edf'"));
    QCOMPARE(rig.portal.status().trainingError.last(), rig.portal.recordErrors().last());
    QVERIFY(!QFile::exists(rig.file("3.edf")));
}

// Whoever stops a state recording gets its files listed, and they are still there once the
// events after the stop have run (a `stoprecord` reply reads them meanwhile).
void PortalTest::filesOfAStoppedStateRecordingCanBeRead()
{
    Rig rig(4, Rate);
    const ClassifierMatrix signal = stateSignal(1, 4, 16, 1);
    rig.portal.startStateRecording(1);
    rig.feed(signal, 0, 2);
    // The record is stopped at the engine, behind the portal's back. The portal learns of it while
    // the events run below, and that is the moment at which it could remove or rename the files
    // just returned.
    const QStringList files = rig.engine.stopRecord();
    QCOMPARE(files.size(), 2);
    QCoreApplication::processEvents();
    QCOMPARE(rig.portal.recognitionState(), Portal::NotRecognizing);
    for (const QString &path : files)
        QVERIFY2(QFile::exists(path), qPrintable(path));
    // The path comes from the returned list, not from the records folder: what counts is that the
    // listed file itself can be opened and holds the 2 s fed.
    EDFReader reader(files.first());
    QVERIFY(reader.open());
    QCOMPARE(reader.getSeconds(), 2.0);
}

void PortalTest::recordingWithoutADeviceEndsAtOnce()
{
    Rig rig(0, 0.0f);
    QSignalSpy states(&rig.portal, &Portal::recognitionStateChanged);
    QSignalSpy started(&rig.portal, &Portal::stateRecordingStarted);
    rig.portal.startStateRecording(2);
    QCOMPARE(rig.portal.recognitionState(), Portal::NotRecognizing);
    // At least one change of state must have been signalled, or last() would have nothing to read.
    // A page that follows only the signals thus also ends on NotRecognizing.
    QCOMPARE(states.last()[0].value<Portal::RecognitionState>(), Portal::NotRecognizing);
    QCOMPARE(started.count(), 0);
    QCOMPARE(rig.portal.recordErrors().last(),
             QStringLiteral("Cannot write the state recording: '2.edf' -> no device delivers samples"));
    QCOMPARE(rig.portal.status().trainingError.last(), rig.portal.recordErrors().last());
}

void PortalTest::recordingAtARateNoRecordHoldsSaysWhy()
{
    // A record of whole seconds needs a whole number of samples. At 333.33 Hz, 3 s would be 999.99
    // samples and 10 s would be 3333.3, so no length from 1 to 10 s fits.
    Rig rig(2, 333.33f);
    rig.portal.startStateRecording(1);
    QCOMPARE(rig.portal.recognitionState(), Portal::NotRecognizing);
    QCOMPARE(rig.portal.status().trainingError.last(),
             QStringLiteral("Cannot write the state recording: '1.edf' -> no data record of 1 to 10 whole seconds "
                            "holds a whole number of samples at 333.33 Hz"));
}

void PortalTest::erasingAState()
{
    Rig rig(4, Rate);
    rig.recordTwoStates();
    // No check is requested here: finishing the second recording has to refresh the portal's list
    // of states by itself.
    QVERIFY(rig.portal.canBeTrained());
    QFile attached(rig.file("1.txt"));
    QVERIFY(attached.open(QIODevice::WriteOnly) && attached.write("attached") == 8);
    // Closed before the erase, so that the text is written out and no open handle gets in the way
    // of removing the file on systems that refuse to delete open files.
    attached.close();
    QSignalSpy records(&rig.portal, &Portal::recordsChanged);
    QVERIFY(rig.portal.eraseStateRecording(1));
    // The files attached to the recording go with it.
    QCOMPARE(QDir(rig.folder()).entryList({"1.*"}, QDir::Files), QStringList{});
    QVERIFY(records.count() >= 1);
    QCOMPARE(rig.portal.recordedStates(), QList<int>{2});
    QVERIFY(!rig.portal.canBeTrained());
    // Erasing reports success only when there was something to erase. State 1 is already gone and
    // state 3 was never recorded, so both calls return false.
    QVERIFY(!rig.portal.eraseStateRecording(1));
    QVERIFY(!rig.portal.eraseStateRecording(3));
}

void PortalTest::trainsAndRecognisesLiveData()
{
    Rig rig(4, Rate);
    rig.recordTwoStates();
    QSignalSpy finished(&rig.portal, &Portal::trainingFinished);
    QSignalSpy complete(&rig.portal, &Portal::trainingComplete);
    QSignalSpy recognised(&rig.portal, &Portal::stateRecognized);
    QVERIFY(rig.portal.startRecognition());
    QCOMPARE(rig.portal.recognitionState(), Portal::Training);
    QCOMPARE(rig.portal.status().recognitionState, Portal::Training);
    // wait() sees only signals that arrive while it runs. The end of the training reaches this
    // thread through its event loop, so it cannot slip in between startRecognition() and this
    // line.
    QVERIFY(finished.wait(30000));
    QVERIFY(finished[0][0].toBool());
    QCOMPARE(complete.count(), 1);
    QCOMPARE(rig.portal.recognitionState(), Portal::Recognizing);
    QVERIFY(rig.portal.isRecognizing());
    // The processor came back to this thread before its worker thread ended.
    QCOMPARE(rig.portal.currentProcessor()->thread(), QThread::currentThread());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.portal.currentMachine()->workerThread()->isRunning(), 30000);

    // Counted over all three states, because the window goes on filling from one state to the
    // next. liveWindows() gives 14, 31 and 47 windows in total, so the rounds must bring 14, 17
    // and 16 new ones.
    int liveSamples = 0;
    int results = 0;
    // State 2 comes back after state 1, so an answer that sticks to one state fails. The seeds 12
    // and 11 differ from the 1 and 2 of the recordings, so the noise is new to the classifier.
    for (const int state : {2, 1, 2}) {
        recognised.clear();
        rig.feed(stateSignal(state, 4, 10, 10 + state), 0, 10);
        QCoreApplication::processEvents();
        // The first window after 2 s of live data (none of the replay).
        liveSamples += 10 * Rate;
        const int windows = liveWindows(liveSamples);
        QCOMPARE(recognised.count(), windows - results);
        results = windows;
        // Past the windows that still reach into the previous state.
        int right = 0;
        // A window spans ten blocks and one completes every third block, so about three windows
        // after a change still mix both states; skipping four leaves one to spare. The first round
        // has nothing to mix but is judged the same way.
        for (int i = 4; i < recognised.count(); ++i)
            right += recognised[i][0].toInt() == state ? 1 : 0;
        const int judged = recognised.count() - 4;
        // Nine in ten must be right, compared in whole numbers. Of the 10, 13 and 12 windows
        // judged, at least 9, 12 and 11 have to match.
        QVERIFY2(right * 10 >= judged * 9, qPrintable(QStringLiteral("%1 of %2").arg(right).arg(judged)));
        QCOMPARE(rig.portal.lastState(), recognised.last()[0].toInt());
        QCOMPARE(rig.portal.status().lastState, rig.portal.lastState());
    }

    // A block of another channel count is dropped.
    recognised.clear();
    // Replacing the device ends the recognition at once: the state is checked without running
    // events first. The blocks fed afterwards have 3 channels, while the model was trained on 4.
    rig.engine.createDevice(3, Rate);
    QCOMPARE(rig.portal.recognitionState(), Portal::NotRecognizing);
    rig.feed(sineChannels({9.0, 10.0, 11.0}, 5 * Rate, Rate, 1.0, 4), 0, 5);
    QCOMPARE(recognised.count(), 0);
}

void PortalTest::stopDuringTrainingLeavesNoLiveFeed()
{
    Rig rig(4, Rate);
    rig.recordTwoStates();
    QSignalSpy finished(&rig.portal, &Portal::trainingFinished);
    QSignalSpy recognised(&rig.portal, &Portal::stateRecognized);
    QVERIFY(rig.portal.startRecognition());
    // Stopped once its worker thread has started, before it trains: the thread waits for the stop.
    QThread *worker = rig.portal.currentMachine()->workerThread();
    // Two flags make the order certain. The worker reports that it has started and then waits,
    // this thread calls the stop, and only then is the worker let go. They are atomic because both
    // threads use them without a lock.
    std::atomic<bool> workerStarted{false};
    std::atomic<bool> stopped{false};
    // The direct connection runs the lambda in the worker thread, where started is emitted. A
    // queued one would run it in this thread, which owns the QThread object, and the loop inside
    // would wait forever for a flag that only this thread sets. The connection must also be in
    // place before the thread starts.
    connect(worker, &QThread::started, worker,
            [&] {
                workerStarted = true;
                while (!stopped)
                    QThread::yieldCurrentThread();
            },
            Qt::DirectConnection);
    while (!workerStarted)
        QCoreApplication::processEvents();
    // The stop has to come before the worker is released. The other way round the training could
    // run to its end first, and the test would prove nothing.
    rig.portal.stopRecognition();
    stopped = true;
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 30000);
    // Signals the worker queued before it ended still need the event loop to arrive. Without this
    // pause a late trainingFinished would go unnoticed and the count of 0 would mean little.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(rig.portal.recognitionState(), Portal::NotRecognizing);
    QVERIFY(!rig.portal.isRecognizing());
    rig.feed(stateSignal(1, 4, 5, 3), 0, 5);
    QCOMPARE(recognised.count(), 0);
}

void PortalTest::onlyTheNewestRunCounts()
{
    Rig rig(4, Rate);
    rig.recordTwoStates();
    QSignalSpy finished(&rig.portal, &Portal::trainingFinished);
    QSignalSpy recognised(&rig.portal, &Portal::stateRecognized);
    QVERIFY(rig.portal.startRecognition());
    LearningCSM *first = rig.portal.currentMachine();
    // A QPointer turns null when its object is deleted, which is how the release of the first run
    // is seen below. The plain pointer to the first machine is not followed after the second
    // start; only its address is compared.
    QPointer<QThread> firstThread = first->workerThread();
    QVERIFY(rig.portal.startRecognition());
    QVERIFY(rig.portal.currentMachine() != first);
    QVERIFY(finished.wait(30000));
    // Time for a late result of the first run to arrive. Both runs can train successfully, so a
    // second trainingFinished would be the sign that the superseded one was still listened to.
    QTest::qWait(300);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(rig.portal.recognitionState(), Portal::Recognizing);
    // The earlier run's objects are released once its thread is not running.
    QTRY_VERIFY_WITH_TIMEOUT(firstThread.isNull(), 30000);

    // Every block reaches the classifier once.
    rig.feed(stateSignal(1, 4, 10, 5), 0, 10);
    // 50 blocks make 14 windows. If the first run had left its connection to the live data behind,
    // each block would count twice and the windows would come sooner.
    QCOMPARE(recognised.count(), liveWindows(10 * Rate));
}

void PortalTest::filesThatCannotBeLoaded()
{
    Rig rig(4, Rate);
    rig.recordTwoStates();
    QVERIFY(rig.portal.checkRecords());
    // Spoiled after the check passed: the training cannot load it.
    QFile spoiled(rig.file("2.edf"));
    // Truncating leaves the file in place with a length of 0, so state 2 is still found by name
    // and then refused for its content.
    QVERIFY(spoiled.open(QIODevice::WriteOnly | QIODevice::Truncate));
    spoiled.close();
    // startRecognition checks again: the check now fails.
    QVERIFY(!rig.portal.startRecognition());
    QCOMPARE(rig.portal.recognitionState(), Portal::NotRecognizing);
    // Only the first message is compared, since losing state 2 leaves one usable state and the
    // messages about too few states follow.
    QCOMPARE(rig.portal.recordErrors().first(), QStringLiteral("Cannot open file for reading: '2.edf' -> the file is empty"));
}

void PortalTest::failedTrainingSaysWhy_data()
{
    QTest::addColumn<QString>("second");
    // The reasons keep their %1 and %2 open. The channel name and the recognition rates are known
    // only after the training has failed, so the test fills them in from the engine and the
    // processor.
    QTest::addColumn<QString>("reason");
    // State 2 recorded with the device silent: the first window of it fails the input check.
    QTest::newRow("silent device") << "silent"
                                   << "Training failed (code 1): state 2 holds a stretch without any signal on "
                                      "channel %1; check that the device sends data and record that state again "
                                      "with the headset on";
    // State 2 recorded from the very signal of state 1: the self-test cannot tell them apart.
    QTest::newRow("alike states") << "alike"
                                  << "Training failed (code 3002): the states are too alike to tell apart "
                                     "(recognised in their own recordings: state 1: %1 %, state 2: %2 %); record "
                                     "them again, each one held steady and unlike the others";
}

void PortalTest::failedTrainingSaysWhy()
{
    QFETCH(QString, second);
    QFETCH(QString, reason);
    Rig rig(4, Rate);
    rig.record(1, stateSignal(1, 4, 12, 1));
    // The silent recording is written straight to disk as 12 s of zeros on four channels. Its
    // length, rate and channel count are all valid, so checkRecords() accepts it and the fault
    // comes to light only in the training.
    if (second == QLatin1String("silent"))
        QVERIFY(writeStateFile(rig.file(QStringLiteral("2.edf")), ClassifierMatrix(4, QVector<float>(12 * Rate)), Rate));
    else
        rig.record(2, stateSignal(1, 4, 12, 1));
    QVERIFY(rig.portal.checkRecords());
    QSignalSpy finished(&rig.portal, &Portal::trainingFinished);
    QSignalSpy failed(&rig.portal, &Portal::trainingFailed);
    // The page reads the errors when the state changes: they must be in place by then.
    QStringList errorsAtStateChange;
    // Each change of state overwrites the list, so what remains is the list as it stood at the
    // last change, the one to NotRecognizing. Errors set only after that signal would leave it
    // without the expected text.
    connect(&rig.portal, &Portal::recognitionStateChanged, this,
            [&] { errorsAtStateChange = rig.portal.trainingErrors(); });
    QVERIFY(rig.portal.startRecognition());
    QVERIFY(finished.wait(30000));
    QVERIFY(!finished[0][0].toBool());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(rig.portal.recognitionState(), Portal::NotRecognizing);

    // The reference points into the current processor, so it is used only until the next run is
    // started further down.
    const PortalProcessor::Failure &failure = rig.portal.currentProcessor()->failure();
    QString expected;
    if (second == QLatin1String("alike")) {
        QCOMPARE(failure.rates.size(), 2);
        // The same signal under two labels cannot be recognised well as both, so at least one of
        // the states must fall below 70 %. Which one is left open.
        QVERIFY(failure.rates[0] < 0.7f || failure.rates[1] < 0.7f);
        expected = reason.arg(qRound(failure.rates[0] * 100.0f)).arg(qRound(failure.rates[1] * 100.0f));
    } else {
        // Every channel is silent and the first one is named. The check for an empty name comes
        // first, since an empty text on both sides would make the comparison below pass without a
        // channel in the message.
        QVERIFY(!rig.engine.getCurrentMontageChannelNames().value(0).isEmpty());
        expected = reason.arg(rig.engine.getCurrentMontageChannelNames().value(0));
    }
    QCOMPARE(rig.portal.trainingErrors(), QStringList{expected});
    QCOMPARE(errorsAtStateChange, QStringList{expected});
    QCOMPARE(rig.portal.status().trainingError, QStringList{expected});

    // A training that then succeeds leaves no error behind.
    rig.record(2, stateSignal(2, 4, 12, 3));
    QVERIFY(rig.portal.startRecognition());
    QVERIFY(finished.wait(30000));
    QVERIFY(finished.last()[0].toBool());
    QVERIFY(rig.portal.trainingErrors().isEmpty());
    QVERIFY(rig.portal.status().trainingError.isEmpty());
}

// Six identical channels of pure sines at 10, 11, 12 and 13 Hz, as the signal generator makes
// them: the states train, and are told apart live in most windows.
void PortalTest::identicalChannelsOfFourSines()
{
    Rig rig(6, Rate);
    // States 1 to 4 become 10 to 13 Hz, the same on all six channels and without noise. The last
    // argument differs between recording and live use, so the live signal is not a plain repeat of
    // what was trained.
    auto sines = [](int state, int seconds, int first) {
        const double frequency = 9.0 + state;
        return sineChannels(QVector<double>(6, frequency), seconds * Rate, Rate, 0.0, 0, first);
    };
    for (int state = 1; state <= 4; ++state)
        rig.record(state, sines(state, 12, 100 * state));
    QSignalSpy finished(&rig.portal, &Portal::trainingFinished);
    QSignalSpy recognised(&rig.portal, &Portal::stateRecognized);
    QVERIFY(rig.portal.startRecognition());
    QVERIFY(finished.wait(30000));
    QVERIFY2(finished[0][0].toBool(), qPrintable(rig.portal.trainingErrors().join(QLatin1Char('\n'))));
    int right = 0, judged = 0;
    QSet<int> answers;
    // The order differs from that of the recordings, so answers that merely follow the order of
    // training do not pass.
    for (const int state : {3, 1, 4, 2}) {
        recognised.clear();
        rig.feed(sines(state, 10, 1000 * state + 7), 0, 10);
        QCoreApplication::processEvents();
        // Past the windows that still reach into the previous state.
        int rightHere = 0;
        for (int i = 4; i < recognised.count(); ++i) {
            rightHere += recognised[i][0].toInt() == state ? 1 : 0;
            answers.insert(recognised[i][0].toInt());
        }
        qInfo().noquote() << QStringLiteral("state %1: %2 of %3 windows").arg(state).arg(rightHere).arg(recognised.count() - 4);
        // The first round has the fewest windows: 14, less the 4 skipped, is exactly 10. This also
        // keeps the test from passing on too few answers.
        QVERIFY(recognised.count() - 4 >= 10);
        right += rightHere;
        judged += recognised.count() - 4;
    }
    // A model decided by rounding answers one state for all; this one tells the states apart.
    QCOMPARE(answers, (QSet<int>{1, 2, 3, 4}));
    // More than half over all rounds is asked for, not nine in ten as with the noisy two-state
    // signals. The rounds leave 10, 13, 12 and 13 windows, 48 in all, so at least 25 must be
    // right.
    QVERIFY2(right * 2 > judged, qPrintable(QStringLiteral("%1 of %2").arg(right).arg(judged)));
}

// The macro supplies main() with an application object, which the queued calls, the spies' waits
// and processEvents() depend on. As the test class is declared in this source file, its moc output
// has to be included after it.
QTEST_MAIN(PortalTest)
#include "tst_classifier_recognition_portal.moc"
