#pragma once

#include "api/server/DataServerCommand.h"
#include "core/common/ResultRecords.h"

// The two mental-state indexes (0 meditation, 1 concentration) and the one-call summary of every
// control value.

// The latest value of one index; -1 when the engine does not meter it.
class Meditation : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getReturnsDescriptions() const override;
};

class Concentration : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getReturnsDescriptions() const override;
};

// The index samples of the client's data-grab history since its previous call, as "history":
// [{"t", "v"}], oldest first.
class BaseMentalHistory : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    // For the engine's grab client `client` (Referrer::client).
    virtual QVector<RhythmNormSample> grabHistory(quint64 client) = 0;
};

class MeditationHistory : public BaseMentalHistory
{
    Q_OBJECT
public:
    using BaseMentalHistory::BaseMentalHistory;
    QString getDescription() const override;
    QVector<RhythmNormSample> grabHistory(quint64 client) override;
};

class ConcentrationHistory : public BaseMentalHistory
{
    Q_OBJECT
public:
    using BaseMentalHistory::BaseMentalHistory;
    QString getDescription() const override;
    QVector<RhythmNormSample> grabHistory(quint64 client) override;
};

// "mental_state", both indexes truncated to integers and the current value of every custom
// algorithm offered to controls.
class BCI : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getReturnsDescriptions() const override;
};
