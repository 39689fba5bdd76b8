#pragma once

#include "devices/AmplifierChannel.h"
#include "devices/ChannelData.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

enum Montage_Type { Montage_Default = 0 };

// An ordered list of amplifier channels with a montage name, a file name and a sample rate. The
// montage owns its channels: removing, clearing, assigning over and destroying it delete the
// channels it drops. It cannot be copy-constructed (assignment copies the channels; moving takes
// them over).
class Montage
{
public:
    Montage() = default;
    // Takes the channels, in order, into its ownership.
    explicit Montage(const QList<AmplifierChannel *> &channels);
    explicit Montage(const QJsonObject &json);
    // One channel per line of the channels' text form.
    explicit Montage(const QString &text);
    Montage(Montage &&other) noexcept;
    Montage(const Montage &) = delete;
    // Copies names and rate, and a fresh copy of every channel.
    Montage &operator=(const Montage &other);
    virtual ~Montage();

    int size() const { return m_channels.size(); }
    bool empty() const { return m_channels.isEmpty(); }
    AmplifierChannel *operator[](unsigned i) const; // null when i >= size
    AmplifierChannel **getData() { return m_channels.data(); }

    void push_back(AmplifierChannel *channel);
    // Insert before i (0 <= i <= size); takes ownership. A position outside that range is
    // refused and the channel stays the caller's.
    bool insert(int i, AmplifierChannel *channel);
    // Removes the pointer at i without deleting the channel (the caller takes it over); returns
    // the channel now standing at i, or null when i was the last position or invalid.
    AmplifierChannel *erase(int i);
    void removeChannel(unsigned i); // deletes the channel; nothing when i >= size
    void clearChannel();            // deletes every channel
    void resize(unsigned n);        // reserves room; the channel count does not change
    // Deletes the channels in `out`, then fills it with copies of this montage's channels.
    void copyChannels(QVector<AmplifierChannel *> &out) const;
    // Every channel whose index differs from its position + 1 gets position + 1.
    void rebuildMontageChannelList();

    QStringList getChannelNames() const;
    int getIndexByName(const QString &name) const; // first exact match; -1 when none
    QSet<int> getECGChannel() const;               // position + 1 of every ECG channel
    void makeChannelDataList(QVector<ChannelData> &out) const;

    float getCurrentSampleFreq() const { return m_sampleRate; }
    // Also becomes the filter design rate of every present channel.
    void setCurrentSampleFreq(float rate);
    QString getMontageName() const { return m_name; }
    void setMontageName(const QString &name) { m_name = name; }
    QString getMontageFileName() const { return m_fileName; }

    void createChannelFilterList();
    void removeChannelFilterList();

    virtual QJsonObject toJson() const;
    // Name (and the file name derived from it) when present; channels of "chan_list" are
    // appended after the present ones.
    virtual void fromJson(const QJsonObject &json);
    virtual Montage_Type getType() const { return Montage_Default; }

protected:
    void makeNewListFromFile(const QString &text);

private:
    QString m_fileName;
    QString m_name;
    QVector<AmplifierChannel *> m_channels;
    float m_sampleRate = 0;
};
