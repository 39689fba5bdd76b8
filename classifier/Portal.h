#pragma once

#include "classifier/Processor.h"
#include "core/common/ResultRecords.h"
#include "toolkit/helpers/ConnectionHelper.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

class CortexCore;
class LearningCSM;
class OfflineDataSource;
class PortalPreprocessor;
class PortalProcessor;

// The mental-state recogniser: records up to four states of the running device ("<n>.edf" and
// "<n>.log" in the recordings folder), checks the recordings, trains a classifier by replaying
// them on a worker thread and then recognises the state of every complete live window (every
// 0.5 s of data).
//
// Threads: the recogniser lives on the engine's thread (the GUI thread). Its device-start,
// duration and live handlers are connected directly to the engine; the duration and live
// handlers run inside the engine's block step, under its data lock, and call none of the
// engine's locking getters. status() may be called from any thread.
//
// A state is recorded into a staging folder inside the recordings folder and moved into place
// when it reaches 10 s, so an interrupted recording never replaces the earlier one. Only the
// newest training run counts, and only when no reset came after its start.
class Portal : public QObject
{
    Q_OBJECT
public:
    enum RecognitionState { NotRecognizing = 0, Recording = 1, Training = 2, Recognizing = 3 };
    Q_ENUM(RecognitionState)

    // The members of the API's status object, taken together.
    struct Status {
        RecognitionState recognitionState = NotRecognizing;
        bool isRecognizing = false;
        bool canBeTrained = false;
        int maxStates = 0;
        QList<int> recordedStates;
        int lastState = -1;
        // The record errors followed by the training errors.
        QStringList trainingError;
        QString recordsFolder;
    };

    static constexpr float MinimumRecordSeconds = 10.0f;
    static constexpr int MaxStates = 4;
    static constexpr int DistanceValue = 60;
    static constexpr int ComponentCount = 4;
    // Inside the recordings folder; not a state file, so the check never lists it.
    static inline const QString StagingFolderName = QStringLiteral(".recording");

    Portal(CortexCore *engine, QObject *parent = nullptr);
    ~Portal() override;

    // Reset, then "/" separators and a trailing "/", the folder created, the recordings checked.
    void setRecordsFolder(QString path);
    // Records state 1..4 for 10 s; other numbers are ignored. False when the recording could
    // not start, with the status's error line (and the system's reason where the folder cannot
    // be written) in `error`.
    Q_INVOKABLE bool startStateRecording(int state, QString *error = nullptr);
    // Whether "<n>.edf" existed and was removed. One that cannot be removed stays with its log and
    // attached files, and its error line (with the system's reason) is in `error` and the console;
    // so does the reason of a recordings folder that cannot be written when there is no recording.
    Q_INVOKABLE bool eraseStateRecording(int state, QString *error = nullptr);
    // Reset, check, train; false when the check fails or the files cannot be loaded.
    Q_INVOKABLE bool startRecognition();
    Q_INVOKABLE void stopRecognition();
    // Returns can-be-trained.
    bool checkRecords();

    RecognitionState recognitionState() const { return m_state; }
    bool isRecognizing() const { return m_recognising; }
    bool canBeTrained() const { return m_canBeTrained; }
    int maxStates() const { return MaxStates; }
    int lastState() const { return m_lastState; }
    QList<int> recordedStates() const { return m_recordedStates; }
    QStringList recordErrors() const { return m_recordErrors; }
    QStringList trainingErrors() const { return m_trainingErrors; }
    QString recordsFolder() const { return m_folder; }
    // Any thread: one consistent snapshot.
    Status status() const;

    // The classifier of the newest training run (null before the first); for tests.
    PortalProcessor *currentProcessor() const;
    LearningCSM *currentMachine() const;

signals:
    void recognitionStateChanged(Portal::RecognitionState state);
    void recordsChanged();
    void canTrainChanged(bool can);
    void stateRecordingStarted(int state);
    void stateRecordingEnded(int state);
    // Emitted inside the engine's block step (under its data lock): a receiver connected directly
    // must not call the engine's locking getters.
    void recordProgress(int percent);
    void trainingFinished(bool trained);
    void trainingComplete();
    void trainingFailed();
    void stateRecognized(int state);

private:
    // The objects of one training run.
    struct Pipeline;

    // Ends what runs; the state whose recording it cut short, or 0.
    int reset();
    // A state recording cut short says so, after whatever re-check followed.
    void sayInterrupted(int state);
    bool train();
    void onDeviceStarted();
    void onRecordDuration(int state, float seconds);
    void finishStateRecording(quint64 recording);
    // `stopReason`: the engine's, taken as the record stopped.
    void abandonStateRecording(quint64 recording, const QString &stopReason);
    // Stops the engine's record when it is the recogniser's, and removes its staging files.
    void endOwnRecording();
    void onTrainingResult(quint64 run, bool ok);
    // What the user reads about a failed training: its code and what to do.
    QString failureText(const PortalProcessor &processor) const;
    void onResults(quint64 run, const ProcessResult &result);
    void onLiveData(const ChannelDataVector &data);
    void setRecognitionState(RecognitionState state);
    void publishStatus();
    void releaseFinishedPipelines();
    QString stagingBase(int state) const;
    // The suffixes (".edf", ".log", ".txt" ...) of every file of a state in the folder: the
    // record's own and those attached to it.
    static QStringList stateFileSuffixes(const QString &folder, int state);
    // The record error of a state recording that something else cut short.
    static QString interruptedText(int state);
    QStringList stagedSuffixes(int state) const { return stateFileSuffixes(m_folder + StagingFolderName, state); }

    float m_deviceRate = 0.0f;
    int m_deviceChannels = 0;
    QStringList m_deviceChannelNames;
    bool m_canBeTrained = false;
    ConnectionHelper m_recordingConnections;
    ConnectionHelper m_deviceConnection;
    int m_lastState = -1;
    bool m_recognising = false;
    QString m_folder;
    CortexCore *m_engine;
    QStringList m_recordErrors;
    QStringList m_trainingErrors;
    QStringList m_usableFiles;
    QList<int> m_recordedStates;
    RecognitionState m_state = NotRecognizing;

    std::vector<std::unique_ptr<Pipeline>> m_pipelines;
    Pipeline *m_current = nullptr;
    quint64 m_runCounter = 0;
    quint64 m_activeRun = 0; // 0: no run counts

    // The state recording in progress.
    int m_recordingState = 0;
    quint64 m_recordingCounter = 0;
    bool m_ownRecordOpen = false;
    bool m_finishQueued = false;

    mutable std::mutex m_statusMutex;
    Status m_status;
};

Q_DECLARE_METATYPE(Portal::RecognitionState)
