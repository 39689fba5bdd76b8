#pragma once

#include <QObject>
#include <QString>
#include <QVector>

class WVSettings;

// One record-label slot: a key (a Qt::Key value, Qt::Key_unknown for none) bound to a text.
struct RecordLabel
{
    int key = Qt::Key_unknown;
    QString text;

    bool operator==(const RecordLabel &other) const { return key == other.key && text == other.text; }
};

// Ten record-label slots kept as text in one property of a settings object, so that a key press
// during a recording can put a label into the record. The setting holds one line per slot,
// joined by "\n": the slot's text, ";" and the key's name in Qt::Key ("Blink;Key_B"). Slots the
// setting does not fill carry the keys 1 to 9 and 0 with empty texts.
class RecordLabelsModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int SlotCount = 10;

    // Loads the slots from the setting at once, and again whenever the setting is changed
    // elsewhere (labelsChanged). The settings object is not owned.
    RecordLabelsModel(WVSettings *settings, const QString &settingName, QObject *parent = nullptr);

    QVector<RecordLabel> labels() const { return m_labels; }
    // The text of the first slot with that key; empty when none has it.
    QString labelForKey(int key) const;

    // Both ignore an index outside the slots; otherwise they change the slot and save. A text's
    // ";" becomes "," and its line breaks blanks, since either would split the stored line.
    void setKey(int index, int key);
    void setLabel(int index, const QString &text);

    // Nothing happens without a settings object or a setting name.
    void loadLabels();
    void saveLabels();

    static QVector<RecordLabel> defaultLabels();
    static QVector<RecordLabel> fromSettingText(const QString &text);
    static QString toSettingText(const QVector<RecordLabel> &labels);

signals:
    // The slots were read again after the setting was changed elsewhere.
    void labelsChanged();

private:
    void followSetting(const QString &name);

    QVector<RecordLabel> m_labels;
    WVSettings *m_settings;
    QString m_settingName;
};
