#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class AbstractMetaDescription;
class QXmlStreamReader;
class QXmlStreamWriter;

// The ordered descriptions of one object's properties, and the persistence of the editable ones:
// the XML document (root element = class name, one element per property), the JSON object and
// name-to-value maps. Only "Editable" properties are written and read.
class AbstractMetaDescriptor : public QObject
{
    Q_OBJECT
public:
    explicit AbstractMetaDescriptor(QObject *parent = nullptr);

    virtual QString getClassName() const = 0;

    // The i-th description; null out of range.
    AbstractMetaDescription *at(int i) const;
    int count() const { return m_properties.size(); }
    const QList<AbstractMetaDescription *> &getProperties() const { return m_properties; }
    // The description whose name equals `name` exactly; null when none.
    AbstractMetaDescription *propertyByName(const QString &name) const;
    // The first description whose name equals `name` ignoring case; null when none.
    AbstractMetaDescription *propertyByNameIgnoringCase(const QString &name) const;

    // Writing by name ignores case; false when no description matches.
    bool setValue(const QString &name, const QVariant &value);
    bool setTextValue(const QString &name, const QString &value);
    // Every editable description with a default gets it, in order.
    void defaults();
    QMap<QString, QString> getPropertiesNameAndType() const;
    // Name to value (enums as key text) over the editable descriptions.
    QMap<QString, QVariant> getQVariantMap() const;

    // XML document.
    Q_INVOKABLE QString saveAsXmlString() const;
    Q_INVOKABLE bool save(const QString &file) const;
    Q_INVOKABLE bool load(const QString &file);
    // Applies the property elements of the text; false, with where and why in `damage` and the
    // names of the properties applied before it in `applied`, when the text is not well-formed
    // XML to its end (the elements before the damage are applied).
    bool loadFromXmlString(const QString &text, QString *damage = nullptr, QStringList *applied = nullptr);
    // One class element with the editable properties, as in a document of several objects.
    bool saveXmlContent(QXmlStreamWriter &writer) const;
    // Applies property elements until the reader ends or meets a start element named `name`,
    // adding the names of those applied to `applied`.
    bool loadXmlContent(const QString &name, QXmlStreamReader &reader, QStringList *applied = nullptr);

    // JSON object.
    Q_INVOKABLE QJsonObject saveToJson() const;
    Q_INVOKABLE QString saveToJsonByteArray(QJsonDocument::JsonFormat format = QJsonDocument::Compact) const;
    Q_INVOKABLE QString saveToJsonString(QJsonDocument::JsonFormat format = QJsonDocument::Compact) const;
    bool saveToJsonFile(const QString &file) const;
    bool loadFromJson(const QString &text);
    bool loadFromJson(const QByteArray &bytes);
    bool loadFromJson(const QJsonDocument &document);
    bool loadFromJson(const QJsonObject &object);
    bool loadFromJsonFile(const QString &file);
    // Every editable description whose name is a key (exact) gets the map's value, in order.
    bool loadFromQVariantMap(const QMap<QString, QVariant> &map);

public slots:
    virtual void set(QObject *object) = 0;
    void clear();

protected:
    void append(AbstractMetaDescription *description);
    // The element of one property; chars as numbers in a settings document, as text in a document
    // of several objects.
    void writeProperty(QXmlStreamWriter &writer, const AbstractMetaDescription *description,
                       bool charsAsNumbers) const;
    void writeClassElement(QXmlStreamWriter &writer, bool charsAsNumbers) const;
    bool readProperty(QXmlStreamReader &reader, AbstractMetaDescription *description);
    AbstractMetaDescription *editableProperty(const QString &name) const;

    QList<AbstractMetaDescription *> m_properties;
    QMap<QString, AbstractMetaDescription *> m_byName;
};
