/*
 * Ties a settings object's properties to its file through a MetaDescriptor that is built lazily,
 * and nearly all access by name, map, XML or JSON is passed on to it. A property change arrives at
 * changedProperty, which publishes the value for other threads, announces it and then saves if
 * autosave allows. reload runs the other way, with m_loading holding autosave back, and hands a
 * damaged file to keepDamagedFile. m_saveError carries the outcome of the newest save to
 * saveAgainIfFailed and to the log line about damage.
 */
#include "toolkit/settings/WVSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonParseError>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/FileUtilities.h"
#include "toolkit/settings/AbstractMetaDescription.h"
#include "toolkit/settings/MetaDescriptor.h"
#include "toolkit/settings/SettingsFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The name of the document's first element; empty when the text breaks or ends before one.
QString rootElementName(const QByteArray &bytes)
{
    // Stops at the first start element, so damage further on is not noticed here; a parse error
    // before it ends the loop, because atEnd is then true.
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            return reader.name().toString();
    }
    return QString();
}

} // namespace

WVSettings::WVSettings(const QString &filePath, bool autoSave, QObject *parent, WVSettingsFormat format)
    : AbstractSettings(parent)
{
    // A property declared with the alias is known to the meta-object as "StringMap", so the type
    // is registered under that text.
    qRegisterMetaType<StringMap>("StringMap");
    // The descriptor is not built here: during this constructor metaObject() is still that of
    // WVSettings, and the properties of a subclass would be missing from it.
    setFilepath(filePath);
    m_autoSave = autoSave;
    m_format = format;
}

void WVSettings::setFilepath(const QString &path)
{
    if (!path.isEmpty())
        FileUtilities::createIfNotExists(QFileInfo(path).absolutePath());
    m_filePath = path;
}

AbstractMetaDescriptor *WVSettings::metaDescriptor()
{
    if (!m_descriptor) {
        // m_descriptor must be set before publish runs, since publish calls metaDescriptor() again
        // and would otherwise recurse without end.
        m_descriptor = new MetaDescriptor(this);
        m_descriptor->set(this);
        publish(nullptr);
    }
    return m_descriptor;
}

void WVSettings::publish(const QString *name)
{
    // The getters run before the lock is taken. A reader in publishedValue then waits for the map
    // update at most, and a getter that itself calls publishedValue cannot deadlock on the
    // non-recursive mutex.
    QHash<QString, QVariant> values;
    for (const AbstractMetaDescription *description : metaDescriptor()->getProperties()) {
        if (!name || description->name == *name)
            values.insert(description->name, description->getValue());
    }
    std::lock_guard<std::mutex> lock(m_publishedLock);
    // A full publish replaces the map; a single name updates its own entry and leaves the others.
    // A name that matches no description changes nothing.
    if (!name)
        m_published = values;
    else
        for (auto value = values.cbegin(); value != values.cend(); ++value)
            m_published.insert(value.key(), value.value());
}

QVariant WVSettings::publishedValue(const QString &name) const
{
    // Returns a copy made under the lock, so the caller holds nothing that a later publish could
    // change.
    std::lock_guard<std::mutex> lock(m_publishedLock);
    return m_published.value(name);
}

QString WVSettings::getClassName() const
{
    return QString::fromUtf8(metaObject()->className());
}

QStringList WVSettings::getPropertiesNames()
{
    QStringList names;
    for (const AbstractMetaDescription *description : metaDescriptor()->getProperties())
        names.append(description->name);
    return names;
}

AbstractMetaDescription *WVSettings::getPropertyByName(const QString &name)
{
    return metaDescriptor()->propertyByNameIgnoringCase(name);
}

QVariant WVSettings::getValue(const QString &name)
{
    const AbstractMetaDescription *description = metaDescriptor()->propertyByName(name);
    return description ? description->getValue() : QVariant();
}

QString WVSettings::getTextValue(const QString &name)
{
    const AbstractMetaDescription *description = metaDescriptor()->propertyByName(name);
    return description ? description->getValueText() : QStringLiteral("");
}

bool WVSettings::setValue(const QString &name, const QVariant &value)
{
    return metaDescriptor()->setValue(name, value);
}

bool WVSettings::setTextValue(const QString &name, const QString &text)
{
    return metaDescriptor()->setTextValue(name, text);
}

QMap<QString, QVariant> WVSettings::getQVariantMap()
{
    return metaDescriptor()->getQVariantMap();
}

bool WVSettings::loadFromQVariantMap(const QMap<QString, QVariant> &map)
{
    return metaDescriptor()->loadFromQVariantMap(map);
}

void WVSettings::loadDefaults()
{
    // m_loading is not set here, so with autosave on, any changedProperty call this causes writes
    // the file.
    metaDescriptor()->defaults();
    emit reloaded();
}

void WVSettings::changedProperty(const QString &name)
{
    // Published before the signal, so a slot that reads publishedValue gets the new value. The
    // save comes last and includes what directly connected slots changed.
    publish(&name);
    emit propertyChanged(name);
    if (m_autoSave && !m_loading)
        save();
}

bool WVSettings::save()
{
    // Leaves m_saveError as it was and emits nothing, so an object that never had a path counts as
    // current in saveAgainIfFailed.
    if (m_filePath.isEmpty())
        return false;
    const QString text = m_format == JSON ? saveToJsonString(QJsonDocument::Compact) : saveToString();
    m_saveError.clear();
    // An empty m_saveError means success to saveError, saveAgainIfFailed and the return below, so
    // a failure without a reason gets a substitute text.
    if (!SettingsFile::write(m_filePath, text.toUtf8(), &m_saveError) && m_saveError.isEmpty())
        m_saveError = QStringLiteral("unknown error");
    emit saved();
    return m_saveError.isEmpty();
}

bool WVSettings::saveAgainIfFailed()
{
    // Nothing is written when the newest save worked or none has run.
    if (m_saveError.isEmpty())
        return true;
    if (!save())
        return false;
    GlobalConsole::writeLine(QStringLiteral("Settings saved after the earlier failure: ") + m_filePath);
    return true;
}

bool WVSettings::reload()
{
    metaDescriptor(); // publishes the values, also when there is no file to read
    if (m_filePath.isEmpty())
        return false;
    // Setters called by the loaders reach changedProperty, which would otherwise write the file
    // while it is still being read in.
    m_loading = true;
    QByteArray bytes;
    if (SettingsFile::read(m_filePath, bytes)) {
        QString damage;
        QStringList applied;
        if (bytes.isEmpty()) {
            damage = QStringLiteral("the file is empty");
        } else if (m_format == JSON) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
            // A syntax error gives a null document, while valid JSON such as [1, 2] parses but is
            // no object. In both cases nothing is loaded and `applied` stays empty.
            if (document.isNull())
                damage = QStringLiteral("offset %1: %2").arg(error.offset).arg(error.errorString());
            else if (!document.isObject())
                damage = QStringLiteral("not a JSON object");
            else
                metaDescriptor()->loadFromJson(document);
        } else {
            // Well-formed XML of another kind is not this object's file: reading its elements as
            // settings, and saving over it, would lose it.
            const QString root = rootElementName(bytes);
            // An empty root means the text ended or broke before any element. It goes to the
            // loader as well, which is given `damage` to report the problem and `applied` to list
            // what it could use.
            if (!root.isEmpty() && root != getClassName())
                damage = QStringLiteral("its root element is %1, not %2").arg(root, getClassName());
            else
                metaDescriptor()->loadFromXmlString(QString::fromUtf8(bytes), &damage, &applied);
        }
        // Runs while m_loading is still set; its save is called directly, so the autosave check
        // does not stop it.
        if (!damage.isEmpty())
            keepDamagedFile(damage, applied);
    } else if (QFileInfo::exists(m_filePath)) {
        // Here the file exists but could not be opened, and it is left in place. A file that does
        // not exist, as at a first start, gets no log line.
        GlobalConsole::writeLine(QStringLiteral("Settings file could not be read, its settings are at their defaults: ")
                                 + m_filePath);
    }
    // Cleared before the signal, so a setting changed by a slot of reloaded is saved again.
    m_loading = false;
    emit reloaded();
    return true;
}

void WVSettings::keepDamagedFile(const QString &damage, const QStringList &applied)
{
    // On POSIX systems the rename replaces an earlier file of this name, so the newest damaged one
    // is kept.
    const QString kept = m_filePath + QStringLiteral(".damaged");
    // Moved rather than copied: it needs no room on a full disk, and the next start does not
    // find the same damage again.
    const bool moved = std::rename(QFile::encodeName(m_filePath).constData(), QFile::encodeName(kept).constData()) == 0;
    // Taken before save runs, because its file operations could overwrite errno.
    const QString moveError = moved ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    // Written at once, or what was read would be lost at a start that changes nothing. A file
    // that could not be moved stays as it is.
    const bool written = moved && save();
    // With two names applied and five properties in the map, the line says "2 of 5 settings were
    // read from it".
    const int total = metaDescriptor()->getQVariantMap().size();
    QString line = QStringLiteral("Settings file damaged (%1): %2; %3 of %4 settings were read from it, the others are at "
                                  "their defaults")
                       .arg(damage, m_filePath, QString::number(applied.size()), QString::number(total));
    if (!applied.isEmpty())
        line += QStringLiteral(" (read: ") + applied.join(QStringLiteral(", ")) + QLatin1Char(')');
    line += moved ? QStringLiteral("; the damaged file is kept as ") + kept
                  : QStringLiteral("; the damaged file could not be moved aside (") + moveError + QLatin1Char(')');
    // When the move failed no save was tried, so neither branch applies. When it worked but the
    // save did not, m_saveError is set, since reload does not get this far without a path.
    if (written)
        line += QStringLiteral("; a new file holds the settings read and the defaults");
    else if (moved)
        line += QStringLiteral("; a new file could not be written (") + m_saveError + QLatin1Char(')');
    GlobalConsole::writeLine(line);
}

QString WVSettings::saveToString()
{
    return metaDescriptor()->saveAsXmlString();
}

bool WVSettings::loadFromXMLString(const QString &text)
{
    // The damage and applied arguments are left out, so unlike reload this moves no file aside and
    // logs nothing itself.
    metaDescriptor()->loadFromXmlString(text);
    emit reloaded();
    return true;
}

QJsonObject WVSettings::saveToJson()
{
    return metaDescriptor()->saveToJson();
}

QString WVSettings::saveToJsonString(QJsonDocument::JsonFormat format)
{
    return metaDescriptor()->saveToJsonString(format);
}

QString WVSettings::saveToJsonByteArray()
{
    return metaDescriptor()->saveToJsonByteArray(QJsonDocument::Compact);
}

bool WVSettings::loadFromJson(const QByteArray &bytes)
{
    // None of the JSON overloads emits reloaded itself, unlike loadFromXMLString.
    return metaDescriptor()->loadFromJson(bytes);
}

bool WVSettings::loadFromJson(const QJsonDocument &document)
{
    return metaDescriptor()->loadFromJson(document);
}

bool WVSettings::loadFromJson(const QJsonObject &object)
{
    return metaDescriptor()->loadFromJson(object);
}

bool WVSettings::loadFromJson(const QString &text)
{
    return metaDescriptor()->loadFromJson(text);
}

QString WVSettings::writeComponentsToString(QList<WVSettings *> &list)
{
    QString text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("Component"));
    for (WVSettings *settings : list)
        settings->metaDescriptor()->saveXmlContent(writer);
    // Also closes the "Component" element, which is still open here.
    writer.writeEndDocument();
    return text;
}

void WVSettings::writeComponentsToFile(QIODevice &device, QList<WVSettings *> &list)
{
    // Expects a closed device, since it is opened and closed here; if opening fails, nothing is
    // written.
    if (!device.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    device.write(writeComponentsToString(list).toUtf8());
    device.close();
}

bool WVSettings::saveListFromString(QList<WVSettings *> &list, const QString &path)
{
    // Takes the same path as save, so a failed write keeps the earlier file and is logged.
    return SettingsFile::write(path, writeComponentsToString(list).toUtf8());
}
