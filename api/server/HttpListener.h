#pragma once

#include "api/server/ApiExposure.h"

#include <atomic>
#include <memory>

class ConnectionPool;
class NHttpRequestHandler;
class QThread;

// The HTTP listener: binds the port at construction (127.0.0.1, or every interface when exposed),
// accepts on a thread of its own, watches the connections for their requests (ConnectionWatch)
// and serves each request on a thread of the connection pool, handing it to the request handler.
// Limits: those of RequestLimits, ConnectionStream and ConnectionWatch, and 10 s of silence while
// a request's body is read or its reply written.
class HttpListener
{
public:
    static constexpr int ShutdownDeadlineMs = 5000;
    // Silence allowed while a body is read or a reply written.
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
