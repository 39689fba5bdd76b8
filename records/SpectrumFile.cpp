#include "records/SpectrumFile.h"

#include "toolkit/helpers/FileUtilities.h"

#include "toolkit/console/GlobalConsole.h"
#include "records/WriteError.h"
#include "toolkit/helpers/VectorUnits.h"

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const char Magic[] = "KSPX";
constexpr qint64 RecordCountOffset = 4;
constexpr qint64 ValuesPerChannelOffset = 12;

QString number(float value)
{
    return QString::number(double(value), 'g', 6);
}

#if defined(TAVLIX_AVX_DISPATCH)
// Four floats as four int32 (a lambda would not take the function's target).
TAVLIX_TARGET_AVX inline __m128i truncatedAvx(const float *from)
{
    __m256d nanovolts = _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(from)), _mm256_set1_pd(1000.0));
    nanovolts = _mm256_andnot_pd(_mm256_cmp_pd(nanovolts, nanovolts, _CMP_UNORD_Q), nanovolts); // NaN: 0
    return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(nanovolts, _mm256_set1_pd(-32768.0)),
                                             _mm256_set1_pd(32767.0)));
}

// Eight at a time, with the same operations as with SSE2 below; the values it left.
TAVLIX_TARGET_AVX int putWordsAvx(const float *values, int count, uchar *out)
{
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i words = _mm_packs_epi32(truncatedAvx(values + i), truncatedAvx(values + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * i),
                         _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8)));
    }
    return i;
}

#endif

// The values' words, big-endian. This runs for every value of every record: eight at a time
// where SSE2 or AVX is there, by the same rule as toWord (NaN 0, saturated, truncated toward
// zero).
uchar *putWords(const float *values, int count, uchar *out)
{
    int i = 0;
#if defined(TAVLIX_AVX_DISPATCH)
    if (VectorUnits::hasAvx()) {
        i = putWordsAvx(values, count, out);
        out += 2 * i;
    }
#endif
#if defined(__SSE2__)
    const __m128d thousand = _mm_set1_pd(1000.0);
    const __m128d top = _mm_set1_pd(32767.0);
    const __m128d bottom = _mm_set1_pd(-32768.0);
    const auto truncated = [&](__m128 pair) { // the two low floats, as two int32 in the low half
        __m128d nanovolts = _mm_mul_pd(_mm_cvtps_pd(pair), thousand);
        nanovolts = _mm_andnot_pd(_mm_cmpunord_pd(nanovolts, nanovolts), nanovolts); // NaN: 0
        return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(nanovolts, bottom), top));
    };
    const auto four = [&](const float *from) {
        const __m128 values = _mm_loadu_ps(from);
        return _mm_unpacklo_epi64(truncated(values), truncated(_mm_movehl_ps(values, values)));
    };
    for (; i + 8 <= count; i += 8) {
        const __m128i words = _mm_packs_epi32(four(values + i), four(values + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                         _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8)));
        out += 8 * sizeof(qint16);
    }
#endif
    for (; i < count; ++i) {
        qToBigEndian<qint16>(SpectrumFile::toWord(values[i]), out);
        out += sizeof(qint16);
    }
    return out;
}

} // namespace

SpectrumFile::SpectrumFile(const QString &path, bool read, QObject *parent)
    : QObject(parent)
    , m_path(path)
{
    if (read)
        readFile();
}

SpectrumFile::~SpectrumFile()
{
    // A record that was never stopped keeps its data, with -1 as its count.
    if (m_file && m_writeFailed)
        failClose();
    else if (m_file)
        finish();
}

void SpectrumFile::setWriteSettings(const QStringList &channelNames, float samplingRate,
                                    float frequencyStep, float windowSize, float calcStep,
                                    float smoothingPercent)
{
    m_channelNames = channelNames;
    m_samplingRate = samplingRate;
    m_frequencyStep = frequencyStep;
    m_windowSize = windowSize;
    m_calcStep = calcStep;
    m_smoothingPercent = smoothingPercent;
}

void SpectrumFile::setComment(const QString &comment)
{
    m_comment = comment;
}

QByteArray SpectrumFile::headerText() const
{
    const auto line = [](const char *key, const QString &value) {
        return QString::fromLatin1(key) + QLatin1Char('\t') + value + QLatin1Char('\n');
    };
    QString text = line("Channels:", m_channelNames.join(QLatin1Char(',')))
                   + line("ChannelCount:", QString::number(m_channelNames.size()))
                   + line("Sampling[Hz]:", number(m_samplingRate))
                   + line("SpectrumValues:", QStringLiteral("nV"))
                   + line("SpectrumFrequencyStep[Hz]:", number(m_frequencyStep))
                   + line("SpectrumWindowSize[s]:", number(m_windowSize))
                   + line("SpectrumCalcStep[s]:", number(m_calcStep))
                   + line("Hamming[%]:", number(m_smoothingPercent))
                   + line("Timestamp:", QString::number(QDateTime::currentMSecsSinceEpoch()));
    if (!m_comment.isEmpty())
        text += line("Comment:", m_comment);
    return text.toUtf8();
}

bool SpectrumFile::startRecord()
{
    // A folder at the path would keep the finished file from its place.
    if (m_file || QFileInfo(m_path).isDir())
        return false;
    // Readable too: a file whose name is removed while it is written is put back from it.
    // Unbuffered: a failed write leaves nothing behind to be written again, so the file can be
    // cut to its whole records through this handle, also once its name is gone.
    auto file = std::make_unique<QFile>(partPath());
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;

    const QByteArray header = headerText();
    QDataStream stream(file.get());
    stream.writeRawData(Magic, 4);
    stream << qint32(-1) << qint32(m_channelNames.size()) << qint32(0);
    stream.writeBytes(header.constData(), uint(header.size()));
    if (stream.status() != QDataStream::Ok || !file->flush()) {
        file->remove();
        return false;
    }

    m_file = std::move(file);
    m_recordsWritten = 0;
    m_valuesPerChannel = 0;
    m_writeFailed = false;
    m_writeError.clear();
    m_wholeBytes = m_file->pos();
    return true;
}

bool SpectrumFile::writeInt32At(qint64 offset, qint32 value)
{
    const qint64 end = m_file->pos();
    QDataStream stream(m_file.get());
    if (m_file->seek(offset))
        stream << value;
    if (stream.status() != QDataStream::Ok || !m_file->seek(end))
        noteWriteError();
    return !m_writeFailed;
}

void SpectrumFile::noteWriteError()
{
    const int error = errno; // Qt names a full disk "Unknown error"
    if (!m_writeFailed)
        m_writeError = writeErrorText(*m_file, error);
    m_writeFailed = true;
}

bool SpectrumFile::addData(const QVector<QVector<float>> &spectra, qint64 timeMs)
{
    if (!m_file || m_writeFailed)
        return false;
    if (timeMs == -1)
        timeMs = QDateTime::currentMSecsSinceEpoch();
    std::vector<uchar> record;
    const int valuesPerChannel = appendRecord(record, spectra, timeMs);
    return addRecords(record.data(), qint64(record.size()), 1, valuesPerChannel);
}

int SpectrumFile::appendRecord(std::vector<uchar> &to, const QVector<QVector<float>> &spectra, qint64 timeMs)
{
    int valuesPerChannel = 0;
    size_t words = 0;
    for (const QVector<float> &channel : spectra) {
        if (valuesPerChannel == 0)
            valuesPerChannel = channel.size();
        words += size_t(channel.size());
    }
    // Big-endian words straight into the buffer: a stream would grow it word by word, several
    // thousand times per record.
    const size_t first = to.size();
    to.resize(first + sizeof(qint64) + words * sizeof(qint16));
    uchar *out = to.data() + first;
    qToBigEndian<qint64>(timeMs, out);
    out += sizeof(qint64);
    for (const QVector<float> &channel : spectra)
        out = putWords(channel.constData(), channel.size(), out);
    return valuesPerChannel;
}

bool SpectrumFile::addRecords(const uchar *records, qint64 size, int count, int valuesPerChannel)
{
    if (!m_file || m_writeFailed)
        return false;
    if (m_valuesPerChannel == 0 && valuesPerChannel > 0) {
        m_valuesPerChannel = valuesPerChannel;
        if (!writeInt32At(ValuesPerChannelOffset, m_valuesPerChannel))
            return false;
    }
    // The records reach the system at once: a crash leaves every record written so far.
    if (m_file->write(reinterpret_cast<const char *>(records), size) != size || !m_file->flush()) {
        noteWriteError();
        return false;
    }
    m_recordsWritten += count;
    m_wholeBytes = m_file->pos();
    return true;
}

bool SpectrumFile::stopRecord()
{
    if (!m_file)
        return false;
    m_closeFailure.clear();
    if (!m_writeFailed)
        writeInt32At(RecordCountOffset, m_recordsWritten);
    if (m_writeFailed)
        return keepWholeRecords();
    return finish();
}

// Closes the ".part" file and renames it over the path (rename replaces a file in one step).
bool SpectrumFile::finish()
{
    std::unique_ptr<QFile> file = std::move(m_file);
    if (!file->exists()) {
        // Its folder was deleted while it was written.
        QString error;
        if (FileUtilities::writeBack(*file, m_path, &error))
            return true;
        m_closeFailure = notWrittenBackText(m_path, error);
        GlobalConsole::writeLine(QStringLiteral("SpectrumFile: ") + m_closeFailure, QDateTime::currentDateTime());
        m_removedFile = std::move(file);
        return false;
    }
    file->close();
    if (std::rename(QFile::encodeName(partPath()).constData(), QFile::encodeName(m_path).constData()) == 0)
        return true;
    failClose();
    return false;
}

void SpectrumFile::failClose()
{
    m_closeFailure = QStringLiteral("the record could not be completed at %1; what was written is kept as %2")
                         .arg(m_path, partPath());
    GlobalConsole::writeLine(QStringLiteral("SpectrumFile: ") + m_closeFailure, QDateTime::currentDateTime());
}

// After a write error: the ".part" file is cut after its last whole record, given their count
// and put in place (written back when its name was removed); without a whole record nothing is
// left.
bool SpectrumFile::keepWholeRecords()
{
    bool kept = m_recordsWritten > 0 && m_file->resize(m_wholeBytes) && m_file->seek(RecordCountOffset);
    if (kept) {
        QDataStream stream(m_file.get());
        stream << qint32(m_recordsWritten);
        kept = stream.status() == QDataStream::Ok;
    }
    if (kept) {
        if (!finish())
            return false;
        GlobalConsole::writeLine(QStringLiteral("SpectrumFile: %1 kept with the %2 record(s) that reached the disk")
                                     .arg(m_path)
                                     .arg(m_recordsWritten),
                                 QDateTime::currentDateTime());
        return true;
    }
    const bool removed = !m_file->exists();
    m_file.reset();
    if (m_recordsWritten == 0) {
        if (!removed)
            QFile::remove(partPath());
        GlobalConsole::writeLine(QStringLiteral("SpectrumFile: no record reached the disk; nothing was saved: ") + m_path,
                                 QDateTime::currentDateTime());
    } else {
        failClose();
    }
    return false;
}

bool SpectrumFile::readFile()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream stream(&file);
    char magic[4];
    if (stream.readRawData(magic, 4) != 4 || memcmp(magic, Magic, 4) != 0)
        return false;
    qint32 records = 0, channels = 0, valuesPerChannel = 0;
    QByteArray header;
    stream >> records >> channels >> valuesPerChannel >> header;
    if (stream.status() != QDataStream::Ok || channels < 0 || valuesPerChannel < 0)
        return false;
    const qint64 recordBytes = qint64(channels) * valuesPerChannel * 2;
    if (recordBytes > std::numeric_limits<int>::max())
        return false;
    while (!stream.atEnd()) {
        qint64 time = 0;
        stream >> time;
        stream.skipRawData(int(recordBytes));
        if (stream.status() != QDataStream::Ok)
            return false;
    }
    return true;
}
