#pragma once

#include "core/algorithms/CustomBCIAlgorithm.h"
#include "core/algorithms/FormulaStop.h"
#include "core/common/ResultRecords.h"
#include "core/common/SharedHistory.h"
#include "core/engine/DeviceFinder.h"
#include "core/engine/GrabClients.h"
#include "core/engine/OwnedMutex.h"
#include "core/engine/RecordLog.h"
#include "core/engine/RecordWriteBack.h"
#include "core/engine/SampleRing.h"
#include "core/engine/SpectrumHistory.h"
#include "devices/DeviceInfo.h"
#include "devices/MontageChannel.h"
#include "records/EDFRecordLength.h"
#include "toolkit/helpers/ConnectionHelper.h"

#include <QBluetoothDeviceInfo>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QTimer;

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class AbstractFilter;
class BleDiscoveryController;
class EDFWriter;
class GeneratorVirtualDevice;
class KorvantisDevice;
class NumericTableCSV;
class OwnerThreadCalls;
template <typename Batch>
class RecordWriterThread;
class SpectrumAnalyzer;
class SpectrumFile;
class VirtualDevicesSettings;
struct MetaIndex;

// The engine: every block a device delivers is buffered, re-referenced into the montage
// channels, filtered, analysed into spectra, rhythm powers, signal quality and the two
// mental-state indexes, run through the custom algorithms, queued for data-grab clients and
// emitted (addDataChannelWise).
//
// Threads. The engine lives on the GUI thread, which runs the block step. Two locks guard what
// other threads (the API's connection threads) read:
// - the data lock (non-recursive) guards the buffers, histories, analysers, indexes and current
//   values. The block step holds it from start to end, its emissions of newDataByChannel,
//   newSignalQuality, recordDurationChanged and newCortexDataResult included: a receiver
//   connected directly must not call an operation that takes it (the getters and drains marked
//   "data lock" below); debug builds stop on that mistake.
// - the settings lock, a short leaf lock, guards the montage, the filter and spectrum settings,
//   the sample rate, the storage time and the algorithm list. The engine's thread is their only
//   writer; the getters of them may be called from anywhere, directly connected receivers
//   included.
// Operations that change state run on the engine's thread: called from another thread they are
// handed to it and the caller waits (onEngineThread). The record's files are written on a thread
// of their own (see m_recordWriter).
//
// One rule for everything read across threads: it is copied under its lock (the getters return
// values, never references), and the engine never touches a container guarded by a lock through
// a non-const access outside that lock. Qt's containers are implicitly shared: a reader's copy
// shares the engine's storage, and a non-const access (operator[], begin(), data()) on the
// engine's side detaches it, rewriting the member while another thread reads it. Outside the lock
// the engine reads through at(), constBegin() or std::as_const.
class CortexCore : public QObject
{
    Q_OBJECT
public:
    enum MetaIndexes { Meditation = 0, Concentration = 1 };
    Q_ENUM(MetaIndexes)

    // Milliseconds; replaceable so tests can drive the time stamps and time-outs.
    using Clock = std::function<qint64()>;

    static constexpr float DefaultLPF = 40.0f;
    static constexpr float DefaultHPF = 2.0f;
    static constexpr float DefaultBSF = 50.0f;
    static constexpr float DefaultBSF2 = 0.0f;
    static constexpr int DefaultFilterOrder = 4;
    static constexpr int MinimumFilterOrder = 1;
    static constexpr int MaximumFilterOrder = 8;
    static constexpr float NotchBandwidthHz = 1.0f;
    static constexpr float DefaultStorageTimeSeconds = 10.0f;
    // The API offers up to an hour; the rings grow only as samples arrive (an hour at 64 channels
    // and 1000 Hz holds 0.9 GiB per kind of ring).
    static constexpr int MaximumStorageTimeSeconds = 3600;
    static constexpr int RhythmHistoryLimit = 10000;
    // Only channels whose signal quality is above this feed the indexes.
    static constexpr int IndexQualityThreshold = 80;
    static constexpr int DefaultSpectrumIntervalMs = 1000;
    // How often an open record looks whether its files are still there.
    static constexpr int RecordWatchMs = 1000;

    // Column names of the record's KVD table (the two bare suffixes are not used).
    static inline const QString KvdTimestamp = QStringLiteral("timestamp");
    static inline const QString KvdMeditation = QStringLiteral("meditation");
    static inline const QString KvdMeditationMin = QStringLiteral("meditation_thr_min");
    static inline const QString KvdMeditationMax = QStringLiteral("meditation_thr_max");
    static inline const QString KvdMinSuffix = QStringLiteral("_thr_min");
    static inline const QString KvdMaxSuffix = QStringLiteral("_thr_max");
    static inline const QString KvdConcentration = QStringLiteral("concentration");
    static inline const QString KvdConcentrationMin = QStringLiteral("concentration_thr_min");
    static inline const QString KvdConcentrationMax = QStringLiteral("concentration_thr_max");
    static inline const QString KvdSpectrumPower = QStringLiteral("spectrum_power");

    explicit CortexCore(QObject *parent = nullptr);
    ~CortexCore() override;

    // --- Per-block processing (engine's thread; data lock) ---
    CortexDataResult addDataChannelWise(const QVector<QVector<float>> &block);
    // The channels one after another, size / active channel count samples each.
    CortexDataResult addData(const QVector<float> &data);
    // Signal quality 0..100 of a channel from its spectrum amplitude; not a number gives 0.
    static int signalQualityOfAmplitude(float amplitude);

    // --- Data-grab mode and grabs (data lock) ---
    // While the mode is on the block step keeps one history of each kind (samples filtered and
    // unfiltered, spectra, rhythms, each index) for every client. A grab answers a client with
    // what came since that client's own previous grab of that kind (its first: everything held),
    // at most what the history holds, and moves its position on; no client takes anything from
    // another. A client costs its positions only.
    using GrabClient = GrabClients::Client;
    static constexpr GrabClient NoGrabClient = GrabClients::None;
    void enableDataGrabMode(bool enable);
    bool isDataGrabModeEnabled() const { return m_dataGrabMode.load(); }
    GrabClient openGrabClient();
    // Forgets the client's positions; its grabs afterwards answer everything held.
    void closeGrabClient(GrabClient client);
    int grabClientCount() const;
    ChannelDataVector grabFilteredData(GrabClient client);
    ChannelDataVector grabOriginalData(GrabClient client);
    QVector<TimestampedData> grabSpectrumData(GrabClient client);
    QVector<QVector<StandartRhythmSample>> grabLastStandartRhythms(GrabClient client);
    QVector<RhythmNormSample> grabMetaIndexData(int index, GrabClient client);

    // --- Copies of the block step's data (data lock) ---
    ChannelDataVector getFilteredData() const;
    ChannelDataVector getRawData() const;
    ChannelDataVector getRawDeviceData() const;
    QList<int> getSignalQuality() const;
    QVector<StandartRhythmSample> getLastStandartRhythms() const;
    // The spectrum history a grab of the client would answer, its position left as it is (the
    // whole history for NoGrabClient).
    QVector<TimestampedData> getSpectrumData(GrabClient client = NoGrabClient) const;
    ChannelDataVector getLastSpectrum() const;
    RhythmNormSample getLastMetaIndexResult(int index) const;
    float getCurrentMetaIndexLevel(int index) const;
    // The latest result of every custom algorithm by name.
    QMap<QString, double> customValues() const;

    // --- Settings (settings lock; callable from anywhere) ---
    float getLPF() const;
    float getHPF() const;
    float getBSF() const;
    float getBSF2() const;
    int getLPFOrder() const;
    int getHPFOrder() const;
    void getFilters(float &lpf, float &hpf, float &bsf, float &bsf2) const;
    int getStorageTimeSeconds() const;
    float getCurrentDeviceFrequency() const;
    float getSpectrumFrequencyStep() const;
    float getSpectrumWindowSeconds() const;
    float getSpectrumWindowStepSeconds() const;
    float getSpectrumHanningPercent() const;
    QVector<float> getCurrentSpectrumFrequencies() const;
    QList<MontageChannel> getCurrentMontage() const;
    QStringList getCurrentMontageChannelNames() const;
    int getMontageChannelIndex(const QString &name) const;
    // Shared with the engine: an algorithm removed meanwhile stays valid while a caller holds it.
    QList<std::shared_ptr<CustomBCIAlgorithm>> getCustomAlgoritms() const;

    // --- Filters and montage (run on the engine's thread) ---
    // Frequencies below 0 become 0 (filter off); orders are kept within 1..8. With `recreate`
    // the chains are rebuilt at once, otherwise at the next rebuild.
    void setLPF(float hz, bool recreate);
    void setHPF(float hz, bool recreate);
    void setBSF(float hz, bool recreate);
    void setBSF2(float hz, bool recreate);
    void setLPFOrder(int order, bool recreate);
    void setHPFOrder(int order, bool recreate);
    void setFilters(float lpf, float hpf, float bsf, float bsf2);
    // False, and no change, when the count differs from the montage's.
    bool setMontageChannelNames(const QStringList &names);
    // Montage indexes of comma-separated channel names (case ignored); unknown names skipped.
    QVector<int> channelIndexesFromNameString(const QString &names) const;
    // Ring length from the next block on; no rebuild. Values outside 1..MaximumStorageTimeSeconds
    // are refused (false, a console line).
    bool setStorageTimeSeconds(int seconds);
    void setDataFolder(const QString &folder);

    // --- Spectra and indexes (run on the engine's thread) ---
    // One analyser per montage channel with the five standard rhythm bands.
    bool startSpectrumCalculation(float windowSeconds, float stepSeconds, float taperPercent);
    // Index 0 meditation, 1 concentration: its channels and a fresh normaliser.
    bool startMetaIndexMetering(int index, QVector<int> channels, float low, float top,
                                float lowMin, float lowMax, float topMin, float topMax,
                                int historySize, int historySizeLow, int historySizeTop,
                                int smoothing, bool limitTo100);
    bool startMetaIndexMetering(int index, const QString &channelNames, float low, float top,
                                float lowMin, float lowMax, float topMin, float topMax,
                                int historySize, int historySizeLow, int historySizeTop,
                                int smoothing, bool limitTo100);

    // --- Custom algorithms (run on the engine's thread) ---
    // The engine owns an added algorithm; a null pointer is ignored. A formula whose text this
    // engine switched off before stays off (CustomMathAlgorithm).
    void addCustomBCIAlgorithm(CustomBCIAlgorithm *algorithm);
    // Takes out the first algorithm of that name (its last value stays among the current values).
    bool removeCustomBCIAlgorithm(const QString &name);
    // Takes out every algorithm and empties the current values.
    void clearCustomBCIAlgorithms();

    // --- Devices (run on the engine's thread) ---
    // Starts the device of the record with the montage (empty: one channel per channel name)
    // and the channel count (below 0: the record's preferred count; for a record with channel
    // modes, below 1 the preferred count and an unknown count the largest mode).
    Q_INVOKABLE bool startDevice(DeviceInfo info, QList<MontageChannel> montage, int channelCount);
    void stopDevice();
    // A made-up device without a device object: `channels` montage channels "0", "1", ... (or
    // the given names) at `rate`, so blocks can be fed with addDataChannelWise.
    bool createDevice(int channels, float rate);
    bool createDevice(const QStringList &names, float rate);
    bool isDeviceStarted() const { return m_deviceStarted.load(); }
    // Any thread; null once the device is gone.
    QPointer<KorvantisDevice> currentDevice() const;
    DeviceInfo getCurrentDevice() const;
    DeviceInfo currentDeviceInfo() const { return getCurrentDevice(); }

    // --- Device search (run on the engine's thread) ---
    // Stops the current device, offers the enabled virtual devices (generator, then EDF player)
    // and starts a 15000 ms Bluetooth search. Always true.
    bool startDeviceSearch();
    void stopDeviceSearch();
    // Not offered: false.
    bool startDeviceBySerialNumber(const QString &serial, QList<MontageChannel> montage);
    // Binds the generator to the settings (may be null); applied at once and on every change.
    void setVirtualDeviceSettings(VirtualDevicesSettings *settings);
    bool isSearchingDevices() const { return m_searching.load(); }
    // The records found since the last search began, in the order found; any thread.
    QList<DeviceInfo> getFoundDevices() const;
    int getDeviceCount() const;
    QList<KorvantisDevice *> getDeviceList() const;
    int getBatteryLevel() const { return m_batteryLevel.load(); }

    // --- Recording (run on the engine's thread) ---
    // Closes a running record and opens a new file set at `path` (empty: the data folder and
    // the time); `full` false writes the EDF file alone. Nothing opens without a sample rate or
    // when the EDF file cannot be written.
    void startRecord(QString path = QString(), bool full = true);
    // Closes the set; the paths of the files written: ".edf", ".raw.bdf", ".spectrum", ".log",
    // ".kvd", then the attached files.
    QStringList stopRecord();
    bool pauseRecord();
    // Logs the pause under `label` ("PAUSED" when empty) and annotates it.
    bool continueRecord(QString label = QString());
    void enableRecordKVD(bool enable);
    void enableRecordRawEDF(bool enable);
    void enableRecordSpectrum(bool enable);
    bool isRecording() const { return m_isRecording.load(); }
    bool isRecordPaused() const { return m_isRecordPaused.load(); }
    QString lastRecordFileName() const;
    float currentRecordDuration() const;
    // Why the last startRecord opened no record; empty when it opened one.
    QString recordProblem() const;
    // "Record stopped: <reason>" when the program stopped the last record itself (a file that
    // cannot be written, a changed layout); empty when it runs or was stopped as asked.
    QString recordStopReason() const;
    // The files of that record, as a stop would have listed them; empty with the reason.
    QStringList recordStoppedFiles() const;

    // --- Record log, annotations and attached files ---
    // A line of the record's ".log" file (an invalid time means now on the record's clock, see
    // recordTimeMs); any thread.
    bool addLogItem(QVariant value, QString name, QDateTime time = QDateTime());
    // Logs the text and annotates the EDF record (transliterated); the onset used or -1.
    int addAnnotation(QString text, int onsetMs = -1, int durationMs = 0);
    // Writes "<record>.<extension>" beside the current or last record; any thread.
    bool addFileToRecord(QString extension, QByteArray data);

    // `clock` gives the time stamps of samples, log lines and files (milliseconds since the
    // epoch); `steadyClock` the durations and intervals, which a change of the wall clock must
    // not stretch or stop (SteadyClock). Without a steady clock of its own a test's clock serves
    // both.
    void setClock(Clock clock, Clock steadyClock = Clock());

signals:
    void deviceFound(DeviceInfo info);
    void deviceLost(DeviceInfo info);
    void deviceSearchStarted();
    void deviceSearchFinished();
    void deviceStarting();
    void deviceStarted();
    void deviceStartedInfo(DeviceInfo info);
    void deviceStopped();
    void deviceBatteryLevelUpdated(int value);
    void montageChanged();
    void recordStarted(QString path);
    void recordPaused();
    void recordContinued();
    void recordStopped(QStringList paths, float durationSeconds);
    void isRecordingChanged(bool isRecording);
    void recordDurationChanged(float seconds);
    void newData(QList<float> sampleWiseData, int channels);
    void newChannelWiseData(QList<float> channelWiseData, int channels);
    void newDataByChannel(ChannelDataVector data);
    void newAnnotation(QString ann, int t);
    void newSignalQuality(QList<int> quality);
    void newCortexDataResult(CortexDataResult result);
    void dataRecreated();
    void newImpedances(QList<double> impedances);
    void stateRecordStarted(int index);
    void stateRecordStopped(int index);
    void stateRecognized(int index);

protected:
    // Appends the samples and keeps the newest maximumLength of them (below 0 counts as 0),
    // moving the kept tail to the front so the storage is reused. The engine's own rings are
    // SampleRings, which keep the same samples without moving them.
    static void appendAndCropDataVector(QVector<float> &buffer, const QVector<float> &samples,
                                        int maximumLength);

    // Copies the engine's filter settings into every montage channel, empties the filtered and
    // grab buffers and the spectrum history, builds every channel's chain anew, resizes the
    // device buffers and the quality list, refreshes the custom algorithms' channels, annotates
    // an open record and emits dataRecreated. Nothing happens without a montage.
    void recreateDataAndFilters();

    // Runs `work` on the engine's thread and returns its result; from another thread the caller
    // waits. When the engine goes away first, the work is dropped and a default result returned.
    template <typename Work>
    auto onEngineThread(Work &&work) -> decltype(work());

    // Stores the montage of a starting device with its channel count and rate, empties the
    // per-montage-channel raw buffers and rebuilds the filters.
    void installMontage(const QList<MontageChannel> &montage, int activeChannelCount,
                        float sampleRate);
    // The montage built when a device is started without one: one channel per name.
    QList<MontageChannel> defaultMontage(const QStringList &channelNames) const;

    void setIsRecording(bool recording);
    // Queued: remembers the name and the montage and searches until the device is found and
    // started again with that montage.
    void reconnectToDevice(const QString &name);
    // An open record cannot take a new channel or spectrum layout, nor go on when its files
    // cannot be written: it is closed first, with the reason on the console, in the program's
    // log, in its own log and in recordProblem().
    void stopRecordBecause(const QString &reason);
    void setRecordProblem(const QString &problem, const QString &stopReason, const QStringList &stoppedFiles = {});
    // The first file of the open record that failed to take its data, with the reason (writer
    // thread).
    QString recordWriteFailure() const;
    bool recordTakesChannels(const QStringList &names, float sampleRate) const;

    // Hands the block's share of the record (EDF and raw BDF data, the spectrum row, the KVD row)
    // to the record's writer thread. Called once per accepted block under the data lock, after
    // the result is complete.
    void writeBlockToRecord(const ChannelDataVector &filtered, const ChannelDataVector &rawMontage,
                            const QVector<StandartRhythmSample> &rhythmSamples,
                            const CortexDataResult &result);
    // The annotation a filter rebuild adds to an open record: "LP:40.0;HP:2.0;BS:50.0;" with the
    // orders in parentheses when not 4 and "BS2:..;" when a second notch is on.
    QString filterAnnotationText() const;

    qint64 currentTimeMs() const;
    qint64 steadyTimeMs() const;
    // The record's clock: the wall clock read once at the record's start, plus the steady time
    // since. The times written into a record rise with its data whatever the wall clock does.
    qint64 recordTimeMs() const;
    qint64 recordTimeAt(qint64 steadyMs) const;
    int ringLength() const;
    QStringList montageChannelNames() const;

    // --- Data written by the block step (data lock) ---
    QMap<QString, double> m_currentValues;
    // Rings of the newest samples: per device channel, per montage channel unfiltered and
    // filtered, and the data-grab histories of both (each at most the ring length).
    SampleRings m_rawDeviceBuffers;
    SampleRings m_rawMontageBuffers;
    SampleRings m_grabRawBuffers;
    SampleRings m_filteredBuffers;
    SampleRings m_grabFilteredBuffers;
    SpectrumHistory m_spectrumHistory;
    QList<int> m_signalQuality;
    SharedHistory<QVector<StandartRhythmSample>> m_rhythmHistory;
    // Where each grab client stands in the histories.
    GrabClients m_grabClients;
    QVector<StandartRhythmSample> m_lastRhythms;
    std::vector<std::unique_ptr<MetaIndex>> m_metaIndexes;
    std::vector<std::unique_ptr<SpectrumAnalyzer>> m_analysers;
    // What the analysers were last asked for (window, step, taper; empty until then), and the
    // channels and rate they were made for: a device's montage gets its analysers with it.
    QVector<float> m_spectrumRequest;
    QStringList m_analysersChannels;
    float m_analysersRate = 0.0f;
    mutable OwnedMutex m_dataMutex;

    // --- Settings (written on the engine's thread under the settings lock) ---
    QList<MontageChannel> m_montage;
    int m_activeChannelCount = 0;
    float m_sampleRate = 0.0f;
    float m_lpf = DefaultLPF;
    float m_hpf = DefaultHPF;
    float m_bsf = DefaultBSF;
    float m_bsf2 = DefaultBSF2;
    int m_lpfOrder = DefaultFilterOrder;
    int m_hpfOrder = DefaultFilterOrder;
    float m_storageTimeSeconds = DefaultStorageTimeSeconds;
    QString m_dataFolder;
    float m_spectrumFrequencyStep = 0.0f;
    float m_spectrumWindowSeconds = 0.0f;
    float m_spectrumStepSeconds = 0.0f;
    float m_spectrumTaperPercent = 0.0f;
    QVector<float> m_spectrumFrequencies; // the first analyser's bin frequencies
    QList<std::shared_ptr<CustomBCIAlgorithm>> m_customAlgorithms;
    mutable std::mutex m_settingsMutex;

    // --- Engine's thread only ---
    std::vector<std::vector<std::unique_ptr<AbstractFilter>>> m_filterChains;
    // Formula texts switched off, with the reason: the algorithm list is rebuilt whenever any
    // definition changes, and a formula stays off until its own text does or its time to be
    // tried again comes.
    QHash<QString, FormulaStop> m_stoppedFormulas;
    std::atomic<bool> m_dataGrabMode{false};
    // Reasons for refusing blocks already reported since the montage last changed.
    int m_reportedRefusals = 0;
    Clock m_clock;
    Clock m_steadyClock;

    // --- Device ---
    FoundDevices m_foundDevices;
    QPointer<GeneratorVirtualDevice> m_generator;
    QPointer<VirtualDevicesSettings> m_virtualSettings;
    BleDiscoveryController *m_discovery = nullptr;
    ConnectionHelper m_discoveryConnections;
    ConnectionHelper m_virtualDeviceConnections;
    std::atomic<bool> m_searching{false};
    // Counts searches, so reports of an earlier search are recognised.
    std::atomic<quint64> m_searchNumber{0};
    std::atomic<int> m_batteryLevel{-1};
    // Counts starts, so a start loop knows when a later start took over.
    quint64 m_startAttempt = 0;
    // The start whose device has yet to continue the paused record (0: none).
    quint64 m_recordResumeAttempt = 0;
    KorvantisDevice *m_currentDevice = nullptr; // written under the settings lock
    QList<MontageChannel> m_reconnectMontage;
    int m_reconnectChannelCount = -1;
    // Start loops running on the engine's thread (a restart waits until none runs, so starts never
    // nest inside each other's event processing).
    int m_startLoopDepth = 0;
    DeviceInfo m_currentDeviceInfo;
    QString m_startingDeviceName;
    QString m_reconnectName;
    // The device that ran and was lost (or sent at a wrong rate) until it runs again: only its
    // failed connections lead to another search, a device that never ran is given up.
    QString m_lostDeviceName;
    // The player's file as it was when the player was last not offered (path, size, time of
    // change); empty once it is offered.
    QString m_refusedPlayerFile;
    qint64 m_lastSearchStartMs = 0; // steady clock
    // Searches stopped by stopDeviceSearch: a lost device's search waiting for its turn is
    // called off by a stop that came meanwhile.
    quint64 m_searchStops = 0;
    std::atomic<bool> m_deviceStarted{false};
    ConnectionHelper m_deviceConnections;

    // --- Record (opened and closed by the recording control) ---
    std::atomic<bool> m_isRecording{false};
    std::atomic<bool> m_isRecordPaused{false};
    // The pause was made for a device that stopped or went silent, not by the user: only such a
    // pause is continued when a device runs again.
    bool m_recordPausedForDevice = false;
    qint64 m_pauseStartMs = 0; // steady clock
    // When the record last took data (its start, its continuation or its latest block), on the
    // steady clock: a device that went silent paused it from then.
    qint64 m_recordDataSteadyMs = 0;
    // The record's clock (recordTimeMs): read by any thread that writes a log line.
    std::atomic<qint64> m_recordStartMs{0};
    std::atomic<qint64> m_recordStartSteadyMs{0};
    qint64 m_recordClockOffsetMs = 0; // the wall clock's distance from it when last looked at
    // Looks once a second whether the record's files are still there and the wall clock where it
    // was, and tries again to write back removed files of a stopped record.
    QTimer *m_recordWatch = nullptr;
    RecordWriteBack m_writeBack;
    // EDF files of records stopped by a failure whose side files are cut to them once every file
    // is written back (see cutSideFiles).
    QStringList m_sideFilesToCut;
    std::atomic<int> m_recordDuration{0};
    qint64 m_recordSamples = 0; // per channel, handed to the writer since the record started
    bool m_recordRaw = false;
    bool m_recordKvd = true;
    bool m_recordSpectrum = true;
    // The open record's KVD table, as kvdHeaders lays it out: the time, six columns a channel,
    // the two indexes with their thresholds and the mean amplitude, then a column for each
    // custom algorithm's name. Cells go by position: the names are the user's and may repeat.
    int m_kvdChannelCount = 0;
    QHash<QString, int> m_kvdAlgorithmColumns;
    int m_kvdColumnCount = 0;
    // The layout the open record's files were written with.
    QStringList m_recordChannelNames;
    float m_recordSampleRate = 0.0f;
    EDFRecordLength m_recordLength{1}; // of the record's EDF data records
    QVector<float> m_recordSpectrumLayout; // frequency step, window, taper
    RecordLog m_recordLog;
    EDFWriter *m_edfWriter = nullptr;
    EDFWriter *m_rawWriter = nullptr;
    NumericTableCSV *m_kvdTable = nullptr;
    SpectrumFile *m_spectrumFile = nullptr;
    qint64 m_lastSpectrumWriteMs = 0; // steady clock
    int m_spectrumIntervalMs = DefaultSpectrumIntervalMs;
    bool m_recordWriteFailed = false; // no more blocks go to the record; its stop is queued
    // The blocks' share of the record as the writer's thread takes it: each block's channels one
    // after another, all of one length, and its KVD row when due; the spectrum file's records as
    // they are written. Cleared after writing, the buffers keep their room for the next batch.
    struct RecordBatch {
        struct Channels {
            int channels = 0; // 0: nothing to write (no raw file, or channels of unequal length)
            int samples = 0;
        };
        struct Block {
            qint64 now = 0;
            Channels filtered;
            Channels raw;
            bool kvdRow = false;  // the next row of `kvdCells`
            int spectrumBytes = 0; // the next record of `spectrumRecords`, if any
        };
        std::vector<Block> blocks;
        QVector<float> filtered;
        QVector<float> raw;
        std::vector<uchar> spectrumRecords; // the spectrum file's records, as written
        int spectrumValuesPerChannel = 0;   // as the first of them has it
        QVector<double> kvdCells; // rows of m_kvdColumnCount cells
        void clear();
    };
    // The record's files are written on this thread. The engine's thread appends each block's
    // data there and touches a writer itself only once the writer is drained: opening and
    // closing, pause and continue, annotations.
    std::unique_ptr<RecordWriterThread<RecordBatch>> m_recordWriter;
    // Set by the writer thread when a file of the record failed to take its data, after the
    // reason; both are cleared only while the writer is drained.
    std::atomic<bool> m_recordWriterFailed{false};
    QString m_recordWriterFailure;
    QString m_recordProblem;          // both under the settings lock
    QString m_recordStopReason;
    QStringList m_recordStoppedFiles;

private:
    // Steps of addDataChannelWise, in their order.
    bool acceptsBlock(const ChannelDataVector &block);
    void reportRefusalOnce(int reason, const QString &text);
    void bufferDeviceChannels(const ChannelDataVector &block, int ring);
    ChannelDataVector buildMontageChannels(const ChannelDataVector &block, int blockLength, int ring,
                                           ChannelDataVector *rawMontageBlock);
    QVector<StandartRhythmSample> analyseSpectra(const ChannelDataVector &filtered, qint64 now,
                                                 CortexDataResult &result);
    void updateMetaIndexes(qint64 now, int ring);
    void evaluateSpectrumAlgorithms(ChannelDataVector spectra,
                                    QVector<StandartRhythmSample> rhythmSamples);
    void completeResult(const ChannelDataVector &filtered, CortexDataResult &result) const;

    // The analysers' newest spectra, in analyser order (data lock held by the caller).
    ChannelDataVector lastSpectraUnlocked() const;
    MetaIndex *metaIndex(int index) const;
    std::vector<std::unique_ptr<AbstractFilter>> buildFilterChain(const MontageChannel &channel) const;
    // Runs a setter on the engine's thread, then rebuilds when asked.
    void changeFilterSetting(const std::function<void()> &change, bool recreate);

    // Device search and start (CortexCoreDevices.cpp).
    void offerVirtualDevices();
    void onBluetoothDeviceFound(const QBluetoothDeviceInfo &bluetoothInfo);
    // Engine's thread: the device a search reported, unless a newer search began since.
    Q_INVOKABLE void takeBluetoothDevice(const QBluetoothDeviceInfo &bluetoothInfo, quint64 search);
    void addBluetoothDevice(const QBluetoothDeviceInfo &bluetoothInfo);
    void onDiscoveryFinished();
    // The next search for the lost device, every interval; a lost player whose file has not
    // changed since it was refused waits for a change instead of being refused again.
    void searchForLostDevice();
    void onDeviceConnected(const QBluetoothDeviceInfo &bluetoothInfo);
    void onDeviceConnectFailed(const QBluetoothDeviceInfo &bluetoothInfo);
    void applyGeneratorSettings();
    void applyGeneratorSignal();
    bool startDeviceAttempt(const DeviceInfo &info, const QList<MontageChannel> &montage,
                            int channelCount, quint64 attempt);
    bool runStartLoop(KorvantisDevice *device, float rate, quint64 attempt);
    // Continues an open record, marked "DISCONNECT", once per start: at the started device's first
    // block or when its start returns, whichever comes first (blocks can come before it returns).
    // A record the user paused stays paused.
    void resumeRecordOnce(quint64 attempt);
    // Pauses the open record until a device runs again, from the moment it last took data: the
    // silence before a lost device is noticed is part of the gap, not of the record.
    void pauseRecordForDevice();
    // The pause of pauseRecord, begun at the given time of the steady clock.
    bool pauseRecordFrom(qint64 steadyMs);
    // The record takes data now (started, continued, or a block written).
    void noteRecordData(qint64 steadyMs);
    // Once a second while recording: a record whose files were removed (its folder deleted) is
    // stopped, and a step of the wall clock is noted in its log. Until they are written, also
    // after the record: removed files that could not be written back yet are tried again.
    void watchRecord();
    // The reason to stop a record whose EDF file was removed; empty while it is there. The close
    // writes the removed files back from their open handles (see RecordWriteBack).
    QString recordFilesRemoved() const;
    // Why a record stops after a failed write of its files (or with its files removed): the
    // removal, the write failure, or both; empty when neither happened.
    QString recordFailureReason(const QString &writeFailure) const;
    // After a record stopped by a failed write or its removed files: its KVD table and spectrum
    // file are cut to the end of the EDF file's whole data records, once the files are in place.
    void cutSideFiles(const QString &edfPath);
    // Keeps the running device's battery level and tells it.
    void noteBatteryLevel(int level);
    void restartIfLost(const DeviceInfo &record);
    // Engine's thread: analysers for the montage, as last asked for; unless `renew`, analysers
    // already made for the same montage and settings are kept with what they gathered.
    void makeAnalysers(bool renew);
    void restartWhenNoStartRuns(const DeviceInfo &record, const QList<MontageChannel> &montage, int channelCount);
    void stopSearchAtTeardown();

    // Record files (CortexCoreRecording.cpp).
    // The KVD table's headers for these channels, and the custom algorithms' columns by name.
    QStringList kvdHeaders(const QStringList &channels, QHash<QString, int> &algorithmColumns) const;
    // Closes the record's files once everything appended is written; a write failure that no stop
    // has reported yet is reported when asked.
    QStringList closeRecord(bool reportWriteFailure);
    // The KVD row's cells from the engine's state, appended to `cells` (engine's thread).
    void appendKvdRow(const QVector<StandartRhythmSample> &rhythmSamples, qint64 now,
                      QVector<double> &cells) const;
    static RecordBatch::Channels appendChannels(const ChannelDataVector &channels, QVector<float> &to);
    // Writer thread.
    void writeRecordBatch(const RecordBatch &batch);
    // Every ring's samples, in channel order, copied under the data lock (which it takes).
    ChannelDataVector copyOfRings(const SampleRings &rings) const;
    // The samples of the rings that came since the client's last grab of that kind; the client's
    // position moves past them. Takes the data lock.
    ChannelDataVector grabFromRings(const SampleRings &rings, GrabClient client, GrabClients::Kind kind);
    static void writeChannels(EDFWriter *writer, RecordBatch::Channels block, const float *samples);
    void writeKvdRow(const double *cells, bool secondWritten);
    void noteRecordWriteFailure();

    OwnerThreadCalls *m_calls = nullptr;
};

#include "core/engine/OwnerThreadCalls.h"

#include <type_traits>

template <typename Work>
auto CortexCore::onEngineThread(Work &&work) -> decltype(work())
{
    using Result = decltype(work());
    if constexpr (std::is_void_v<Result>) {
        m_calls->run(std::function<void()>(work));
    } else {
        Result result{};
        m_calls->run([&result, &work] { result = work(); });
        return result;
    }
}
