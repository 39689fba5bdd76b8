// Recording control: the record's file set (EDF+, raw BDF+, KVD table, spectrum file, log),
// pause and continue, and what every accepted block writes into it. The files take the blocks
// on the record's writer thread; everything else happens on the engine's thread once the writer
// has written what was appended before it.
#include "core/engine/CortexCore.h"

#include "core/engine/RecordWriterThread.h"
#include "core/filters/AbstractFilter.h"
#include "core/indexes/MetaIndex.h"
#include "core/spectrum/SpectrumAnalyzer.h"
#include "records/EDFWriter.h"
#include "records/NumericTableCSV.h"
#include "records/RecordRecovery.h"
#include "records/SpectrumFile.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/FileUtilities.h"
#include "toolkit/helpers/TextHelper.h"
#include "devices/KorvantisDevice.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {
const QString RhythmColumns[] = {QStringLiteral("alpha"), QStringLiteral("beta"),
                                 QStringLiteral("gamma"), QStringLiteral("delta"),
                                 QStringLiteral("theta")};
} // namespace

QStringList CortexCore::kvdHeaders(const QStringList &channels, QHash<QString, int> &algorithmColumns) const
{
    QStringList headers{KvdTimestamp};
    for (const QString &channel : channels) {
        for (const QString &rhythm : RhythmColumns)
            headers.append(rhythm + QLatin1Char('_') + channel);
        headers.append(KvdSpectrumPower + QLatin1Char('_') + channel);
    }
    headers << KvdMeditation << KvdMeditationMin << KvdMeditationMax << KvdConcentration
            << KvdConcentrationMin << KvdConcentrationMax << KvdSpectrumPower;
    // One column a name, after the table's own: algorithms of one name share their value.
    algorithmColumns.clear();
    for (const auto &algorithm : getCustomAlgoritms()) {
        if (algorithmColumns.contains(algorithm->name()))
            continue;
        algorithmColumns.insert(algorithm->name(), headers.size());
        headers.append(algorithm->name());
    }
    return headers;
}

bool CortexCore::recordTakesChannels(const QStringList &names, float sampleRate) const
{
    return names == m_recordChannelNames && sampleRate == m_recordSampleRate;
}

void CortexCore::stopRecordBecause(const QString &reason)
{
    if (!m_isRecording)
        return;
    const QString text = QStringLiteral("Record stopped: ") + reason;
    GlobalConsole::writeLine(text);
    qInfo().noquote() << text;
    addLogItem(reason, QStringLiteral("StopReason"), QDateTime());
    // Known to whoever hears recordStopped, which the close emits.
    setRecordProblem(QString(), text, {});
    const QStringList files = closeRecord(false); // the reason is given already
    // A file the close could not finish is named after it (the close left the reason alone
    // when it finished every file).
    const QString unfinished = recordStopReason();
    setRecordProblem(QString(), unfinished.isEmpty() || unfinished == text ? text : text + QStringLiteral(". ") + unfinished,
                     files);
}

void CortexCore::setRecordProblem(const QString &problem, const QString &stopReason, const QStringList &stoppedFiles)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_recordProblem = problem;
    m_recordStopReason = stopReason;
    m_recordStoppedFiles = stopReason.isEmpty() ? QStringList() : stoppedFiles;
}

QString CortexCore::recordProblem() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_recordProblem;
}

QString CortexCore::recordStopReason() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_recordStopReason;
}

QStringList CortexCore::recordStoppedFiles() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_recordStoppedFiles;
}

QString CortexCore::recordWriteFailure() const
{
    const auto failure = [](const QString &path, const QString &reason) {
        return QStringLiteral("cannot write %1: %2").arg(path, reason);
    };
    // Asked after every block: names are only built for a failure.
    if (m_edfWriter && !m_edfWriter->writeFailure().isEmpty())
        return failure(m_edfWriter->path(), m_edfWriter->writeFailure());
    if (m_rawWriter && !m_rawWriter->writeFailure().isEmpty())
        return failure(m_rawWriter->path(), m_rawWriter->writeFailure());
    if (m_spectrumFile && !m_spectrumFile->writeError().isEmpty())
        return failure(m_spectrumFile->path(), m_spectrumFile->writeError());
    if (m_kvdTable && !m_kvdTable->appendFailure().isEmpty())
        return failure(m_recordLog.baseName() + QStringLiteral(".kvd"), m_kvdTable->appendFailure());
    return QString();
}

void CortexCore::startRecord(QString path, bool full)
{
    onEngineThread([&] {
        qDebug() << "STOP ON START";
        stopRecord();
        setRecordProblem(QString(), QString());
        m_isRecordPaused = false;
        const float rate = getCurrentDeviceFrequency();
        if (rate <= 0.0f) {
            setRecordProblem(QStringLiteral("no device delivers samples"), QString());
            return;
        }
        float lpf, hpf, bsf, bsf2;
        getFilters(lpf, hpf, bsf, bsf2);
        // The record's clock starts: the wall clock once, then the steady time since.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(currentTimeMs());
        m_recordStartMs.store(now.toMSecsSinceEpoch());
        m_recordStartSteadyMs.store(steadyTimeMs());
        m_recordClockOffsetMs = 0;
        if (path.isEmpty()) {
            std::lock_guard<std::mutex> lock(m_settingsMutex);
            path = m_dataFolder + TextHelper::DateTimeFileString(now, true);
        } else {
            FileUtilities::createIfNotExists(QFileInfo(path).absolutePath());
        }

        // The header names the filters the samples went through: one the rate cannot carry passes
        // them unfiltered.
        QMap<QString, float> prefilters;
        const std::pair<const char *, float> cutOffs[] = {
            {"HP", hpf}, {"LP", lpf}, {"BS", bsf}, {"BS2", bsf2}};
        for (const auto &cutOff : cutOffs) {
            if (AbstractFilter::frequencyInRange(cutOff.second, rate))
                prefilters.insert(QString::fromLatin1(cutOff.first), cutOff.second);
        }
        const QStringList names = getCurrentMontageChannelNames();
        // One-second data records; a rate that is not a whole number takes longer ones that
        // hold a whole number of samples, so the header gives the rate itself.
        const EDFRecordLength recordLength = EDFRecordLength::forRate(rate, int(names.size()));
        if (recordLength.samples < 1) {
            const QString text =
                EDFRecordLength::forRate(rate).samples < 1
                    ? QStringLiteral("no data record of 1 to %1 whole seconds holds a whole number of samples at %2 Hz")
                          .arg(EDFRecordLength::LongestSeconds)
                          .arg(double(rate), 0, 'g', 7)
                    : QStringLiteral("a data record of %1 channels at %2 Hz is larger than the EDF library writes")
                          .arg(names.size())
                          .arg(double(rate), 0, 'g', 7);
            GlobalConsole::writeLine(QStringLiteral("Record not started: ") + text);
            setRecordProblem(text, QString());
            return;
        }

        // Without its EDF file there is no record: nothing else is opened.
        auto *edf = new EDFWriter(path + QStringLiteral(".edf"), names, recordLength, prefilters);
        if (!edf->isFileOpen()) {
            const QString text = QStringLiteral("cannot write %1: %2").arg(edf->path(), edf->openError());
            GlobalConsole::writeLine(QStringLiteral("Record not started: ") + text);
            qWarning().noquote() << "Record not started:" << text;
            setRecordProblem(text, QString());
            delete edf;
            return;
        }
        // Its record clock measures time recorded, not the wall clock's changes.
        if (m_steadyClock)
            edf->setClock(m_steadyClock);
        edf->takeStartTime();
        // The header says when the record began; left alone, the library would stamp the
        // moment its first data record is written, a second later.
        edf->setStartDateTime(now);
        m_edfWriter = edf;

        if (m_recordRaw && full) {
            auto *raw = new EDFWriter(path + QStringLiteral(".raw.bdf"), names, recordLength, {});
            if (raw->isFileOpen()) {
                if (m_steadyClock)
                    raw->setClock(m_steadyClock);
                // Its clock places the filter-change annotations it receives.
                raw->takeStartTime();
                raw->setStartDateTime(now);
                m_rawWriter = raw;
            } else {
                GlobalConsole::writeLine(QStringLiteral("Record without raw data: cannot write %1: %2")
                                             .arg(raw->path(), raw->openError()));
                delete raw;
            }
        }
        m_recordChannelNames = names;
        m_recordSampleRate = rate;
        m_recordLength = recordLength;
        m_recordWriterFailed.store(false);
        m_recordWriterFailure.clear();
        m_recordSamples = 0;
        if (m_recordKvd && full) {
            m_kvdTable = new NumericTableCSV();
            m_kvdTable->setHeaders(kvdHeaders(names, m_kvdAlgorithmColumns));
            m_kvdChannelCount = names.size();
            m_kvdColumnCount = m_kvdTable->colCount();
            for (int column = 0; column < m_kvdTable->colCount(); ++column)
                m_kvdTable->formats.insert(column, column == 0
                                                       ? NumericTableCSV::CellNumberFormat_Int64
                                                       : NumericTableCSV::CellNumberFormat_Double_2precision);
            // Rows go to the file as they come, so a killed record keeps them.
            if (!m_kvdTable->beginAppending(path + QStringLiteral(".kvd")))
                GlobalConsole::writeLine(QStringLiteral("KVD table kept in memory until the record stops: cannot write ")
                                         + path + QStringLiteral(".kvd"));
        }
        if (m_recordSpectrum && full && !m_analysers.empty()) {
            auto *spectrum = new SpectrumFile(path + QStringLiteral(".spectrum"), false, nullptr);
            spectrum->setWriteSettings(names, rate, getSpectrumFrequencyStep(),
                                       getSpectrumWindowSeconds(), m_spectrumIntervalMs / 1000.0f,
                                       getSpectrumHanningPercent());
            if (spectrum->startRecord()) {
                m_spectrumFile = spectrum;
                m_recordSpectrumLayout = {getSpectrumFrequencyStep(), getSpectrumWindowSeconds(),
                                          getSpectrumHanningPercent()};
            } else {
                GlobalConsole::writeLine(QStringLiteral("Record without spectra: cannot write ")
                                         + spectrum->path());
                delete spectrum;
            }
        }

        m_recordLog.begin(path);
        m_recordWriteFailed = false;
        setIsRecording(true);

        const qint64 steadyNow = steadyTimeMs();
        const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(recordTimeAt(steadyNow));
        noteRecordData(steadyNow);
        m_recordWatch->start();
        if (m_currentDevice)
            addLogItem(m_currentDevice->name(), QStringLiteral("Device"), stamp);
        addLogItem(stamp, QStringLiteral("Date"), stamp);
        addLogItem(stamp.toMSecsSinceEpoch(), QStringLiteral("Timestamp"), stamp);
        addLogItem(rate, QStringLiteral("Frequency"), stamp);
        addLogItem(TextHelper::join(names, QStringLiteral(",")), QStringLiteral("Channels"), stamp);
        addLogItem(names.size(), QStringLiteral("ChannelCount"), stamp);
        addLogItem(hpf, QStringLiteral("HPF"), stamp);
        addLogItem(lpf, QStringLiteral("LPF"), stamp);
        addLogItem(bsf, QStringLiteral("BSF"), stamp);
        addLogItem(bsf2, QStringLiteral("BSF2"), stamp);
        emit recordStarted(m_edfWriter->path());
    });
}

QStringList CortexCore::stopRecord()
{
    return onEngineThread([&] { return closeRecord(true); });
}

QStringList CortexCore::closeRecord(bool reportWriteFailure)
{
    m_recordWriter->drain(); // the files are complete and the writer's thread leaves them
    m_recordDuration.store(0);
    QStringList files;
    if (!m_isRecording)
        return files;
    // A stop asked for before the failure's own stop came, or before the failure was seen.
    const QString failure =
        reportWriteFailure ? recordFailureReason(m_recordWriterFailed.load() ? m_recordWriterFailure : QString()) : QString();
    // The side files may hold rows beyond what the EDF file kept.
    const bool damaged = m_recordWriterFailed.load() || !recordFilesRemoved().isEmpty();
    const QString edfPath = m_edfWriter ? m_edfWriter->path() : QString();
    if (!failure.isEmpty())
        addLogItem(failure, QStringLiteral("StopReason"), QDateTime());
    addLogItem(QString(), QStringLiteral("StopRecord"), QDateTime());

    float duration = 0.0f;
    // Only files that were really completed are listed: a record shorter than one data
    // record leaves no EDF file. One that could not be finished or put in place fails the stop.
    QStringList unfinished;
    // Called once the file's close is done: it gives the reason of a failure.
    const auto account = [&files, &unfinished](bool finished, const QString &path, const QString &closeFailure) {
        if (finished)
            files.append(path);
        else if (!closeFailure.isEmpty())
            unfinished.append(closeFailure);
    };
    if (m_edfWriter) {
        const bool finished = m_edfWriter->close();
        account(finished, m_edfWriter->path(), m_edfWriter->closeFailure());
        m_writeBack.keep(m_edfWriter->takeRemovedFile(), m_edfWriter->path());
        duration = m_edfWriter->getDurationSeconds();
        delete m_edfWriter;
        m_edfWriter = nullptr;
    }
    if (m_rawWriter) {
        const bool finished = m_rawWriter->close();
        account(finished, m_rawWriter->path(), m_rawWriter->closeFailure());
        m_writeBack.keep(m_rawWriter->takeRemovedFile(), m_rawWriter->path());
        delete m_rawWriter;
        m_rawWriter = nullptr;
    }
    if (m_spectrumFile) {
        const bool finished = m_spectrumFile->stopRecord();
        account(finished, m_spectrumFile->path(), m_spectrumFile->closeFailure());
        m_writeBack.keep(m_spectrumFile->takeRemovedFile(), m_spectrumFile->path());
        delete m_spectrumFile;
        m_spectrumFile = nullptr;
    }
    const QString base = m_recordLog.baseName();
    QString logFailure;
    const bool logKept = m_recordLog.end(&logFailure) && QFile::exists(m_recordLog.logPath());
    account(logKept, m_recordLog.logPath(), logFailure);
    m_writeBack.keep(m_recordLog.takeRemovedFile(), m_recordLog.logPath());
    setIsRecording(false);
    if (m_kvdTable) {
        const QString kvdPath = base + QStringLiteral(".kvd");
        const bool kept = m_kvdTable->isAppending() ? m_kvdTable->finishAppending()
                                                    : m_kvdTable->save(kvdPath);
        account(kept, kvdPath, m_kvdTable->closeFailure());
        m_writeBack.keep(m_kvdTable->takeRemovedFile(), kvdPath);
        delete m_kvdTable;
        m_kvdTable = nullptr;
    }
    files.append(m_recordLog.attachedFiles());
    m_recordWriteFailed = false;
    if (damaged && files.contains(edfPath))
        cutSideFiles(edfPath);
    else if (damaged && !m_writeBack.isEmpty())
        m_sideFilesToCut.append(edfPath);
    if (m_writeBack.isEmpty())
        m_recordWatch->stop();
    QStringList problems;
    if (!failure.isEmpty())
        problems.append(QStringLiteral("Record stopped: ") + failure);
    if (!unfinished.isEmpty())
        problems.append(QStringLiteral("Record not finished: ") + unfinished.join(QStringLiteral("; ")));
    if (!problems.isEmpty()) {
        const QString text = problems.join(QStringLiteral(". "));
        GlobalConsole::writeLine(text);
        qInfo().noquote() << text;
        setRecordProblem(QString(), text, files);
    }
    emit recordStopped(files, duration);
    m_isRecordPaused = false;
    m_recordPausedForDevice = false;
    return files;
}

bool CortexCore::pauseRecord()
{
    return onEngineThread([&] { return pauseRecordFrom(steadyTimeMs()); });
}

bool CortexCore::pauseRecordFrom(qint64 steadyMs)
{
    if (!m_isRecording || m_isRecordPaused)
        return false;
    m_recordWriter->drain();
    if (m_edfWriter)
        m_edfWriter->pauseRecord();
    if (m_rawWriter)
        m_rawWriter->pauseRecord();
    m_pauseStartMs = steadyMs;
    addLogItem(QString(), QStringLiteral("RECORD_PAUSE"), QDateTime::fromMSecsSinceEpoch(recordTimeAt(steadyMs)));
    m_isRecordPaused = true;
    emit recordPaused();
    return true;
}

void CortexCore::noteRecordData(qint64 steadyMs)
{
    m_recordDataSteadyMs = steadyMs;
}

void CortexCore::cutSideFiles(const QString &edfPath)
{
    for (const QString &cut : RecordRecovery::cutSideFiles(edfPath)) {
        const QString text = QStringLiteral("Record side file cut to the end of its EDF file: ") + cut;
        GlobalConsole::writeLine(text);
        qInfo().noquote() << text;
    }
}

void CortexCore::watchRecord()
{
    for (const QString &path : m_writeBack.retry()) {
        const QString text = QStringLiteral("Record file written back: ") + path;
        GlobalConsole::writeLine(text);
        qInfo().noquote() << text;
    }
    if (m_writeBack.isEmpty()) {
        for (const QString &edfPath : std::exchange(m_sideFilesToCut, {}))
            cutSideFiles(edfPath);
    }
    if (!m_isRecording) {
        if (m_writeBack.isEmpty())
            m_recordWatch->stop();
        return;
    }
    const QString removed = recordFilesRemoved();
    if (!removed.isEmpty()) {
        stopRecordBecause(removed);
        return;
    }
    // The record's times go on with its data; its log says when the wall clock stepped.
    const qint64 offset = currentTimeMs() - recordTimeMs();
    if (std::abs(offset - m_recordClockOffsetMs) >= RecordWatchMs) {
        addLogItem(QStringLiteral("%1%2 ms").arg(offset > m_recordClockOffsetMs ? QStringLiteral("+") : QString())
                       .arg(offset - m_recordClockOffsetMs),
                   QStringLiteral("WallClockChanged"), QDateTime());
        m_recordClockOffsetMs = offset;
    }
}

QString CortexCore::recordFailureReason(const QString &writeFailure) const
{
    // The files of a deleted folder are written on until the record stops: a disk that fills
    // meanwhile fails a write too, and both causes are named, the folder first.
    const QString removed = recordFilesRemoved();
    if (removed.isEmpty() || writeFailure.isEmpty())
        return removed + writeFailure;
    return removed + QStringLiteral("; ") + writeFailure;
}

QString CortexCore::recordFilesRemoved() const
{
    if (!m_edfWriter || !m_edfWriter->isRemoved())
        return QString();
    const QString folder = QFileInfo(m_edfWriter->path()).absolutePath();
    return QFileInfo(folder).isDir()
               ? QStringLiteral("the record's files in %1 were removed").arg(folder)
               : QStringLiteral("the record's folder %1 was removed").arg(folder);
}

bool CortexCore::continueRecord(QString label)
{
    return onEngineThread([&] {
        if (!m_isRecording || !m_isRecordPaused)
            return false;
        m_isRecordPaused = false;
        m_recordPausedForDevice = false;
        const qint64 steadyNow = steadyTimeMs();
        const qint64 now = recordTimeAt(steadyNow);
        noteRecordData(steadyNow);
        const QString pauseText = QString::number((steadyTimeMs() - m_pauseStartMs) / 1000.0, 'f', 1)
                                  + QLatin1Char('s');
        if (label.isEmpty())
            label = QStringLiteral("PAUSED");
        const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(now);
        addLogItem(pauseText, label, stamp);
        addLogItem(QString(), QStringLiteral("RECORD_CONTINUE"), stamp);
        if (m_edfWriter)
            m_edfWriter->continueRecord();
        if (m_rawWriter)
            m_rawWriter->continueRecord();
        addAnnotation(label + QLatin1Char(' ') + pauseText, -1, -1);
        emit recordContinued();
        return true;
    });
}

void CortexCore::enableRecordKVD(bool enable)
{
    onEngineThread([&] { m_recordKvd = enable; });
}

void CortexCore::enableRecordRawEDF(bool enable)
{
    onEngineThread([&] { m_recordRaw = enable; });
}

void CortexCore::enableRecordSpectrum(bool enable)
{
    onEngineThread([&] { m_recordSpectrum = enable; });
}

QString CortexCore::lastRecordFileName() const
{
    return m_recordLog.baseName();
}

float CortexCore::currentRecordDuration() const
{
    return float(m_recordDuration.load());
}

void CortexCore::setIsRecording(bool recording)
{
    m_isRecording = recording;
    emit isRecordingChanged(recording);
}

// --- Log, annotations and attached files ------------------------------------------------------

bool CortexCore::addLogItem(QVariant value, QString name, QDateTime time)
{
    if (!time.isValid())
        time = QDateTime::fromMSecsSinceEpoch(recordTimeMs());
    return m_recordLog.addItem(value, name, time);
}

int CortexCore::addAnnotation(QString text, int onsetMs, int durationMs)
{
    return onEngineThread([&] {
        addLogItem(text, QStringLiteral("Annotation"), QDateTime());
        if (!m_edfWriter)
            return -1;
        // "Now" is where the samples written so far end, so an annotation stays on its signal
        // however long a device was silent before its pause began.
        m_recordWriter->drain();
        if (onsetMs < 0)
            onsetMs = int(m_edfWriter->writtenMs());
        const int onset = m_edfWriter->addAnnotation(TextHelper::translit(text), onsetMs, durationMs);
        emit newAnnotation(text, onset);
        return onset;
    });
}

bool CortexCore::addFileToRecord(QString extension, QByteArray data)
{
    return m_recordLog.attachFile(extension, data);
}

// --- The block's share of the record ---------------------------------------------------------

// Engine's thread, data lock held: the block's data and the rows due go to the writer's open batch.
void CortexCore::writeBlockToRecord(const ChannelDataVector &filtered,
                                    const ChannelDataVector &rawMontage,
                                    const QVector<StandartRhythmSample> &rhythmSamples,
                                    const CortexDataResult &result)
{
    if (!m_isRecording || m_recordWriteFailed)
        return;
    if (m_recordWriterFailed.load(std::memory_order_acquire)) {
        // Stopped once this block is done, outside the data lock; the writer takes no more.
        m_recordWriteFailed = true;
        QMetaObject::invokeMethod(this, [this, failure = m_recordWriterFailure] {
            if (m_recordWriteFailed) // not stopped or restarted meanwhile
                stopRecordBecause(recordFailureReason(failure));
        }, Qt::QueuedConnection);
        return;
    }
    if (m_isRecordPaused)
        return;
    const qint64 steadyNow = steadyTimeMs();
    const qint64 now = recordTimeAt(steadyNow);
    ChannelDataVector spectra;
    if (m_spectrumFile && !result.spectrum.isEmpty() && !result.spectrum[0].isEmpty()
        && steadyNow - m_lastSpectrumWriteMs >= m_spectrumIntervalMs) {
        spectra = lastSpectraUnlocked();
        m_lastSpectrumWriteMs = steadyNow;
    }
    const int samples = filtered.at(0).size();
    m_recordWriter->append(qint64(samples * 1000.0 / m_recordSampleRate), [&](RecordBatch &batch) {
        RecordBatch::Block block;
        block.now = now;
        if (!spectra.isEmpty()) {
            // The file's record is made here, from the engine's own spectra while they are fresh
            // in its caches; the writer hands the batch's records to the system in one write.
            const size_t before = batch.spectrumRecords.size();
            const int values = SpectrumFile::appendRecord(batch.spectrumRecords, spectra, now);
            block.spectrumBytes = int(batch.spectrumRecords.size() - before);
            if (batch.spectrumValuesPerChannel == 0)
                batch.spectrumValuesPerChannel = values;
        }
        block.filtered = appendChannels(filtered, batch.filtered);
        if (m_rawWriter)
            block.raw = appendChannels(rawMontage, batch.raw);
        if (m_kvdTable && !rhythmSamples.isEmpty()) {
            appendKvdRow(rhythmSamples, now, batch.kvdCells);
            block.kvdRow = true;
        }
        batch.blocks.push_back(block);
    });
    noteRecordData(steadyNow);
    // The whole seconds the EDF file holds once this block is written: its whole data records
    // (of one second, or longer at a rate that is not a whole number).
    m_recordSamples += samples;
    if (m_recordLength.samples > 0)
        m_recordDuration.store(int(m_recordLength.ms(m_recordSamples / m_recordLength.samples) / 1000));
    emit recordDurationChanged(float(m_recordDuration.load()));
}

void CortexCore::RecordBatch::clear()
{
    blocks.clear();
    filtered.clear();
    raw.clear();
    spectrumRecords.clear();
    spectrumValuesPerChannel = 0;
    kvdCells.clear();
}

CortexCore::RecordBatch::Channels CortexCore::appendChannels(const ChannelDataVector &channels,
                                                             QVector<float> &to)
{
    const int length = channels.isEmpty() ? 0 : channels.at(0).size();
    for (const QVector<float> &channel : channels) {
        if (channel.size() != length) {
            qDebug() << "Record: channels of unequal length in a block, not written";
            return {};
        }
    }
    const int first = to.size();
    to.resize(first + channels.size() * length);
    float *out = to.data() + first;
    for (const QVector<float> &channel : channels)
        out = std::copy(channel.constBegin(), channel.constEnd(), out);
    return {channels.size(), length};
}

// Writer thread. A block with no channels (no raw file, or channels of unequal length, reported
// when appended) writes nothing.
void CortexCore::writeChannels(EDFWriter *writer, RecordBatch::Channels block, const float *samples)
{
    if (!writer || block.channels == 0)
        return;
    if (block.channels != writer->channelCount()) {
        qDebug() << "Record: a block of" << block.channels << "channels for a file of"
                 << writer->channelCount() << ", not written";
        return;
    }
    writer->writeData(block.samples, samples);
}

// Columns by position, as kvdHeaders laid them out when the record started.
void CortexCore::appendKvdRow(const QVector<StandartRhythmSample> &rhythmSamples, qint64 now,
                              QVector<double> &cells) const
{
    constexpr int ColumnsPerChannel = int(std::size(RhythmColumns)) + 1; // and the amplitude
    const int first = cells.size();
    cells.resize(first + m_kvdColumnCount); // zeros
    double *row = cells.data() + first;
    const auto put = [row, columns = m_kvdColumnCount](int column, double value) {
        if (column >= 0 && column < columns)
            row[column] = value;
    };
    put(0, double(now));
    double amplitudeSum = 0.0;
    for (int k = 0; k < rhythmSamples.size() && k < m_kvdChannelCount; ++k) {
        const StandartRhythmSample &sample = rhythmSamples[k];
        const float values[ColumnsPerChannel] = {sample.alpha, sample.beta,  sample.gamma,
                                                 sample.delta, sample.theta, sample.amplitude};
        for (int v = 0; v < ColumnsPerChannel; ++v)
            put(1 + ColumnsPerChannel * k + v, values[v]);
        amplitudeSum += sample.amplitude;
    }
    const RhythmNormSample &meditation = metaIndex(Meditation)->normalizer.lastSample();
    const RhythmNormSample &concentration = metaIndex(Concentration)->normalizer.lastSample();
    const double summary[] = {meditation.level,
                              meditation.lowThreshold,
                              meditation.topThreshold,
                              concentration.level,
                              concentration.lowThreshold,
                              concentration.topThreshold,
                              amplitudeSum / rhythmSamples.size()};
    const int summaryColumn = 1 + ColumnsPerChannel * m_kvdChannelCount;
    for (int j = 0; j < int(std::size(summary)); ++j)
        put(summaryColumn + j, summary[j]);
    for (const auto &algorithm : qAsConst(m_customAlgorithms))
        put(m_kvdAlgorithmColumns.value(algorithm->name(), -1), m_currentValues.value(algorithm->name(), 0.0));
}

// Writer thread, block by block in their order; the spectrum records of the blocks taken go in
// one write at the end. A failure ends the batch and every later one: no block after it is
// written, and the engine stops the record.
void CortexCore::writeRecordBatch(const RecordBatch &batch)
{
    const float *filtered = batch.filtered.constData();
    const float *raw = batch.raw.constData();
    const double *kvdRow = batch.kvdCells.constData();
    qint64 spectrumBytes = 0;
    int spectrumRecords = 0;
    for (const RecordBatch::Block &block : batch.blocks) {
        if (m_recordWriterFailed.load(std::memory_order_relaxed))
            break;
        if (block.spectrumBytes > 0) {
            spectrumBytes += block.spectrumBytes;
            ++spectrumRecords;
        }
        const float secondsBefore = m_edfWriter ? m_edfWriter->getDurationSeconds() : 0.0f;
        writeChannels(m_edfWriter, block.filtered, filtered);
        filtered += block.filtered.channels * block.filtered.samples;
        writeChannels(m_rawWriter, block.raw, raw);
        raw += block.raw.channels * block.raw.samples;
        if (m_kvdTable)
            writeKvdRow(block.kvdRow ? kvdRow : nullptr,
                        m_edfWriter && m_edfWriter->getDurationSeconds() != secondsBefore);
        if (block.kvdRow)
            kvdRow += m_kvdColumnCount;
        noteRecordWriteFailure();
    }
    if (spectrumRecords > 0) {
        m_spectrumFile->addRecords(batch.spectrumRecords.data(), spectrumBytes, spectrumRecords,
                                   batch.spectrumValuesPerChannel);
        noteRecordWriteFailure();
    }
}

// Writer thread: the first failure of a file of the record, for the engine to stop it. Once the
// flag is up the engine may read the reason, so it is never written again.
void CortexCore::noteRecordWriteFailure()
{
    if (m_recordWriterFailed.load(std::memory_order_relaxed))
        return;
    const QString failure = recordWriteFailure();
    if (!failure.isEmpty()) {
        m_recordWriterFailure = failure;
        m_recordWriterFailed.store(true, std::memory_order_release);
    }
}

// Writer thread. The rows reach the system with each whole data record (a second, or longer at a
// rate that is not a whole number) the EDF file hands over, the first row at once: a write costs
// more than formatting the rows, and a killed record keeps the same seconds in both files.
void CortexCore::writeKvdRow(const double *cells, bool secondWritten)
{
    if (cells) {
        QVector<double> row(m_kvdColumnCount);
        std::copy(cells, cells + m_kvdColumnCount, row.begin());
        m_kvdTable->addRow(std::move(row));
    }
    if (m_kvdTable->rowsHeld() > 0 && (secondWritten || m_kvdTable->rowCount() == 1))
        m_kvdTable->appendRows();
}
