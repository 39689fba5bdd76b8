#pragma once

#include "api/server/DataServerCommand.h"
#include "core/common/ResultRecords.h"

// The engine's amplitude spectra (newest, or the time-stamped history of data-grab mode) and its
// standard rhythm powers.

// Writes "spectrum" and, when it did, the five parameters of the spectrum calculation.
class SpectrumGrabCommand : public DataServerCommand
{
    Q_OBJECT
public:
    SpectrumGrabCommand(QObject *parent, HTWSCommandCategory *category);
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QMap<QString, QString> getReturnsDescriptions() const override;
    // For the engine's grab client `client` (Referrer::client).
    virtual bool writeSpectrum(QJsonObject &result, quint64 client) = 0;
    virtual QMap<QString, QString> spectrumReturnsDescriptions() const = 0;

protected:
    // "spectrum" as history entries {"t", "d"}, oldest first.
    static void writeHistory(QJsonObject &result, const QVector<TimestampedData> &history);

    QMap<QString, QString> baseReturns;
    bool requiresGrabMode = true;
    QString grabModeNote;
};

class LastSpectrum : public SpectrumGrabCommand
{
    Q_OBJECT
public:
    LastSpectrum(QObject *parent, HTWSCommandCategory *category);
    QString getDescription() const override;
    bool writeSpectrum(QJsonObject &result, quint64 client) override;
    QMap<QString, QString> spectrumReturnsDescriptions() const override;
};

class GrabSpectrum : public SpectrumGrabCommand
{
    Q_OBJECT
public:
    using SpectrumGrabCommand::SpectrumGrabCommand;
    QString getDescription() const override;
    bool writeSpectrum(QJsonObject &result, quint64 client) override;
    QMap<QString, QString> spectrumReturnsDescriptions() const override;
};

class GetSpectrum : public SpectrumGrabCommand
{
    Q_OBJECT
public:
    using SpectrumGrabCommand::SpectrumGrabCommand;
    QString getDescription() const override;
    bool writeSpectrum(QJsonObject &result, quint64 client) override;
    QMap<QString, QString> spectrumReturnsDescriptions() const override;
};

// "rhythms": the newest rhythm powers of every montage channel.
class Rhythms : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
    QMap<QString, QString> getReturnsDescriptions() const override;
};

// "history": the rhythm steps gathered since the client's previous call (its first: all the engine
// holds).
class RhythmsHistory : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;
};
