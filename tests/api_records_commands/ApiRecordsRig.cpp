/*
 * Carries a real model and engine through recording tests without waiting for real time. The
 * constructor installs the simulated backend, the machine information and the dialog answers, then
 * builds the model and the recording commands on its engine. startDevice() must succeed before
 * feed(), which takes its block size from the rate found there. Samples and clock advance together
 * in feed(), so recorded times follow the amount of data and not the speed of the test.
 */
#include "ApiRecordsRig.h"

#include "api/server/DataServerCommand.h"
#include "app/model/KorvantisModel.h"
#include "app/rating/WindowsSystemInfo.h"
#include "app/settings/KorvantisSettings.h"
#include "app/startup/AppConfig.h"
#include "common/TestSupport.h"
#include "core/engine/CortexCore.h"
#include "devices/KorvantisDevice.h"
#include "devices/ble/backend/BleBackend.h"
#include "devices/ble/backend/sim/SimulatedWorld.h"
#include "devices/virtual/VirtualDevicesSettings.h"
#include "toolkit/helpers/DialogSeam.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

AppConfig &ApiRecordsRig::config()
{
    // Made once and never deleted, so it stays valid for every rig until the process ends.
    static AppConfig *config = [] {
        auto *made = new AppConfig();
        made->prepareDataFolder();
        return made;
    }();
    return *config;
}

ApiRecordsRig::ApiRecordsRig()
    : m_world(std::make_unique<SimulatedWorld>())
    , m_machine(std::make_unique<WindowsSystemInfo>(QString(), QList<GraphicsAdapter>()))
{
    // The backend, the machine and the dialog answers are in place before the model exists,
    // because building it may already use them.
    BleBackend::useSimulation(m_world.get());
    WindowsSystemInfo::setInstance(m_machine.get());
    DialogSeam::setAnswerer([](QDialog *dialog) { return DialogSeam::clickButton(dialog, QStringLiteral("No")); });
    m_model = std::make_unique<KorvantisModel>(config().dataPath(), config().port());
    // The engine reads the time from this rig, so it stands still unless feed() or advanceClock()
    // moves it.
    core()->setClock([this] { return m_nowMs; });
    // The settings file outlives the rig: each case starts from the defaults it relies on.
    m_model->settings()->setRecordSpectrumsFile(false);
    m_model->settings()->setRecordRawEDFAlongside(false);

    m_catalogue.parent = &m_owner;
    m_catalogue.sections.recording = &m_recording;
    addRecordingCommands(m_catalogue);
    addRecordFileCommands(m_catalogue);
    // Commands that aren't a DataServerCommand take no engine and are passed over.
    for (HTWSCommand *command : m_catalogue.commands) {
        if (auto *dataCommand = qobject_cast<DataServerCommand *>(command))
            dataCommand->setCore(core());
    }
}

ApiRecordsRig::~ApiRecordsRig()
{
    // A recording is ended while the engine still exists. The model goes next, and only then the
    // machine and the backend it worked with; the objects behind them are members and live until
    // this body has ended.
    if (core()->isRecording())
        core()->stopRecord();
    m_model.reset();
    WindowsSystemInfo::setInstance(nullptr);
    BleBackend::reset();
}

CortexCore *ApiRecordsRig::core() const
{
    return m_model->core();
}

QString ApiRecordsRig::dataFolder() const
{
    return config().dataPath();
}

// Returns false when the generator isn't found, is refused, doesn't run within 60 s or runs at
// another rate than asked.
bool ApiRecordsRig::startDevice(float rate)
{
    m_model->settings()->setDeviceDebug(true);
    m_model->settings()->virtualDevicesSettings()->setGeneratorSamplingRate(rate);
    QSignalSpy found(core(), &CortexCore::deviceFound);
    core()->startDeviceSearch();
    for (const QList<QVariant> &arguments : found) {
        const DeviceInfo info = arguments[0].value<DeviceInfo>();
        if (info.name != QLatin1String("GeneratorDevice"))
            continue;
        if (!core()->startDevice(info, {}, -1))
            return false;
        if (!QTest::qWaitFor([this] { return core()->isDeviceStarted(); }, 60000))
            return false;
        // Closes the device itself and doesn't ask the engine to stop it, so the engine keeps its
        // montage for the blocks fed by hand.
        core()->currentDevice()->close();
        QTest::qWait(100); // blocks already on their way
        m_rate = core()->getCurrentDeviceFrequency();
        if (m_rate != rate)
            return false;
        feed(4); // a spectrum window: the rhythms, and with them the KVD rows, are under way
        return true;
    }
    return false;
}

void ApiRecordsRig::feed(double seconds)
{
    // Five blocks make a second: at 250 Hz a block has 50 samples, and feed(4) gives 20 blocks,
    // 1000 samples and 4000 ms on the clock. Seconds are rounded to whole blocks, so feed(0.05)
    // feeds nothing.
    const int blockLength = int(m_rate / 5);
    const int blocks = int(std::lround(seconds * 5));
    const int channels = core()->getCurrentMontage().size();
    for (int b = 0; b < blocks; ++b) {
        ChannelDataVector block(channels, QVector<float>(blockLength));
        // Channel 0 carries 10 Hz, channel 1 carries 11 Hz and so on, which tells them apart. The
        // phase counts from m_fed, so the wave runs on without a jump between blocks and calls.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockLength; ++i)
                block[c][i] = float(20.0 * std::sin(2 * M_PI * (10 + c) * double(m_fed + i) / m_rate));
        m_fed += blockLength;
        // Moved before the block is handed over, so the engine sees the time of the block's end.
        m_nowMs += qint64(blockLength * 1000 / m_rate);
        core()->addDataChannelWise(block);
    }
}

ApiRecordsRig::Reply ApiRecordsRig::run(const QString &name, const QMap<QString, QString> &args)
{
    Reply reply;
    reply.ok = command(name)->processCommand(Referrer::Http, reply.result, args);
    return reply;
}

ApiRecordsRig::Reply ApiRecordsRig::runWithBody(const QString &name, const QMap<QString, QString> &args,
                                                QByteArray body)
{
    Reply reply;
    reply.ok = command(name)->processCommandWithBody(Referrer::Http, reply.result, args, body);
    return reply;
}

HTWSCommand *ApiRecordsRig::command(const QString &name) const
{
    for (HTWSCommand *command : m_catalogue.commands) {
        if (command->name() == name)
            return command;
    }
    // An unknown name ends the whole test program, so callers use the result without a null check.
    qFatal("no command %s", qPrintable(name));
    return nullptr;
}

void ApiRecordsRig::clearDataFolder()
{
    QDir folder(config().dataPath());
    for (const QFileInfo &entry : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // Matches by the start of the name, so anything beginning with either word is kept.
        if (entry.fileName().startsWith(QLatin1String("Settings")) || entry.fileName().startsWith(QLatin1String("VirtualDevices")))
            continue;
        // A link to a folder is removed as a link; going into it would empty the folder it points
        // to.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

namespace RecordsTest {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // True only if all bytes were taken; an existing file is replaced.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Folders are entered with a marker, so a new or vanished empty folder also shows as a
        // difference.
        files.insert(QDir(folder).relativeFilePath(path), it.fileInfo().isDir() ? QByteArray("<dir>") : fileBytes(path));
    }
    return files;
}

QJsonValue reference(const QString &script, const QStringList &arguments)
{
    const TestSupport::ProcessResult result = TestSupport::runReference(script, arguments);
    // A failing script only warns here. Its output is still parsed, and output that isn't JSON
    // gives an empty object, so the caller's comparison has to catch it.
    if (result.exitCode != 0)
        qWarning().noquote() << result.err;
    const QJsonDocument document = QJsonDocument::fromJson(result.out);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

} // namespace RecordsTest
