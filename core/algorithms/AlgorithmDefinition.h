#pragma once

#include <QJsonObject>
#include <QString>

// The JSON line that defines one custom algorithm: an object whose "type" names the kind
// (case ignored) and whose "name" and "color" are texts that are not empty.
struct AlgorithmDefinition {
    bool valid = false;
    QJsonObject object;
    QString name;
    QString color;
    bool hidden = false; // "hidden" present with any value

    static AlgorithmDefinition parse(const QString &line, const QString &type);
};
