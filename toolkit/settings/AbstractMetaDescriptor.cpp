/*
 * Holds the descriptions twice, as an ordered list and as an index by name, both filled by
 * append(), and moves the editable values between them and maps, JSON text and files. Saving
 * collects the exchange values in a map that becomes a JSON object. Loading narrows its input step
 * by step, from file to bytes to document to object to map, and ends in the setValue() of each
 * matching description. The XML entry points only transfer UTF-8 bytes and leave the text to
 * saveAsXmlString() and loadFromXmlString().
 */
#include "toolkit/settings/AbstractMetaDescriptor.h"

#include <QDebug>

#include "toolkit/settings/AbstractMetaDescription.h"
#include "toolkit/settings/SettingsFile.h"

AbstractMetaDescriptor::AbstractMetaDescriptor(QObject *parent)
    : QObject(parent)
{
}

AbstractMetaDescription *AbstractMetaDescriptor::at(int i) const
{
    return i >= 0 && i < m_properties.size() ? m_properties.at(i) : nullptr;
}

AbstractMetaDescription *AbstractMetaDescriptor::propertyByName(const QString &name) const
{
    // When two descriptions share a name, the index returns the one appended last, whereas the
    // scans of the list below return the first.
    return m_byName.value(name, nullptr);
}

AbstractMetaDescription *AbstractMetaDescriptor::propertyByNameIgnoringCase(const QString &name) const
{
    for (AbstractMetaDescription *description : m_properties) {
        if (description->name.compare(name, Qt::CaseInsensitive) == 0)
            return description;
    }
    return nullptr;
}

AbstractMetaDescription *AbstractMetaDescriptor::editableProperty(const QString &name) const
{
    // Null also for a property that exists but is not editable, so the XML loader does not apply
    // its element.
    for (AbstractMetaDescription *description : m_properties) {
        if (description->editable && description->name == name)
            return description;
    }
    return nullptr;
}

bool AbstractMetaDescriptor::setValue(const QString &name, const QVariant &value)
{
    // Neither this method nor setTextValue() looks at the editable flag, so a property left out of
    // the files can still be written by name. False also means that the description itself
    // rejected the value.
    AbstractMetaDescription *description = propertyByNameIgnoringCase(name);
    return description && description->setValue(value);
}

bool AbstractMetaDescriptor::setTextValue(const QString &name, const QString &value)
{
    AbstractMetaDescription *description = propertyByNameIgnoringCase(name);
    return description && description->setTextValue(value);
}

void AbstractMetaDescriptor::defaults()
{
    for (AbstractMetaDescription *description : m_properties) {
        if (description->editable && description->hasDefault)
            description->setDefault();
    }
}

QMap<QString, QString> AbstractMetaDescriptor::getPropertiesNameAndType() const
{
    QMap<QString, QString> types;
    for (const AbstractMetaDescription *description : m_properties)
        types.insert(description->name, description->typeName);
    return types;
}

QMap<QString, QVariant> AbstractMetaDescriptor::getQVariantMap() const
{
    QMap<QString, QVariant> values;
    for (const AbstractMetaDescription *description : m_properties) {
        if (description->editable)
            values.insert(description->name, description->getExchangeValue());
    }
    return values;
}

// The descriptions are only forgotten here, not deleted. Both containers have to be emptied
// together, or propertyByName() would still return entries the list no longer has.
void AbstractMetaDescriptor::clear()
{
    m_properties.clear();
    m_byName.clear();
}

// The description needs its final name before it comes here: the index takes the name as its key
// and does not follow a later change.
void AbstractMetaDescriptor::append(AbstractMetaDescription *description)
{
    m_properties.append(description);
    m_byName.insert(description->name, description);
}

bool AbstractMetaDescriptor::save(const QString &file) const
{
    return SettingsFile::write(file, saveAsXmlString().toUtf8());
}

bool AbstractMetaDescriptor::load(const QString &file)
{
    QByteArray bytes;
    if (!SettingsFile::read(file, bytes))
        return false;
    // A false result can follow a partial load, because elements before the damage have already
    // been applied.
    return loadFromXmlString(QString::fromUtf8(bytes));
}

QJsonObject AbstractMetaDescriptor::saveToJson() const
{
    // JSON knows neither chars nor QMap<QString, QString>: a char goes as its number, a StringMap
    // as an object (both would be null otherwise).
    QVariantMap values = getQVariantMap();
    // Only the values are replaced, in place, so the iterator stays valid. A uchar of 200 becomes
    // the number 200.
    for (auto value = values.begin(); value != values.end(); ++value) {
        const int type = value->userType();
        if (type == QMetaType::UChar || type == QMetaType::Char || type == QMetaType::SChar) {
            *value = value->toInt();
        } else if (type == qMetaTypeId<QMap<QString, QString>>()) {
            const QMap<QString, QString> map = value->value<QMap<QString, QString>>();
            QVariantMap object;
            for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
                object.insert(entry.key(), entry.value());
            *value = object;
        }
    }
    // The object is built from a sorted map, so the properties do not keep the order of the list.
    return QJsonObject::fromVariantMap(values);
}

QString AbstractMetaDescriptor::saveToJsonByteArray(QJsonDocument::JsonFormat format) const
{
    return QString::fromUtf8(QJsonDocument(saveToJson()).toJson(format));
}

QString AbstractMetaDescriptor::saveToJsonString(QJsonDocument::JsonFormat format) const
{
    return saveToJsonByteArray(format);
}

bool AbstractMetaDescriptor::saveToJsonFile(const QString &file) const
{
    return SettingsFile::write(file, QJsonDocument(saveToJson()).toJson(QJsonDocument::Compact));
}

bool AbstractMetaDescriptor::loadFromJson(const QString &text)
{
    if (text.isEmpty())
        return false;
    return loadFromJson(text.toUtf8());
}

bool AbstractMetaDescriptor::loadFromJson(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A null document means the bytes did not parse; the logged text gives the parser's reason.
    if (document.isNull()) {
        qDebug() << "Failed to create JSON doc." << error.errorString() << Q_FUNC_INFO;
        return false;
    }
    return loadFromJson(document);
}

bool AbstractMetaDescriptor::loadFromJson(const QJsonDocument &document)
{
    if (document.isEmpty())
        return false;
    if (document.isNull()) {
        qDebug() << "Failed to create JSON doc." << Q_FUNC_INFO;
        return false;
    }
    if (!document.isObject()) {
        qDebug() << "JSON is not an object." << Q_FUNC_INFO;
        return false;
    }
    return loadFromJson(document.object());
}

bool AbstractMetaDescriptor::loadFromJson(const QJsonObject &object)
{
    if (object.isEmpty()) {
        qDebug() << "JSON object is empty" << Q_FUNC_INFO;
        return false;
    }
    // A nested object arrives as a variant map here, which MetaDescription::storableValue() turns
    // back into a StringMap.
    return loadFromQVariantMap(object.toVariantMap());
}

bool AbstractMetaDescriptor::loadFromJsonFile(const QString &file)
{
    QByteArray bytes;
    if (!SettingsFile::read(file, bytes))
        return false;
    return loadFromJson(bytes);
}

bool AbstractMetaDescriptor::loadFromQVariantMap(const QMap<QString, QVariant> &map)
{
    // The loop runs over the descriptions, not the map, so setters run in list order whatever the
    // order of the keys. Properties without a key keep their value, and unknown keys are ignored.
    for (AbstractMetaDescription *description : m_properties) {
        if (description->editable && map.contains(description->name))
            description->setValue(map.value(description->name));
    }
    // True even when no key matched or a description rejected its value.
    return true;
}
