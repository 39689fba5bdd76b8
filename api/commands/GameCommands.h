#pragma once

#include "api/server/DataServerCommand.h"

// The web games under the web folder's "games": the local ones with their versions, those the
// maker's repository offers, and installing one from a zip archive sent Base64 in the request
// body. Secret: left out of help and the reference page.
class GameManage : public DataServerCommand
{
    Q_OBJECT
public:
    using DataServerCommand::DataServerCommand;
    bool isSecret() const override { return true; }
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    bool processCommandWithBody(Referrer referrer, QJsonObject &result, QMap<QString, QString> args,
                                QByteArray &body) override;

    // For each game folder g: map[g] = its version.txt, map[g + "resources"] = its
    // resources/version.txt (empty when missing). Folders starting with "." are skipped.
    static QMap<QString, QString> localGames(const QString &gamesFolder);
    // One folder name: not empty, no "/" or "\", not starting with ".".
    static bool isAllowedGameName(const QString &game);
};
