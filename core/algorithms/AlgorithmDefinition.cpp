/*
 * Reads one line of JSON step by step and sets the valid flag last, so a return on malformed text
 * or another type leaves a definition that callers reject.
 */
#include "core/algorithms/AlgorithmDefinition.h"

#include <QJsonDocument>
#include <QJsonValue>

AlgorithmDefinition AlgorithmDefinition::parse(const QString &line, const QString &type)
{
    AlgorithmDefinition definition;
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
    if (!document.isObject() || document.object().isEmpty())
        return definition;
    definition.object = document.object();
    const QJsonValue kind = definition.object.value(QStringLiteral("type"));
    if (!kind.isString() || kind.toString().compare(type, Qt::CaseInsensitive) != 0)
        return definition;
    // A missing or non-text value turns into an empty string here, which the check of valid below
    // rejects.
    definition.name = definition.object.value(QStringLiteral("name")).toString();
    definition.color = definition.object.value(QStringLiteral("color")).toString();
    definition.hidden = definition.object.contains(QStringLiteral("hidden"));
    definition.valid = !definition.name.isEmpty() && !definition.color.isEmpty();
    return definition;
}
