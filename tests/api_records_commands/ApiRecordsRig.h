#pragma once

#include "api/commands/CommandFamilies.h"
#include "api/server/HTWSCommand.h"
#include "core/common/ResultRecords.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class AppConfig;
class CortexCore;
class KorvantisModel;
class SimulatedWorld;
class WindowsSystemInfo;

// The application model with its engine and the recording commands as the data server registers
// them. The generator is started once so the engine has a running device, then stopped: the test
// feeds its own blocks on the engine's clock, which follows the samples fed.
class ApiRecordsRig
{
public:
    // One process-wide configuration (data folder in the fresh HOME), made on first use.
    static AppConfig &config();

    ApiRecordsRig();
    ~ApiRecordsRig();

    // Starts the generator (6 channels at `rate`), waits for its first data, stops it and feeds
    // 4 s of blocks.
    bool startDevice(float rate = 250);
    // `seconds` of sines in blocks of rate / 5 samples.
    void feed(double seconds);
    void advanceClock(qint64 ms) { m_nowMs += ms; }

    struct Reply {
        bool ok = false;
        QJsonObject result;
    };
    Reply run(const QString &command, const QMap<QString, QString> &args = {});
    Reply runWithBody(const QString &command, const QMap<QString, QString> &args, QByteArray body);

    KorvantisModel *model() const { return m_model.get(); }
    CortexCore *core() const;
    QString dataFolder() const;
    HTWSCommand *command(const QString &name) const;
    QList<HTWSCommand *> commands() const { return m_catalogue.commands; }

    // Empties the data folder but for the settings files.
    static void clearDataFolder();

private:
    std::unique_ptr<SimulatedWorld> m_world;
    std::unique_ptr<WindowsSystemInfo> m_machine;
    std::unique_ptr<KorvantisModel> m_model;
    QObject m_owner;
    HTWSCommandCategory m_recording;
    CommandCatalogue m_catalogue;
    float m_rate = 0;
    qint64 m_nowMs = 1709296205123LL; // 2024-03-01 12:30:05.123 UTC
    qint64 m_fed = 0;
};

// Test helpers shared by both test files.
namespace RecordsTest {
QByteArray fileBytes(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);
// Every file below the folder (relative path: content), to show that nothing changed.
QMap<QString, QByteArray> snapshot(const QString &folder);
// Runs a Python reference script and parses its JSON output.
QJsonValue reference(const QString &script, const QStringList &arguments);
} // namespace RecordsTest
