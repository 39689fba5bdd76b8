#include "records/EDFDataProvider.h"

#include "core/filters/ButterworthFilter.h"
#include "core/filters/NotchFilter.h"
#include "records/EDFReader.h"
#include "records/EDFWriter.h"

#include <QDate>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using FilterChain = std::vector<std::unique_ptr<AbstractFilter>>;

// Replaces target by source in one step (rename); where a rename cannot do it (another file
// system), copies source into a file beside the target that replaces it once complete. On
// failure the target is untouched and source stays.
bool replaceFile(const QString &source, const QString &target)
{
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    QFile input(source);
    QSaveFile output(target);
    if (!input.open(QIODevice::ReadOnly) || !output.open(QIODevice::WriteOnly))
        return false;
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(1 << 20);
        if (chunk.isEmpty() || output.write(chunk) != chunk.size())
            return false;
    }
    // commit() does not check the flush of its own buffer: a full disk would pass unseen.
    if (!output.flush() || !output.commit())
        return false;
    input.close();
    QFile::remove(source);
    return true;
}

// EDFlib's birth-date text ("02 aug 1951"); an invalid date when it holds none.
QDate birthDate(const QString &text)
{
    static const QStringList months{"jan", "feb", "mar", "apr", "may", "jun",
                                    "jul", "aug", "sep", "oct", "nov", "dec"};
    const QStringList parts = text.simplified().split(QLatin1Char(' '));
    if (parts.size() != 3)
        return QDate();
    return QDate(parts.at(2).toInt(), months.indexOf(parts.at(1).toLower()) + 1, parts.at(0).toInt());
}

// Carries the identification fields of the file over to the copy.
void copyPatientFields(EDFReader &reader, EDFWriter &writer)
{
    writer.setPatientName(reader.getPatientName());
    writer.setEquipmentInfo(reader.getEquipmentInfo());
    writer.setStartDateTime(reader.startDate());
    const QString gender = reader.getPatientGender();
    if (gender.startsWith(QLatin1Char('M'), Qt::CaseInsensitive))
        writer.setPatientGender(0);
    else if (gender.startsWith(QLatin1Char('F'), Qt::CaseInsensitive))
        writer.setPatientGender(1);
    const QDate born = birthDate(reader.getPatientData());
    if (born.isValid())
        writer.setPatientData(born.year(), born.month(), born.day());
}

void copyAnnotations(EDFReader &reader, EDFWriter &writer)
{
    constexpr qint64 UnitsPerMs = EDFLIB_TIME_DIMENSION / 1000; // annotation times: 100 ns units
    QList<edf_annotation_struct> annotations;
    reader.getAnnotationList(annotations);
    for (const edf_annotation_struct &annotation : annotations) {
        const int durationMs = annotation.duration_l > 0 ? int(annotation.duration_l / UnitsPerMs) : 0;
        writer.addAnnotation(QString::fromUtf8(annotation.annotation), int(annotation.onset / UnitsPerMs),
                             durationMs);
    }
}

} // namespace

EDFDataProvider::EDFDataProvider(const QString &path, QObject *parent)
    : GeneralDataProvider(parent)
    , m_reader(std::make_unique<EDFReader>(path))
{
    m_valid = m_reader->open();
    if (m_valid) {
        m_path = path;
    } else {
        qDebug() << "INVALID FILE" << path;
        m_reader->close();
        m_reader.reset();
    }
}

EDFDataProvider::~EDFDataProvider()
{
    if (m_reader)
        m_reader->close();
    if (m_copyReader)
        m_copyReader->close();
    if (!m_copyPath.isEmpty() && m_copyPath != m_path)
        QFile::remove(m_copyPath);
}

float EDFDataProvider::getSamplingRate() const
{
    return m_reader ? m_reader->samplingRate() : 0;
}

float EDFDataProvider::getDurationSeconds() const
{
    return m_reader ? float(m_reader->getSeconds()) : 0;
}

int EDFDataProvider::getDurationSamples() const
{
    return m_reader ? int(qMin(m_reader->lengthSamples(), uint(INT_MAX))) : 0;
}

int EDFDataProvider::getChannelCount() const
{
    return m_reader ? m_reader->channelAmount() : 0;
}

QMap<QString, float> EDFDataProvider::getPrefilters() const
{
    return m_reader ? m_reader->getFilters() : QMap<QString, float>();
}

QStringList EDFDataProvider::getChannelNames() const
{
    QStringList names;
    if (!m_valid)
        return names;
    for (int channel = 0; channel < getChannelCount(); ++channel)
        names << m_reader->getChannelName(channel);
    return names;
}

QStringList EDFDataProvider::getChannelTypes() const
{
    if (!m_valid)
        return {};
    qDebug() << "EDFDataReader: getChannelTypes() NOT IMPLEMENTED";
    QStringList types;
    for (int channel = 0; channel < getChannelCount(); ++channel)
        types << QStringLiteral("EEG");
    return types;
}

EDFReader *EDFDataProvider::source() const
{
    return isFiltered() && m_copyReader ? m_copyReader.get() : m_reader.get();
}

QVector<float> EDFDataProvider::getSingleChannelDataSamples(uint channel, uint start, int count)
{
    EDFReader *reader = source();
    if (!reader)
        return {};
    const qint64 length = reader->lengthSamples();
    const qint64 end = count < 0 ? length : qMin(length, qint64(start) + count);
    if (qint64(start) >= end)
        return {};
    return reader->getChannelDataFloat(channel, start, uint(end - start));
}

QMap<double, QString> EDFDataProvider::getMarkers()
{
    QMap<double, QString> markers;
    if (!m_reader)
        return markers;
    QList<edf_annotation_struct> annotations;
    m_reader->getAnnotationList(annotations);
    for (const edf_annotation_struct &annotation : annotations) {
        const QString text = QString::fromUtf8(annotation.annotation);
        qDebug() << "ANN" << text;
        markers.insert(double(annotation.onset) / double(EDFLIB_TIME_DIMENSION), text.trimmed());
    }
    return markers;
}

bool EDFDataProvider::reopenFile()
{
    if (m_reader)
        m_valid = m_reader->open();
    return m_valid;
}

void EDFDataProvider::closeFile()
{
    if (m_reader)
        m_reader->close();
    m_valid = false;
}

bool EDFDataProvider::isFiltered() const
{
    return m_lowPass > 0 || m_highPass > 0 || m_bandStop > 0 || m_gain != 1.0;
}

void EDFDataProvider::dropCopy()
{
    if (m_copyReader) {
        m_copyReader->close();
        m_copyReader.reset();
    }
    if (!m_copyPath.isEmpty() && m_copyPath != m_path)
        QFile::remove(m_copyPath);
    m_copyPath.clear();
}

void EDFDataProvider::applyFilters(double highPass, double lowPass, double bandStop, double gain)
{
    if (!m_reader)
        return;
    m_highPass = highPass;
    m_lowPass = lowPass;
    m_bandStop = bandStop;
    m_gain = gain;
    dropCopy();
    if (!isFiltered())
        return;

    QMap<QString, float> prefilters = m_reader->getFilters();
    prefilters.remove(QString()); // what a prefilter text of "0" reads back as: no filter
    if (lowPass > 0)
        prefilters.insert(QStringLiteral("LP2"), float(lowPass));
    if (highPass > 0)
        prefilters.insert(QStringLiteral("HP2"), float(highPass));
    if (bandStop > 0)
        prefilters.insert(QStringLiteral("BS2"), float(bandStop));

    // "rec.edf" gives "rec.edf.temp.edf": the copy keeps the file's kind.
    m_copyPath = m_path + QStringLiteral(".temp.") + QFileInfo(m_path).suffix();
    writeCopy(prefilters);
    m_copyReader = std::make_unique<EDFReader>(m_copyPath);
    m_copyReader->open();
}

// One data record of every channel at a time (one second, or longer at a rate that is not a whole
// number, so the copy keeps the file's rate), so memory stays bounded however long the file is;
// each channel's chain runs over the whole file, its state carrying across chunks.
void EDFDataProvider::writeCopy(const QMap<QString, float> &prefilters)
{
    const float rate = m_reader->samplingRate();
    const int channels = m_reader->channelAmount();
    const EDFRecordLength record = EDFRecordLength::forRate(rate, channels);
    const int chunk = record.samples;
    if (chunk < 1 || channels < 1)
        return;
    EDFWriter writer(m_copyPath, m_reader->getChannelNames(), record, prefilters);
    if (!writer.isFileOpen())
        return;
    copyPatientFields(*m_reader, writer);

    std::vector<FilterChain> chains(channels);
    for (FilterChain &chain : chains) {
        if (m_highPass > 0)
            chain.push_back(std::make_unique<ButterworthFilter>(AbstractFilter::HighPass, 4, rate,
                                                                float(m_highPass), float(m_highPass)));
        if (m_lowPass > 0)
            chain.push_back(std::make_unique<ButterworthFilter>(AbstractFilter::LowPass, 4, rate,
                                                                float(m_lowPass), float(m_lowPass)));
        if (m_bandStop > 0)
            chain.push_back(std::make_unique<NotchFilter>(AbstractFilter::BandStop, rate,
                                                          float(m_bandStop), 1.0f));
    }

    // Only whole chunks are read: a last, partial data record is left out rather than padded, so
    // the copy never runs past the file's end (the writer keeps whole data records only).
    const qint64 length = m_reader->lengthSamples();
    QVector<QVector<float>> block(channels);
    for (qint64 position = 0; position + chunk <= length; position += chunk) {
        for (int channel = 0; channel < channels; ++channel) {
            const QVector<double> samples = m_reader->getChannelData(uint(channel), uint(position), uint(chunk));
            QVector<float> &values = block[channel];
            values.resize(chunk);
            for (int i = 0; i < chunk; ++i)
                values[i] = float(samples.at(i) * m_gain);
            for (const auto &filter : chains[channel])
                filter->Process(&values, chunk);
        }
        writer.writeData(block);
    }
    copyAnnotations(*m_reader, writer);
    writer.close();
}

bool EDFDataProvider::saveChanges(const QString &newPath)
{
    if (!m_reader || m_copyPath.isEmpty() || !QFileInfo::exists(m_copyPath))
        return false;
    m_reader->close();
    if (m_copyReader) {
        m_copyReader->close();
        m_copyReader.reset();
    }
    const QString target = newPath.isEmpty() ? m_path : newPath;
    if (!replaceFile(m_copyPath, target))
        return false;

    m_copyPath.clear();
    m_path = target;
    m_reader->setPath(target); // reopenFile serves the saved file
    m_highPass = m_lowPass = m_bandStop = 0;
    m_gain = 1.0;
    return true;
}
