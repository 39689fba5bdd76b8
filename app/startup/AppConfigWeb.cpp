// Installation and update of the web interface in the folder "http" of the data folder.

#include "app/startup/AppConfig.h"
#include "app/startup/SafePath.h"
#include "app/startup/WebFolderSwap.h"

#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/FileUtilities.h"
#include "toolkit/net/HttpHelper.h"
#include "toolkit/net/ServiceConfig.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// Shorter archives are error pages or "no update" answers.
constexpr int MinimumArchiveBytes = 17;
// An extra file this short is taken for damaged and fetched again; a reply this short is no file.
constexpr int MinimumExtraFileBytes = 50;

// Returns the text of version.txt as it stands, without trimming. A file that cannot be opened
// gives "0", and `found` tells that apart from a file that really contains "0".
QString readVersion(const QString &webRoot, bool *found)
{
    QFile file(webRoot + QStringLiteral("/version.txt"));
    *found = file.open(QIODevice::ReadOnly);
    return *found ? QString::fromUtf8(file.readAll()) : QStringLiteral("0");
}

// Zip archives begin with the letters "PK", which tells them from a text or HTML answer. This is
// only a first filter; unpacking can still fail.
bool looksLikeArchive(const QByteArray &reply)
{
    return reply.size() >= MinimumArchiveBytes && reply.startsWith("PK");
}

} // namespace

// Needs prepareDataFolder to have run, because webRoot is relative to the current directory while
// the folder for extra files is built from dataFolderPath.
void AppConfig::deployWebInterface()
{
    FileUtilities::createIfNotExists(webRoot);
    bool found = false;
    QString version = readVersion(webRoot, &found);
    // A version file that cannot be opened is taken as a first start, even if the folder holds
    // other files.
    if (!found) {
        qDebug() << "Extracting base http";
        QFile builtIn(QStringLiteral(":/") + appName + QStringLiteral("/http/http.zip"));
        if (builtIn.open(QIODevice::ReadOnly)) {
            qDebug() << "Extracted";
            extractWebInterface(builtIn.readAll());
            // The version is read back from the folder rather than assumed, so if the built-in
            // archive was not installed the request below still sends "0".
            const QString installed = readVersion(webRoot, &found);
            if (found)
                version = installed;
        } else {
            qDebug() << "Base archive not found";
        }
    }

    const QString address = HttpHelper::withQuery(webUpdateAddress(), {{QStringLiteral("version"), version},
                                                                       {QStringLiteral("app"), appName}});
    qDebug() << address;
    qDebug() << "Current UI version" << version;
    bool succeeded = false;
    const QByteArray reply = HttpHelper::get(address, &succeeded);
    // A failed request or a reply that is no archive leaves the installed interface as it is; the
    // extra files are checked either way.
    if (succeeded && looksLikeArchive(reply))
        extractWebInterface(reply);

    // Comes after both installs, so the check sees the folder as they left it.
    repairWebFiles(ServiceConfig::address(ServiceConfig::Service::Update, QString::fromLatin1(ServiceConfig::WebFilesPath)),
                   dataFolderPath + webRoot + QStringLiteral("/files"));
}

bool AppConfig::extractWebInterface(const QByteArray &archive)
{
    qDebug() << "Extracting new UI version";
    // QBuffer needs a modifiable byte array, hence the copy. It is declared before the buffer
    // because it must outlive it.
    QByteArray bytes = archive;
    QBuffer buffer(&bytes);
    qDebug() << "Creating http folder" << webRoot;
    FileUtilities::createIfNotExists(webRoot);

    WebFolderSwap swap(webRoot);
    QString failure;
    // commit runs only if stage succeeded, and whichever step fails supplies the text for the log.
    if (!swap.stage(&buffer, &failure) || !swap.commit(&failure)) {
        GlobalConsole::writeLine(QStringLiteral("Web interface not installed, the previous one stays: ") + failure);
        return false;
    }
    GlobalConsole::writeLine(QStringLiteral("Web interface installed"));
    return true;
}

// Expects a JSON object whose "files" array holds objects with a "file" name. Each entry is
// handled on its own, so one that is refused, cannot be fetched or cannot be written does not stop
// the rest.
void AppConfig::repairWebFiles(const QString &listUrl, const QString &folder)
{
    bool succeeded = false;
    const QByteArray reply = HttpHelper::get(listUrl, &succeeded);
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    FileUtilities::createIfNotExists(folder);
    qDebug() << "CHECKING FILES" << HttpHelper::printable(QUrl(listUrl, QUrl::TolerantMode));
    // A reply that is not an object, or has no "files" array, ends the work here; the folder has
    // been created by then.
    if (!succeeded || document.isNull() || !document.object().value(QStringLiteral("files")).isArray())
        return;

    const QJsonArray files = document.object().value(QStringLiteral("files")).toArray();
    for (const QJsonValue &entry : files) {
        const QString name = entry.toObject().value(QStringLiteral("file")).toString();
        // The name comes from the reply, so it is resolved against the folder before any file is
        // touched. An empty result means refusal, and only that entry is skipped.
        const QString path = SafePath::resolveInside(folder, name);
        if (path.isEmpty()) {
            GlobalConsole::writeLine(QStringLiteral("Extra web file refused, its name leaves the folder: ") + name);
            continue;
        }
        qDebug() << "IS THERE FILE" << name << path;
        QFileInfo info(path);
        // A file of 50 bytes or more is kept without comparing its content; one of 49 bytes is
        // fetched again.
        if (info.exists() && info.size() >= MinimumExtraFileBytes)
            continue;
        // The short file goes before the download, so if the fetch fails the file is missing and
        // the next run tries again.
        if (info.exists())
            QFile::remove(path);
        const QString fileFolder = info.absolutePath();
        // The name may contain subfolders; mkpath creates all missing levels and does nothing if
        // they exist.
        QDir().mkpath(fileFolder);
        qDebug() << "RETREIVERING" << fileFolder;

        bool fetched = false;
        // The file is requested from the list's own address, with its name added as the "file"
        // parameter.
        const QByteArray content = HttpHelper::get(HttpHelper::withQuery(listUrl, {{QStringLiteral("file"), name}}), &fetched);
        // A reply needs at least 51 bytes to be written; a shorter one is dropped without a log
        // line.
        if (!fetched || content.size() <= MinimumExtraFileBytes)
            continue;
        QString error;
        if (!FileUtilities::writeWholeFile(path, content, &error)) {
            GlobalConsole::writeLine(QStringLiteral("Extra web file could not be written: ") + path + QStringLiteral(" (")
                                     + error + QLatin1Char(')'));
            continue;
        }
        qDebug() << "FILE RETREIVED";
    }
}
