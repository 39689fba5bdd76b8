#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

class AbstractFilter;

// The kind of signal an input channel carries; the texts are those of AmplifierChannel's type
// list, in this order.
enum class ChannelType : int { EEG = 0, ECG = 1, EMG = 2, EOG = 3, Resp = 4, GSR = 5, PPG = 6, Temp = 7 };

// One input channel of an amplifier as a montage holds it: index, name, kind, scale, two group
// numbers and filter cut-offs with the choice lists an editor offers for each. It has a JSON form
// and a one-line text form ("index=3;name=O1;type=EEG;g1=0;g2=0;scale=1;LPF=40;HPF=0.5;BSO=50\n").
// Copies never share filter objects: a copy's filter list starts empty.
class AmplifierChannel
{
public:
    struct GroupUnion
    {
        quint32 G1 = 0;
        quint32 G2 = 0;
    };

    // Cut-offs in Hz (0 = none), the rate filters are designed for, the sorted choice lists and
    // the filter objects built from them (owned).
    struct Filters
    {
        float LPF = 0;
        float HPF = 0;
        float BSF = 0;
        float sampleRate = 100;
        QVector<float> LPFValues{0, 20, 30, 40, 50, 60, 70};
        QVector<float> HPFValues{0, 0.5f, 1, 2, 5, 10, 20, 50};
        QVector<float> BSFValues{0, 50, 60};
        QVector<AbstractFilter *> filterList;

        Filters() = default;
        Filters(const Filters &other);            // values only: the filter list starts empty
        Filters &operator=(const Filters &other); // values only: own filters are deleted
        ~Filters();

        // Low-pass (order 4), high-pass (order 4), then notch (1 Hz wide) for every cut-off above
        // 0, designed for sampleRate; does nothing while a list exists.
        void createFilterList();
        // Deletes the filter objects and empties the list.
        void removeFilterList();
    };

    // Choice lists for editors.
    static QStringList st_TypeRange;
    static QStringList st_LPFRange;
    static QStringList st_HPFRange;
    static QStringList st_BSFRange;
    static QStringList st_GroupRange; // "0" to "136", filled when the first channel is built

    AmplifierChannel();
    AmplifierChannel(unsigned int index, float scale, ChannelType type);
    explicit AmplifierChannel(const AmplifierChannel *other);
    explicit AmplifierChannel(const QJsonObject &json);
    explicit AmplifierChannel(const QString &line);
    AmplifierChannel(const AmplifierChannel &other);
    AmplifierChannel &operator=(const AmplifierChannel &other);
    ~AmplifierChannel() = default; // Filters deletes the filter objects

    int getIndex() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    QString getName() const { return m_name; }
    void setChannelName(const QString &name) { m_name = name; }
    ChannelType getChannelType() const { return m_type; }
    void setChannelType(ChannelType type) { m_type = type; }
    float getScale() const { return m_scale; }
    void setScale(float scale) { m_scale = scale; }

    unsigned getGroup1() const { return m_groups.G1; }
    void setGroup1(unsigned group) { m_groups.G1 = group; }
    unsigned getGroup2() const { return m_groups.G2; }
    void setGroup2(unsigned group) { m_groups.G2 = group; }
    void getGroupValue(unsigned &g1, unsigned &g2) const;
    GroupUnion &getGroupRef() { return m_groups; }
    void setGroupData(const GroupUnion &groups) { m_groups = groups; }

    float getLPF() const { return m_filters.LPF; }
    float getHPF() const { return m_filters.HPF; }
    float getBSF() const { return m_filters.BSF; }
    // Store the cut-off and add it to its choice list when missing (the list stays sorted).
    void setLPF(float value);
    void setHPF(float value);
    void setBSF(float value);
    // Copies only the three cut-offs.
    void setFilterData(const Filters &filters);
    Filters &getFilterRef() { return m_filters; }
    const Filters &getFilterRef() const { return m_filters; }

    QStringList getLPFValues() const;
    QStringList getHPFValues() const;
    QStringList getBSFValues() const;
    // Position of the current cut-off in its choice list; 0 when it is not listed.
    unsigned getCurrentIndexLPF() const;
    unsigned getCurrentIndexHPF() const;
    unsigned getCurrentIndexBSF() const;

    QString getTextType() const; // "" for a value outside the known kinds
    // Exact, case-sensitive match against the kind texts; anything else gives EEG.
    void setTextChannelType(const QString &text);

    // One field of the text form (positions 0..8); "" outside.
    QString getTextValue(int position) const;
    QByteArray makeTextView() const;
    // Reads the text form; a text of fewer than seven parts changes nothing. The position of a
    // part decides its field, not its key.
    void parseStringData(const QString &text);

    QJsonObject toJson() const;
    // "HP:%f;LP:%f;BS:%f;", cached until a cut-off setter runs.
    QString getTextFilterView();

    bool operator==(const QString &name) const { return m_name == name; }

protected:
    void setCurrentValue(int position, const QString &text);
    static void fillGroupRange();

private:
    void copyValuesFrom(const AmplifierChannel &other);

    int m_index = 0;
    QString m_filterView;
    QString m_name;
    ChannelType m_type = ChannelType::EEG;
    float m_scale = 1;
    Filters m_filters;
    GroupUnion m_groups;
};
