#pragma once

#include "api/server/DataServerCommand.h"

class Portal;

// The mental-state recogniser remotely: its status, the sample file of each state, recognition.
// The commands that change the recogniser queue their call onto its thread and answer at once.

class MentalStateStatus : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getReturnsDescriptions() const override;
};

// Records a state's file, or (EraseMentalState) erases it.
class RecordMentalState : public DataServerCommand
{
    Q_OBJECT
public:
    RecordMentalState(QObject *parent, HTWSCommandCategory *category);
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getArgumentDescriptions() const override;

protected:
    RecordMentalState(QObject *parent, HTWSCommandCategory *category, bool record);

private:
    const bool m_record;
};

class EraseMentalState : public RecordMentalState
{
    Q_OBJECT
public:
    EraseMentalState(QObject *parent, HTWSCommandCategory *category);
};

class GetMentalStateFile : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getArgumentDescriptions() const override;
};

// Starts recognition (training first), or (StopMentalStateRecognition) stops it.
class StartMentalStateRecognition : public DataServerCommand
{
    Q_OBJECT
public:
    StartMentalStateRecognition(QObject *parent, HTWSCommandCategory *category);
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;

protected:
    StartMentalStateRecognition(QObject *parent, HTWSCommandCategory *category, bool start);

private:
    const bool m_start;
};

class StopMentalStateRecognition : public StartMentalStateRecognition
{
    Q_OBJECT
public:
    StopMentalStateRecognition(QObject *parent, HTWSCommandCategory *category);
};
