/*
 * Fills a command catalogue and lets a test run one of its commands by name and get the JSON
 * reply. The constructor sets up the sections, lets the add functions fill the catalogue, then
 * gives the data commands their core and GUI calls. A command runs on the caller's thread, or on a
 * worker while the caller handles events.
 */
#include "CommandRig.h"

#include "core/engine/CortexCore.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>

CommandRig::CommandRig(CortexCore *core)
    : m_grabClient(core->openGrabClient())
{
    DataServerSections &s = catalogue.sections;
    const auto section = [this](const char *name) { return new HTWSCommandCategory(QString::fromLatin1(name), {}, {}, &m_parent); };
    s.device = section("Device");
    s.storage = section("");
    s.filters = section("Filters");
    s.dataSamples = section("Data samples");
    s.spectrum = section("Spectrum");
    s.rhythms = section("Rhythms");
    s.meditation = section("Meditation");
    s.concentration = section("Concentration");
    s.shorthand = section("Shorthand");
    catalogue.parent = &m_parent;
    addIndexCommands(catalogue);
    addStorageAndFilterCommands(catalogue);
    addSampleCommands(catalogue);
    addSpectrumCommands(catalogue);
    addDeviceCommands(catalogue);
    for (HTWSCommand *command : catalogue.commands) {
        if (auto *dataCommand = qobject_cast<DataServerCommand *>(command)) {
            dataCommand->setCore(core);
            dataCommand->setGuiCalls(&m_guiCalls);
        }
    }
}

CommandRig::~CommandRig() = default;

HTWSCommand *CommandRig::command(const QString &name) const
{
    for (HTWSCommand *command : catalogue.commands) {
        if (command->name() == name)
            return command;
    }
    return nullptr;
}

QJsonObject CommandRig::call(const QString &name, const QMap<QString, QString> &args, Referrer::Transport transport)
{
    QJsonObject reply;
    HTWSCommand *found = command(name);
    if (!found) {
        reply.insert(QStringLiteral("error"), QStringLiteral("no such command in the rig: ") + name);
        return reply;
    }
    // processCommand fills the reply before insert runs, so a "result" key set by the command
    // itself is replaced by its return value.
    reply.insert(QStringLiteral("result"), found->processCommand(Referrer(transport, m_grabClient), reply, args));
    return reply;
}

QJsonObject CommandRig::callFromThread(const QString &name, const QMap<QString, QString> &args)
{
    QJsonObject reply;
    runOnWorkerThread([&] { reply = call(name, args); });
    return reply;
}

void runOnWorkerThread(const std::function<void()> &work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    // A plain join here would block the calling thread, and work that waits for an event handled
    // there would never end.
    while (!done) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    // Still needed once done is set: destroying a std::thread that was not joined ends the
    // program.
    worker.join();
}
