#pragma once

#include "api/server/DataServerCommand.h"

// Storage time and data-grab mode of the engine's buffers, and the four filter cut-offs, which
// live in the engine and in the application settings.

class EnableDataGrabMode : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
};

class DisableDataGrabMode : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
};

// Whole seconds 1..3600.
class SetDataStorageTime : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getArgumentDescriptions() const override;
};

class GetDataStorageTime : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getReturnsDescriptions() const override;
};

class GetFilters : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getReturnsDescriptions() const override;
};

// Back to the default cut-offs, in the engine and in the settings.
class SetFilters : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
};

// Sets one cut-off (0..100 Hz, 0 = off) in the settings and in the engine; the other three stay.
class BaseSetFilterCommand : public DataServerCommand
{
    Q_OBJECT
public:
    enum CutOff { LPF, HPF, BSF };

    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QMap<QString, QString> getArgumentDescriptions() const override;
    // Stores the command's own cut-off of the four in the application settings.
    virtual void applyFilter(float lpf, float hpf, float bsf, float bsf2) = 0;
    virtual CutOff cutOff() const = 0;
};

class SetLPF : public BaseSetFilterCommand
{
    Q_OBJECT
public:
    using BaseSetFilterCommand::BaseSetFilterCommand;
    QString getDescription() const override;
    void applyFilter(float lpf, float hpf, float bsf, float bsf2) override;
    CutOff cutOff() const override { return LPF; }
};

class SetBSF : public BaseSetFilterCommand
{
    Q_OBJECT
public:
    using BaseSetFilterCommand::BaseSetFilterCommand;
    QString getDescription() const override;
    void applyFilter(float lpf, float hpf, float bsf, float bsf2) override;
    CutOff cutOff() const override { return BSF; }
};

class SetHPF : public BaseSetFilterCommand
{
    Q_OBJECT
public:
    using BaseSetFilterCommand::BaseSetFilterCommand;
    QString getDescription() const override;
    void applyFilter(float lpf, float hpf, float bsf, float bsf2) override;
    CutOff cutOff() const override { return HPF; }
};
