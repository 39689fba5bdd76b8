#pragma once

#include "api/server/DataServerCommand.h"

#include <QStringList>

// The record-file commands: the records of the data folder, their files read, removed and
// written, the records that name a user, and the files the web interface stored. They touch files
// only, never outside the data folder, and need no device.

class GetUserRecords : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    // Records whose log carries "GUID", "User", "Date" and "Timestamp" ("Device" when present).
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getReturnsDescriptions() const override;
};

class Records : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    // "action": files (the listing, default), get, delete (or remove), set; "path" names the
    // record relative to the data folder; "extensions" (";"-separated) and "extension" filter get
    // and delete; set writes "extension" from "data" (text) or "data64" (Base64).
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getArgumentDescriptions() const override;
    QMap<QString, QString> getReturnsDescriptions() const override;

    // The record kinds, in the order they are handled.
    static const QStringList &kinds();

private:
    static bool listRecords(QJsonObject &result, const QString &folder);
    static bool getFiles(QJsonObject &result, const QString &base, const QStringList &filter);
    static bool deleteFiles(QJsonObject &result, const QString &base, const QStringList &filter);
    static bool setFile(QJsonObject &result, const QString &base, const QMap<QString, QString> &args);
    // True (and "error" set) when `base` is the record being written.
    bool isRecordBeingWritten(QJsonObject &result, const QString &base) const;
};

class ExistingFiles : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool isSecret() const override { return true; }
    // The files above 10 bytes below the web folder's "files", relative to it, in path order.
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
};
