/*
 * Implements what commands share: a name taken from the class, the default handling of a request
 * with a body, and the lookup of arguments. A derived command thus needs no name of its own and
 * reads its arguments through the helpers here.
 */
#include "api/server/HTWSCommand.h"

#include <QMetaObject>

HTWSCommandCategory::HTWSCommandCategory(QObject *parent)
    : QObject(parent)
{
}

HTWSCommandCategory::HTWSCommandCategory(const QString &name, const QString &description,
                                         const QList<HTWSCommandCategory *> &children, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_description(description)
    , m_children(children)
{
}

HTWSCommand::HTWSCommand(QObject *parent, HTWSCommandCategory *category)
    : QObject(parent)
    , m_category(category)
{
}

// Asked of the meta-object, so it gives the most derived class that declares Q_OBJECT; a subclass
// without that macro would carry its base's name.
QString HTWSCommand::className() const
{
    return QString::fromLatin1(metaObject()->className());
}

QString HTWSCommand::name() const
{
    return className().toLower();
}

// The body is ignored here, so such a request is handled like one without a body.
bool HTWSCommand::processCommandWithBody(Referrer referrer, QJsonObject &result, QMap<QString, QString> args,
                                         QByteArray &)
{
    return processCommand(referrer, result, args);
}

QString HTWSCommand::argumentCaseInsensitive(const QMap<QString, QString> &args, const QString &name,
                                             const QString &defaultValue)
{
    // Map keys differing only in case can coexist; the first in key order wins.
    for (auto it = args.constBegin(); it != args.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return defaultValue;
}

// A name listed twice keeps its last description, and the map orders the arguments by name, not as
// listed.
QMap<QString, QString> HTWSCommand::createArgs(QList<ArgumentInfo> &&list)
{
    QMap<QString, QString> map;
    for (const ArgumentInfo &info : list)
        map.insert(info.name, info.description);
    return map;
}

// The order of `names` decides when several are given, and case must match. An empty value still
// counts as found; with none found, foundName stays unchanged and the QVariant is invalid.
QVariant HTWSCommand::getAnyArgumentOrErrorIfNeeded(const QStringList &names, QString &foundName, QJsonObject &result,
                                                    const QMap<QString, QString> &args)
{
    for (const QString &name : names) {
        auto it = args.constFind(name);
        if (it != args.constEnd()) {
            foundName = name;
            return QVariant(it.value());
        }
    }
    QStringList quoted;
    for (const QString &name : names)
        quoted << QLatin1Char('\'') + name + QLatin1Char('\'');
    result.insert(QStringLiteral("error"),
                  QStringLiteral("Please specify any of ") + quoted.join(QStringLiteral(" or ")) + QStringLiteral(" as an argument"));
    return QVariant();
}
