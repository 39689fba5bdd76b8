#pragma once

#include "api/server/DataServerCommand.h"

// The running device's samples (montage channels, before or after the filters) and annotations
// of the open record.

// "data": a copy of what the engine holds for the storage time.
class BaseDataCommand : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    // Channel-wise, montage order, oldest sample first.
    virtual QVector<QVector<float>> fetchData() = 0;
};

// "data": the samples gathered since the client's previous grab (its first: all the engine holds).
class BaseGrabDataCommand : public DataServerCommand
{
    Q_OBJECT
public:
    BaseGrabDataCommand(QObject *parent, HTWSCommandCategory *category);
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    // For the engine's grab client `client` (Referrer::client).
    virtual QVector<QVector<float>> fetchData(quint64 client) = 0;

protected:
    bool requiresGrabMode = true;
};

class FilteredData : public BaseDataCommand
{
    Q_OBJECT
public:
    using BaseDataCommand::BaseDataCommand;
    QString getDescription() const override;
    QVector<QVector<float>> fetchData() override;
};

class GrabFilteredData : public BaseGrabDataCommand
{
    Q_OBJECT
public:
    using BaseGrabDataCommand::BaseGrabDataCommand;
    QString getDescription() const override;
    QVector<QVector<float>> fetchData(quint64 client) override;
};

class RawData : public BaseDataCommand
{
    Q_OBJECT
public:
    using BaseDataCommand::BaseDataCommand;
    QString getDescription() const override;
    QVector<QVector<float>> fetchData() override;
};

class GrabRawData : public BaseGrabDataCommand
{
    Q_OBJECT
public:
    using BaseGrabDataCommand::BaseGrabDataCommand;
    QString getDescription() const override;
    QVector<QVector<float>> fetchData(quint64 client) override;
};

// Annotates the open record; "pos" is the onset used, -1 (and false) without a record.
class AddEDFAnnotation : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getArgumentDescriptions() const override;
};
