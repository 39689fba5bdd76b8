#pragma once

#include "api/server/DataServerCommand.h"

#include <atomic>

// The user accounts: stored users, sign-in and registration through the maker's account server,
// and the extra device names discovery accepts. Secret: left out of help and the reference page.
class UserManage : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool isSecret() const override { return true; }
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;

    // Shortest time between two accepted calls of login (and of register), shared by every client.
    static constexpr qint64 ThrottleMs = 2000;
    // True, and `last` set to `now`, when `now` is at least ThrottleMs after `last`. Of calls at
    // the same moment on several threads exactly one passes.
    static bool passThrottle(std::atomic<qint64> &last, qint64 now);
};
