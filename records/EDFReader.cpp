/*
 * Opens a recording through EDFlib, copies its header into members and serves its samples as
 * doubles or floats. Opening clears the old state, lets the library parse the file, then takes
 * over the header and after it the annotations, which need the handle found in the header. When
 * the library refuses the file, EDFLayout is asked for a clearer reason. Sample requests all end
 * in one private read that matches rates, flips the sign, converts to microvolts and pads with
 * zeros. Closing empties the montage and gives up the handle, but the copied header values stay
 * until the next open.
 */
#include "records/EDFReader.h"

#include "devices/Montage.h"
#include "records/EDFLayout.h"
#include "toolkit/helpers/TextHelper.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// EDFlib reports onsets, durations and the start fraction in units of 100 ns.
constexpr qint64 TimeUnitsPerMs = EDFLIB_TIME_DIMENSION / 1000;

// The engine works in microvolts; a signal stored in another unit of voltage is read in
// microvolts. Any other unit (microvolts, none, or not a voltage) is read as it stands.
double microvoltsPerUnit(const QString &dimension)
{
    // Case and padding are ignored, so " mV " gives 1000 and a stored 0.5 mV becomes 500 µV.
    const QString unit = dimension.trimmed().toLower();
    if (unit == QLatin1String("mv"))
        return 1e3;
    if (unit == QLatin1String("v"))
        return 1e6;
    if (unit == QLatin1String("nv"))
        return 1e-3;
    return 1.0;
}

} // namespace

EDFReader::EDFReader(QObject *parent) : EDFReader(QString(), parent) {}

// The header struct exists from the start, zeroed by make_unique, because largestSampleMagnitude()
// looks at its file type even before a file is open.
EDFReader::EDFReader(const QString &path, QObject *parent)
    : QObject(parent), m_montage(QSharedPointer<Montage>::create()),
      m_header(std::make_unique<edf_hdr_struct>()), m_path(path)
{
}

// Returns the EDFlib handle if a file is still open; a failure to close goes unreported here.
EDFReader::~EDFReader()
{
    close();
}

// `code` is the value EDFlib leaves in the header's file-type field after a refused open. Some
// texts contain line breaks, which open() removes before showing them.
QString EDFReader::openErrorText(int code)
{
    switch (code) {
    case EDFLIB_MALLOC_ERROR: return QStringLiteral("malloc error");
    case EDFLIB_NO_SUCH_FILE_OR_DIRECTORY:
        return QStringLiteral("\ncan not open file, no such file or directory");
    case EDFLIB_FILE_CONTAINS_FORMAT_ERRORS:
        return QStringLiteral("the file is not EDF(+) or BDF(+) compliant\r\n(it contains format errors)");
    case EDFLIB_MAXFILES_REACHED: return QStringLiteral("to many files opened");
    case EDFLIB_FILE_READ_ERROR: return QStringLiteral("a read error occurred");
    case EDFLIB_FILE_ALREADY_OPENED: return QStringLiteral("file has already been opened");
    // Later versions of the library tell these apart; without words for them a user would see
    // "unknown error" for a file that is merely of a kind the library does not read.
    case EDFLIB_FILETYPE_ERROR: return QStringLiteral("the file is of a type the library does not read");
    case EDFLIB_NUMBER_OF_SIGNALS_INVALID: return QStringLiteral("the number of signals is invalid");
    case EDFLIB_FILE_IS_DISCONTINUOUS:
        return QStringLiteral("it is a discontinuous EDF+D or BDF+D file, which the library does not read");
    default: return QStringLiteral("unknown error");
    }
}

bool EDFReader::open()
{
    // A second open must not leave the first file's handle or annotations behind.
    close();
    m_annotations.clear();
    m_channelCount = 0;
    m_samplingRate = 0;
    m_length = 0;
    m_duration = 0;
    m_dimension.clear();
    m_prefilters.clear();
    m_signalSamplesPerRecord.clear();
    m_signalMicrovolts.clear();

    m_errorText.clear();

    const QFileInfo info(m_path);
    // exists() follows links, so a dangling link counts as missing and only isSymLink() tells it
    // from a path where nothing is. The order of these tests therefore matters.
    if (!info.isFile()) {
        // A pipe is never opened: the open would wait for a writer.
        m_errorText = info.isDir()        ? EDFLayout::problem(m_path)
                      : info.exists()     ? QStringLiteral("it is not a regular file")
                      : info.isSymLink()  ? QStringLiteral("it is a link to a missing file")
                                          : QStringLiteral("there is no such file");
        return false;
    }
    *m_header = edf_hdr_struct();
    // On failure m_open is still false from the close() above, so the sample methods refuse to
    // work.
    if (edfopen_file_readonly(QFile::encodeName(m_path).constData(), m_header.get(),
                              EDFLIB_READ_ALL_ANNOTATIONS) != 0) {
        // EDFlib leaves its reason in the file-type field; our own look at the header says
        // what is wrong in words where it can.
        const QString libraryReason = openErrorText(m_header->filetype);
        qDebug().noquote() << libraryReason;
        m_errorText = EDFLayout::problem(m_path);
        // The library's text is used only when our own check found nothing; simplified() turns its
        // line breaks into single blanks.
        if (m_errorText.isEmpty())
            m_errorText = libraryReason.simplified();
        m_handle = -1;
        return false;
    }
    m_open = true;
    // Sets m_handle, which readAnnotations() needs, so the two calls cannot be swapped.
    readHeader();
    readAnnotations();
    return true;
}

void EDFReader::readHeader()
{
    const edf_hdr_struct &header = *m_header;
    // The subsecond is in 100 ns units: 2500000 / 10000 gives 250 ms.
    const QTime time(header.starttime_hour, header.starttime_minute, header.starttime_second,
                     int(header.starttime_subsecond / TimeUnitsPerMs));
    m_start = QDateTime(QDate(header.startdate_year, header.startdate_month, header.startdate_day),
                        time, Qt::LocalTime);
    m_handle = header.handle;
    m_channelCount = header.edfsignals;
    // The integer division drops the fraction before the conversion, so 75.5 s becomes 75.
    m_duration = double(header.file_duration / EDFLIB_TIME_DIMENSION);
    // The first signal's samples per record are the reference against which readChannel() maps
    // signals at other rates.
    m_samplesPerRecord = header.signalparam[0].smp_in_datarecord;
    // EDF+ and BDF+ keep the patient's name in its own subfield; plain EDF in the whole field.
    const bool plus = header.filetype == EDFLIB_FILETYPE_EDFPLUS
                      || header.filetype == EDFLIB_FILETYPE_BDFPLUS;
    m_patient = QString::fromLatin1(plus ? header.patient_name : header.patient);
    m_birthDate = QString::fromLatin1(header.birthdate);
    m_gender = QString::fromLatin1(header.gender);
    m_equipment = QString::fromLatin1(header.equipment);
    m_prefilters = parsePrefilters(QString::fromLatin1(header.signalparam[0].prefilter));

    // EDFlib leaves annotation signals out of its count, so an EDF+ file with nothing but
    // annotations ends here, with the rate and length still 0 from open().
    if (m_channelCount == 0)
        return;
    const edf_param_struct &first = header.signalparam[0];
    m_dimension = QString::fromLatin1(first.physdimension).trimmed();
    m_length = first.smp_in_file;
    // Samples per record divided by the record's length in seconds: 250 samples in a record of 2 s
    // give 125 Hz.
    m_samplingRate = header.datarecord_duration > 0
                         ? float(double(first.smp_in_datarecord) * EDFLIB_TIME_DIMENSION
                                 / double(header.datarecord_duration))
                         : 0.0f;
    m_montage->clearChannel();
    m_montage->setCurrentSampleFreq(m_samplingRate);
    // The montage and both per-signal lists are filled in signal order, so one index serves for
    // all three and for EDFlib's own signal number.
    for (int signal = 0; signal < m_channelCount; ++signal) {
        auto *channel = new AmplifierChannel(unsigned(signal), 0.0f, ChannelType::EEG);
        // EDF pads labels with blanks.
        channel->setChannelName(QString::fromLatin1(header.signalparam[signal].label).trimmed());
        m_montage->push_back(channel);
        m_signalSamplesPerRecord.append(header.signalparam[signal].smp_in_datarecord);
        m_signalMicrovolts.append(microvoltsPerUnit(QString::fromLatin1(header.signalparam[signal].physdimension)));
    }
}

void EDFReader::readAnnotations()
{
    edf_annotation_struct annotation;
    // EDFlib returns a nonzero value for an index past the last annotation, which ends the loop.
    for (int n = 0; edf_get_annotation(m_handle, n, &annotation) == 0; ++n)
        m_annotations.append(annotation);
}

// "BS:50.0Hz HP:2.0Hz LP:40.0Hz " -> BS 50, HP 2, LP 40.
QMap<QString, float> EDFReader::parsePrefilters(const QString &text)
{
    QMap<QString, float> prefilters;
    // Pieces are separated by blanks; the empty ones that a trailing or doubled blank yields are
    // skipped.
    for (QString piece : text.split(' ', Qt::KeepEmptyParts)) {
        if (piece.isEmpty())
            continue;
        piece.chop(2); // the unit "Hz"
        const int colon = piece.indexOf(':');
        const QString key = colon < 0 ? piece : piece.left(colon);
        const QString value = colon < 0 ? QString() : piece.mid(colon + 1);
        // A piece without a colon, or with a value that is no number, is stored as 0. When a key
        // occurs twice, the last one wins.
        prefilters.insert(key, value.toFloat());
    }
    return prefilters;
}

double EDFReader::largestSampleMagnitude() const
{
    // A stored value may lie outside the digital range the header gives: the extremes of what a
    // sample can hold bound it.
    const bool bdf = m_header->filetype == EDFLIB_FILETYPE_BDF || m_header->filetype == EDFLIB_FILETYPE_BDFPLUS;
    const double lowest = bdf ? -8388608.0 : -32768.0;
    const double highest = bdf ? 8388607.0 : 32767.0;
    double largest = 0;
    // When no file is open the loop does not run and the result is 0.
    for (int signal = 0; m_open && signal < m_channelCount; ++signal) {
        const edf_param_struct &param = m_header->signalparam[signal];
        const double gain = (param.phys_max - param.phys_min) / double(param.dig_max - param.dig_min);
        // The scaling is linear, so the largest magnitude lies at one of the two ends. With
        // physical and digital ranges both -1000 to 1000 the gain is 1, and the lowest 16-bit
        // value gives -1000 + (-32768 + 1000) * 1 = -32768.
        const auto physical = [&](double digital) { return param.phys_min + (digital - param.dig_min) * gain; };
        const double magnitude = std::max(std::fabs(physical(lowest)), std::fabs(physical(highest)))
                                 * m_signalMicrovolts.at(signal);
        // Returned at once because std::max(largest, NaN) would keep `largest` and hide the NaN.
        if (std::isnan(magnitude))
            return magnitude;
        largest = std::max(largest, magnitude);
    }
    return largest;
}

// The members are reset before the library call, so a second close() returns false without
// touching a handle that is already given up. The montage is shared: whoever holds the pointer
// from getFileMontage() sees it emptied too.
bool EDFReader::close()
{
    m_montage->clearChannel();
    const bool wasOpen = m_open && m_handle != -1;
    const int handle = m_handle;
    m_open = false;
    m_handle = -1;
    return wasOpen && edfclose_file(handle) == 0;
}

// ---- Samples ---------------------------------------------------------------------------------

int EDFReader::readChannel(uint channel, qint64 start, uint count, double *out)
{
    // m_open is tested as well because the channel count survives close() and would let a read
    // through on a closed file.
    if (!m_open || channel >= uint(m_channelCount))
        return -2;
    // EDFlib takes the number of samples as an int, hence the upper limit.
    if (start < 0 || count > uint(INT_MAX) || !out)
        return -1;
    const qint64 ownPerRecord = m_signalSamplesPerRecord.at(int(channel));
    int read = 0;
    // At the first signal's rate, positions in the file and in the request are the same, so EDFlib
    // writes straight into `out`.
    if (ownPerRecord == m_samplesPerRecord) {
        if (edfseek(m_handle, int(channel), start, EDFSEEK_SET) < 0)
            return -1;
        read = count ? edfread_physical_samples(m_handle, int(channel), int(count), out) : 0;
        if (read < 0)
            return -1;
    } else if (count > 0) {
        // A signal at another rate than the first is read at the first one's: sample i takes
        // the signal's own sample at the same moment (repeated where the signal is slower,
        // every n-th where it is faster), so every channel keeps its time.
        const auto own = [&](qint64 sample) { return sample * ownPerRecord / m_samplesPerRecord; };
        // Only the stretch of own samples that the request touches is read. With 125 samples per
        // record against 250, start 5 and count 4 map to own samples 2, 3, 3, 4, so `first` is 2
        // and `span` is 3.
        const qint64 first = own(start);
        const qint64 span = own(start + count - 1) - first + 1;
        if (span > INT_MAX || edfseek(m_handle, int(channel), first, EDFSEEK_SET) < 0)
            return -1;
        std::vector<double> samples(size_t(span), 0.0);
        const int ownRead = edfread_physical_samples(m_handle, int(channel), int(span), samples.data());
        if (ownRead < 0)
            return -1;
        // `read` counts samples delivered, not own samples. If only 2 of the 3 in the example
        // above could be read, the loop stops after 3 outputs and the fourth is filled with 0
        // below.
        for (read = 0; read < int(count) && own(start + read) - first < ownRead; ++read)
            out[read] = samples[size_t(own(start + read) - first)];
    }
    // EDFWriter stores samples negated.
    const double scale = -m_signalMicrovolts.at(int(channel));
    // Sign and unit are handled in one pass over the samples actually read: a stored 0.5 in mV
    // comes out as -500.
    std::transform(out, out + read, out, [scale](double value) { return value * scale; });
    std::fill(out + read, out + count, 0.0); // past the end of the file
    return 0;
}

int EDFReader::getChannelBuffData(uint channel, int start, uint count, double *out)
{
    return readChannel(channel, start, count, out);
}

// `out` needs room for count values per channel. Reading stops at the first channel that fails,
// with the channels before it already written.
int EDFReader::getBuffData(int start, uint count, double *out)
{
    if (!m_open)
        return -2;
    for (int channel = 0; channel < m_channelCount; ++channel) {
        // The offset is computed in 64 bits, so channel * count cannot wrap at 2^32.
        if (readChannel(uint(channel), start, count, out + qint64(channel) * count) != 0)
            return -1;
    }
    return 0;
}

QVector<double> EDFReader::getChannelData(uint channel, uint start, uint count)
{
    QVector<double> values(int(count), 0.0);
    // A failed read may have written part of the buffer, so it is cleared to keep partial data
    // from passing for samples.
    if (readChannel(channel, start, count, values.data()) != 0)
        values.fill(0.0);
    return values;
}

// The success flag is dropped here; callers who must tell a failure from a flat signal use
// readChannelFloat().
QVector<float> EDFReader::getChannelDataFloat(uint channel, uint start, uint count)
{
    QVector<float> values;
    readChannelFloat(channel, start, count, values);
    return values;
}

bool EDFReader::readChannelFloat(uint channel, uint start, uint count, QVector<float> &out)
{
    out.resize(int(count));
    // The scratch buffer only grows, which spares an allocation on repeated reads. It belongs to
    // the reader, so two threads must not call this on the same object at once.
    if (m_readBuffer.size() < int(count))
        m_readBuffer.resize(int(count));
    if (readChannel(channel, start, count, m_readBuffer.data()) != 0) {
        out.fill(0.0f);
        return false;
    }
    // Copies out.size() values, not the whole buffer, which may be longer from an earlier, larger
    // request.
    std::copy_n(m_readBuffer.constData(), out.size(), out.begin());
    return true;
}

// ---- Values ----------------------------------------------------------------------------------

QString EDFReader::getChannelName(int channel) const
{
    // A negative index is caught before the cast, which would turn it into a huge unsigned number.
    const AmplifierChannel *amplifierChannel = channel >= 0 ? (*m_montage)[unsigned(channel)] : nullptr;
    return amplifierChannel ? amplifierChannel->getName() : QString();
}

QStringList EDFReader::getChannelNames() const
{
    QStringList names;
    for (int channel = 0; channel < m_channelCount; ++channel)
        names << getChannelName(channel);
    return names;
}

void EDFReader::getAnnotationList(QList<edf_annotation_struct> &out) const
{
    // The list is implicitly shared, so this is cheap, and a later open() that clears
    // m_annotations leaves the caller's list as it was.
    out = m_annotations;
}

bool EDFReader::getPatientInfo(PatientInfo &info) const
{
    // `info` is left untouched when no file is open.
    if (!m_open)
        return false;
    info.patientName = m_patient;
    info.equipment = m_equipment;
    // A header without a gender also gives 1.
    info.gender = m_gender.startsWith('M') ? 0 : 1;
    return true;
}

// ---- Texts -----------------------------------------------------------------------------------

QString EDFReader::timeToText(double seconds, bool withMilliseconds)
{
    return TextHelper::TimeToText(seconds, withMilliseconds);
}

QString EDFReader::infoShort() const
{
    return timeToText(m_duration > 0 ? m_duration : 0) + ", " + QString::number(m_channelCount)
           + "ch, " + QString::number(m_samplingRate > 0 ? double(m_samplingRate) : 0.0, 'f', 2)
           + tr("Hz");
}

QString EDFReader::infoFull() const
{
    // QMap orders its rows by key, so they follow the translated captions and not the order of
    // insertion.
    QMap<QString, QString> rows;
    rows.insert(tr("Duration"), timeToText(m_duration));
    rows.insert(tr("Channels"), QString::number(m_channelCount));
    rows.insert(tr("Sampling rate"), QString::number(double(m_samplingRate), 'f', 2) + tr("Hz"));
    rows.insert(tr("Subject"), m_patient);
    rows.insert(tr("Start time"), m_start.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
    return TextHelper::printLikeTable(rows, QStringLiteral(":"));
}

EDFInfo EDFReader::fileInfo(const QString &path)
{
    EDFInfo info;
    info.path = path;
    // A regular file that cannot be read still reports `exists` as true, with the channel count
    // and the other values at their defaults.
    info.exists = QFileInfo(path).isFile();
    if (!info.exists)
        return info;
    EDFReader reader(path);
    if (reader.open()) {
        info.channelCount = reader.channelAmount();
        info.samplingRate = reader.samplingRate();
        info.duration = float(reader.getSeconds());
        info.start = reader.startDate();
        info.dimension = reader.dimension();
        reader.close();
    }
    return info;
}
