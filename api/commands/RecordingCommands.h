#pragma once

#include "api/server/DataServerCommand.h"

// The recording commands: start, pause, continue and stop a record of the running device, and
// files of the client's own beside it. The engine runs each record operation on its own thread.

class StartRecord : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    // "path" names the record relative to the data folder (sub-folders are created); without it
    // the engine names the record after the start time.
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getArgumentDescriptions() const override;
};

class StopRecord : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    // Stops the record and answers with its files in Base64, as many as fit one reply.
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QMap<QString, QString> getReturnsDescriptions() const override;

    // "files" (each file that fits the reply, in list order), "baseName" and the "error" naming
    // each file left out; true when at least one file is in "files".
    static bool putFiles(const QStringList &paths, QJsonObject &result);
};

class PauseRecord : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
};

class ContinueRecord : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    // The pause is logged and annotated as "PAUSED".
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
};

class AddFileToRecord : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    // "extension" and "body" ("format" base64: the body is Base64 text to decode).
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    // "extension"; the request body is the file, stored as received.
    bool processCommandWithBody(Referrer referrer, QJsonObject &result, QMap<QString, QString> args,
                                QByteArray &body) override;
    QMap<QString, QString> getArgumentDescriptions() const override;

private:
    // False (and "error" set) without a usable "extension".
    static bool takeExtension(QJsonObject &result, const QMap<QString, QString> &args, QString &extension);
    bool attach(QJsonObject &result, const QString &extension, const QByteArray &data);
};
