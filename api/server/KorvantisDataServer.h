#pragma once

#include "api/commands/CommandFamilies.h"
#include "api/server/HTWSServer.h"

#include <QSet>

class CortexCore;
class KorvantisModel;
class OwnerThreadCalls;

// The program's API server: the reference-page sections, the whole command catalogue, the engine
// given to every data command, the name map, the help data and the reference page.
class KorvantisDataServer : public HTWSServer
{
    Q_OBJECT
public:
    static constexpr int WebSocketPort = 1336;

    KorvantisDataServer(int httpPort, const QString &rootFolder, KorvantisModel *model, QObject *parent = nullptr,
                        ApiExposure exposure = ApiExposure::LocalOnly, int webSocketPort = WebSocketPort);
    ~KorvantisDataServer() override;

    const DataServerSections &sections() const { return m_sections; }

public slots:
    // Pushes the controloptions reply to every connected WebSocket client.
    void sendControlOptions();

protected:
    // Each WebSocket connection is a grab client of the engine of its own; HTTP requests share
    // one, and the program's own messages another.
    quint64 openClient() override;
    void closeClient(quint64 client) override;

private:
    void buildSections();

    KorvantisModel *m_model = nullptr;
    CortexCore *m_core = nullptr;
    OwnerThreadCalls *m_guiCalls = nullptr;
    DataServerSections m_sections;
    // The engine's grab clients this server opened (GUI thread).
    QSet<quint64> m_clients;
};
