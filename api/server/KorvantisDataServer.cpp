/*
 * Assembles the API server from its parts: reference-page sections, the command catalogue, the
 * engine and the calls to the GUI thread. The constructor works in a fixed order: sections, then
 * commands, then the engine and GUI calls given to each data command, then the command reference,
 * then the grab clients. Open grab clients are recorded in m_clients, so each is given back to the
 * engine once, by closeClient or by the destructor. Without a model there is no engine, and the
 * server still builds with its clients set to NoGrabClient.
 */
#include "api/server/KorvantisDataServer.h"

#include "api/server/DataServerCommand.h"
#include "api/server/DataServerTexts.h"
#include "app/model/KorvantisModel.h"
#include "core/engine/CortexCore.h"
#include "core/engine/OwnerThreadCalls.h"

#include <QCoreApplication>

KorvantisDataServer::KorvantisDataServer(int httpPort, const QString &rootFolder, KorvantisModel *model,
                                         QObject *parent, ApiExposure exposure, int webSocketPort)
    : HTWSServer(httpPort, webSocketPort, rootFolder, QStringLiteral("KV"), parent, exposure)
    , m_model(model)
    , m_core(model ? model->core() : nullptr)
{
    m_guiCalls = new OwnerThreadCalls(this);
    m_templatePath = QStringLiteral(":/API/KorvantisProAPI.proto.html");
    // Must come before the catalogue takes m_sections and before m_sections.miscellaneous is used
    // below; until then the sections have not been created.
    buildSections();

    CommandCatalogue catalogue;
    catalogue.sections = m_sections;
    // With a parent given, the catalogue carries that object and not this server, which is why
    // commands can still exist after the server is gone and the destructor has to detach them.
    catalogue.parent = parent ? parent : this;
    addIndexCommands(catalogue);
    addStorageAndFilterCommands(catalogue);
    addSampleCommands(catalogue);
    addSpectrumCommands(catalogue);
    addRecordingCommands(catalogue);
    addRecordFileCommands(catalogue);
    addDeviceCommands(catalogue);
    addMiscellaneousCommands(catalogue);
    addMentalStateCommands(catalogue);
    addAccountCommands(catalogue);
    addGameCommands(catalogue);
    // Needs the base class to have put its help command into m_commands already, since first() on
    // an empty list is invalid.
    m_commands.first()->setCategory(m_sections.miscellaneous); // help
    m_commands << catalogue.commands;

    // Runs after the catalogue is appended, so it visits the base class's commands as well as the
    // new ones; the cast skips those that are not data commands and need no engine.
    for (HTWSCommand *command : qAsConst(m_commands)) {
        if (auto *dataCommand = qobject_cast<DataServerCommand *>(command)) {
            dataCommand->setCore(m_core);
            dataCommand->setGuiCalls(m_guiCalls);
        }
    }
    updateCommandReference();
    // Inside the constructor this call reaches this class's openClient, not an override further
    // down. The separate statement also fixes the order: the HTTP client is opened before the one
    // for the program's own messages.
    const quint64 http = openClient();
    setSharedClients(http, openClient());
    if (m_model)
        connect(m_model, &KorvantisModel::changedControlTypes, this, &KorvantisDataServer::sendControlOptions);
}

KorvantisDataServer::~KorvantisDataServer()
{
    // The WebSocket connections go first: their thread gives back clients through closeClient.
    closeWebSocket();
    // Commands parented to the model outlive us; none of them may reach the GUI calls afterwards.
    for (HTWSCommand *command : qAsConst(m_commands)) {
        if (auto *dataCommand = qobject_cast<DataServerCommand *>(command))
            dataCommand->setGuiCalls(nullptr);
    }
    // A grab still running on an HTTP thread finds its client gone and keeps no position.
    for (quint64 client : qAsConst(m_clients))
        m_core->closeGrabClient(client);
}

// With no engine nothing enters m_clients, so a non-empty set implies a non-null m_core.
// closeClient and the destructor rely on this when they use m_core without a check.
quint64 KorvantisDataServer::openClient()
{
    if (!m_core)
        return CortexCore::NoGrabClient;
    const quint64 client = m_core->openGrabClient();
    m_clients.insert(client);
    return client;
}

void KorvantisDataServer::closeClient(quint64 client)
{
    // remove() is false for an id that is not in the set, such as one already closed or
    // NoGrabClient, so a repeated close does not reach the engine.
    if (m_clients.remove(client))
        m_core->closeGrabClient(client);
}

// Texts are translated here, once, so a later change of language does not alter sections that
// already exist. A group takes its children as a list when it is created, so the children have to
// be assigned first: storage to recording before data, and meditation to shorthand before bci.
void KorvantisDataServer::buildSections()
{
    using namespace DataServerTexts;
    auto section = [this](const QString &name, const QString &description, QList<HTWSCommandCategory *> children = {}) {
        return new HTWSCommandCategory(name, description, children, this);
    };
    // A reference, so the assignments below fill the member itself.
    DataServerSections &s = m_sections;
    s.intro = section(QCoreApplication::translate("IntroCategory", "Intro"), introText(exposure()));
    s.device = section(QCoreApplication::translate("DeviceCategory", "Device"), deviceText());
    s.storage = section(QString(), storageText());
    s.filters = section(QCoreApplication::translate("DataCategory", "Filters"), filtersText());
    s.dataSamples = section(QCoreApplication::translate("DataCategory", "Data samples"), QString());
    s.spectrum = section(QCoreApplication::translate("DataCategory", "Spectrum"),
                         QCoreApplication::translate("DataCategory", "Spectrum is calculated via FFT of the filtered data. The dimension is in uV"));
    s.rhythms = section(QCoreApplication::translate("DataCategory", "Rhythms"),
                        QCoreApplication::translate("DataCategory", "By default the software calculated standard rhythms (alpha, beta, delta, gamma, theta) and outputs their respective percentage (of overall spectrum) values."));
    s.recording = section(QCoreApplication::translate("DataCategory", "Recording"),
                          QCoreApplication::translate("DataCategory", "The software starts recording filtered data to EDF and other data (rhythms, meditation/concentration) to KVD file (stands for \"KorvantisData\", really just a \"CSV\")"));
    s.data = section(QCoreApplication::translate("DataCategory", "Storage time and 'Data grab mode'"), QString(),
                     {s.storage, s.filters, s.dataSamples, s.spectrum, s.rhythms, s.recording});
    s.meditation = section(QCoreApplication::translate("BCICategory", "Meditation"),
                           QCoreApplication::translate("BCICategory", "Percentage of how much the user is relaxed, meditated (high alpha)"));
    s.concentration = section(QCoreApplication::translate("BCICategory", "Concentration"),
                              QCoreApplication::translate("BCICategory", "Percentage of how much the user is focused"));
    s.mentalStates = section(QCoreApplication::translate("BCICategory", "Mental states"),
                             QCoreApplication::translate("BCICategory", "Discrete brain state recognition (states are recorded for every user and every session separately)"));
    s.shorthand = section(QCoreApplication::translate("BCICategory", "Shorthand"), QString());
    s.bci = section(QCoreApplication::translate("BCICategory", "BCI: meditation, concentration, mental&nbsp;states"),
                    QCoreApplication::translate("BCICategory", "Standard BCI modes in KorvantisPro are:"),
                    {s.meditation, s.concentration, s.mentalStates, s.shorthand});
    s.miscellaneous = section(QCoreApplication::translate("MiscellaneousCategory", "Miscellaneous"), QString());
    // Only the five top sections are listed, in this order; the others hang below data and bci,
    // and listing them here too would enter them twice.
    m_categories = {s.intro, s.device, s.data, s.bci, s.miscellaneous};
}

// Connected to the model's changedControlTypes, so clients hear of new options without asking
// again.
void KorvantisDataServer::sendControlOptions()
{
    broadcastCommand(QStringLiteral("controloptions"));
}
