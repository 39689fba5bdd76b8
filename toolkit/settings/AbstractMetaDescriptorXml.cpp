// The XML form of a descriptor's editable properties.
#include "toolkit/settings/AbstractMetaDescriptor.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "toolkit/helpers/FileUtilities.h"
#include "toolkit/settings/AbstractMetaDescription.h"

namespace {

using TextMap = QMap<QString, QString>;

// Writing and reading both choose the form of a value by this test, so a type given a special form
// on one side needs the same on the other.
bool isType(const AbstractMetaDescription *description, const char *type)
{
    return description->typeName.compare(QLatin1String(type), Qt::CaseInsensitive) == 0;
}

} // namespace

void AbstractMetaDescriptor::writeProperty(QXmlStreamWriter &writer, const AbstractMetaDescription *description,
                                           bool charsAsNumbers) const
{
    const QString &name = description->name;
    if (isType(description, "StringMap")) {
        const TextMap map = description->getValue().value<TextMap>();
        // An empty map still gets its element: reading it back sets an empty map, whereas a
        // missing element would leave the old entries in place.
        if (map.isEmpty()) {
            writer.writeEmptyElement(name);
            return;
        }
        writer.writeStartElement(name);
        // Each key becomes an element name, so keys have to be valid XML names. The key host with
        // the value a gives an element host containing a.
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
            writer.writeTextElement(entry.key(), entry.value());
        writer.writeEndElement();
    } else if (charsAsNumbers && (isType(description, "uchar") || isType(description, "char"))) {
        // A char holding the letter A is written as 65, and storableValue() turns such number text
        // back into a char.
        writer.writeTextElement(name, QString::number(description->getValue().toInt()));
    } else if (isType(description, "QByteArray")) {
        // Raw bytes may include ones XML text cannot carry, hence base64; readProperty() decodes
        // it.
        writer.writeTextElement(name, FileUtilities::base64_encode(description->getValue().toByteArray()));
    } else {
        writer.writeTextElement(name, description->getValueText());
    }
}

void AbstractMetaDescriptor::writeClassElement(QXmlStreamWriter &writer, bool charsAsNumbers) const
{
    // The root takes the class name, but loading does not compare it with anything.
    writer.writeStartElement(getClassName());
    for (const AbstractMetaDescription *description : m_properties) {
        if (description->editable)
            writeProperty(writer, description, charsAsNumbers);
    }
    writer.writeEndElement();
}

QString AbstractMetaDescriptor::saveAsXmlString() const
{
    QString text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeStartDocument();
    writeClassElement(writer, true);
    writer.writeEndDocument();
    return text;
}

// Writes into the caller's open document without starting or ending it, so several objects can
// follow each other. The result is true in every case.
bool AbstractMetaDescriptor::saveXmlContent(QXmlStreamWriter &writer) const
{
    writeClassElement(writer, false);
    return true;
}

// A value the file ends inside (a damaged file) is not set: its text may be cut short.
bool AbstractMetaDescriptor::readProperty(QXmlStreamReader &reader, AbstractMetaDescription *description)
{
    if (isType(description, "StringMap")) {
        TextMap map;
        // The loop ends at the property's closing tag and also on a read error, so the error has
        // to be checked before the map is set. For a repeated key the last value stands.
        while (reader.readNextStartElement())
            map.insert(reader.name().toString(), reader.readElementText());
        if (reader.hasError())
            return false;
        description->setValue(QVariant::fromValue(map));
    } else {
        // By default this call raises a reader error on a child element, so nested markup inside a
        // plain value counts as damage.
        const QString text = reader.readElementText();
        if (reader.hasError())
            return false;
        if (isType(description, "QByteArray"))
            description->setValue(FileUtilities::base64_decode_as_bytes(text));
        else
            description->setTextValue(text);
    }
    // True means the element was read whole, not that the description accepted the value.
    return true;
}

bool AbstractMetaDescriptor::loadXmlContent(const QString &name, QXmlStreamReader &reader, QStringList *applied)
{
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        // An element that is no editable property is not skipped as a whole: the loop goes on into
        // its children, which is how the properties below the root are reached.
        const QString element = reader.name().toString();
        // The reader stays on this start element, so the caller can go on with the next object
        // from there.
        if (!name.isEmpty() && element == name)
            break;
        if (AbstractMetaDescription *description = editableProperty(element)) {
            if (!readProperty(reader, description))
                break;
            // A repeated element is applied again but listed once.
            if (applied && !applied->contains(element))
                applied->append(element);
        }
    }
    // True even after a read error; the caller has to ask the reader, as loadFromXmlString() does.
    return true;
}

bool AbstractMetaDescriptor::loadFromXmlString(const QString &text, QString *damage, QStringList *applied)
{
    QXmlStreamReader reader(text);
    loadXmlContent(QString(), reader, applied);
    if (!reader.hasError())
        return true;
    if (damage)
        *damage = QStringLiteral("line %1, column %2: %3")
                      .arg(reader.lineNumber())
                      .arg(reader.columnNumber())
                      .arg(reader.errorString());
    return false;
}
