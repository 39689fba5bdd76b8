/*
 * Holds an ordered list of channel pointers and owns the objects behind them: the destructor
 * deletes whatever is still listed. Assignment makes new channel objects, while a move hands over
 * the pointers and leaves the source empty. A list can come from existing channels, JSON or text
 * with one channel per line. Filters are made and dropped for the whole list at once, at the rate
 * last stored in each channel.
 */
#include "devices/Montage.h"

#include <QJsonArray>

// Takes over the channels themselves, not copies, so the caller must not delete them afterwards.
Montage::Montage(const QList<AmplifierChannel *> &channels)
{
    for (AmplifierChannel *channel : channels)
        m_channels.append(channel);
}

Montage::Montage(const QJsonObject &json)
{
    fromJson(json);
}

Montage::Montage(const QString &text)
{
    makeNewListFromFile(text);
}

Montage::Montage(Montage &&other) noexcept
    : m_fileName(std::move(other.m_fileName)), m_name(std::move(other.m_name)),
      m_channels(std::move(other.m_channels)), m_sampleRate(other.m_sampleRate)
{
    // The emptied list keeps the destructor of the source from deleting channels that now belong
    // here.
    other.m_fileName.clear();
    other.m_name.clear();
    other.m_channels.clear();
    other.m_sampleRate = 0;
}

Montage &Montage::operator=(const Montage &other)
{
    // Without this test copyChannels would delete the channels it is about to copy.
    if (this == &other)
        return *this;
    m_fileName = other.m_fileName;
    m_name = other.m_name;
    m_sampleRate = other.m_sampleRate;
    other.copyChannels(m_channels);
    return *this;
}

Montage::~Montage()
{
    removeChannelFilterList();
    clearChannel();
}

AmplifierChannel *Montage::operator[](unsigned i) const
{
    return i < unsigned(m_channels.size()) ? m_channels.at(int(i)) : nullptr;
}

void Montage::push_back(AmplifierChannel *channel)
{
    m_channels.append(channel);
}

// A position equal to the size appends. On false the channel was not taken and still belongs to
// the caller.
bool Montage::insert(int i, AmplifierChannel *channel)
{
    if (i < 0 || i > m_channels.size())
        return false;
    m_channels.insert(i, channel);
    return true;
}

// Unlinks the channel without deleting it, so the caller must already hold its pointer to free it;
// removeChannel deletes. The result is the channel that moved into position i, or null after
// removing the last.
AmplifierChannel *Montage::erase(int i)
{
    if (i < 0 || i >= m_channels.size())
        return nullptr;
    m_channels.remove(i);
    return i < m_channels.size() ? m_channels.at(i) : nullptr;
}

void Montage::removeChannel(unsigned i)
{
    if (i >= unsigned(m_channels.size()))
        return;
    delete m_channels.takeAt(int(i));
}

void Montage::clearChannel()
{
    qDeleteAll(m_channels);
    m_channels.clear();
}

// Only reserves room; the number of channels stays the same.
void Montage::resize(unsigned n)
{
    m_channels.reserve(int(n));
}

// Deletes the channels out held before, so out must own them and must not be this montage's own
// list.
void Montage::copyChannels(QVector<AmplifierChannel *> &out) const
{
    qDeleteAll(out);
    out.clear();
    for (const AmplifierChannel *channel : m_channels)
        out.append(new AmplifierChannel(channel));
}

void Montage::rebuildMontageChannelList()
{
    // Indexes count from 1: the channel at position 0 gets index 1.
    for (int position = 0; position < m_channels.size(); ++position) {
        if (m_channels[position]->getIndex() != position + 1)
            m_channels[position]->setIndex(position + 1);
    }
}

QStringList Montage::getChannelNames() const
{
    QStringList names;
    for (const AmplifierChannel *channel : m_channels)
        names << channel->getName();
    return names;
}

// Gives the first match as a position from 0, unlike getECGChannel, whose numbers start at 1.
int Montage::getIndexByName(const QString &name) const
{
    for (int position = 0; position < m_channels.size(); ++position) {
        if (*m_channels.at(position) == name)
            return position;
    }
    return -1;
}

QSet<int> Montage::getECGChannel() const
{
    QSet<int> positions;
    for (int position = 0; position < m_channels.size(); ++position) {
        if (m_channels.at(position)->getChannelType() == ChannelType::ECG)
            positions.insert(position + 1);
    }
    return positions;
}

void Montage::makeChannelDataList(QVector<ChannelData> &out) const
{
    out.resize(m_channels.size());
    for (int position = 0; position < m_channels.size(); ++position)
        out[position].name = m_channels.at(position)->getName();
}

// Filters that already exist keep their old design, since createFilterList skips a channel that
// has some; call removeChannelFilterList and then createChannelFilterList to apply a new rate.
void Montage::setCurrentSampleFreq(float rate)
{
    m_sampleRate = rate;
    for (AmplifierChannel *channel : m_channels)
        channel->getFilterRef().sampleRate = rate;
}

void Montage::createChannelFilterList()
{
    for (AmplifierChannel *channel : m_channels)
        channel->getFilterRef().createFilterList();
}

void Montage::removeChannelFilterList()
{
    for (AmplifierChannel *channel : m_channels)
        channel->getFilterRef().removeFilterList();
}

// The sample rate is not written.
QJsonObject Montage::toJson() const
{
    QJsonArray channels;
    for (const AmplifierChannel *channel : m_channels)
        channels.append(channel->toJson());
    return QJsonObject{{"chan_list", channels}, {"file_name", m_fileName}, {"name", m_name}};
}

// Channels are added to those already present, and a missing key leaves its part unchanged. The
// file name is derived from the name, "Sleep" giving "Sleep.xml"; the stored "file_name" is not
// read.
void Montage::fromJson(const QJsonObject &json)
{
    if (json.contains("name")) {
        m_name = json.value("name").toString();
        m_fileName = m_name.contains(".xml") ? m_name : m_name + ".xml";
    }
    if (json.contains("chan_list")) {
        for (const QJsonValue &channel : json.value("chan_list").toArray())
            m_channels.append(new AmplifierChannel(channel.toObject()));
    }
}

void Montage::makeNewListFromFile(const QString &text)
{
    clearChannel();
    for (const QString &line : text.split('\n', Qt::KeepEmptyParts)) {
        // The text form ends each channel with a newline, so the split leaves an empty last part
        // that must not become a channel.
        if (!line.isEmpty())
            m_channels.append(new AmplifierChannel(line));
    }
}
