#pragma once

#include "api/server/ApiExposure.h"

#include <atomic>
#include <memory>

class ConnectionPool;
class NHttpRequestHandler;
class QThread;

// The HTTP listener: binds the port at construction (127.0.0.1, or every interface when exposed),
// accepts on a thread of its own and serves each connection on a thread of the connection pool,
// handing every request to the request handler. Limits: 50000000 body bytes (413), 10 s of
// silence within a request or between requests, 100 connection threads (503 beyond them).
class HttpListener
{
public:
    static constexpr int ShutdownDeadlineMs = 5000;
    // Silence allowed within a request or between requests.
    static constexpr int TimeoutSeconds = 10;

    HttpListener(unsigned int port, ApiExposure exposure, NHttpRequestHandler *handler);
    // Stops listening, closes every connection (idle keep-alive ones at once; a request being
    // served still writes its reply) and joins every thread within ShutdownDeadlineMs, running
    // meanwhile the calls that connection threads hand to this thread.
    ~HttpListener();

    bool isListening() const { return m_listening; }
    // The bound port (the one chosen by the system when 0 was asked for).
    unsigned int port() const { return m_port; }

private:
    class Server;

    void stop();

    std::unique_ptr<ConnectionPool> m_pool;
    std::unique_ptr<Server> m_server;
    QThread *m_thread = nullptr;
    // Set by the listener thread as its last step; read after joining it, since the thread
    // sanitizer does not see QThread::wait's hand-over.
    std::atomic<bool> m_listenerEnded{false};
    unsigned int m_port = 0;
    bool m_listening = false;
};
