#pragma once

#include <QHash>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QStringList>

#include <mutex>

#include "toolkit/settings/AbstractSettings.h"
#include "toolkit/settings/WVSettingsProperty.h"

class AbstractMetaDescription;
class MetaDescriptor;

// A text-to-text map property, written in XML as one child element per entry.
using StringMap = QMap<QString, QString>;

// A settings object kept in one XML (default) or JSON file. Its "Editable" properties are saved
// after every change when autosave is on, read back by reload, and offered as XML text, JSON, a
// name-to-value map, per-property text and capability objects for editors and API clients.
// Subclasses declare their properties with WV_SETTING / WV_NUMBER_SETTING (WVSettingsProperty.h).
class WVSettings : public AbstractSettings
{
    Q_OBJECT
public:
    enum WVSettingsFormat { XML = 0, JSON = 1 };
    Q_ENUM(WVSettingsFormat)

    // Stores the path (creating its folder) and the flags; reads nothing: call reload for that.
    explicit WVSettings(const QString &filePath = QString(), bool autoSave = true, QObject *parent = nullptr,
                        WVSettingsFormat format = XML);

    void setFilepath(const QString &path);
    QString getFilepath() const { return m_filePath; }
    void setAutoSave(bool autoSave) { m_autoSave = autoSave; }
    bool getAutoSave() const { return m_autoSave; }
    void setFormat(WVSettingsFormat format) { m_format = format; }
    WVSettingsFormat getFormat() const { return m_format; }

    // Built on first use, describing the properties the object has then; owned by this object.
    AbstractMetaDescriptor *metaDescriptor() override;
    QString getClassName() const;
    QStringList getPropertiesNames();
    // The first description whose name equals `name` ignoring case; null when none.
    AbstractMetaDescription *getPropertyByName(const QString &name);

    // Reading matches the name exactly; writing ignores case.
    QVariant getValue(const QString &name) override;
    // The value of the property named exactly `name` as last published (invalid when none), for
    // any thread: the owner's thread publishes every value as the descriptor is made (reload, or
    // any read or write by name, makes it) and each one again as its setter stores it, so a
    // reader never waits for the owner's thread.
    QVariant publishedValue(const QString &name) const;
    QString getTextValue(const QString &name);
    bool setValue(const QString &name, const QVariant &value) override;
    bool setTextValue(const QString &name, const QString &text);
    // Name to value of every editable property; enums as key text.
    QMap<QString, QVariant> getQVariantMap();
    bool loadFromQVariantMap(const QMap<QString, QVariant> &map);
    // Every editable property with a default gets it; then reloaded is emitted.
    void loadDefaults();

    // Writes the file (nothing without a path); emits saved even when the file cannot be written.
    // False when the file could not be written: the earlier file stays, and saveError says why.
    bool save();
    // Why the newest save failed ("No space left on device", ...); empty when it worked or none
    // has run, so the file holds what the object holds.
    QString saveError() const { return m_saveError; }
    // Saves once more when the newest save failed (the disk may have room again), so that a
    // change the program went on with is not lost at its close; true when the file is current.
    bool saveAgainIfFailed();
    // Reads the file with autosave suppressed; false only without a path. A file that cannot be
    // read as settings (not well-formed, empty, XML whose root element is not the class name) is
    // moved aside to "<file>.damaged", so its content is not lost, and a new file is written at
    // once with what was read from it (nothing from another root) and the defaults; a log line
    // says what was read.
    bool reload();
    QString saveToString();
    bool loadFromXMLString(const QString &text);
    QJsonObject saveToJson();
    QString saveToJsonString(QJsonDocument::JsonFormat format = QJsonDocument::Compact);
    QString saveToJsonByteArray();
    bool loadFromJson(const QByteArray &bytes);
    bool loadFromJson(const QJsonDocument &document);
    bool loadFromJson(const QJsonObject &object);
    bool loadFromJson(const QString &text);

    // Capability objects of every property in order; with `all` false only the visible, editable
    // ones.
    QJsonArray getAllCapabilitiesJson(bool all);
    // One map per property, from its name to its capability string.
    QList<QMap<QString, QString>> getAllCapabilities();
    // {name: capability string} of the property named exactly `name`; empty when none.
    QMap<QString, QString> getPropertyCapabilities(const QString &name);

    // Several settings objects in one "Component" document.
    static bool saveListFromString(QList<WVSettings *> &list, const QString &path);

signals:
    void reloaded();
    void saved();

protected:
    static QString writeComponentsToString(QList<WVSettings *> &list);
    static void writeComponentsToFile(QIODevice &device, QList<WVSettings *> &list);

protected slots:
    // Emits propertyChanged and saves when autosave is on and no reload runs.
    void changedProperty(const QString &name);

private:
    // Moves the file that could not be read aside, writes a new one and logs what was read.
    void keepDamagedFile(const QString &damage, const QStringList &applied);
    QJsonObject getPropertyCapabilities(AbstractMetaDescription *description);
    QString getPropertyCapabilitiesString(AbstractMetaDescription *description);

    // Owner's thread: the value of `name` (or of every property, when null) for publishedValue.
    void publish(const QString *name);

    bool m_loading = false;
    bool m_autoSave = true;
    WVSettingsFormat m_format = XML;
    QString m_filePath;
    QString m_saveError;
    MetaDescriptor *m_descriptor = nullptr;
    mutable std::mutex m_publishedLock;
    QHash<QString, QVariant> m_published; // under m_publishedLock
};
