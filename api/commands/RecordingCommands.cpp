/*
 * Carries out the web clients' commands that start, pause, continue and stop a record, and that
 * put a client's own file beside it. Each command drives the shared engine object behind m_core
 * and answers through a JSON result, where a false return goes with a text under "error". Paths
 * built from client texts pass the RecordPaths checks before the engine is asked to write. The
 * engine keeps the record's state between commands: a stop can still answer with the files of a
 * record that ended by itself, and an attached file takes its base path from the last record.
 */
#include "api/commands/RecordingCommands.h"

#include "api/commands/CommandFamilies.h"
#include "api/commands/RecordFilesReply.h"
#include "api/commands/RecordPaths.h"
#include "core/engine/CortexCore.h"
#include "toolkit/helpers/FileUtilities.h"

#include <QDebug>
#include <QJsonArray>

namespace {

const QString ErrorKey = QStringLiteral("error");

// QJsonObject::insert replaces an existing value, so a second call drops the first text. Code that
// needs both texts must join them first, as the stop command does.
void setError(QJsonObject &result, const QString &text)
{
    result.insert(ErrorKey, text);
}

} // namespace

void addRecordingCommands(CommandCatalogue &catalogue)
{
    catalogue.add<StartRecord>(catalogue.sections.recording);
    catalogue.add<StopRecord>(catalogue.sections.recording);
    catalogue.add<PauseRecord>(catalogue.sections.recording);
    catalogue.add<ContinueRecord>(catalogue.sections.recording);
    catalogue.add<AddFileToRecord>(catalogue.sections.recording);
}

// --- startrecord ----------------------------------------------------------------------------------

bool StartRecord::processCommand(Referrer, QJsonObject &result, QMap<QString, QString> args)
{
    // requireDevice returns true when the command must be refused, and has then put its own error
    // in the result.
    if (requireDevice(result))
        return false;
    // A missing "path" and an empty one both give an empty name. They skip every path check and
    // leave base empty, which makes the engine choose the name.
    const QString name = args.value(QStringLiteral("path"));
    QString base;
    if (!name.isEmpty()) {
        const QString folder = RecordPaths::dataFolder();
        base = RecordPaths::resolveBase(folder, name);
        // A link at one of the record's file names would take the writers elsewhere.
        if (base.isEmpty()
            || !RecordPaths::allStayInside(
                folder, RecordPaths::withSuffixes(base, RecordPaths::engineSuffixesWithParts()))) {
            setError(result, QStringLiteral("Record path must stay inside the data folder"));
            return false;
        }
        // Else a long name would lose the files with the longest suffixes, the record going on.
        if (!RecordPaths::namesFit(RecordPaths::withSuffixes(base, RecordPaths::engineSuffixesWithParts()))) {
            // The limit counts the suffix too. With an ASCII name of 250 characters, ".edf" gives
            // 254 bytes and fits, but ".raw.bdf" gives 258, so the whole start is refused before
            // any file is made.
            setError(result, QStringLiteral("Record name is too long: the names of its files would pass %1 bytes")
                                 .arg(RecordPaths::FileNameLimitBytes));
            return false;
        }
    }
    // The outcome is not taken from this call: the engine's state is asked right after it, and
    // recordProblem supplies the reason when no record is running.
    m_core->startRecord(base, true);
    if (!m_core->isRecording()) {
        const QString problem = m_core->recordProblem();
        setError(result, problem.isEmpty() ? QStringLiteral("Record was not started")
                                           : QStringLiteral("Record was not started: ") + problem);
        return false;
    }
    return true;
}

QString StartRecord::getDescription() const
{
    return tr("Starts data recording");
}

QMap<QString, QString> StartRecord::getArgumentDescriptions() const
{
    return createArgs({{QStringLiteral("path"), tr("Filepath of the main .edf file")}});
}

// --- stoprecord -----------------------------------------------------------------------------------

bool StopRecord::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    QStringList paths;
    // Keeps the device error when requireDevice wrote one, and otherwise says that no record was
    // started. It returns false in both cases, so callers can end the command with its result.
    const auto notStarted = [this, &result] {
        if (!requireDevice(result))
            setError(result, QStringLiteral("Record has not been started"));
        return false;
    };
    // An open record can always be stopped, also when its device has gone.
    if (!m_core || !m_core->isRecording()) {
        // A record the program stopped itself: its files, with the reason it stopped (its
        // device may have gone since).
        if (!m_core || m_core->recordStopReason().isEmpty())
            return notStarted();
        // Reached only with an engine and a non-empty stop reason. That same reason is read again
        // below, so this path gives the files and still returns false.
        paths = m_core->recordStoppedFiles();
    } else {
        qDebug() << "STOP ON WEB COMMAND";
        // The stop happens whatever the reply can carry. The program may have stopped the record
        // itself since it was asked whether one runs: then that record's files are given.
        paths = m_core->stopRecord();
        if (paths.isEmpty())
            paths = m_core->recordStoppedFiles();
        // Another client's stop, asked at the same time, took the record first.
        if (paths.isEmpty())
            return notStarted();
    }
    // From here on m_core is not null, since the null case has returned above. The lambda holds
    // paths by reference, so it may run only while this function is still active.
    const bool filled = RecordFilesReply::fillAwayFromGuiThread(result, [&paths](QJsonObject &reply) { return putFiles(paths, reply); });
    // Files that could not be written whole fail the stop, with their reason.
    const QString problem = m_core->recordStopReason();
    if (problem.isEmpty())
        return filled;
    // The reply step may already have set an error about files left out. It is read before being
    // replaced, and joined behind the stop reason: reason "A" and earlier text "B" become "A. B".
    // The "files" already in the result stay there.
    const QString earlier = result.value(ErrorKey).toString();
    setError(result, earlier.isEmpty() ? problem : problem + QStringLiteral(". ") + earlier);
    return false;
}

// Reads the paths one by one through a single RecordFilesReply and goes on after a failure, so one
// bad file does not cost the client the others. With three paths of which one is too large,
// "files" holds two entries, "error" names the third and the return value is true.
bool StopRecord::putFiles(const QStringList &paths, QJsonObject &result)
{
    RecordFilesReply reply;
    QJsonArray files;
    QString errors;
    QString baseName;
    for (const QString &path : paths) {
        const QString type = FileUtilities::filetype(path).toLower();
        QJsonValue data;
        const RecordFilesReply::Outcome outcome = reply.read(path, data);
        switch (outcome) {
        case RecordFilesReply::Outcome::Added:
            // Only a file that was added can give the base name; it stays empty when none was.
            if (baseName.isEmpty())
                baseName = FileUtilities::filename(path, false);
            files.append(QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("data"), data}});
            break;
        case RecordFilesReply::Outcome::Unreadable:
            qDebug().noquote() << QStringLiteral("Failed to open ") + type + QStringLiteral(" file!");
            errors += RecordFilesReply::unreadableText(type);
            break;
        case RecordFilesReply::Outcome::TooLarge:
        case RecordFilesReply::Outcome::Busy:
            // lastSize belongs to the read just made, so it must be taken before the next path is
            // read.
            errors += RecordFilesReply::outcomeText(outcome, type, reply.lastSize());
            break;
        }
    }
    if (!errors.isEmpty())
        setError(result, errors);
    // Both keys are written even when nothing was added, so a failed reply has an empty array and
    // an empty name.
    result.insert(QStringLiteral("files"), files);
    result.insert(QStringLiteral("baseName"), baseName);
    return !files.isEmpty();
}

QMap<QString, QString> StopRecord::getReturnsDescriptions() const
{
    return createArgs({{QStringLiteral("files"), tr("An array of recorded files [{'type': 'edf', 'data': 'BINARY_IN_BASE64'}]")},
                       {QStringLiteral("baseName"), tr("File basename")}});
}

// --- pauserecord, continuerecord -------------------------------------------------------------------

namespace {

// Why a pause or a continuation was not done, told from the record's state after the refusal.
bool refusedChange(const CortexCore *core, const QString &sameState, QJsonObject &result)
{
    // The constant false lets callers put this to the right of "||", where it runs only after the
    // engine has refused.
    setError(result, core->isRecording() ? sameState : QStringLiteral("No record is being written"));
    return false;
}

} // namespace

bool PauseRecord::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    if (requireDevice(result))
        return false;
    // A successful pause ends the expression at once and leaves the result without an error.
    return m_core->pauseRecord() || refusedChange(m_core, QStringLiteral("The record is paused already"), result);
}

bool ContinueRecord::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    if (requireDevice(result))
        return false;
    return m_core->continueRecord(QStringLiteral("PAUSED"))
           || refusedChange(m_core, QStringLiteral("The record is not paused"), result);
}

// --- addfiletorecord ------------------------------------------------------------------------------

bool AddFileToRecord::processCommand(Referrer, QJsonObject &result, QMap<QString, QString> args)
{
    if (requireDevice(result))
        return false;
    QString extension;
    if (!takeExtension(result, args, extension))
        return false;
    const QString body = args.value(QStringLiteral("body"));
    // An empty or missing argument is refused here, whereas the variant with a request body passes
    // its bytes on without this check.
    if (body.isEmpty()) {
        setError(result, QStringLiteral("Provide file body in 'body' argument"));
        return false;
    }
    const auto format = args.constFind(QStringLiteral("format"));
    // The comparison is exact and case-sensitive; with another value, or none, the text itself is
    // stored as UTF-8. The body "aGk=" becomes the two bytes "hi" with "base64", and four bytes
    // without it.
    const bool base64 = format != args.constEnd() && format.value() == QLatin1String("base64");
    return attach(result, extension, base64 ? FileUtilities::base64_decode_as_bytes(body) : body.toUtf8());
}

bool AddFileToRecord::processCommandWithBody(Referrer, QJsonObject &result, QMap<QString, QString> args,
                                             QByteArray &body)
{
    if (requireDevice(result))
        return false;
    QString extension;
    if (!takeExtension(result, args, extension))
        return false;
    return attach(result, extension, body);
}

QMap<QString, QString> AddFileToRecord::getArgumentDescriptions() const
{
    return createArgs({{QStringLiteral("extension"), tr("The extension of the file beside the last record")},
                       {QStringLiteral("body"), tr("The file's text, when the request has no body")},
                       {QStringLiteral("format"), tr("[Optional] 'base64': the 'body' argument is Base64")}});
}

bool AddFileToRecord::takeExtension(QJsonObject &result, const QMap<QString, QString> &args, QString &extension)
{
    // The output is assigned before it is checked, so callers may use it only after a true return.
    extension = args.value(QStringLiteral("extension"));
    if (extension.isEmpty()) {
        setError(result, QStringLiteral("Provide file 'extension' argument"));
        return false;
    }
    // Nothing but a plain extension, and never one of the record's own files.
    if (!RecordPaths::isAttachableExtension(extension)) {
        setError(result, QStringLiteral("Extension not allowed"));
        return false;
    }
    return true;
}

// Shared end of both variants. The checks are made on the base path plus "." and the extension,
// while the engine receives only the extension, so both must keep building the same file name.
bool AddFileToRecord::attach(QJsonObject &result, const QString &extension, const QByteArray &data)
{
    const QString base = m_core->lastRecordFileName();
    if (base.isEmpty()) {
        setError(result, QStringLiteral("No record was started yet"));
        return false;
    }
    // The start command checked only the engine's own suffixes. A link could stand at this other
    // name, so the full path is checked again here.
    if (!RecordPaths::staysInside(RecordPaths::dataFolder(), base + QLatin1Char('.') + extension)) {
        setError(result, QStringLiteral("Record path must stay inside the data folder"));
        return false;
    }
    // A record at the top of the data folder combined with the extension "xml" can name a settings
    // file, which the extension check alone does not catch.
    if (RecordPaths::isProgramFile(base + QLatin1Char('.') + extension)) {
        setError(result, RecordPaths::ProgramFileError);
        return false;
    }
    if (m_core->addFileToRecord(extension, data))
        return true;
    setError(result, QStringLiteral("File could not be written beside the record"));
    return false;
}
