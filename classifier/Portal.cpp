/*
 * Turns recordings of up to four states into a trained classifier and feeds it live engine data.
 * Recording goes through a staging folder and ends in a folder check; that check yields the usable
 * file list and the can-be-trained flag, and training replays those files through a fresh
 * pipeline. Callbacks arrive late through the event loop, so each carries the number of its
 * recording or run and is dropped when that number is out of date. Every new activity goes through
 * reset() first. Members belong to the owning thread; other threads read the copy that
 * publishStatus() stores under a mutex.
 */
#include "classifier/Portal.h"

#include "classifier/LearningCSM.h"
#include "classifier/OfflineDataSource.h"
#include "classifier/PortalPreprocessor.h"
#include "classifier/PortalProcessor.h"
#include "core/engine/CortexCore.h"
#include "records/EDFReader.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/FileUtilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int Neighbours = 10;
constexpr float MinimumRate = 0.7f;
constexpr int ProcessorMode = 1;
constexpr float LowFrequency = 1.0f;
constexpr float HighFrequency = 45.0f;
constexpr double StackSeconds = 0.1;
constexpr float WindowSeconds = 2.0f;
constexpr float StepSeconds = 0.5f;
// The check uses a strict "greater than", so a difference of exactly 1 Hz still passes: on a 250
// Hz device, files from 249 to 251 Hz are accepted.
constexpr float RateTolerance = 1.0f;

// The leading space is part of the result, so callers append it straight after a translated phrase
// that ends in a colon.
QString quoted(const QString &fileName)
{
    return QStringLiteral(" '") + fileName + QStringLiteral("'");
}

// Replaces the target in one step (POSIX rename), so the earlier file stays until the new one is
// in place.
bool moveOver(const QString &from, const QString &to)
{
    // rename() works within one file system, which holds here because the staging folder lies
    // inside the recordings folder. On failure the result is false and the target is left as it
    // was.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

// The machine is built with raw pointers to the two sources, the preprocessor and the processor.
// C++ destroys members in reverse order of declaration, so the machine has to stay the last
// member: moved up, it would outlive objects its thread may still use.
struct Portal::Pipeline {
    quint64 run = 0;
    std::unique_ptr<OfflineDataSource> trainingSource;
    std::unique_ptr<OfflineDataSource> configurationSource;
    std::unique_ptr<PortalPreprocessor> preprocessor;
    std::unique_ptr<PortalProcessor> processor;
    // Destroyed first: it ends the worker thread the processor may still run on.
    std::unique_ptr<LearningCSM> machine;
};

Portal::Portal(CortexCore *engine, QObject *parent) : QObject(parent), m_engine(engine)
{
    // Registered under both spellings because Qt looks up a queued signal's argument types by
    // name, and the name can be written with or without the class scope.
    qRegisterMetaType<Portal::RecognitionState>("RecognitionState");
    qRegisterMetaType<Portal::RecognitionState>("Portal::RecognitionState");
    // The context object is the engine, not this object, so Qt does not drop the connection when
    // the Portal dies. The destructor clears it for that reason.
    m_deviceConnection << connect(engine, &CortexCore::deviceStarted, engine, [this] { onDeviceStarted(); },
                                  Qt::DirectConnection);
    publishStatus();
}

Portal::~Portal()
{
    // Handlers go first, so that nothing the engine emits while the record is being stopped
    // reaches a half-destroyed object. The raw m_current is nulled before the pipelines it points
    // into are freed.
    m_deviceConnection.clear();
    m_recordingConnections.clear();
    endOwnRecording();
    m_current = nullptr;
    m_pipelines.clear();
}

// --- Status ------------------------------------------------------------------------------------

Portal::Status Portal::status() const
{
    std::lock_guard<std::mutex> lock(m_statusMutex);
    return m_status;
}

// Stores a new snapshot for status(). The members are read without the lock, as they change on the
// owning thread; the lock covers just the final assignment. A change to any of these members is
// invisible to status() until this is called.
void Portal::publishStatus()
{
    Status status;
    status.recognitionState = m_state;
    status.isRecognizing = m_recognising;
    status.canBeTrained = m_canBeTrained;
    status.maxStates = MaxStates;
    status.recordedStates = m_recordedStates;
    status.lastState = m_lastState;
    status.trainingError = m_recordErrors + m_trainingErrors;
    status.recordsFolder = m_folder;
    std::lock_guard<std::mutex> lock(m_statusMutex);
    m_status = status;
}

void Portal::setRecognitionState(RecognitionState state)
{
    m_state = state;
    // Published before the signal, so a receiver that calls status() already sees the new state.
    // The signal is sent even when the state is the same as before.
    publishStatus();
    emit recognitionStateChanged(state);
}

PortalProcessor *Portal::currentProcessor() const
{
    return m_current ? m_current->processor.get() : nullptr;
}

LearningCSM *Portal::currentMachine() const
{
    return m_current ? m_current->machine.get() : nullptr;
}

// --- Reset, device and folder --------------------------------------------------------------------

int Portal::reset()
{
    // Read before endOwnRecording() sets it back to 0; callers use the value to report the
    // recording that was cut short.
    const int interrupted = m_recordingState;
    setRecognitionState(NotRecognizing);
    endOwnRecording();
    m_recordingConnections.clear();
    // A run started before the reset no longer counts; its replay stops.
    if (m_current)
        m_current->trainingSource->stop();
    // Run numbers start at 1, so 0 matches no run, and results already queued by the stopped one
    // are dropped on arrival.
    m_activeRun = 0;
    m_trainingErrors.clear();
    m_recognising = false;
    publishStatus();
    // The current pipeline survives this call because m_current still points to it, so its
    // processor can still be inspected after a reset.
    releaseFinishedPipelines();
    return interrupted;
}

void Portal::onDeviceStarted()
{
    const QStringList channelNames = m_engine->getCurrentMontageChannelNames();
    const float rate = m_engine->getCurrentDeviceFrequency();
    // A device search stopped the device under a state recording: the new device ends it.
    const int interrupted = reset();
    // The three device values have to be set before checkRecords(), which compares every state
    // file with them. Until a device has started the channel count is 0, so a file with channels
    // is reported as not matching.
    m_deviceChannelNames = channelNames;
    m_deviceChannels = channelNames.size();
    m_deviceRate = rate;
    checkRecords();
    // Comes after the check because checkRecords() empties m_recordErrors and would wipe the line.
    sayInterrupted(interrupted);
}

void Portal::sayInterrupted(int state)
{
    if (state == 0)
        return;
    // Adds a message without touching m_canBeTrained, which was settled by the last check. An
    // interrupted recording is therefore reported but does not block training on the files that
    // are there.
    m_recordErrors << interruptedText(state);
    publishStatus();
}

void Portal::setRecordsFolder(QString path)
{
    // Has to run while m_folder is still the old path, since the staged files of a running
    // recording are found and removed through it.
    reset();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.endsWith(QLatin1Char('/')))
        path.append(QLatin1Char('/'));
    m_folder = path;
    FileUtilities::createIfNotExists(m_folder);
    checkRecords();
    publishStatus();
}

// --- Check ---------------------------------------------------------------------------------------

bool Portal::checkRecords()
{
    // Rebuilds the error list, the usable files and the recorded states from the folder. Training
    // is possible only if no error at all was noted, so one bad state file blocks it. With good
    // files 1 and 2 and a file 3 of the wrong channel count, the recorded states are 1 and 2, but
    // the result is false and m_usableFiles stays empty.
    m_recordErrors.clear();
    m_usableFiles.clear();
    m_recordedStates.clear();
    QStringList usable;
    // Dangling links and entries that are not files are listed too: each gets the reader's reason.
    const QFileInfoList entries = QDir(m_folder).entryInfoList({QStringLiteral("*.edf")},
                                                               QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                                                               QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        const int state = stateNumberOfFile(path);
        if (state < 1 || state > MaxStates)
            continue;
        const QString fileName = entry.fileName();
        EDFReader reader(path);
        if (!reader.open()) {
            m_recordErrors << tr("Cannot open file for reading:") + quoted(fileName) + QStringLiteral(" -> ")
                                  + reader.errorText();
            continue;
        }
        const int channels = reader.getChannelNames().size();
        const double seconds = reader.getSeconds();
        const float rate = reader.samplingRate();
        reader.close();
        // The three tests below are independent, so one file can add up to three lines and the
        // user sees all its problems at once.
        bool fileUsable = true;
        if (channels != m_deviceChannels) {
            m_recordErrors << tr("Channel amount doesn't match other files:") + quoted(fileName) + QStringLiteral(" -> ")
                                  + QString::number(channels) + QStringLiteral("ch");
            fileUsable = false;
        }
        if (seconds < double(MinimumRecordSeconds)) {
            m_recordErrors << tr("Duration should be at least 10 seconds:") + quoted(fileName) + QStringLiteral(" -> ")
                                  + QString::number(seconds, 'g', 6) + tr("s");
            fileUsable = false;
        }
        if (qAbs(m_deviceRate - rate) > RateTolerance) {
            m_recordErrors << tr("Sampling rate should be the same as in current device:") + quoted(fileName)
                                  + QStringLiteral(" -> ") + QString::number(double(rate), 'g', 6) + tr("Hz");
            fileUsable = false;
        }
        if (fileUsable) {
            usable << path;
            m_recordedStates << state;
        }
    }
    if (usable.size() < 2) {
        m_recordErrors << tr("At least 2 states are required for recognition");
        m_recordErrors << tr("Press on a state circle to start recording");
    }
    const bool can = m_recordErrors.isEmpty();
    if (can)
        m_usableFiles = usable;
    // canTrainChanged is sent only when the answer flips; the other two signals go out after every
    // check. The new flag is stored and published before any of them.
    const bool changed = can != m_canBeTrained;
    m_canBeTrained = can;
    publishStatus();
    emit recognitionStateChanged(m_state);
    emit recordsChanged();
    if (changed)
        emit canTrainChanged(can);
    return can;
}

// --- State recordings ----------------------------------------------------------------------------

QString Portal::stagingBase(int state) const
{
    // A path without extension, which the engine gets as the record name and to which suffixes are
    // added: state 2 gives ".recording/2" under the recordings folder. It relies on m_folder
    // ending in a slash.
    return m_folder + StagingFolderName + QLatin1Char('/') + QString::number(state);
}

QStringList Portal::stateFileSuffixes(const QString &folder, int state)
{
    // The dot in the filter keeps "1.*" from matching "10.edf". A suffix is everything after the
    // number, so "1.a.txt" gives ".a.txt", and the same suffix can be put after another base path.
    const QString name = QString::number(state);
    QStringList suffixes;
    const QStringList files =
        QDir(folder).entryList({name + QStringLiteral(".*")}, QDir::Files | QDir::System | QDir::Hidden);
    for (const QString &file : files)
        suffixes << file.mid(name.size());
    return suffixes;
}

void Portal::endOwnRecording()
{
    if (m_recordingState == 0)
        return;
    // The flag is lowered before stopRecord(), because the recordStopped handler runs directly and
    // would otherwise take this stop for an interruption and queue abandonStateRecording(). When
    // the record is already closed, only the staged files are swept and the state is cleared.
    if (m_ownRecordOpen) {
        m_ownRecordOpen = false;
        m_engine->stopRecord();
    }
    for (const QString &suffix : stagedSuffixes(m_recordingState))
        QFile::remove(stagingBase(m_recordingState) + suffix);
    m_recordingState = 0;
}

bool Portal::startStateRecording(int state, QString *error)
{
    if (state < 1 || state > MaxStates)
        return false;
    // Another state's recording cut short says so (one of the same state is simply begun again).
    if (const int interrupted = reset(); interrupted != state)
        sayInterrupted(interrupted);
    // reset() ended just the recogniser's own record; this also ends one that was started
    // elsewhere, before the new one begins.
    m_engine->stopRecord();
    const QString staging = m_folder + StagingFolderName;
    FileUtilities::createIfNotExists(staging);
    setRecognitionState(Recording);

    // This number identifies the recording in queued calls, so a late finish or abandon of an
    // earlier one cannot act on this one, even for the same state.
    const quint64 recording = ++m_recordingCounter;
    m_recordingState = state;
    const QString base = stagingBase(state);
    // An abandoned recording leaves its files in the staging folder. Without this sweep they would
    // be moved into place together with the new ones.
    for (const QString &suffix : stagedSuffixes(state))
        QFile::remove(base + suffix);
    m_engine->startRecord(base, false);
    // Both tests are needed: a record may be running under another name, which would not be this
    // one.
    if (!m_engine->isRecording() || m_engine->lastRecordFileName() != base) {
        // No device, or the folder cannot be written: the recording ends at once.
        m_recordingState = 0;
        QString line = tr("Cannot write the state recording:") + quoted(QString::number(state) + QStringLiteral(".edf"));
        QString reason = FileUtilities::unwritableReason(staging);
        if (reason.isEmpty())
            reason = m_engine->recordProblem(); // no device, a rate no record holds
        if (!reason.isEmpty())
            line += QStringLiteral(" -> ") + reason;
        m_recordErrors << line;
        if (error)
            *error = line;
        publishStatus();
        emit recordsChanged();
        setRecognitionState(NotRecognizing);
        return false;
    }
    // Set only once the record is known to run, since it marks the engine's record as the
    // recogniser's own and lets the handlers below act.
    m_ownRecordOpen = true;
    m_finishQueued = false;
    m_recordingConnections
        << connect(m_engine, &CortexCore::recordDurationChanged, m_engine,
                   [this, state](float seconds) { onRecordDuration(state, seconds); }, Qt::DirectConnection)
        << connect(m_engine, &CortexCore::recordStopped, m_engine,
                   [this, recording] {
                       // Someone else ended the record: the recording is interrupted.
                       if (!m_ownRecordOpen)
                           return;
                       m_ownRecordOpen = false;
                       // Taken here and passed along by value, because another record may have
                       // started by the time the queued call runs.
                       const QString reason = m_engine->recordStopReason();
                       QMetaObject::invokeMethod(
                           this, [this, recording, reason] { abandonStateRecording(recording, reason); },
                           Qt::QueuedConnection);
                   },
                   Qt::DirectConnection);
    emit stateRecordingStarted(state);
    return true;
}

void Portal::onRecordDuration(int state, float seconds)
{
    // Inside the engine's block step: the stop and the check run from the event loop.
    if (!m_ownRecordOpen)
        return;
    if (seconds >= MinimumRecordSeconds) {
        // Duration signals can keep coming until the event loop runs the queued call; the flag
        // makes sure that one finish is queued per recording.
        if (!m_finishQueued) {
            m_finishQueued = true;
            const quint64 recording = m_recordingCounter;
            QMetaObject::invokeMethod(this, [this, recording] { finishStateRecording(recording); },
                                      Qt::QueuedConnection);
        }
        return;
    }
    // Truncated, so 4.25 s reports 42. Values of 100 and above are not sent, because the branch
    // above returns first.
    emit recordProgress(int(seconds * 100.0f / MinimumRecordSeconds));
}

void Portal::finishStateRecording(quint64 recording)
{
    // Between queuing and this call the recording may have been reset, replaced by a new one or
    // stopped by someone else; in each case there is nothing left to finish.
    if (recording != m_recordingCounter || !m_ownRecordOpen)
        return;
    const int state = m_recordingState;
    // Lowered before the stop for the same reason as in endOwnRecording(): this stop is not an
    // interruption. The record is stopped before its files are moved.
    m_ownRecordOpen = false;
    m_engine->stopRecord();
    const QString base = stagingBase(state);
    const QString target = m_folder + QString::number(state);
    // If no staged .edf exists, the whole exchange is skipped and the earlier recording keeps its
    // files.
    if (QFile::exists(base + QStringLiteral(".edf"))) {
        // The new recording's files, and those attached to it while it ran, replace all of the
        // earlier one's.
        const QStringList staged = stagedSuffixes(state);
        // Removes just the suffixes the new recording lacks; the shared ones are replaced by the
        // rename below. With .edf, .log and .txt in place and .edf and .log staged, .txt is
        // deleted and the other two are overwritten.
        for (const QString &suffix : stateFileSuffixes(m_folder, state)) {
            if (!staged.contains(suffix))
                QFile::remove(target + suffix);
        }
        for (const QString &suffix : staged)
            moveOver(base + suffix, target + suffix);
    }
    // The flag is already down, so this does not stop the record again: it removes staged files
    // that could not be moved and sets the recording state to 0.
    endOwnRecording();
    emit stateRecordingEnded(state);
    m_recordingConnections.clear();
    emit recordsChanged();
    checkRecords();
    setRecognitionState(NotRecognizing);
}

QString Portal::interruptedText(int state)
{
    return tr("The state recording was stopped before it was complete:")
           + quoted(QString::number(state) + QStringLiteral(".edf"));
}

void Portal::abandonStateRecording(quint64 recording, const QString &stopReason)
{
    // A reset in the meantime has set the recording state to 0 and made its own report, so the
    // interruption is not reported twice.
    if (recording != m_recordingCounter || m_recordingState == 0)
        return;
    const int state = m_recordingState;
    // The engine stopped the record for a file it could not write (a full disk): its reason,
    // with the state's own file name for the staging path.
    QString line = interruptedText(state);
    const QString staged = stagingBase(state);
    // The cause is added only if it mentions this recording's path. The prefix is cut off and the
    // path shortened, so a reason about "<folder>/.recording/2.edf" reads as one about "2.edf".
    if (stopReason.contains(staged)) {
        QString cause = stopReason;
        const QString prefix = QStringLiteral("Record stopped: ");
        if (cause.startsWith(prefix))
            cause.remove(0, prefix.size());
        line += QStringLiteral(" -> ") + cause.replace(staged, QString::number(state));
    }
    // Its files stay in the staging folder until this state is recorded again: whoever stopped the
    // record may still be reading them (a `stoprecord` reply sends them).
    m_recordingState = 0;
    m_recordingConnections.clear();
    // Said, or a state recorded before would look recorded anew; said once, after what the
    // recordings folder holds.
    checkRecords();
    m_recordErrors << line;
    publishStatus();
    emit stateRecordingEnded(state);
    setRecognitionState(NotRecognizing);
}

bool Portal::eraseStateRecording(int state, QString *error)
{
    const QString path = m_folder + QString::number(state);
    QFile recording(path + QStringLiteral(".edf"));
    // Without a recording there is nothing to erase, unless the folder cannot be written: then no
    // erasure could be made, and the caller learns why.
    const bool exists = recording.exists();
    const QString unwritable = exists ? QString() : FileUtilities::unwritableReason(m_folder);
    if (!exists && unwritable.isEmpty())
        return false;
    // The .edf goes first, and the companion files are removed only if that worked, so a failed
    // erasure leaves the set complete.
    const bool removed = exists && recording.remove();
    if (removed) {
        // Its log and the files attached to it go with it.
        for (const QString &suffix : stateFileSuffixes(m_folder, state))
            QFile::remove(path + suffix);
    } else {
        // This line goes to the console and the caller but not into m_recordErrors, which the
        // check below rebuilds from the folder.
        const QString line = tr("Cannot erase the state recording:") + quoted(QString::number(state) + QStringLiteral(".edf"))
                             + QStringLiteral(" -> ") + (exists ? recording.errorString() : unwritable);
        GlobalConsole::writeLine(line);
        if (error)
            *error = line;
    }
    checkRecords();
    emit recordsChanged();
    return removed;
}

// --- Training and recognition --------------------------------------------------------------------

bool Portal::startRecognition()
{
    // The answer of the check is taken before the interruption is reported, and both follow the
    // reset, which would otherwise stop the run that train() starts.
    const int interrupted = reset();
    const bool can = checkRecords();
    sayInterrupted(interrupted);
    return can && train();
}

void Portal::stopRecognition()
{
    sayInterrupted(reset());
}

bool Portal::train()
{
    // Expects a successful checkRecords() just before, which filled m_usableFiles. Builds a new
    // pipeline for each run instead of reusing the old one, whose thread may still be busy.
    m_recordingConnections.clear();
    m_trainingErrors.clear();
    releaseFinishedPipelines();

    auto pipeline = std::make_unique<Pipeline>();
    // With DistanceValue at 60 the factor is 3.0; the lower bound of 0.5 would take effect for
    // values under 10.
    const float thresholdFactor = qMax(0.5f, float(DistanceValue) / 20.0f);
    pipeline->processor = std::make_unique<PortalProcessor>(ComponentCount, thresholdFactor, Neighbours, MinimumRate,
                                                            m_deviceChannels, ProcessorMode);
    pipeline->preprocessor =
        std::make_unique<PortalPreprocessor>(LowFrequency, HighFrequency, PortalPreprocessor::CanyonKnn);
    pipeline->trainingSource =
        std::make_unique<OfflineDataSource>(int(m_deviceRate), StackSeconds, OfflineDataSource::EdfFiles);
    pipeline->configurationSource =
        std::make_unique<OfflineDataSource>(int(m_deviceRate), StackSeconds, OfflineDataSource::EdfFiles);
    // Both sources load the same files, but each keeps its own samples and replay position. On
    // failure the local pipeline is freed and m_current stays as it was.
    if (!pipeline->trainingSource->loadFiles(m_usableFiles, m_deviceChannels, MaxStates)
        || !pipeline->configurationSource->loadFiles(m_usableFiles, m_deviceChannels, MaxStates)) {
        m_trainingErrors << tr("Cannot create training file sequence");
        publishStatus();
        return false;
    }
    pipeline->machine =
        std::make_unique<LearningCSM>(pipeline->preprocessor.get(), pipeline->processor.get(),
                                      pipeline->trainingSource.get(), pipeline->configurationSource.get());
    const int channels = pipeline->trainingSource->channelCount();
    pipeline->machine->setChannelCount(channels);
    pipeline->machine->configure(WindowSeconds, StepSeconds, channels, true, false);

    const quint64 run = ++m_runCounter;
    pipeline->run = run;
    m_activeRun = run;
    // Queued with this object as context, so results from the worker thread are handled on the
    // Portal's thread. The captured run number lets the handlers tell a late result from a current
    // one.
    connect(pipeline->machine.get(), &LearningCSM::onTrainComplete, this,
            [this, run](bool ok) { onTrainingResult(run, ok); }, Qt::QueuedConnection);
    connect(pipeline->processor.get(), &Processor::newResults, this,
            [this, run](const ProcessResult &result) { onResults(run, result); }, Qt::QueuedConnection);
    connect(pipeline->machine->workerThread(), &QThread::finished, this, &Portal::releaseFinishedPipelines,
            Qt::QueuedConnection);
    // The raw pointer stays valid after the move, because the vector holds the owning pointer and
    // the object itself does not change its address.
    m_current = pipeline.get();
    m_pipelines.push_back(std::move(pipeline));

    // The state is set before the replay starts, since onTrainingResult() accepts a result only
    // while the state is Training.
    setRecognitionState(Training);
    m_current->machine->startReplay();
    return true;
}

void Portal::onTrainingResult(quint64 run, bool ok)
{
    // Only the newest run counts, and only when no reset came after its start.
    if (run != m_activeRun || m_state != Training)
        return;
    if (!ok)
        m_trainingErrors << failureText(*m_current->processor);
    m_recognising = ok;
    emit trainingFinished(ok);
    if (ok) {
        emit trainingComplete();
        // Live data is connected only after a successful training. The connection is kept with the
        // recording ones, so reset() ends it too.
        m_recordingConnections << connect(m_engine, &CortexCore::newDataByChannel, m_engine,
                                          [this](const ChannelDataVector &data) { onLiveData(data); },
                                          Qt::DirectConnection);
    } else {
        emit trainingFailed();
    }
    setRecognitionState(ok ? Recognizing : NotRecognizing);
}

QString Portal::failureText(const PortalProcessor &processor) const
{
    const PortalProcessor::Failure &failure = processor.failure();
    // Falls back to a number counted from 1 if the index has no name: index 3 without a name reads
    // as "4".
    const QString channel = m_deviceChannelNames.value(failure.channel, QString::number(failure.channel + 1));
    QString reason;
    switch (failure.code) {
    case PortalProcessor::SilentChannel:
        reason = tr("state %1 holds a stretch without any signal on channel %2; check that the device sends "
                    "data and record that state again with the headset on")
                     .arg(failure.state)
                     .arg(channel);
        break;
    case PortalProcessor::SingularScatter:
        reason = tr("the recorded channels are identical or too alike to tell the states apart; record again "
                    "with the headset on");
        break;
    case PortalProcessor::ShortState:
    case PortalProcessor::NoWindows:
        reason = tr("the recordings are too short to learn from; record the states again");
        break;
    case PortalProcessor::ChannelWithoutDifferences:
        // A negative channel index means that no single channel is to blame, and the message then
        // speaks of the recordings as a whole.
        reason = failure.channel >= 0
                     ? tr("channel %1 shows no difference between the states; check its electrode and record the "
                          "states again")
                           .arg(channel)
                     : tr("the recordings show no difference between the states; record them again");
        break;
    case PortalProcessor::StatesAlike: {
        QStringList rates;
        // Rates and classes are matched by index, and a rate is shown as a rounded percentage:
        // 0.666 gives "67 %".
        for (int c = 0; c < failure.rates.size(); ++c)
            rates << tr("state %1: %2 %").arg(processor.classes().value(c)).arg(qRound(failure.rates[c] * 100.0f));
        reason = tr("the states are too alike to tell apart (recognised in their own recordings: %1); record them "
                    "again, each one held steady and unlike the others")
                     .arg(rates.join(QStringLiteral(", ")));
        break;
    }
    default:
        reason = tr("the classifier cannot be computed from these recordings; record the states again");
        break;
    }
    return tr("Training failed (code %1): %2").arg(failure.code).arg(reason);
}

void Portal::onLiveData(const ChannelDataVector &data)
{
    // Inside the engine's block step: no locking getter of the engine may be called here.
    if (!m_recognising || !m_current || data.isEmpty())
        return;
    // The first channel sets the length; a block with channels of unequal length is dropped whole.
    // The samples are laid out channel after channel, so two channels of three samples become a1
    // a2 a3 b1 b2 b3.
    const int samples = data[0].size();
    QVector<float> concatenated;
    concatenated.reserve(data.size() * samples);
    for (const QVector<float> &channel : data) {
        if (channel.size() != samples)
            return;
        concatenated += channel;
    }
    // A block of another channel count than the trained one is dropped by the machine.
    m_current->machine->addLiveData(concatenated, samples);
}

void Portal::onResults(quint64 run, const ProcessResult &result)
{
    // Drops results of older or reset runs and those without a class. The last state is not
    // cleared by a reset, so status() goes on showing the last one recognised.
    if (run != m_activeRun || !result.contains(QStringLiteral("Class")))
        return;
    m_lastState = int(result.value(QStringLiteral("Class")));
    publishStatus();
    emit stateRecognized(m_lastState);
}

void Portal::releaseFinishedPipelines()
{
    // A pipeline whose worker thread still trains stays until that thread has ended.
    auto finished = [this](const std::unique_ptr<Pipeline> &pipeline) {
        // The current pipeline is kept even after its thread has ended, because live data still
        // goes through its machine. It can be freed once a newer run has taken its place in
        // m_current.
        return pipeline.get() != m_current && !pipeline->machine->workerThread()->isRunning();
    };
    m_pipelines.erase(std::remove_if(m_pipelines.begin(), m_pipelines.end(), finished), m_pipelines.end());
}
