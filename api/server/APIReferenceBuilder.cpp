/*
 * Turns the server's commands into markup and puts it into an HTML template. build() walks the
 * categories in order, and each one takes its own commands out of a shared list of those not yet
 * placed. Whatever is left goes at the end without a heading. The finished page is kept in
 * process-wide variables, so later calls do no work.
 */
#include "api/server/APIReferenceBuilder.h"

#include "api/server/HTWSCommand.h"
#include "api/server/HTWSServer.h"
#include "toolkit/helpers/AppHelper.h"

#include <QFile>

#include <mutex>

namespace {

// Guards both variables below, and is held for the whole build so that two threads cannot build
// the page at once.
std::mutex builtPageLock;
QString builtPage;
bool pageBuilt = false;

// The text goes inside a double-quoted attribute, where a double quote would end the value early.
QString attributeText(const QString &text)
{
    QString copy = text;
    return copy.replace(QLatin1Char('"'), QLatin1Char('\''));
}

// Joins the entries in key order, giving for example "a - first|b - second".
QString describedList(const QMap<QString, QString> &map)
{
    QStringList entries;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        entries << it.key() + QStringLiteral(" - ") + attributeText(it.value());
    return entries.join(QLatin1Char('|'));
}

} // namespace

APIReferenceBuilder::APIReferenceBuilder(const QString &templatePath, HTWSServer *server, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_templatePath(templatePath)
{
}

QString APIReferenceBuilder::commandElement(HTWSCommand *command)
{
    // The empty string adds nothing to the page, yet appendSection still removes the command from
    // its list.
    if (command->isSecret())
        return QString();
    QString element = QStringLiteral("<cmd");
    const QString description = command->getDescription();
    if (!description.isEmpty())
        element += QStringLiteral(" desc=\"") + attributeText(description) + QLatin1Char('"');
    const QMap<QString, QString> args = command->getArgumentDescriptions();
    if (!args.isEmpty())
        element += QStringLiteral(" arg=\"") + describedList(args) + QLatin1Char('"');
    const QMap<QString, QString> returns = command->getReturnsDescriptions();
    if (!returns.isEmpty())
        element += QStringLiteral(" returns=\"") + describedList(returns) + QLatin1Char('"');
    element += QLatin1Char('>') + command->className() + QStringLiteral("</cmd>\n");
    return element;
}

// Only levels below 3 print a number. Sections start at level 2 and children go one deeper, so the
// 0 passed for a child is never shown.
void APIReferenceBuilder::appendSection(QString &text, HTWSCommandCategory *category, int level, int number,
                                        QList<HTWSCommand *> &remaining) const
{
    text += QStringLiteral("<h%1>").arg(level);
    if (level < 3)
        text += QString::number(number) + QStringLiteral(". ");
    text += category->name() + QStringLiteral("</h%1>\n").arg(level);
    if (!category->description().isEmpty())
        text += category->description() + QStringLiteral("<br/><br/>\n");
    for (HTWSCommandCategory *child : category->children())
        appendSection(text, child, level + 1, 0, remaining);
    for (auto it = remaining.begin(); it != remaining.end();) {
        if ((*it)->category() == category) {
            text += commandElement(*it);
            // Removing the command keeps it out of the leftovers that build() appends. erase()
            // returns the next position, so the loop must not advance as well.
            it = remaining.erase(it);
        } else {
            ++it;
        }
    }
}

QString APIReferenceBuilder::build()
{
    std::lock_guard<std::mutex> locker(builtPageLock);
    // The first build wins: a later builder gets the same page even if it has another template or
    // server.
    if (pageBuilt)
        return builtPage;

    // Used when the template path is empty or the file cannot be opened.
    QString page = QStringLiteral("<html><head></head><body><commands/></body></html>");
    if (!m_templatePath.isEmpty()) {
        QFile file(m_templatePath);
        if (file.exists() && file.open(QIODevice::ReadOnly))
            page = QString::fromUtf8(file.readAll());
    }

    QString sections;
    QList<HTWSCommand *> remaining = m_server->commands();
    int number = 1;
    for (HTWSCommandCategory *category : m_server->categories())
        appendSection(sections, category, 2, number++, remaining);
    for (HTWSCommand *command : qAsConst(remaining))
        sections += commandElement(command);

    // The commands go in before the $ placeholders are replaced, so a "$port" inside a command's
    // description is filled in too.
    page.replace(QStringLiteral("<commands/>"), sections);
    page.replace(QStringLiteral("$version"), AppHelper::appVersion(true));
    page.replace(QStringLiteral("$port"), QString::number(m_server->portHTTP()));
    page.replace(QStringLiteral("$Arguments"), tr("Arguments"));
    page.replace(QStringLiteral("$Returns"), tr("Returns"));
    page.replace(QStringLiteral("$Usage"), tr("Usage"));
    page.replace(QStringLiteral("$or"), tr("or"));

    builtPage = page;
    pageBuilt = true;
    return builtPage;
}
