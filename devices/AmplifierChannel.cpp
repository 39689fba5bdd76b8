/*
 * Holds one amplifier channel's settings and converts them to and from JSON, a one-line text form
 * and per-position text. Constructors start from default values and make sure the shared group
 * list is filled, then take values from a copy, a JSON object or a text line. The cutoffs live in
 * a nested filter set, which also keeps the selectable values and owns the filter objects built
 * from them. Copying a channel transfers settings only, so each copy builds its own filters.
 */
#include "devices/AmplifierChannel.h"

#include "core/filters/ButterworthFilter.h"
#include "core/filters/NotchFilter.h"

#include <QJsonValue>

#include <algorithm>
#include <mutex>

// Order matters: a text's position here is cast straight to ChannelType and back, so this list and
// the enum have to change together.
QStringList AmplifierChannel::st_TypeRange{"EEG", "ECG", "EMG", "EOG", "Resp", "GSR", "PPG", "Temp"};
QStringList AmplifierChannel::st_LPFRange{"0 ", "20", "30", "40", "50", "60", "70"};
QStringList AmplifierChannel::st_HPFRange{"0 ", "0.5", "1", "2", "5", "10", "20", "50"};
QStringList AmplifierChannel::st_BSFRange{"0 ", "50", "60"};
QStringList AmplifierChannel::st_GroupRange;

namespace {

// Entry order is the field position used by getTextValue and setCurrentValue, so position 6 is
// "LPF=" in all three places.
const char *const TextKeys[] = {"index=", "name=", "type=", "g1=", "g2=",
                                "scale=", "LPF=",  "HPF=",  "BSO="};
// Has to match the number of entries in TextKeys, since makeTextView indexes that array up to this
// bound.
constexpr int TextFieldCount = 9;
constexpr int GroupCount = 137;

// Keeps six significant digits and drops trailing zeros: 0.5 gives "0.5", 50 gives "50", and
// 1234567 gives "1.23457e+06".
QString numberText(float value)
{
    return QString::number(double(value), 'g', 6);
}

QStringList numberTexts(const QVector<float> &values)
{
    QStringList texts;
    for (float value : values)
        texts << numberText(value);
    return texts;
}

// Matches by exact float equality and falls back to 0 when the value is absent: in {0, 30, 50}, 30
// gives 1 and 35 gives 0.
unsigned positionOf(const QVector<float> &values, float value)
{
    const int position = values.indexOf(value);
    return position < 0 ? 0u : unsigned(position);
}

// Keeps the list ascending and free of duplicates. An insertion shifts later positions: adding 25
// to {0, 20, 30} moves 30 from position 2 to 3, so indexes read earlier have to be fetched again.
void addChoice(QVector<float> &values, float value)
{
    if (values.contains(value))
        return;
    values.append(value);
    std::sort(values.begin(), values.end());
}

// Group numbers are unsigned 32-bit; anything else reads as 0.
quint32 unsignedFromJson(const QJsonValue &value)
{
    const double number = value.toDouble();
    // The range is tested before the cast because converting an out-of-range double to an unsigned
    // integer is undefined. So -1 gives 0, and 2.7 is truncated to 2.
    return number >= 0 && number <= 4294967295.0 ? quint32(number) : 0u;
}

} // namespace

// ---- Filters ---------------------------------------------------------------------------------

AmplifierChannel::Filters::Filters(const Filters &other)
    : LPF(other.LPF), HPF(other.HPF), BSF(other.BSF), sampleRate(other.sampleRate),
      LPFValues(other.LPFValues), HPFValues(other.HPFValues), BSFValues(other.BSFValues)
{
}

// Copies the settings but not the filter objects: both sides delete what is in their own list, so
// a shared pointer would be deleted twice.
AmplifierChannel::Filters &AmplifierChannel::Filters::operator=(const Filters &other)
{
    // Without this check, self-assignment would throw away the filters already built.
    if (this == &other)
        return *this;
    // The existing filters were built for the old cutoffs and sample rate; the next
    // createFilterList builds new ones.
    removeFilterList();
    LPF = other.LPF;
    HPF = other.HPF;
    BSF = other.BSF;
    sampleRate = other.sampleRate;
    LPFValues = other.LPFValues;
    HPFValues = other.HPFValues;
    BSFValues = other.BSFValues;
    return *this;
}

AmplifierChannel::Filters::~Filters()
{
    removeFilterList();
}

// Builds the chain in the order low-pass, high-pass, band-stop, skipping any stage whose cutoff is
// 0 or less. LPF 30, HPF 0 and BSF 50 give two filters.
void AmplifierChannel::Filters::createFilterList()
{
    // A chain that already exists is kept as it is, so changed cutoffs reach it only after
    // removeFilterList.
    if (!filterList.isEmpty())
        return;
    if (LPF > 0)
        filterList << new ButterworthFilter(AbstractFilter::LowPass, 4, sampleRate, LPF, LPF);
    if (HPF > 0)
        filterList << new ButterworthFilter(AbstractFilter::HighPass, 4, sampleRate, HPF, HPF);
    if (BSF > 0)
        filterList << new NotchFilter(AbstractFilter::BandStop, sampleRate, BSF, 1.0f);
}

void AmplifierChannel::Filters::removeFilterList()
{
    qDeleteAll(filterList);
    // qDeleteAll leaves the dangling pointers in the list; clearing it prevents a second delete
    // and lets createFilterList build again.
    filterList.clear();
}

// ---- AmplifierChannel ------------------------------------------------------------------------

AmplifierChannel::AmplifierChannel()
{
    fillGroupRange();
}

AmplifierChannel::AmplifierChannel(unsigned int index, float scale, ChannelType type)
    : m_index(int(index)), m_type(type), m_scale(scale)
{
    fillGroupRange();
}

// A null pointer is accepted and leaves a default channel.
AmplifierChannel::AmplifierChannel(const AmplifierChannel *other) : AmplifierChannel()
{
    if (other)
        copyValuesFrom(*other);
}

AmplifierChannel::AmplifierChannel(const AmplifierChannel &other) : AmplifierChannel()
{
    copyValuesFrom(other);
}

AmplifierChannel &AmplifierChannel::operator=(const AmplifierChannel &other)
{
    if (this != &other)
        copyValuesFrom(other);
    return *this;
}

// Missing or non-numeric keys read as 0 and a missing name as empty. A missing "filters" object
// reads as an empty one, which sets the three cutoffs to 0.
AmplifierChannel::AmplifierChannel(const QJsonObject &json) : AmplifierChannel()
{
    m_index = json.value("index").toInt();
    m_name = json.value("name").toString();
    m_type = ChannelType(json.value("type").toInt());
    m_scale = float(json.value("scale").toDouble());
    m_groups.G1 = unsignedFromJson(json.value("G1"));
    m_groups.G2 = unsignedFromJson(json.value("G2"));
    const QJsonObject filters = json.value("filters").toObject();
    m_filters.LPF = float(filters.value("LPF").toDouble());
    m_filters.HPF = float(filters.value("HPF").toDouble());
    m_filters.BSF = float(filters.value("BSF").toDouble());
}

AmplifierChannel::AmplifierChannel(const QString &line) : AmplifierChannel()
{
    parseStringData(line);
}

void AmplifierChannel::copyValuesFrom(const AmplifierChannel &other)
{
    m_index = other.m_index;
    m_name = other.m_name;
    m_type = other.m_type;
    m_scale = other.m_scale;
    m_groups = other.m_groups;
    m_filters = other.m_filters; // values and choice lists; this channel's filters are dropped
    // The cached text describes the cutoffs that were just replaced.
    m_filterView.clear();
}

void AmplifierChannel::fillGroupRange()
{
    // Channels may be built on several threads (readers on worker threads).
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    // Checked under the lock, so two threads cannot both find the list empty and append the
    // numbers twice.
    if (!st_GroupRange.isEmpty())
        return;
    // Yields the texts "0" to "136".
    for (int group = 0; group < GroupCount; ++group)
        st_GroupRange << QString::number(group);
}

void AmplifierChannel::getGroupValue(unsigned &g1, unsigned &g2) const
{
    g1 = m_groups.G1;
    g2 = m_groups.G2;
}

// Adding the value to the choices guarantees that getCurrentIndexLPF finds it, even when it was
// not offered before.
void AmplifierChannel::setLPF(float value)
{
    m_filterView.clear();
    m_filters.LPF = value;
    addChoice(m_filters.LPFValues, value);
}

void AmplifierChannel::setHPF(float value)
{
    m_filterView.clear();
    m_filters.HPF = value;
    addChoice(m_filters.HPFValues, value);
}

void AmplifierChannel::setBSF(float value)
{
    m_filterView.clear();
    m_filters.BSF = value;
    addChoice(m_filters.BSFValues, value);
}

// Takes over the three cutoffs only; the choice lists and the sample rate stay this channel's own.
void AmplifierChannel::setFilterData(const Filters &filters)
{
    m_filters.LPF = filters.LPF;
    m_filters.HPF = filters.HPF;
    m_filters.BSF = filters.BSF;
}

QStringList AmplifierChannel::getLPFValues() const { return numberTexts(m_filters.LPFValues); }
QStringList AmplifierChannel::getHPFValues() const { return numberTexts(m_filters.HPFValues); }
QStringList AmplifierChannel::getBSFValues() const { return numberTexts(m_filters.BSFValues); }

unsigned AmplifierChannel::getCurrentIndexLPF() const
{
    return positionOf(m_filters.LPFValues, m_filters.LPF);
}

unsigned AmplifierChannel::getCurrentIndexHPF() const
{
    return positionOf(m_filters.HPFValues, m_filters.HPF);
}

unsigned AmplifierChannel::getCurrentIndexBSF() const
{
    return positionOf(m_filters.BSFValues, m_filters.BSF);
}

QString AmplifierChannel::getTextType() const
{
    const int type = int(m_type);
    // The type may come from an unchecked JSON number, so one outside the list gives an empty
    // text.
    return type >= 0 && type < st_TypeRange.size() ? st_TypeRange.at(type) : QString();
}

// Text that is not in the list, including empty text, selects EEG.
void AmplifierChannel::setTextChannelType(const QString &text)
{
    const int type = st_TypeRange.indexOf(text);
    m_type = type < 0 ? ChannelType::EEG : ChannelType(type);
}

QString AmplifierChannel::getTextValue(int position) const
{
    switch (position) {
    case 0: return QString::number(m_index);
    case 1: return m_name;
    case 2: return getTextType();
    case 3: return QString::number(m_groups.G1);
    case 4: return QString::number(m_groups.G2);
    case 5: return numberText(m_scale);
    case 6: return numberText(m_filters.LPF);
    case 7: return numberText(m_filters.HPF);
    case 8: return numberText(m_filters.BSF);
    default: return QString();
    }
}

// The counterpart of getTextValue, with the same positions. Text that does not parse as a number
// stores 0, and an unknown position changes nothing.
void AmplifierChannel::setCurrentValue(int position, const QString &text)
{
    switch (position) {
    case 0: m_index = text.toInt(); break;
    case 1: m_name = text; break;
    case 2: setTextChannelType(text); break;
    case 3: m_groups.G1 = text.toUInt(); break;
    case 4: m_groups.G2 = text.toUInt(); break;
    case 5: m_scale = text.toFloat(); break;
    case 6: m_filters.LPF = text.toFloat(); break;
    case 7: m_filters.HPF = text.toFloat(); break;
    case 8: m_filters.BSF = text.toFloat(); break;
    default: break;
    }
}

// Writes the fields in position order, separated by semicolons and ended by a newline, for example
// "index=3;name=A;type=EEG;g1=0;g2=0;scale=1;LPF=30;HPF=0.5;BSO=50".
QByteArray AmplifierChannel::makeTextView() const
{
    QString text;
    for (int position = 0; position < TextFieldCount; ++position) {
        text += QLatin1String(TextKeys[position]) + getTextValue(position);
        text += position + 1 < TextFieldCount ? QLatin1Char(';') : QLatin1Char('\n');
    }
    return text.toUtf8();
}

void AmplifierChannel::parseStringData(const QString &text)
{
    const QStringList parts = text.split(';', Qt::KeepEmptyParts);
    // The fields up to LPF are required; a shorter line leaves the channel untouched. HPF and the
    // band-stop value may be absent and then keep their current values.
    if (parts.size() < 7)
        return;
    for (int position = 0; position < parts.size(); ++position) {
        // The key before the equals sign is not compared with anything: position alone decides the
        // field, so reordered fields would land in the wrong members. A part without an equals
        // sign is skipped.
        const QStringList pieces = parts.at(position).split('=', Qt::KeepEmptyParts);
        if (pieces.size() >= 2)
            setCurrentValue(position, pieces.at(1));
    }
}

// Uses the same keys that the JSON constructor reads, so a renamed key has to change in both. The
// group numbers are widened to 64 bits so that values above 2147483647 stay positive.
QJsonObject AmplifierChannel::toJson() const
{
    return QJsonObject{{"index", m_index},
                       {"name", m_name},
                       {"type", int(m_type)},
                       {"scale", double(m_scale)},
                       {"G1", qint64(m_groups.G1)},
                       {"G2", qint64(m_groups.G2)},
                       {"filters", QJsonObject{{"LPF", double(m_filters.LPF)},
                                               {"HPF", double(m_filters.HPF)},
                                               {"BSF", double(m_filters.BSF)}}}};
}

// Formats the text on first request and reuses it until it is cleared. %f prints six decimals:
// 0.5, 30 and 50 give "HP:0.500000;LP:30.000000;BS:50.000000;".
QString AmplifierChannel::getTextFilterView()
{
    if (m_filterView.isEmpty())
        m_filterView = QString::asprintf("HP:%f;LP:%f;BS:%f;", double(m_filters.HPF),
                                         double(m_filters.LPF), double(m_filters.BSF));
    return m_filterView;
}
