#include "records/EDFWriter.h"

#include "core/common/CortexCommon.h"
#include "records/EDFCompletion.h"
#include "records/EDFLayout.h"
#include "records/WriteError.h"
#include "devices/Montage.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/FileUtilities.h"
#include "toolkit/helpers/SteadyClock.h"
#include "toolkit/helpers/TextHelper.h"
#include "toolkit/helpers/VectorUnits.h"

#include <edflib.h>

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QVarLengthArray>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Every signal: microvolts in the range of a 16-bit sample, about 1 uV per step.
constexpr double PhysicalMaximum = 32767.0;
constexpr double PhysicalMinimum = -32767.0;
constexpr int DigitalMaximum = 32767;
constexpr int DigitalMinimum = -32768;
constexpr int LabelBytes = 15;
// EDFlib takes annotation onsets and durations in units of 100 microseconds.
constexpr qint64 AnnotationUnitsPerMs = 10;
// Library gender coding: 1 male, 0 female.
constexpr int LibraryMale = 1;
constexpr int LibraryFemale = 0;

// The library truncates physical values toward zero when it converts them (up to a whole step
// off); rounded here (to the nearest, halves away from zero), a sample is at most half a step
// off. Same scaling as the header's; samples are stored with their sign turned. This runs for
// every sample: two at a time where SSE2 is there, with the same operations as one at a time.
constexpr double DigitalStep = (PhysicalMaximum - PhysicalMinimum) / (DigitalMaximum - DigitalMinimum);
constexpr double DigitalOffset = PhysicalMaximum / DigitalStep - DigitalMaximum;

int toDigital(float sample)
{
    const double value = -double(sample) / DigitalStep - DigitalOffset;
    if (value >= DigitalMaximum)
        return DigitalMaximum;
    if (value <= DigitalMinimum || std::isnan(value))
        return DigitalMinimum;
    const int whole = int(value); // toward zero; the difference is exact
    const double rest = value - whole;
    return whole + (rest >= 0.5) - (rest <= -0.5);
}

#if defined(TAVLIX_AVX_DISPATCH)
// Four at a time, with the same operations as two at a time below; the samples it left.
template <typename Digital>
TAVLIX_TARGET_AVX int toDigitalAvx(const float *samples, int count, Digital *digital)
{
    const __m256d step = _mm256_set1_pd(DigitalStep);
    const __m256d offset = _mm256_set1_pd(DigitalOffset);
    const __m256d top = _mm256_set1_pd(DigitalMaximum);
    const __m256d bottom = _mm256_set1_pd(DigitalMinimum);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d minusHalf = _mm256_set1_pd(-0.5);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d sign = _mm256_set1_pd(-0.0);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d physical = _mm256_xor_pd(_mm256_cvtps_pd(_mm_loadu_ps(samples + i)), sign);
        __m256d value = _mm256_sub_pd(_mm256_div_pd(physical, step), offset);
        value = _mm256_min_pd(_mm256_max_pd(value, bottom), top); // max takes the bottom for NaN
        const __m256d whole = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(value));
        const __m256d rest = _mm256_sub_pd(value, whole);
        const __m256d up = _mm256_and_pd(_mm256_cmp_pd(rest, half, _CMP_GE_OQ), one);
        const __m256d down = _mm256_and_pd(_mm256_cmp_pd(rest, minusHalf, _CMP_LE_OQ), one);
        const __m128i result = _mm256_cvttpd_epi32(_mm256_add_pd(whole, _mm256_sub_pd(up, down)));
        if constexpr (sizeof(Digital) == 4)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(digital + i), result);
        else // in range already
            _mm_storel_epi64(reinterpret_cast<__m128i *>(digital + i), _mm_packs_epi32(result, result));
    }
    return i;
}

#endif

// Digital is int (BDF) or qint16 (EDF: the digital range is the whole of 16 bits).
template <typename Digital>
void toDigital(const float *samples, int count, Digital *digital)
{
    static_assert(sizeof(Digital) == 4 || (DigitalMinimum == -32768 && DigitalMaximum == 32767),
                  "16-bit samples hold the whole digital range");
    int i = 0;
#if defined(TAVLIX_AVX_DISPATCH)
    if (VectorUnits::hasAvx())
        i = toDigitalAvx(samples, count, digital);
#endif
#if defined(__SSE2__)
    const __m128d step = _mm_set1_pd(DigitalStep);
    const __m128d offset = _mm_set1_pd(DigitalOffset);
    const __m128d top = _mm_set1_pd(DigitalMaximum);
    const __m128d bottom = _mm_set1_pd(DigitalMinimum);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d minusHalf = _mm_set1_pd(-0.5);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d sign = _mm_set1_pd(-0.0);
    for (; i + 2 <= count; i += 2) {
        const __m128 pair = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(samples + i)));
        const __m128d physical = _mm_xor_pd(_mm_cvtps_pd(pair), sign);
        __m128d value = _mm_sub_pd(_mm_div_pd(physical, step), offset);
        value = _mm_min_pd(_mm_max_pd(value, bottom), top); // max takes the bottom for NaN
        const __m128d whole = _mm_cvtepi32_pd(_mm_cvttpd_epi32(value));
        const __m128d rest = _mm_sub_pd(value, whole);
        const __m128d up = _mm_and_pd(_mm_cmpge_pd(rest, half), one);
        const __m128d down = _mm_and_pd(_mm_cmple_pd(rest, minusHalf), one);
        const __m128i result = _mm_cvttpd_epi32(_mm_add_pd(whole, _mm_sub_pd(up, down)));
        if constexpr (sizeof(Digital) == 4) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(digital + i), result);
        } else {
            const int words = _mm_cvtsi128_si32(_mm_packs_epi32(result, result)); // in range already
            std::memcpy(digital + i, &words, sizeof words);
        }
    }
#endif
    for (; i < count; ++i)
        digital[i] = Digital(toDigital(samples[i]));
}

void report(const QString &text)
{
    qWarning().noquote() << text;
    GlobalConsole::writeLine(text, QDateTime::currentDateTime());
}

} // namespace

EDFWriter::EDFWriter() : m_clock(&SteadyClock::nowMs) {}

EDFWriter::EDFWriter(const QString &path, QStringList labels, EDFRecordLength record,
                     QMap<QString, float> prefilters)
    : EDFWriter()
{
    m_path = path;
    m_bdf = isFilenameBDF(path);
    m_prefilters = std::move(prefilters);
    setLabels(labels, record);
    open();
}

EDFWriter::EDFWriter(const QString &path, int channelCount, EDFRecordLength record,
                     QMap<QString, float> prefilters)
    : EDFWriter()
{
    QStringList labels;
    for (int channel = 1; channel <= channelCount; ++channel)
        labels << QString::number(channel);
    m_path = path;
    m_bdf = isFilenameBDF(path);
    m_prefilters = std::move(prefilters);
    setLabels(labels, record);
    open();
}

EDFWriter::~EDFWriter()
{
    if (m_open)
        close();
}

bool EDFWriter::prepareWriter(const QString &path, QSharedPointer<Montage> montage,
                              EDFRecordLength record)
{
    if (m_open)
        close();
    m_path = path;
    m_bdf = isFilenameBDF(path);
    m_handle = -1;
    m_fill = 0;
    setLabels(montage ? montage->getChannelNames() : QStringList(), record);
    return open();
}

void EDFWriter::setLabels(const QStringList &labels, EDFRecordLength record)
{
    m_labels = labels;
    m_channelCount = labels.size();
    m_recordLength = record;
    m_recordBuffer = QVector<float>(std::max(0, m_recordLength.samples) * m_channelCount, 0.0f);
}

QString EDFWriter::writingPath(const QString &path)
{
    return path + QStringLiteral(".part");
}

bool EDFWriter::open()
{
    m_openError.clear();
    if (m_open) {
        qDebug().noquote() << "EDFWriter: already open:" << m_path;
        m_openError = QStringLiteral("the writer has a file open already");
        return false;
    }
    if (m_channelCount < 1 || m_recordLength.samples < 1) {
        qDebug().noquote() << "EDFWriter: cannot write" << m_channelCount << "channels of"
                           << m_recordLength.samples << "samples per record:" << m_path;
        m_openError = QStringLiteral("%1 channels of %2 samples per data record cannot be written")
                          .arg(m_channelCount)
                          .arg(m_recordLength.samples);
        return false;
    }
    // The durations EDFlib takes: 0.001 s to 60 s.
    if (m_recordLength.duration < EDFRecordLength::UnitsPerSecond / 1000
        || m_recordLength.duration > 60 * EDFRecordLength::UnitsPerSecond) {
        m_openError = QStringLiteral("data records of %1 s cannot be written").arg(m_recordLength.seconds());
        return false;
    }
    // EDFlib would refuse the first data record, and the record would fail at its first write.
    if (!m_recordLength.fitsLibrary(m_channelCount)) {
        m_openError = QStringLiteral("a data record of %1 channels and %2 samples each is larger than EDFlib writes")
                          .arg(m_channelCount)
                          .arg(m_recordLength.samples);
        return false;
    }
    // Beside the annotation signals, as many as a file can hold that the program reads back.
    const int channelLimit = EDFLayout::MaximumSignals - annotationSignals();
    if (m_channelCount > channelLimit) {
        m_openError = QStringLiteral("too many channels (%1; a record holds at most %2)").arg(m_channelCount).arg(channelLimit);
        return false;
    }
    const QString target = QFileInfo(m_path).absoluteFilePath();
    const QString temporary = writingPath(target);
    CortexCommon::CreateDirIfNotExists(QFileInfo(target).absolutePath());
    // The finished file could never be put in place.
    if (QFileInfo(target).isDir()) {
        m_openError = QStringLiteral("a folder of that name is in the way");
        return false;
    }
    // Never truncate a file another writer of this process is still filling.
    if (edflib_is_file_used(QFile::encodeName(temporary).constData())) {
        m_openError = QStringLiteral("%1 is being written already").arg(temporary);
        return false;
    }

    QFile plain(temporary);
    if (!plain.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_openError = QStringLiteral("%1: %2").arg(temporary, plain.errorString());
        return false;
    }
    // The library writes nothing before the first data record: a disk without room for it (a
    // full one) is found now, with the system's reason, rather than a second into the record.
    const QByteArray room(int(firstRecordBytes()), '\0');
    errno = 0;
    if (plain.write(room) != room.size() || !plain.flush()) {
        m_openError = writeErrorText(plain, errno);
        plain.close();
        QFile::remove(temporary);
        return false;
    }
    // Every file starts its own time base.
    m_runStartMs = m_clock();
    m_accumulatedMs = 0;
    m_paused = false;
    emit recordStarted(m_path);
    plain.close();

    m_handle = edfopen_file_writeonly(QFile::encodeName(temporary).constData(),
                                      m_bdf ? EDFLIB_FILETYPE_BDFPLUS : EDFLIB_FILETYPE_EDFPLUS,
                                      m_channelCount);
    if (m_handle < 0) {
        m_openError = QStringLiteral("EDFlib cannot open %1 (error %2)").arg(temporary).arg(m_handle);
        m_handle = -1;
        QFile::remove(temporary);
        return false;
    }
    m_open = true;
    m_openedPath = target;
    m_fill = 0;
    m_recordsWritten = 0;
    m_recordsInFile = 0;
    m_annotations.clear();
    m_writeFailure.clear();
    m_systemError = 0;
    m_recordsOnDisk = 0;
    m_headerBytes = 0;
    m_recordBytes = 0;
    // Writable too: a file whose name is removed is still completed through it.
    m_kept = std::make_unique<QFile>(temporary);
    if (!m_kept->open(QIODevice::ReadWrite))
        m_kept.reset();
    initCurrentFile();
    emit recordStarted(m_path);
    return true;
}

qint64 EDFWriter::firstRecordBytes() const
{
    const int signalCount = m_channelCount + annotationSignals();
    return EDFLayout::MainHeaderBytes + qint64(signalCount) * EDFLayout::SignalHeaderBytes
           + qint64(m_channelCount) * m_recordLength.samples * (m_bdf ? 3 : 2)
           + qint64(annotationSignals()) * EDFRecordLength::AnnotationSignalBytes;
}

QByteArray EDFWriter::prefilterText() const
{
    if (m_prefilters.isEmpty())
        return QByteArrayLiteral("0");
    QString text;
    for (auto entry = m_prefilters.cbegin(); entry != m_prefilters.cend(); ++entry)
        text += entry.key() + ':' + QString::number(double(entry.value()), 'f', 1) + "Hz ";
    return text.toLatin1();
}

void EDFWriter::initCurrentFile()
{
    const QByteArray prefilter = prefilterText();
    for (int channel = 0; channel < m_channelCount; ++channel) {
        // A label is ASCII: Russian letters go to their Latin spelling, other Latin-1 letters
        // are made ASCII by the library; cut as bytes, a UTF-8 name would leave broken halves
        // that two channels could share.
        const QByteArray latin1 = TextHelper::translit(m_labels.at(channel)).toLatin1();
        char labelBuffer[LabelBytes + 1] = {};
        std::copy_n(latin1.constData(), std::min(LabelBytes, int(latin1.size())), labelBuffer);
        edf_set_label(m_handle, channel, labelBuffer);
        edf_set_prefilter(m_handle, channel, prefilter.constData());
        edf_set_physical_dimension(m_handle, channel, "uV");
        edf_set_physical_maximum(m_handle, channel, PhysicalMaximum);
        edf_set_digital_maximum(m_handle, channel, DigitalMaximum);
        edf_set_digital_minimum(m_handle, channel, DigitalMinimum);
        edf_set_physical_minimum(m_handle, channel, PhysicalMinimum);
        edf_set_samplefrequency(m_handle, channel, m_recordLength.samples);
    }
    // One-second records are the library's own: their header is the one it always wrote.
    if (!m_recordLength.isOneSecond())
        edf_set_datarecord_duration(m_handle, int(m_recordLength.duration));
    // Must precede the first record; without it EDFlib keeps one annotation per data record.
    edf_set_number_of_annotation_signals(m_handle, annotationSignals());
}

// ---- Samples ---------------------------------------------------------------------------------

void EDFWriter::writeData(const QVector<QVector<float>> &block)
{
    if (block.size() != m_channelCount) {
        qDebug() << "EDFWriter: Wrong number of channels provided -" << block.size()
                 << ", should be" << m_channelCount;
        return;
    }
    QVector<const float *> channels(m_channelCount);
    const int length = m_channelCount > 0 ? block.at(0).size() : 0;
    for (int channel = 0; channel < m_channelCount; ++channel) {
        if (block.at(channel).size() != length) {
            qDebug() << "EDFWriter: non homogenous data on channel" << channel << ", it has length"
                     << block.at(channel).size() << ", should be" << length;
            return;
        }
        channels[channel] = block.at(channel).constData();
    }
    appendSamples(length, channels.constData());
}

void EDFWriter::writeData(const QVector<float> &samples)
{
    if (m_channelCount > 0)
        writeData(samples.size() / m_channelCount, samples.constData());
}

void EDFWriter::writeData(int samplesPerChannel, const float *data)
{
    if (samplesPerChannel <= 0 || !data)
        return;
    // Runs for every block on the record's writer: no allocation for any usual channel count.
    QVarLengthArray<const float *, 64> channels(m_channelCount);
    for (int channel = 0; channel < m_channelCount; ++channel)
        channels[channel] = data + qint64(channel) * samplesPerChannel;
    appendSamples(samplesPerChannel, channels.constData());
}

// A block may complete any number of records; each is handed over as soon as it is full.
void EDFWriter::appendSamples(int samplesPerChannel, const float *const *channels)
{
    if (!m_open || !m_writeFailure.isEmpty())
        return;
    int done = 0;
    while (done < samplesPerChannel) {
        const int take = std::min(samplesPerChannel - done, m_recordLength.samples - m_fill);
        for (int channel = 0; channel < m_channelCount; ++channel) {
            const float *source = channels[channel] + done;
            std::copy(source, source + take, m_recordBuffer.data() + qint64(channel) * m_recordLength.samples + m_fill);
        }
        m_fill += take;
        done += take;
        if (m_fill == m_recordLength.samples)
            writeRecord();
        if (!m_writeFailure.isEmpty())
            return;
    }
}

void EDFWriter::writeRecord()
{
    ++m_recordsWritten;
    int error = 0;
    for (int channel = 0; channel < m_channelCount; ++channel)
        writeChannel(channel, error);
    ++m_recordsInFile;
    m_fill = 0;
    handOver(error);
    if (m_writeFailure.isEmpty())
        emit recordDurationChanged(getDurationSeconds());
}

void EDFWriter::writePaddedRecord()
{
    for (int channel = 0; channel < m_channelCount; ++channel) {
        float *slot = m_recordBuffer.data() + qint64(channel) * m_recordLength.samples;
        std::fill(slot + m_fill, slot + m_recordLength.samples, 0.0f);
    }
    writeRecord();
}

void EDFWriter::writeChannel(int channel, int &error)
{
    errno = 0;
    const bool written = writeChannelRecord(channel);
    if (!written && error == 0)
        error = errno != 0 ? errno : EIO;
    // The library does not check every write to its stream: a full disk can leave no trace
    // but errno and a short file.
    if (m_systemError == 0)
        m_systemError = errno;
}

void EDFWriter::handOver(int error)
{
    // EDFlib writes through a stdio buffer it does not expose: hand the record to the system
    // now, so that a killed program leaves every whole data record on disk. A full disk shows here,
    // in a write of the library (when its buffer fills), or as a file shorter than written.
    errno = 0;
    if (std::fflush(nullptr) != 0 && error == 0)
        error = errno;
    if (m_systemError == 0)
        m_systemError = errno;
    const int seen = std::exchange(m_systemError, 0);
    // A failed write always leaves errno: only then is the file's size asked for (a system
    // call, once a data record).
    if (error == 0 && (seen == 0 || recordsOnDisk() == m_recordsInFile))
        return;
    recordsOnDisk();
    if (error != 0) {
        m_writeFailure = QString::fromLocal8Bit(std::strerror(error));
    } else {
        m_writeFailure = QStringLiteral("the file holds %1 of %2 data records")
                             .arg(m_recordsOnDisk)
                             .arg(m_recordsInFile);
        if (seen != 0)
            m_writeFailure = QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(std::strerror(seen)), m_writeFailure);
    }
    m_recordsWritten = int(std::max<qint64>(0, m_recordsWritten - (m_recordsInFile - m_recordsOnDisk)));
    report(QStringLiteral("EDFWriter: writing samples failed: %1 (%2)").arg(m_path, m_writeFailure));
}

// Whole data records in the file as the system holds it, also once its name is removed.
qint64 EDFWriter::recordsOnDisk()
{
    const QString part = writingPath(m_openedPath);
    if (m_recordBytes == 0) {
        EDFLayout layout;
        if (!(m_kept ? EDFLayout::read(*m_kept, layout) : EDFLayout::read(part, layout)).isEmpty()
            || layout.recordBytes < 1)
            return m_recordsOnDisk = 0;
        m_headerBytes = layout.headerBytes;
        m_recordBytes = layout.recordBytes;
    }
    const qint64 size = m_kept ? m_kept->size() : QFileInfo(part).size();
    m_recordsOnDisk = size < m_headerBytes
                          ? 0
                          : std::min(m_recordsInFile, (size - m_headerBytes) / m_recordBytes);
    return m_recordsOnDisk;
}

bool EDFWriter::writeChannelRecord(int channel)
{
    const float *samples = m_recordBuffer.constData() + qint64(channel) * m_recordLength.samples;
    if (m_bdf) {
        m_digitalBuffer.resize(m_recordLength.samples);
        toDigital(samples, m_recordLength.samples, m_digitalBuffer.data());
        return edfwrite_digital_samples(m_handle, m_digitalBuffer.data()) == 0;
    }
    // The digital range is the whole of 16 bits, so the library takes EDF's samples as 16-bit
    // words and writes them as they are, instead of taking every sample apart into bytes.
    m_shortBuffer.resize(m_recordLength.samples);
    toDigital(samples, m_recordLength.samples, m_shortBuffer.data());
    return edfwrite_digital_short_samples(m_handle, m_shortBuffer.data()) == 0;
}

void EDFWriter::clearShift()
{
    // Only a partly filled record is padded: an empty one would add a data record of zeros.
    if (m_open && m_fill > 0 && m_writeFailure.isEmpty())
        writePaddedRecord();
    m_fill = 0;
    m_recordsWritten = 0;
}

// ---- Time base -------------------------------------------------------------------------------

void EDFWriter::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void EDFWriter::takeStartTime()
{
    m_runStartMs = m_clock();
}

void EDFWriter::resetStartTime()
{
    m_runStartMs = 0;
}

void EDFWriter::pauseRecord()
{
    if (m_paused) // a second pause would count the last run twice
        return;
    m_accumulatedMs += m_clock() - m_runStartMs;
    m_paused = true;
}

void EDFWriter::continueRecord()
{
    m_runStartMs = m_clock();
    m_paused = false;
}

qint64 EDFWriter::writtenMs() const
{
    return m_recordLength.ms(m_recordsInFile, m_fill);
}

qint64 EDFWriter::recordedTimeMs() const
{
    return m_paused ? m_accumulatedMs : m_accumulatedMs + m_clock() - m_runStartMs;
}

// ---- Annotations -----------------------------------------------------------------------------

int EDFWriter::addAnnotation(const QString &text, int onsetMs, int durationMs)
{
    if (!m_open)
        return -1;
    const qint64 onset = onsetMs >= 0 ? qint64(onsetMs) : recordedTimeMs();
    const qint64 duration = std::max(durationMs, 0);
    if (edfwrite_annotation_utf8(m_handle, onset * AnnotationUnitsPerMs, duration * AnnotationUnitsPerMs,
                                 EDFCompletion::annotationText(text.toUtf8()).constData()) == 0)
        m_annotations.append({onset, text});
    else
        report(QStringLiteral("EDFWriter: annotation \"%1\" refused: %2").arg(text, m_path));
    return int(onset);
}

QPair<bool, qint64> EDFWriter::addAnnotationR(const QString &text)
{
    if (m_runStartMs == 0)
        return {false, 0};
    m_lastOnsetMs = recordedTimeMs();
    if (!m_open)
        return {false, m_lastOnsetMs};
    const bool written = edfwrite_annotation_utf8(m_handle, m_lastOnsetMs * AnnotationUnitsPerMs, 1,
                                                  EDFCompletion::annotationText(text.toUtf8()).constData()) == 0;
    if (written)
        m_annotations.append({m_lastOnsetMs, text});
    return {written, m_lastOnsetMs};
}

void EDFWriter::reportAnnotationsBeyondCapacity() const
{
    // EDFlib fills the annotation slots in the order the annotations were made and drops the rest.
    const qint64 capacity = m_recordsInFile * annotationSignals();
    if (m_annotations.size() <= capacity)
        return;
    QStringList lost;
    for (qint64 i = capacity; i < m_annotations.size(); ++i) {
        const StoredAnnotation &annotation = m_annotations.at(int(i));
        lost << QStringLiteral("\"%1\" at %2 ms").arg(annotation.text).arg(annotation.onsetMs);
    }
    report(QStringLiteral("EDFWriter: %1 annotation(s) do not fit into %2 and are lost: %3")
               .arg(lost.size())
               .arg(m_path, lost.join(QStringLiteral(", "))));
}

// ---- Closing ---------------------------------------------------------------------------------

bool EDFWriter::close()
{
    if (!m_open) {
        m_handle = -1;
        return false;
    }
    // An annotation made after the last whole data record (in the last second before a stop)
    // is kept on its signal: the part-filled record goes into the file.
    if (m_fill > 0 && m_writeFailure.isEmpty()) {
        const qint64 wholeMs = m_recordLength.ms(m_recordsInFile);
        if (std::any_of(m_annotations.cbegin(), m_annotations.cend(),
                        [wholeMs](const StoredAnnotation &annotation) { return annotation.onsetMs >= wholeMs; }))
            writePaddedRecord();
    }
    m_open = false;
    m_closeFailure.clear();
    const bool failed = !m_writeFailure.isEmpty();
    const bool hasRecords = (failed ? m_recordsOnDisk : m_recordsInFile) > 0;
    if (hasRecords && !failed)
        reportAnnotationsBeyondCapacity();
    bool closed = edfclose_file(std::exchange(m_handle, -1)) == 0;
    // The library finished the file through its own handle, also when its name is gone; the
    // kept handle completes it and writes it back then.
    std::unique_ptr<QFile> kept = std::move(m_kept);
    const bool removed = hasRecords && !QFileInfo::exists(writingPath(m_openedPath));
    if (!hasRecords) {
        // EDFlib cannot reopen a file without a data record: keep nothing.
        QFile::remove(writingPath(m_openedPath));
        report(failed ? QStringLiteral("EDFWriter: no data record reached the disk; nothing was "
                                       "saved (%1 annotation(s) dropped): %2")
                            .arg(m_annotations.size())
                            .arg(m_path)
                      : QStringLiteral("EDFWriter: the record is shorter than one data record and "
                                       "was not saved (%1 annotation(s) dropped): %2")
                            .arg(m_annotations.size())
                            .arg(m_path));
        closed = false;
    } else if (failed && !cutToRecordsOnDisk(kept.get())) {
        closed = false;
    } else if (removed) {
        closed = kept && writeBack(*kept);
        if (!closed)
            m_kept = std::move(kept);
    } else if (closed || failed) {
        kept.reset(); // closed before the rename
        closed = moveIntoPlace();
    } else {
        failClose(QStringLiteral("EDFlib could not finish the record; it is kept as %1").arg(writingPath(m_openedPath)));
    }
    emit recordStopped(m_path);
    return closed;
}

bool EDFWriter::isRemoved() const
{
    return m_open && !QFileInfo::exists(writingPath(m_openedPath));
}

std::unique_ptr<QFile> EDFWriter::takeRemovedFile()
{
    return m_open ? nullptr : std::move(m_kept);
}

bool EDFWriter::writeBack(QFile &kept)
{
    QString error;
    if (FileUtilities::writeBack(kept, m_openedPath, &error)) {
        report(QStringLiteral("EDFWriter: %1 was removed while it was written; written back from the open file")
                   .arg(m_openedPath));
        return true;
    }
    failClose(notWrittenBackText(m_openedPath, error));
    return false;
}

bool EDFWriter::cutToRecordsOnDisk(QFile *kept)
{
    const QString temporary = writingPath(m_openedPath);
    QFile byName(temporary);
    QString problem;
    if (!kept && !byName.open(QIODevice::ReadWrite))
        problem = byName.errorString();
    QFile &file = kept ? *kept : byName;
    EDFLayout layout;
    if (problem.isEmpty())
        problem = EDFLayout::read(file, layout);
    int lost = 0;
    if (problem.isEmpty()) {
        // The library placed the annotations by the records it was given; they are placed
        // again among the records the file keeps.
        QVector<EDFCompletion::Annotation> annotations;
        for (const StoredAnnotation &annotation : qAsConst(m_annotations))
            annotations.append({annotation.onsetMs, annotation.text.toUtf8()});
        problem = EDFCompletion::finish(file, layout, m_recordsOnDisk, annotations, true, &lost);
    }
    if (!problem.isEmpty()) {
        failClose(QStringLiteral("the record could not be completed (%1); it is kept as %2").arg(problem, temporary));
        return false;
    }
    report(QStringLiteral("EDFWriter: %1 kept with the %2 data record(s) that reached the disk%3")
               .arg(m_path)
               .arg(m_recordsOnDisk)
               .arg(lost > 0 ? QStringLiteral(", %1 annotation(s) without room dropped").arg(lost)
                             : QString()));
    return true;
}

bool EDFWriter::moveIntoPlace()
{
    // rename() replaces an existing file in one step.
    const QString temporary = writingPath(m_openedPath);
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(m_openedPath).constData()) == 0)
        return true;
    failClose(QStringLiteral("the record could not be moved to %1 (%2); it is kept as %3")
                  .arg(m_openedPath, QString::fromLocal8Bit(std::strerror(errno)), temporary));
    return false;
}

void EDFWriter::failClose(const QString &reason)
{
    m_closeFailure = reason;
    report(QStringLiteral("EDFWriter: ") + reason);
}

// ---- Header identification -------------------------------------------------------------------

void EDFWriter::setPatientInfo(PatientInfo &info)
{
    if (!m_open)
        return;
    setPatientName(info.patientName);
    setPatientGender(info.gender);
    setEquipmentInfo(info.equipment);
    setPatientData(info.birthYear, info.birthMonth, info.birthDay);
}

void EDFWriter::setPatientName(const QString &name)
{
    m_patientName = name;
    edf_set_patientname(m_handle, name.toLocal8Bit().constData());
}

void EDFWriter::setStartDateTime(const QDateTime &start)
{
    if (!start.isValid())
        return;
    const QDate date = start.date();
    const QTime time = start.time();
    edf_set_startdatetime(m_handle, date.year(), date.month(), date.day(), time.hour(), time.minute(),
                          time.second());
    edf_set_subsecond_starttime(m_handle, time.msec() * int(EDFLIB_TIME_DIMENSION / 1000));
}

void EDFWriter::setPatientGender(int gender)
{
    const int libraryGender = gender == 0 ? LibraryMale : gender == 1 ? LibraryFemale : -1;
    edf_set_gender(m_handle, libraryGender);
}

void EDFWriter::setPatientData(int year, int month, int day)
{
    edf_set_birthdate(m_handle, year, month, day);
}

void EDFWriter::setEquipmentInfo(const QString &equipment)
{
    edf_set_equipment(m_handle, equipment.toLocal8Bit().constData());
}

bool EDFWriter::isFilenameBDF(const QString &name)
{
    return name.endsWith(QLatin1String(".bdf"), Qt::CaseInsensitive);
}
