/*
 * Lists, reads, deletes and writes the files of stored records, and answers each request with a
 * JSON object. A record is handled as a base path without suffix, to which the kinds of file are
 * appended. Records::processCommand picks the action, resolves the path to such a base inside the
 * data folder, and only then hands it to the helper that touches files. Deleting and writing first
 * ask the engine whether that record is being recorded. The Records helpers report a refusal as an
 * "error" member together with a false return.
 */
#include "api/commands/RecordFileCommands.h"

#include "api/commands/CommandFamilies.h"
#include "api/commands/RecordFilesReply.h"
#include "api/commands/RecordPaths.h"
#include "app/model/KorvantisModel.h"
#include "core/engine/CortexCore.h"
#include "core/engine/RecordLog.h"
#include "toolkit/helpers/FileUtilities.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMap>

#include <algorithm>

namespace {

const QString ErrorKey = QStringLiteral("error");
const QString FilesKey = QStringLiteral("files");
// Shared by three refusals: a path that does not resolve, a record with a kind of file that leads
// out, and a target of 'set' that leads out.
const QString OutsideError = QStringLiteral("Record path must stay inside the data folder");

// Takes the first of `keys` that the line names between tabs (any letter case) into `object`,
// with the line's third field as its value.
void takeLogItem(const QString &line, QStringList &keys, QJsonObject &object)
{
    // A key is taken once and then leaves the list, so the first line that names it wins. The
    // return must follow the removal at once, because the loop is running over the list that was
    // just changed.
    for (const QString &key : keys) {
        if (line.contains(QLatin1Char('\t') + key + QLatin1Char('\t'), Qt::CaseInsensitive)) {
            // A match needs two tabs, so a third field exists. For "5\tuser\tu1" the object gets
            // "User": "u1", with the key spelled as in the list.
            object.insert(key, line.split(QLatin1Char('\t')).value(2));
            keys.removeOne(key);
            return;
        }
    }
}

} // namespace

void addRecordFileCommands(CommandCatalogue &catalogue)
{
    catalogue.add<GetUserRecords>(catalogue.sections.recording);
    catalogue.add<Records>(catalogue.sections.recording);
    catalogue.add<ExistingFiles>(catalogue.sections.recording);
}

// --- getuserrecords -------------------------------------------------------------------------------

bool GetUserRecords::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    // Empty when there is no model; the command then succeeds with an empty array.
    const QString folder = RecordPaths::dataFolder();
    QJsonArray records;
    const QStringList edfFiles =
        folder.isEmpty() ? QStringList() : FileUtilities::getFilesOfType(folder, QStringLiteral("edf"), false, true);
    for (const QString &edf : edfFiles) {
        // Only the file's own suffix: a folder named "x.edf y" stays as it is.
        if (!edf.endsWith(QStringLiteral(".edf")))
            continue;
        // Drops the four characters of ".edf": "a/n1.edf" leads to "a/n1.log".
        const QString log = edf.left(edf.size() - 4) + QStringLiteral(".log");
        QFile file(log);
        // The containment check comes before the open, so a log that is a link out of the folder
        // is never read. A recording without a readable log is skipped silently.
        if (!RecordPaths::staysInside(folder, log) || !file.open(QIODevice::ReadOnly))
            continue;
        // Built anew for each log, because takeLogItem uses the lists up.
        QStringList required{QStringLiteral("GUID"), QStringLiteral("User"), QStringLiteral("Date"),
                             QStringLiteral("Timestamp")};
        QStringList optional{QStringLiteral("Device")};
        QJsonObject record;
        for (QString line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            // The engine ends its lines with "\r\n": no value keeps the carriage return.
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            takeLogItem(line, required, record);
            takeLogItem(line, optional, record);
        }
        // Empty means that all four keys were found. A log that lacks one gives no entry, while a
        // missing "Device" does no harm.
        if (required.isEmpty())
            records.append(record);
    }
    result.insert(FilesKey, records);
    return true;
}

QString GetUserRecords::getDescription() const
{
    return tr("Returns user's records");
}

QMap<QString, QString> GetUserRecords::getReturnsDescriptions() const
{
    return createArgs({{FilesKey, tr("Array of records files")}});
}

// --- records --------------------------------------------------------------------------------------

const QStringList &Records::kinds()
{
    // The order matters to getFiles: the kinds share one size limit per reply, so an earlier kind
    // is served before a later one can use up the room.
    static const QStringList list{QStringLiteral("edf"), QStringLiteral("kvd"), QStringLiteral("gamelog"),
                                  QStringLiteral("log"), QStringLiteral("kvx")};
    return list;
}

bool Records::processCommand(Referrer, QJsonObject &result, QMap<QString, QString> args)
{
    const auto actionArgument = args.constFind(QStringLiteral("action"));
    // Only a missing argument means the listing. An action that is present but empty is answered
    // as unknown.
    QString action = actionArgument == args.constEnd() ? QStringLiteral("files") : actionArgument.value().toLower();
    if (action == QLatin1String("remove"))
        action = QStringLiteral("delete");
    const QString folder = RecordPaths::dataFolder();
    if (action == QLatin1String("files"))
        return listRecords(result, folder);

    if (action != QLatin1String("get") && action != QLatin1String("delete") && action != QLatin1String("set")) {
        result.insert(ErrorKey, QStringLiteral("Unknown action '") + action
                                    + QStringLiteral("': use 'files', 'get', 'delete' or 'set'"));
        return false;
    }
    const auto pathArgument = args.constFind(QStringLiteral("path"));
    if (pathArgument == args.constEnd()) {
        result.insert(ErrorKey, QStringLiteral("Provide the record's 'path'"));
        return false;
    }
    // Echoed as the caller gave it, and kept in the reply when a later check fails.
    result.insert(QStringLiteral("path"), pathArgument.value());
    // The full path of the record without a suffix, or empty when the name is refused.
    const QString base = RecordPaths::resolveBase(folder, pathArgument.value());
    if (base.isEmpty()) {
        result.insert(ErrorKey, OutsideError);
        return false;
    }
    // Branches off before the filter checks, since 'set' may write an extension that is not in
    // kinds(). setFile checks its one target itself.
    if (action == QLatin1String("set"))
        return !isRecordBeingWritten(result, base) && setFile(result, base, args);

    // An empty filter stands for every kind, so 'delete' without extensions removes the whole
    // record. "EDF;;kvd" with extension "log" becomes edf, kvd, log.
    QStringList filter;
    if (args.contains(QStringLiteral("extensions")))
        filter = args.value(QStringLiteral("extensions")).toLower().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QString extension = args.value(QStringLiteral("extension")).toLower();
    if (!extension.isEmpty() && !filter.contains(extension))
        filter << extension;
    // Checks every kind, not just the filtered ones: one file that leads outside blocks the whole
    // record, which matches what listRecords leaves out.
    if (!RecordPaths::allStayInside(folder, RecordPaths::withSuffixes(base, kinds()))) {
        result.insert(ErrorKey, OutsideError);
        return false;
    }
    // One known kind is enough: "edf;foo" goes on with edf alone, while "foo" by itself is an
    // error.
    if (!filter.isEmpty() && std::none_of(filter.cbegin(), filter.cend(), [](const QString &kind) { return kinds().contains(kind); })) {
        result.insert(ErrorKey, QStringLiteral("None of the extensions is a kind of record file: ")
                                    + kinds().join(QStringLiteral(", ")));
        return false;
    }
    // The lambda may run on a worker thread, but the call waits for it to finish, so capturing
    // these locals by reference holds. getFiles is static and uses no member of the command.
    if (action == QLatin1String("get"))
        return RecordFilesReply::fillAwayFromGuiThread(result, [&](QJsonObject &reply) { return getFiles(reply, base, filter); });
    // Only changes are refused during recording; 'get' may read a record that is still growing.
    return !isRecordBeingWritten(result, base) && deleteFiles(result, base, filter);
}

bool Records::listRecords(QJsonObject &result, const QString &folder)
{
    // Ordered by base name, ordinal comparison: upper case before lower case.
    QMap<QString, QStringList> suffixesOfBase;
    QMap<QString, QString> pathOfBase;
    const QStringList files = folder.isEmpty() ? QStringList() : FileUtilities::getFilesOfTypes(folder, kinds(), false, true);
    for (const QString &file : files) {
        const QString suffix = FileUtilities::filetype(file);
        const QString name = FileUtilities::filename(file, false);
        suffixesOfBase[name] << suffix;
        // Cuts the suffix and its dot: "/d/n1.edf" has 9 characters, less 3 and 1 leaves "/d/n1".
        pathOfBase[name] = file.left(file.size() - suffix.size() - 1);
    }
    QJsonArray records;
    for (auto it = suffixesOfBase.constBegin(); it != suffixesOfBase.constEnd(); ++it) {
        // A record with a file that leads out of the folder is refused by every action: not listed.
        if (!RecordPaths::allStayInside(folder, RecordPaths::withSuffixes(pathOfBase.value(it.key()), kinds())))
            continue;
        records.append(QJsonObject{{QStringLiteral("path"), it.key()},
                                   {FilesKey, QJsonArray::fromStringList(it.value())}});
    }
    result.insert(FilesKey, records);
    return true;
}

// Succeeds when at least one file was added, so a true answer can still carry an "error" about the
// others.
bool Records::getFiles(QJsonObject &result, const QString &base, const QStringList &filter)
{
    // One object for all kinds, because it counts the bytes already used against the limit.
    RecordFilesReply reply;
    QJsonObject files;
    QString errors;
    for (const QString &kind : kinds()) {
        if (!filter.isEmpty() && !filter.contains(kind))
            continue;
        QJsonValue data;
        const RecordFilesReply::Outcome outcome = reply.read(base + QLatin1Char('.') + kind, data);
        // A file that cannot be opened is passed over, as a record need not have every kind. With
        // the default limit of 50000000 bytes, an edf of 60000000 is reported as too large and
        // uses nothing up, so a small log can still be added.
        if (outcome == RecordFilesReply::Outcome::Added)
            files.insert(kind, data);
        else if (outcome != RecordFilesReply::Outcome::Unreadable)
            errors += RecordFilesReply::outcomeText(outcome, kind, reply.lastSize());
    }
    if (files.isEmpty() && errors.isEmpty())
        errors = QStringLiteral("No file of the record was found");
    if (!errors.isEmpty())
        result.insert(ErrorKey, errors);
    if (files.isEmpty())
        return false;
    result.insert(FilesKey, files);
    return true;
}

bool Records::deleteFiles(QJsonObject &result, const QString &base, const QStringList &filter)
{
    QJsonObject files;
    for (const QString &kind : kinds()) {
        if (!filter.isEmpty() && !filter.contains(kind))
            continue;
        // False covers both a file that was not there and one that could not be removed; the
        // command itself succeeds either way.
        files.insert(kind, QFile::remove(base + QLatin1Char('.') + kind));
    }
    result.insert(FilesKey, files);
    return true;
}

bool Records::setFile(QJsonObject &result, const QString &base, const QMap<QString, QString> &args)
{
    const QString extension = args.value(QStringLiteral("extension")).toLower();
    if (extension.isEmpty()) {
        result.insert(ErrorKey, QStringLiteral("Provide the file's 'extension'"));
        return false;
    }
    // Checked before the extension is joined to the base, which was resolved without it.
    if (!RecordLog::isPlainExtension(extension)) {
        result.insert(ErrorKey, QStringLiteral("Extension not allowed"));
        return false;
    }
    const QString path = base + QLatin1Char('.') + extension;
    // The base was checked without a suffix, but the finished name may itself be a link that leads
    // out.
    if (!RecordPaths::staysInside(RecordPaths::dataFolder(), path)) {
        result.insert(ErrorKey, OutsideError);
        return false;
    }
    // Refuses whatever lies below the web folder and an .xml file directly in the data folder:
    // "settings.xml" is refused, "sub/notes.xml" is not. It answers false for a path outside the
    // folder, so the check above has to come first.
    if (RecordPaths::isProgramFile(path)) {
        result.insert(ErrorKey, RecordPaths::ProgramFileError);
        return false;
    }
    QByteArray data;
    // Tests for presence, not content: an empty "data" writes an empty file, and "data" wins when
    // both are given.
    if (args.contains(QStringLiteral("data")))
        data = args.value(QStringLiteral("data")).toUtf8();
    else if (args.contains(QStringLiteral("data64")))
        data = FileUtilities::base64_decode_as_bytes(args.value(QStringLiteral("data64")));
    else {
        result.insert(ErrorKey, QStringLiteral("Provide 'data' or 'data64'"));
        return false;
    }
    // Whole or not at all: an earlier file of that name survives a failed write.
    if (!FileUtilities::writeWholeFile(path, data)) {
        result.insert(ErrorKey, QStringLiteral("File could not be written"));
        return false;
    }
    qDebug().noquote() << QStringLiteral("File written ") + path;
    return true;
}

bool Records::isRecordBeingWritten(QJsonObject &result, const QString &base) const
{
    // Without an engine nothing is being written. sameBase compares the paths with links followed,
    // so another route to the same record is recognised too.
    if (!m_core || !m_core->isRecording() || !RecordPaths::sameBase(m_core->lastRecordFileName(), base))
        return false;
    result.insert(ErrorKey, QStringLiteral("Record is being written"));
    return true;
}

QString Records::getDescription() const
{
    return tr("Returns records");
}

QMap<QString, QString> Records::getArgumentDescriptions() const
{
    return createArgs(
        {{QStringLiteral("action"), tr("[Optional] 'files' (the list of records, default), 'get', 'delete' or 'set'")},
         {QStringLiteral("path"), tr("The record, relative to the data folder (for 'get', 'delete' and 'set')")},
         {QStringLiteral("extensions"), tr("[Optional] The kinds of file to get or delete, separated by ';' (e.g. 'edf;kvd')")},
         {QStringLiteral("extension"), tr("The kind of file to get or delete, or the extension of the file to set")},
         {QStringLiteral("data"), tr("The text of the file to set")},
         {QStringLiteral("data64"), tr("The file to set, in Base64")}});
}

QMap<QString, QString> Records::getReturnsDescriptions() const
{
    return createArgs({{FilesKey, tr("Array of records files")}});
}

// --- existingfiles --------------------------------------------------------------------------------

bool ExistingFiles::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    QStringList files;
    // Without a model, or without the folder, the reply is an empty list and still a success.
    KorvantisModel *model = KorvantisModel::instance();
    if (model) {
        const QDir folder(RecordPaths::dataFolder() + model->webRoot() + QStringLiteral("/files"));
        if (folder.exists()) {
            // Hidden and system entries are included. Linked folders are not entered, as
            // FollowSymlinks is not set.
            QDirIterator it(folder.absolutePath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                // next() has to come first, since fileInfo() describes the entry it moved to.
                const QString path = it.next();
                const QFileInfo info = it.fileInfo();
                if (!info.isDir() && info.size() > 10)
                    files << folder.relativeFilePath(path);
            }
        }
    }
    // QDirIterator promises no order, so sorting is what keeps the reply stable.
    files.sort();
    result.insert(FilesKey, QJsonArray::fromStringList(files));
    return true;
}
