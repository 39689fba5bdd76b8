#pragma once

#include "api/server/DataServerCommand.h"

// Device search, the found devices, the start of one of them, the running device's state, the
// favourite device and the montage's channel names.

class StartSearch : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
};

class StopSearch : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
};

class ListDevices : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getReturnsDescriptions() const override;
};

class DeviceCount : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getReturnsDescriptions() const override;
};

// One found device, chosen by "sn" (a part of its name) or "id" (its place in the list).
class GetDeviceInfo : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getArgumentDescriptions() const override;
    QMap<QString, QString> getReturnsDescriptions() const override;
};

// Chooses a found device as getdeviceinfo does and hands its start to the engine's thread.
class StartDevice : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getArgumentDescriptions() const override;
};

class CurrentDeviceInfo : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getReturnsDescriptions() const override;
};

class MakeFavorite : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getArgumentDescriptions() const override;
};

class GetFavoriteDeviceName : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getReturnsDescriptions() const override;
};

// Renames the montage channels ("channelnames", comma-separated, one name per channel).
class SetMontage : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QMap<QString, QString> getArgumentDescriptions() const override;
};
