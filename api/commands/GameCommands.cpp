/*
 * Lists the games installed under the web folder, fetches the list the repository service offers,
 * and installs a game from a Base64 archive sent as the request body. Calls without a body go
 * through processCommand, installs through processCommandWithBody. An install checks the name,
 * decodes the body, then stages the archive and commits it to the game's folder under a
 * process-wide lock. Both paths need the model, because the games folder is derived from its data
 * folder and web root.
 */
#include "api/commands/GameCommands.h"

#include "api/commands/CommandFamilies.h"
#include "app/model/KorvantisModel.h"
#include "app/startup/StagedFolderSwap.h"
#include "toolkit/helpers/AppHelper.h"
#include "toolkit/helpers/FileUtilities.h"
#include "toolkit/net/HttpHelper.h"
#include "toolkit/net/ServiceConfig.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <mutex>

namespace {

const QString Action = QStringLiteral("action");

QString actionOf(const QMap<QString, QString> &args)
{
    return args.value(Action).trimmed().toLower();
}

// The web folder's "games/", or empty without a model.
QString gamesFolder()
{
    KorvantisModel *model = KorvantisModel::instance();
    if (!model)
        return QString();
    // The final slash matters: the install path is made by appending the game's name directly.
    return QDir(model->dataFolder()).filePath(model->webRoot()) + QStringLiteral("/games/");
}

QString readText(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty text, so a game without a version file is still
    // listed, with an empty version.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The Base64 text of the body (line breaks allowed); false when it is not Base64 or decodes to nothing.
bool decodeBody(const QByteArray &body, QByteArray *data)
{
    QByteArray text;
    text.reserve(body.size());
    // White space is removed first because the strict decoding below would reject a body that is
    // broken into lines.
    for (const char c : body) {
        if (!QChar::isSpace(static_cast<uchar>(c)))
            text.append(c);
    }
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    *data = decoded.decoded;
    return decoded && !data->isEmpty();
}

// Installs run one at a time, so that two installs of one game never mix their files.
std::mutex installMutex;

} // namespace

void addGameCommands(CommandCatalogue &catalogue)
{
    catalogue.add<GameManage>(catalogue.sections.miscellaneous);
}

QMap<QString, QString> GameManage::localGames(const QString &folder)
{
    QMap<QString, QString> games;
    // Hidden folders (a staging one among them) are not listed.
    const QStringList folders = FileUtilities::GetSubfolders(folder);
    // Each folder gives two entries: "chess" holds the text of its version.txt and
    // "chessresources" that of resources/version.txt.
    for (const QString &entry : folders) {
        const QString name = entry.chopped(1); // without the final "/"
        const QString game = QDir(folder).filePath(name);
        games.insert(name, readText(game + QStringLiteral("/version.txt")));
        games.insert(name + QStringLiteral("resources"), readText(game + QStringLiteral("/resources/version.txt")));
    }
    return games;
}

// The name becomes one folder directly below the games folder, so separators are refused, and so
// is a leading dot: "a/b", "..", and ".chess" all fail, "chess" passes.
bool GameManage::isAllowedGameName(const QString &game)
{
    return !game.isEmpty() && !game.startsWith(QLatin1Char('.')) && !game.contains(QLatin1Char('/'))
           && !game.contains(QLatin1Char('\\'));
}

bool GameManage::processCommand(Referrer, QJsonObject &result, QMap<QString, QString> args)
{
    if (!args.contains(Action))
        return false;
    const QString action = actionOf(args);
    result.insert(Action, action);
    const QString url = ServiceConfig::address(ServiceConfig::Service::Repository, QString::fromLatin1(ServiceConfig::GamesPath))
                        + QStringLiteral("?platform=") + AppHelper::OS();
    const QString folder = gamesFolder();
    qDebug() << "GF" << folder << url;
    if (folder.isEmpty())
        return false;
    // Done before the action is looked at, so a first "list" finds an empty folder and not a
    // missing one.
    FileUtilities::createIfNotExists(folder);

    if (action == QLatin1String("list")) {
        const QMap<QString, QString> games = localGames(folder);
        QJsonArray list;
        for (auto it = games.constBegin(); it != games.constEnd(); ++it) {
            const QString &name = it.key();
            // Skips the resource entries, whose versions are joined to their games below. The
            // search starts at index 1 so that a game called just "resources" is still listed.
            if (name.indexOf(QStringLiteral("resources"), 1) >= 0)
                continue;
            list.append(QJsonObject{{QStringLiteral("name"), name},
                                    {QStringLiteral("version"), it.value()},
                                    {QStringLiteral("resversion"), games.value(name + QStringLiteral("resources"))}});
        }
        result.insert(QStringLiteral("games"), list);
        return true;
    }
    if (action == QLatin1String("serverlist")) {
        const QJsonDocument answer = HttpHelper::getJson(url);
        qDebug() << "ANSWER" << answer;
        const QJsonObject object = answer.object();
        // Without "games" in the service's answer the reply has no such key, yet the command
        // succeeds; clients must allow for its absence.
        if (object.contains(QStringLiteral("games")))
            result.insert(QStringLiteral("games"), object.value(QStringLiteral("games")));
        return true;
    }
    return action == QLatin1String("update");
}

bool GameManage::processCommandWithBody(Referrer, QJsonObject &result, QMap<QString, QString> args, QByteArray &body)
{
    qDebug() << "GameManageBody";
    const QString gameKey = QStringLiteral("game");
    if (!args.contains(Action) || !args.contains(gameKey))
        return false;
    result.insert(Action, actionOf(args));
    // Lower case, so that "Chess" and "chess" install into the same folder.
    const QString game = args.value(gameKey).trimmed().toLower();
    if (!isAllowedGameName(game)) {
        result.insert(QStringLiteral("error"), QStringLiteral("Game name not allowed"));
        return false;
    }
    const QString folder = gamesFolder();
    if (folder.isEmpty())
        return false;
    qDebug() << "Game archive of" << body.size() << "bytes";
    QByteArray data;
    if (!decodeBody(body, &data)) {
        result.insert(QStringLiteral("error"), QStringLiteral("The body is not Base64"));
        return false;
    }

    // Taken only after the decoding, so a large or faulty body does not hold up another install,
    // and kept until the return, so it covers both staging and commit.
    std::lock_guard<std::mutex> lock(installMutex);
    const QString target = folder + game;
    qDebug() << "Create folder" << target;
    FileUtilities::createIfNotExists(folder);
    // The buffer works on data itself, not on a copy, so data must stay alive and unchanged until
    // the swap is finished.
    QBuffer archive(&data);
    StagedFolderSwap swap(target);
    QString failure;
    // The commit is tried only when staging succeeded, and the one failure text tells the client
    // which step's reason applies.
    if (!swap.stage(&archive, &failure) || !swap.commit(QStringList(), &failure)) {
        result.insert(QStringLiteral("error"), QStringLiteral("Game not installed: ") + failure);
        return false;
    }
    return true;
}
