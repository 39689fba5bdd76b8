/*
 * Runs one thread that polls the sockets of connections between requests and passes a connection
 * to m_serve once its next request can be served. Other threads never touch the list of watched
 * connections: adopt(), resume() and a lingering finish() queue a connection in m_incoming under
 * m_mutex and wake the thread, which takes over the queue at the start of each round. A connection
 * thus has one holder at a time, the watch or whoever serves it. The mutex also guards the counts
 * of open connections and body threads, and m_stopping.
 */
#include "api/server/ConnectionWatch.h"

#include "api/server/SocketIo.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const char *statusText(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 426: return "Upgrade Required";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

} // namespace

// The connection is a plain pointer, so dropping an entry closes nothing: close() must be called
// first, or the connection passed to m_serve.
struct ConnectionWatch::Watched {
    // Waiting for a thread: the head is whole, its body is to be read on a thread and
    // MaxBodyThreads are busy; it is not polled meanwhile.
    enum class State { Idle, Head, WaitingForThread, Lingering };
    HttpConnection *connection;
    State state;
    // Set when a state is entered and not moved by later bytes. Once it has passed, Head and
    // WaitingForThread get 408 and start to linger, while Idle and Lingering are closed.
    Clock::time_point deadline;
};

ConnectionWatch::ConnectionWatch(int readTimeoutMs, int writeTimeoutMs, std::function<void(HttpConnection *)> serve)
    : m_readTimeoutMs(readTimeoutMs), m_writeTimeoutMs(writeTimeoutMs), m_serve(std::move(serve))
{
    m_thread = std::thread([this] { run(); });
}

ConnectionWatch::~ConnectionWatch()
{
    stop();
}

std::string ConnectionWatch::refusalResponse(int status, const std::string &body)
{
    std::string response = "HTTP/1.1 " + std::to_string(status) + ' ' + statusText(status) + "\r\n";
    for (const auto &header : CrossOriginHeaders)
        response += std::string(header.first) + ": " + header.second + "\r\n";
    return response + "Content-Type: text/plain\r\nConnection: close\r\nContent-Length: "
           + std::to_string(body.size()) + "\r\n\r\n" + body;
}

int ConnectionWatch::openConnections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

void ConnectionWatch::adopt(socket_t socket)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stopping && m_open < MaxConnections) {
            // Counted under the same lock as the check, so sockets adopted at the same time cannot
            // pass the limit together; close() takes the count back.
            ++m_open;
            m_incoming.emplace_back(new HttpConnection(socket, m_readTimeoutMs, m_writeTimeoutMs), false);
            m_wake.wake();
            return;
        }
    }
    // Beyond the limit: what the client sent already is read first, so the close sends no reset.
    SocketIo::dropReceived(socket);
    SocketIo::sendNow(socket, refusalResponse(503, "Too many connections"));
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}

// The caller must not use the connection afterwards: the watch thread may serve, close or delete
// it at once.
void ConnectionWatch::resume(HttpConnection *connection)
{
    handOver(connection, false);
}

void ConnectionWatch::finish(HttpConnection *connection, bool lingering)
{
    if (lingering)
        handOver(connection, true);
    else
        close(connection);
}

bool ConnectionWatch::takeBodyThread(HttpConnection *connection)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bodyThreads >= MaxBodyThreads)
        return false;
    ++m_bodyThreads;
    connection->holdsBodyThread = true;
    return true;
}

void ConnectionWatch::releaseBodyThread(HttpConnection *connection)
{
    // Under m_mutex.
    if (!connection->holdsBodyThread)
        return;
    // The flag makes a second release harmless: handOver() releases and, when stopping, close()
    // does so again, yet the slot is counted back once.
    connection->holdsBodyThread = false;
    --m_bodyThreads;
    // Requests waiting for a thread are not polled, so without this wake the free slot could stay
    // unused until some other event or time-out.
    m_wake.wake();
}

void ConnectionWatch::handOver(HttpConnection *connection, bool lingering)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        releaseBodyThread(connection);
        if (!m_stopping) {
            m_incoming.emplace_back(connection, lingering);
            m_wake.wake();
            return;
        }
    }
    // Outside the block above, since close() locks the same mutex, which is not recursive.
    close(connection);
}

void ConnectionWatch::close(HttpConnection *connection)
{
    ::shutdown(connection->socket, SHUT_RDWR);
    ::close(connection->socket);
    std::lock_guard<std::mutex> lock(m_mutex);
    releaseBodyThread(connection);
    delete connection;
    --m_open;
}

// Must not be called on the watch thread, for instance from within m_serve, as a thread cannot
// join itself. Connections being served are not waited for; handOver() closes them when they come
// back, so the object must outlive their service.
void ConnectionWatch::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.wake();
    if (m_thread.joinable())
        m_thread.join();
}

// m_serve is called on this thread, so no other connection is watched until it returns.
void ConnectionWatch::run()
{
    std::vector<Watched> watched;
    std::vector<std::pair<HttpConnection *, bool>> incoming;
    std::vector<pollfd> entries;
    const auto linger = [](Watched &entry, Clock::time_point now) {
        ::shutdown(entry.connection->socket, SHUT_WR);
        entry.state = Watched::State::Lingering;
        entry.deadline = now + std::chrono::milliseconds(LingerMs);
    };
    // Reads what came of the next head; false when the connection left the watch.
    const auto readHead = [this, &linger](Watched &entry, Clock::time_point now) {
        ConnectionStream &stream = entry.connection->stream;
        switch (stream.readHead()) {
        case ConnectionStream::Head::Complete:
            if (!stream.bodyOnThread() || takeBodyThread(entry.connection)) {
                // From here the connection belongs to m_serve and may already be deleted, hence
                // false without another look at it.
                m_serve(entry.connection);
                return false;
            }
            entry.state = Watched::State::WaitingForThread;
            entry.deadline = now + std::chrono::milliseconds(HeadTimeoutMs);
            return true;
        case ConnectionStream::Head::Incomplete:
            // Only the first bytes start the head's time: a client sending one byte a second still
            // runs out after HeadTimeoutMs, 10 s.
            if (entry.state == Watched::State::Idle && stream.hasBufferedBytes()) {
                entry.state = Watched::State::Head;
                entry.deadline = now + std::chrono::milliseconds(HeadTimeoutMs);
            }
            return true;
        case ConnectionStream::Head::Refused:
            SocketIo::sendNow(entry.connection->socket, refusalResponse(stream.refusal(), stream.refusalText()));
            linger(entry, now);
            return true;
        case ConnectionStream::Head::Closed:
            break;
        }
        close(entry.connection);
        return false;
    };
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping)
                break;
            incoming.swap(m_incoming);
        }
        Clock::time_point now = Clock::now();
        for (const auto &handed : incoming) {
            Watched entry{handed.first, Watched::State::Idle, now + std::chrono::milliseconds(IdleTimeoutMs)};
            if (handed.second)
                linger(entry, now);
            else if (!readHead(entry, now)) // a head read ahead may be whole already
                continue;
            watched.push_back(entry);
        }
        incoming.clear();
        // In the order they came, as threads are free.
        for (Watched &entry : watched) {
            if (entry.state == Watched::State::WaitingForThread && takeBodyThread(entry.connection)) {
                m_serve(entry.connection);
                entry.connection = nullptr;
            }
        }
        watched.erase(std::remove_if(watched.begin(), watched.end(), [](const Watched &entry) { return !entry.connection; }),
                      watched.end());

        entries.assign(1, pollfd{m_wake.readEnd(), POLLIN, 0});
        Clock::time_point next = now + std::chrono::milliseconds(IdleTimeoutMs);
        for (const Watched &entry : watched) {
            const bool waiting = entry.state == Watched::State::WaitingForThread;
            // poll() skips a negative descriptor, so the entry keeps its place and watched[i]
            // still matches entries[i + 1]; entry 0 is the wake pipe.
            entries.push_back(pollfd{waiting ? -1 : entry.connection->socket, POLLIN, 0});
            next = std::min(next, entry.deadline);
        }
        // Rounded up: 2.7 ms left are cut to 2, then 3 are waited, so poll() does not time out
        // just before the deadline and spin.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
        if (poll(entries.data(), entries.size(), int(std::max<long long>(wait, 0))) < 0 && errno != EINTR)
            break;
        if (entries[0].revents)
            m_wake.drain();
        now = Clock::now();
        // Kept entries move to the front in place, in their order; each is handled as a copy, so a
        // changed state lasts only through the write-back below.
        size_t kept = 0;
        for (size_t i = 0; i < watched.size(); ++i) {
            Watched entry = watched[i];
            bool keep = true;
            if (entries[i + 1].revents) {
                if (entry.state == Watched::State::Lingering) {
                    keep = SocketIo::dropReceived(entry.connection->socket);
                    if (!keep)
                        close(entry.connection);
                } else {
                    keep = readHead(entry, now);
                }
            }
            // Checked after reading, so a head that became whole at the last moment is still
            // served. With keep false the connection may be gone and must not be touched.
            if (keep && now >= entry.deadline) {
                if (entry.state == Watched::State::Head || entry.state == Watched::State::WaitingForThread) {
                    entry.connection->stream.refuse(408, "Request not received in time");
                    SocketIo::sendNow(entry.connection->socket, refusalResponse(408, entry.connection->stream.refusalText()));
                    linger(entry, now);
                } else {
                    keep = false;
                    close(entry.connection);
                }
            }
            if (keep)
                watched[kept++] = entry;
        }
        watched.resize(kept);
    }
    for (const Watched &entry : watched)
        close(entry.connection);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        incoming.swap(m_incoming);
    }
    // Nothing is handed over once stopping is set.
    for (const auto &handed : incoming)
        close(handed.first);
}
