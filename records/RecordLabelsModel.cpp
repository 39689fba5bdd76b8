/*
 * Turns a multi-line setting text into a fixed table of key and text slots and back, and answers
 * key lookups from that table. Construction begins with the default slots, loads the stored text
 * over them and only then subscribes to changes. An edit alters one slot but writes the whole
 * table out; a change notification parses the whole text again and is dropped when the slots come
 * out equal.
 */
#include "records/RecordLabelsModel.h"

#include "toolkit/settings/WVSettings.h"

#include <QMetaEnum>
#include <QStringList>

namespace {

const QMetaEnum &keyEnum()
{
    static const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
    return keys;
}

int keyFromName(const QString &name)
{
    bool known = false;
    // An empty name skips the lookup and leaves known false, so it ends as Key_unknown, like a
    // name the enum lacks.
    const int key = name.isEmpty() ? 0 : keyEnum().keyToValue(name.toLatin1().constData(), &known);
    return known ? key : int(Qt::Key_unknown);
}

QString keyName(int key)
{
    return QString::fromLatin1(keyEnum().valueToKey(key)); // empty for a value without a name
}

} // namespace

RecordLabelsModel::RecordLabelsModel(WVSettings *settings, const QString &settingName, QObject *parent)
    : QObject(parent)
    , m_labels(defaultLabels())
    , m_settings(settings)
    , m_settingName(settingName)
{
    loadLabels();
    if (m_settings)
        connect(m_settings, &AbstractSettings::propertyChanged, this, &RecordLabelsModel::followSetting);
}

// The setting may be changed elsewhere too (the API's setsettings): the slots follow it, so a key
// press finds the stored text, and the next edit here does not write the old slots back over it.
// A change from another thread arrives queued, in the model's own.
void RecordLabelsModel::followSetting(const QString &name)
{
    if (m_settingName.isEmpty() || name != m_settingName)
        return;
    const QVector<RecordLabel> stored = fromSettingText(m_settings->getValue(m_settingName).toString());
    if (stored == m_labels)
        return; // our own save, or nothing that changes a slot
    m_labels = stored;
    emit labelsChanged();
}

QVector<RecordLabel> RecordLabelsModel::defaultLabels()
{
    QVector<RecordLabel> labels(SlotCount);
    // Slot 0 gets Key_1 and slot 8 Key_9; slot 9 needs its own case because Key_0 lies before
    // Key_1.
    for (int i = 0; i < SlotCount; ++i)
        labels[i].key = i < 9 ? Qt::Key_1 + i : Qt::Key_0;
    return labels;
}

QVector<RecordLabel> RecordLabelsModel::fromSettingText(const QString &text)
{
    QVector<RecordLabel> labels = defaultLabels();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return labels;
    const QStringList lines = trimmed.split(QLatin1Char('\n'));
    for (int i = 0; i < qMin(int(SlotCount), lines.size()); ++i) {
        const QStringList pieces = lines.at(i).trimmed().split(QLatin1Char(';'));
        labels[i].text = pieces.at(0);
        // A line without ";" has no second piece, so "Blink" alone gives its slot Key_unknown, not
        // the default key.
        labels[i].key = keyFromName(pieces.value(1));
    }
    return labels;
}

QString RecordLabelsModel::toSettingText(const QVector<RecordLabel> &labels)
{
    QStringList lines;
    // A key value without a name leaves nothing after the ";", which fromSettingText reads back as
    // Key_unknown.
    for (const RecordLabel &label : labels)
        lines << label.text + QLatin1Char(';') + keyName(label.key);
    return lines.join(QLatin1Char('\n'));
}

QString RecordLabelsModel::labelForKey(int key) const
{
    for (const RecordLabel &label : m_labels) {
        if (label.key == key)
            return label.text;
    }
    return QString();
}

void RecordLabelsModel::setKey(int index, int key)
{
    if (index < 0 || index >= SlotCount)
        return;
    // Changed before saving, so that a notification caused by the save is compared with the new
    // slots.
    m_labels[index].key = key;
    saveLabels();
}

void RecordLabelsModel::setLabel(int index, const QString &text)
{
    if (index < 0 || index >= SlotCount)
        return;
    QString stored = text;
    stored.replace(QLatin1Char(';'), QLatin1Char(','));
    stored.replace(QLatin1Char('\r'), QLatin1Char(' '));
    stored.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_labels[index].text = stored;
    saveLabels();
}

void RecordLabelsModel::loadLabels()
{
    if (!m_settings || m_settingName.isEmpty())
        return;
    // Replaces every slot without emitting labelsChanged; a blank setting brings the defaults
    // back.
    m_labels = fromSettingText(m_settings->getValue(m_settingName).toString());
}

void RecordLabelsModel::saveLabels()
{
    if (!m_settings || m_settingName.isEmpty())
        return;
    m_settings->setValue(m_settingName, toSettingText(m_labels));
}
