/*
 * Lets a client read the recogniser's status, record, erase or fetch the sample file of a state,
 * and start or stop recognition. Each command looks the Portal up anew through the model and
 * returns false when there is none. Status and file requests work from a status() snapshot on the
 * calling thread, recording and erasing run on the GUI thread and are waited for, and starting or
 * stopping recognition is only queued. Record and erase are one class with a flag, as are start
 * and stop; the derived class does no more than pass false.
 */
#include "api/commands/MentalStateCommands.h"

#include "api/commands/ArgumentLookup.h"
#include "api/commands/CommandFamilies.h"
#include "app/model/KorvantisModel.h"
#include "classifier/Portal.h"

#include <QFile>
#include <QJsonArray>
#include <QMetaEnum>
#include <QMetaObject>

namespace {

const QString IndexKey = QStringLiteral("index");

// Null when there is no model or the model holds no recogniser, so the result must be checked
// before use.
Portal *recogniser()
{
    KorvantisModel *model = KorvantisModel::instance();
    return model ? model->portal() : nullptr;
}

// The state number of "index" (any letter case), or 0 with "error" set when it is not one of
// 1..maxStates.
int stateNumber(const QMap<QString, QString> &args, QJsonObject &result)
{
    const std::optional<int> number =
        wholeNumber(HTWSCommand::argumentCaseInsensitive(args, IndexKey), 1, Portal::MaxStates);
    // 0 can stand for failure because valid states begin at 1. Callers only need to return false
    // on it, as the error is already in the reply.
    if (!number) {
        result.insert(QStringLiteral("error"),
                      QStringLiteral("Provide 'index' of state between 1 and ") + QString::number(Portal::MaxStates));
        return 0;
    }
    return *number;
}

// An empty list gives an empty array, so "recordedStates" is present even before anything is
// recorded.
QJsonArray toJson(const QList<int> &numbers)
{
    QJsonArray array;
    for (int number : numbers)
        array.append(number);
    return array;
}

} // namespace

// The erase and stop commands need lines of their own: each is a separate command, though it
// differs from its base only by the flag its constructor passes.
void addMentalStateCommands(CommandCatalogue &catalogue)
{
    HTWSCommandCategory *section = catalogue.sections.mentalStates;
    catalogue.add<MentalStateStatus>(section);
    catalogue.add<RecordMentalState>(section);
    catalogue.add<EraseMentalState>(section);
    catalogue.add<StartMentalStateRecognition>(section);
    catalogue.add<StopMentalStateRecognition>(section);
    catalogue.add<GetMentalStateFile>(section);
}

// --- mentalstatestatus ---

bool MentalStateStatus::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    Portal *portal = recogniser();
    // The recogniser is tested first, so without one the device check is not made and this
    // function adds no error text.
    if (!portal || requireDevice(result))
        return false;
    // One snapshot serves the whole reply, so its fields agree with each other. Calling status()
    // for each field could mix two moments while recognition is running.
    const Portal::Status status = portal->status();
    // Clients get the enumerator's name, not its number, so renaming an enumerator of
    // RecognitionState changes the API. A number with no enumerator would come out as an empty
    // string.
    result.insert(QStringLiteral("recognitionState"),
                  QString::fromLatin1(QMetaEnum::fromType<Portal::RecognitionState>().valueToKey(status.recognitionState)));
    result.insert(QStringLiteral("isRecognizing"), status.isRecognizing);
    result.insert(QStringLiteral("canBeTrained"), status.canBeTrained);
    result.insert(QStringLiteral("maxStates"), status.maxStates);
    result.insert(QStringLiteral("recordedStates"), toJson(status.recordedStates));
    result.insert(QStringLiteral("lastState"), status.lastState);
    // The field exists only when there are errors; a client reads its absence as none.
    if (!status.trainingError.isEmpty())
        result.insert(QStringLiteral("trainingError"), QJsonArray::fromStringList(status.trainingError));
    return true;
}

QString MentalStateStatus::getDescription() const
{
    return tr("Mental state recognition status");
}

QMap<QString, QString> MentalStateStatus::getReturnsDescriptions() const
{
    return createArgs({{QStringLiteral("recognitionState"), tr("Current recongition mode state")},
                       {QStringLiteral("isRecognizing"), tr("Is recognition on")},
                       {QStringLiteral("canBeTrained"), tr("Is recorded data sufficient to begin training")},
                       {QStringLiteral("maxStates"), tr("Amount of available states to be used")},
                       {QStringLiteral("recordedStates"), tr("Current available mental state records")},
                       {QStringLiteral("lastState"), tr("Last recognized state")},
                       {QStringLiteral("trainingError"), tr("[Optional] A list of pretraining and training errors")}});
}

// --- recordmentalstate, erasementalstate ---

RecordMentalState::RecordMentalState(QObject *parent, HTWSCommandCategory *category)
    : RecordMentalState(parent, category, true)
{
}

// The flag is fixed for the object's life and picks the branch in processCommand and the text in
// getDescription. This constructor is protected, so only a derived class can choose erasing; the
// public one always means recording.
RecordMentalState::RecordMentalState(QObject *parent, HTWSCommandCategory *category, bool record)
    : DataServerCommand(parent, category), m_record(record)
{
}

EraseMentalState::EraseMentalState(QObject *parent, HTWSCommandCategory *category)
    : RecordMentalState(parent, category, false)
{
}

bool RecordMentalState::processCommand(Referrer, QJsonObject &result, QMap<QString, QString> args)
{
    // Erasing shares this path, so it needs the device just as recording does.
    if (requireDevice(result))
        return false;
    Portal *portal = recogniser();
    if (!portal)
        return false;
    const int state = stateNumber(args, result);
    if (state == 0)
        return false;
    // The recogniser changes on its own thread only. A recording is waited for, so a folder that
    // cannot be written is reported in the reply.
    if (m_record) {
        // The lambda writes to these locals by reference, which works only because onGuiThread
        // returns after it has run. A queued call in its place would write to variables that no
        // longer exist.
        bool started = false;
        QString error;
        onGuiThread([&] { started = portal->startStateRecording(state, &error); });
        // A refusal without a text returns false with no "error" field. A true result means that
        // recording has begun, not that the file is complete.
        if (!started && !error.isEmpty())
            result.insert(QStringLiteral("error"), error);
        return started;
    }
    // Waited for too, so that a recording that cannot be removed is reported.
    QString error;
    // The error text alone decides the outcome: an empty one counts as success.
    onGuiThread([&] { portal->eraseStateRecording(state, &error); });
    if (!error.isEmpty()) {
        result.insert(QStringLiteral("error"), error);
        return false;
    }
    return true;
}

QString RecordMentalState::getDescription() const
{
    return m_record ? tr("Starts recording a mental state file (10 seconds by default). Stops recognition if need be.")
                    : tr("Erases the recorded file of a mental state");
}

QMap<QString, QString> RecordMentalState::getArgumentDescriptions() const
{
    return createArgs({{IndexKey, tr("Index of state")}});
}

// --- getmentalstatefile ---

bool GetMentalStateFile::processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args)
{
    // Unlike the other commands here, this one does not ask for a device: it only reads a file
    // already on the disk.
    Portal *portal = recogniser();
    if (!portal)
        return false;
    const int state = stateNumber(args, result);
    if (state == 0)
        return false;
    const QString folder = portal->status().recordsFolder;
    // Named after the number, as the recogniser names its files: "02" and " 2" are state 2 too.
    const QString name = QString::number(state) + QStringLiteral(".edf");
    // The name is appended without a separator, so recordsFolder has to end with one.
    QFile file(folder + name);
    // A state that has no recorded file ends here; the reply names the file but not its folder.
    if (!file.open(QIODevice::ReadOnly)) {
        result.insert(QStringLiteral("error"), QStringLiteral("Unable to open file ") + name);
        return false;
    }
    // Encoded for both kinds of reply, because JSON cannot carry raw bytes. Every 3 bytes become 4
    // characters, so a file of 300,000 bytes takes 400,000, all held in memory.
    const QString encoded = QString::fromLatin1(file.readAll().toBase64());
    // A WebSocket client always gets the encoded form. For others, what counts is that the
    // argument has a non-empty value, not what the value says.
    const bool asBase64 = referrer == Referrer::WebSocket
                          || !HTWSCommand::argumentCaseInsensitive(args, QStringLiteral("base64")).isEmpty();
    // State 2 is sent either as "file" with the name "2.edf.b64", for the client to decode, or as
    // "asfile" with the name "2.edf", where "decodeBase64" marks text that must be turned back
    // into bytes before it is delivered as a file.
    if (asBase64) {
        result.insert(QStringLiteral("file"), encoded);
        result.insert(QStringLiteral("filename"), name + QStringLiteral(".b64"));
    } else {
        result.insert(QStringLiteral("asfile"), encoded);
        result.insert(QStringLiteral("filename"), name);
        result.insert(QStringLiteral("decodeBase64"), true);
    }
    return true;
}

QString GetMentalStateFile::getDescription() const
{
    return tr("Returns a mental state file as is (HTTP only) or encoded in base64 (for WebSockets or if argument "
              "'base64=true' is provided)");
}

QMap<QString, QString> GetMentalStateFile::getArgumentDescriptions() const
{
    return createArgs({{IndexKey, tr("Index of state")},
                       {QStringLiteral("base64"), tr("[Optional] Returns encoded in base64 format (HTTP and WebSockets), "
                                                     "otherwise as a file (HTTP only)")}});
}

// --- startmentalstaterecognition, stopmentalstaterecognition ---

StartMentalStateRecognition::StartMentalStateRecognition(QObject *parent, HTWSCommandCategory *category)
    : StartMentalStateRecognition(parent, category, true)
{
}

// The flag selects both the recogniser's method and the description, so the two commands share all
// other behaviour.
StartMentalStateRecognition::StartMentalStateRecognition(QObject *parent, HTWSCommandCategory *category, bool start)
    : DataServerCommand(parent, category), m_start(start)
{
}

StopMentalStateRecognition::StopMentalStateRecognition(QObject *parent, HTWSCommandCategory *category)
    : StartMentalStateRecognition(parent, category, false)
{
}

bool StartMentalStateRecognition::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    Portal *portal = recogniser();
    if (!portal || requireDevice(result))
        return false;
    // The method is looked up by its name at run time, so both must remain invokable without
    // arguments, and a renamed one would not be noticed by the compiler. Success means the request
    // was queued, not that recognition is running; later training errors show up in the status
    // command's "trainingError".
    QMetaObject::invokeMethod(portal, m_start ? "startRecognition" : "stopRecognition", Qt::QueuedConnection);
    return true;
}

QString StartMentalStateRecognition::getDescription() const
{
    return m_start ? tr("Starts mental state recognition training process") : tr("Stops recognition");
}
