#pragma once

#include "api/commands/CommandFamilies.h"
#include "api/server/DataServerCommand.h"
#include "core/engine/OwnerThreadCalls.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class CortexCore;

// The commands of the device, storage, filter, sample, spectrum and index families over one
// engine, wired as the data server wires them, called as the command server calls them.
class CommandRig
{
public:
    explicit CommandRig(CortexCore *core);
    ~CommandRig();

    // The reply of one call with its "result" added. Every call is one grab client of the
    // engine, as HTTP requests are.
    QJsonObject call(const QString &name, const QMap<QString, QString> &args = {},
                     Referrer::Transport transport = Referrer::Http);
    // The same from another thread, as an HTTP connection calls, while this thread's loop runs.
    QJsonObject callFromThread(const QString &name, const QMap<QString, QString> &args = {});
    HTWSCommand *command(const QString &name) const;

    CommandCatalogue catalogue;

private:
    QObject m_parent;
    OwnerThreadCalls m_guiCalls;
    quint64 m_grabClient = 0;
};

// Runs `work` on a new thread and keeps this thread's event loop running until it has finished.
void runOnWorkerThread(const std::function<void()> &work);
