#pragma once

#include <QObject>
#include <QString>

class HTWSCommand;
class HTWSCommandCategory;
class HTWSServer;

// Fills the reference-page template with the server's sections and commands. The page is built
// once per process and then returned unchanged.
class APIReferenceBuilder : public QObject
{
    Q_OBJECT
public:
    APIReferenceBuilder(const QString &templatePath, HTWSServer *server, QObject *parent = nullptr);
    QString build();

    // One command as a <cmd> element; empty for a secret command.
    static QString commandElement(HTWSCommand *command);

private:
    void appendSection(QString &text, HTWSCommandCategory *category, int level, int number,
                       QList<HTWSCommand *> &remaining) const;

    HTWSServer *m_server = nullptr;
    QString m_templatePath;
};
