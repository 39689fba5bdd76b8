// Capability objects and strings: what editors and API clients learn about each property.
#include "toolkit/settings/WVSettings.h"

#include <QCoreApplication>
#include <QJsonValue>

#include "toolkit/settings/AbstractMetaDescription.h"
#include "toolkit/settings/AbstractMetaDescriptor.h"

namespace {

// Returns the text unchanged when no translation is installed for it, and the callers compare
// against that to leave out keys that would add nothing.
QString translated(const QString &context, const QString &text)
{
    return QCoreApplication::translate(context.toUtf8().constData(), text.toUtf8().constData());
}

// Context for property names, categories, prefixes, suffixes, descriptions and choices; enum keys
// use their enum's name instead.
const QString kGeneric = QStringLiteral("Generic");

// A prefix or suffix declared as "!-±" is reported as "±".
QString withoutMark(const QString &text)
{
    return text.startsWith(QLatin1String("!-")) ? text.mid(2) : text;
}

// Adds key = text and, when the translation in `context` differs, translatedKey = translation.
void addWithTranslation(QJsonObject &object, const QString &key, const QString &translatedKey,
                        const QString &text, const QString &context = kGeneric)
{
    // The untranslated text is always sent under `key`, so clients can match on it whatever the
    // language.
    object.insert(key, text);
    const QString translation = translated(context, text);
    if (translation != text)
        object.insert(translatedKey, translation);
}

} // namespace

// Most keys are sent only when they say something, so a client has to read a missing key as "not
// declared" or as the usual case. insert replaces an existing key, which makes the order of the
// steps matter where names coincide.
QJsonObject WVSettings::getPropertyCapabilities(AbstractMetaDescription *description)
{
    QJsonObject capabilities;
    capabilities.insert(QStringLiteral("name"), description->name);
    capabilities.insert(QStringLiteral("type"), description->typeName);
    const QString nameTranslation = translated(kGeneric, description->name);
    if (nameTranslation != description->name)
        capabilities.insert(QStringLiteral("nameTranslated"), nameTranslation);
    // The exchange value is sent, not the plain getValue result, and goes through QJsonValue to
    // keep a JSON type where the variant has one.
    capabilities.insert(QStringLiteral("value"), QJsonValue::fromVariant(description->getExchangeValue()));
    // The default goes out as text even for a numeric property, while min, max and step are
    // numbers.
    if (description->hasDefault)
        capabilities.insert(QStringLiteral("default"), description->defaultText);
    if (description->hasMinimum)
        capabilities.insert(QStringLiteral("min"), description->minimum);
    if (description->hasMaximum)
        capabilities.insert(QStringLiteral("max"), description->maximum);
    if (description->hasStep)
        capabilities.insert(QStringLiteral("step"), description->step);
    if (description->hasSpecialType)
        capabilities.insert(QStringLiteral("specialType"), description->specialType);
    if (!description->category.isEmpty())
        addWithTranslation(capabilities, QStringLiteral("category"), QStringLiteral("categoryTranslated"),
                           description->category);
    // Options are copied under their own names. One named like a key set above, such as "min",
    // replaces it, while keys set below replace an option of the same name.
    for (auto option = description->options.cbegin(); option != description->options.cend(); ++option)
        capabilities.insert(option.key(), option.value());
    if (!description->specialKind.isEmpty())
        capabilities.insert(QStringLiteral("pickOption"), description->specialKind);
    if (!description->specialArgument.isEmpty())
        capabilities.insert(QStringLiteral("pickExtensions"), description->specialArgument);
    if (!description->suffix.isEmpty())
        addWithTranslation(capabilities, QStringLiteral("suffix"), QStringLiteral("suffixTranslated"),
                           withoutMark(description->suffix));
    if (!description->prefix.isEmpty())
        addWithTranslation(capabilities, QStringLiteral("prefix"), QStringLiteral("prefixTranslated"),
                           withoutMark(description->prefix));
    // The option was already copied untranslated as "Description"; this adds the translation under
    // the lower-case key, and JSON keys are case-sensitive.
    const QString descriptionText = description->options.value(QStringLiteral("Description"));
    if (!descriptionText.isEmpty())
        capabilities.insert(QStringLiteral("description"), translated(kGeneric, descriptionText));
    // Declared choices go out as "enums" and the keys of a real enum type, further down, as
    // "enum"; a client has to tell the two apart.
    if (!description->choices.isEmpty()) {
        QJsonArray choices;
        QJsonArray choiceTranslations;
        for (const QString &choice : description->choices) {
            choices.append(choice);
            // Appended for every choice, translated or not, so entry i of both arrays belongs to
            // the same choice.
            choiceTranslations.append(translated(kGeneric, choice));
        }
        capabilities.insert(QStringLiteral("enums"), choices);
        capabilities.insert(QStringLiteral("enumsTranslations"), choiceTranslations);
    }
    if (description->isEnumType()) {
        const QMetaEnum enumerator = description->enumerator();
        // The enum's own name is the context, so the same key text in two enums can be translated
        // differently.
        const QString context = QString::fromUtf8(enumerator.name());
        QJsonArray keys;
        QJsonArray keyTranslations;
        for (int i = 0; i < enumerator.keyCount(); ++i) {
            const QString key = QString::fromUtf8(enumerator.key(i));
            keys.append(key);
            keyTranslations.append(translated(context, key));
        }
        capabilities.insert(QStringLiteral("enum"), keys);
        capabilities.insert(QStringLiteral("enumTranslations"), keyTranslations);
    }
    // These flags are sent only when they depart from the usual: without them the default is
    // shown, and the property is writable and visible.
    if (!description->showDefault)
        capabilities.insert(QStringLiteral("hideDefault"), true);
    if (description->readOnly)
        capabilities.insert(QStringLiteral("readOnly"), true);
    if (!description->visible)
        capabilities.insert(QStringLiteral("hidden"), true);
    // The condition is sent only together with the property it refers to, since it means nothing
    // alone.
    if (!description->visibleBoundProperty.isEmpty()) {
        capabilities.insert(QStringLiteral("visibleBoundTo"), description->visibleBoundProperty);
        capabilities.insert(QStringLiteral("visibleBoundCondition"), description->visibleBoundCondition);
    }
    return capabilities;
}

QJsonArray WVSettings::getAllCapabilitiesJson(bool all)
{
    QJsonArray capabilities;
    for (AbstractMetaDescription *description : metaDescriptor()->getProperties()) {
        // The "hidden" key can therefore appear only in a list made with `all` set.
        if (all || (description->visible && description->editable))
            capabilities.append(getPropertyCapabilities(description));
    }
    return capabilities;
}

QString WVSettings::getPropertyCapabilitiesString(AbstractMetaDescription *description)
{
    const auto item = [](const char *key, const QString &value) {
        // Both arguments are filled in by one arg call, so a "%1" or "%2" inside a value is not
        // taken for a placeholder.
        return QStringLiteral("\"%1\"=\"%2\"").arg(QLatin1String(key), value);
    };
    // Built in a fixed order and, unlike the JSON object, with all four items present even when a
    // text is empty. A property Gain starts as ["name"="Gain", "type"="int", and so on.
    QStringList items{item("name", description->name), item("type", description->typeName),
                      item("default", description->defaultText), item("value", description->getValueText())};
    // Compared as text with the type name, so a numeric property of another type, such as a char,
    // gets no limits here.
    if (description->typeName == QLatin1String("int") || description->typeName == QLatin1String("float")
        || description->typeName == QLatin1String("double")) {
        // Written without looking at hasMinimum, hasMaximum or hasStep. Six significant digits are
        // kept: 0.25 stays "0.25", but 1234567 becomes "1.23457e+06".
        items << item("minimum", QString::number(description->minimum, 'g', 6))
              << item("maximum", QString::number(description->maximum, 'g', 6))
              << item("step", QString::number(description->step, 'g', 6));
    }
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QList<QMap<QString, QString>> WVSettings::getAllCapabilities()
{
    QList<QMap<QString, QString>> capabilities;
    // A list of one-entry maps keeps the descriptor's order, which a single QMap would replace by
    // key order.
    for (AbstractMetaDescription *description : metaDescriptor()->getProperties())
        capabilities.append(QMap<QString, QString>{{description->name, getPropertyCapabilitiesString(description)}});
    return capabilities;
}

QMap<QString, QString> WVSettings::getPropertyCapabilities(const QString &name)
{
    // The match is exact, so `name` equals the description's name and can serve as the key of the
    // result.
    AbstractMetaDescription *description = metaDescriptor()->propertyByName(name);
    if (!description)
        return {};
    return {{name, getPropertyCapabilitiesString(description)}};
}
