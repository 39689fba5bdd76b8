/*
 * Turns settings files, capabilities and descriptions into plain JSON, string lists and variants
 * that tests can compare directly. Files are read by a Python script in a separate process, so the
 * C++ reader is not used to confirm its own writer. Look-ups report a missing item as an empty
 * object or an invalid variant rather than failing, which leaves the verdict to the caller's
 * comparison.
 */
#pragma once

// Helpers shared by the settings tests: the independent Python reader, capability look-ups,
// description fields by name and child runs with a chosen system locale.

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QStringList>
#include <QVariant>
#include <QtDebug>

#include "common/TestSupport.h"
#include "toolkit/settings/AbstractMetaDescription.h"
#include "toolkit/settings/WVSettings.h"

namespace SettingsTests {

// QJsonObject keeps its keys sorted, so two equal objects give identical bytes whatever order
// their fields were inserted in.
inline QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Malformed JSON, or JSON whose top level is not an object, gives an empty object.
inline QJsonObject parseObject(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// The file as the independent Python reader sees it.
inline QJsonObject readIndependently(const QString &path)
{
    const TestSupport::ProcessResult result = TestSupport::runReference(QStringLiteral("settings_file.py"), {path});
    // A failed script is logged and not treated as fatal; with nothing usable on its output the
    // caller receives an empty object.
    if (result.exitCode != 0)
        qWarning() << result.err;
    return parseObject(result.out);
}

// (tag, text) of every child of an element read by the Python reader.
inline QList<QPair<QString, QString>> childTexts(const QJsonObject &element)
{
    // Keeps the order of the children and does not descend into grandchildren. An element without
    // "children" gives an empty list.
    QList<QPair<QString, QString>> texts;
    for (const QJsonValue &child : element.value(QStringLiteral("children")).toArray())
        texts.append({child[QStringLiteral("tag")].toString(), child[QStringLiteral("text")].toString()});
    return texts;
}

// Returns the first capability whose name matches exactly, case included, or an empty object if
// none does.
inline QJsonObject capabilityOf(WVSettings &settings, const QString &name)
{
    for (const QJsonValue &capability : settings.getAllCapabilitiesJson(true)) {
        if (capability[QStringLiteral("name")].toString() == name)
            return capability.toObject();
    }
    return {};
}

inline QStringList capabilityNames(const QJsonArray &capabilities)
{
    // Keeps the array's order, so a comparison checks the sequence as well as the content.
    QStringList names;
    for (const QJsonValue &capability : capabilities)
        names.append(capability[QStringLiteral("name")].toString());
    return names;
}

inline QStringList names(const QList<AbstractMetaDescription *> &descriptions)
{
    // The descriptions are borrowed, neither kept nor deleted, and each pointer must be non-null.
    QStringList list;
    for (const AbstractMetaDescription *description : descriptions)
        list.append(description->name);
    return list;
}

// One field of a description, by the name the test tables use.
inline QVariant field(const AbstractMetaDescription *d, const QString &name)
{
    // The table is rebuilt on each call, reading every listed field, so d must not be null
    // whichever name is asked for. categoryIsNull has its own entry because a null and an empty
    // QString compare as equal.
    const QHash<QString, QVariant> fields{
        {"editable", d->editable}, {"visible", d->visible}, {"showDefault", d->showDefault},
        {"readOnly", d->readOnly}, {"hasMinimum", d->hasMinimum}, {"minimum", d->minimum},
        {"hasMaximum", d->hasMaximum}, {"maximum", d->maximum}, {"hasStep", d->hasStep}, {"step", d->step},
        {"hasDefault", d->hasDefault}, {"defaultText", d->defaultText}, {"typeName", d->typeName},
        {"valueType", d->valueType}, {"priority", d->priority}, {"displayName", d->displayName},
        {"visibleBoundProperty", d->visibleBoundProperty}, {"visibleBoundCondition", d->visibleBoundCondition},
        {"hasSpecialType", d->hasSpecialType}, {"specialType", d->specialType}, {"specialKind", d->specialKind},
        {"specialArgument", d->specialArgument}, {"optionKeys", QStringList(d->options.keys())},
        {"categoryIsNull", d->category.isNull()}, {"category", d->category}, {"suffix", d->suffix},
        {"prefix", d->prefix}, {"icon", d->icon}};
    // An unknown name gives an invalid QVariant, so a misspelt field in a test table shows up as a
    // mismatch.
    return fields.value(name);
}

// Runs this executable in a child process with the given locale (the system locale is read once
// per process) and returns what it prints.
inline QString runWithLocale(const QString &locale, const QStringList &arguments)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL takes precedence over LANG and the other LC_ variables, so a value inherited from the
    // parent's environment must be replaced. LANG is set to match.
    environment.insert(QStringLiteral("LC_ALL"), locale);
    environment.insert(QStringLiteral("LANG"), locale);
    child.setProcessEnvironment(environment);
    // The child is this same test program, so its main() has to recognise the arguments and print
    // the answer.
    child.start(QCoreApplication::applicationFilePath(), arguments);
    // Waits up to 30 seconds. The marker text is also returned if the child never started, and it
    // makes the caller's comparison fail with a readable reason.
    if (!child.waitForFinished(30000))
        return QStringLiteral("<child did not finish>");
    // Takes standard output alone; warnings the child writes to standard error do not disturb the
    // comparison.
    return QString::fromUtf8(child.readAllStandardOutput());
}

// The file expected when every SampleSettings value is at its default, with elements in
// declaration order. Whole numbers appear without a fraction, so 250.0f is written as 250. Counter
// and Version are absent because they are ordinary properties, not declared through the setting
// macros. Any change to a default, a name or the order there must be repeated here.
inline const QString kSampleDefaultsXml = QStringLiteral(
    "<?xml version=\"1.0\"?>\n"
    "<SampleSettings>\n"
    "    <Language>ru_RU</Language>\n"
    "    <AdvancedSettings>false</AdvancedSettings>\n"
    "    <HPF>2</HPF>\n"
    "    <HPFOrder>4</HPFOrder>\n"
    "    <VisualYScale>10</VisualYScale>\n"
    "    <MeditationLowThreshold>0</MeditationLowThreshold>\n"
    "    <MeditationChannels>O1,O2</MeditationChannels>\n"
    "    <FavoriteDevice></FavoriteDevice>\n"
    "    <SignalType>Random</SignalType>\n"
    "    <GeneratorAmplitude>250</GeneratorAmplitude>\n"
    "    <EDFPath></EDFPath>\n"
    "</SampleSettings>\n");

} // namespace SettingsTests
