/*
 * Reads HTTP requests from a socket and writes the replies, with limits on time and size.
 * readHead() gathers bytes without blocking and can be called again until the head, and a small
 * body with it, is complete. read() then hands out the buffered bytes first and waits on the
 * socket for the rest of the body. The buffer, its read position and the count of head bytes left
 * link the two. The first refusal is recorded with its status and stops further reads.
 */
#include "api/server/ConnectionStream.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace {

// On failure the address is empty and the port is -1; a family other than IPv4 or IPv6 gives the
// same.
void addressOf(socket_t socket, bool peer, std::string &ip, int &port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    const int failed = peer ? getpeername(socket, reinterpret_cast<sockaddr *>(&address), &length)
                            : getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length);
    ip.clear();
    port = -1;
    if (failed)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text));
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text));
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

} // namespace

ConnectionStream::ConnectionStream(socket_t socket, int readTimeoutMs, int writeTimeoutMs)
    : m_socket(socket), m_readTimeoutMs(readTimeoutMs), m_writeTimeoutMs(writeTimeoutMs)
{
}

// A signal restarts the wait with the full timeout. True can also mean an error or a hang-up on
// the socket, which the following recv or send then reports.
bool ConnectionStream::waitFor(short events, int timeoutMs) const
{
    pollfd entry{m_socket, events, 0};
    int ready;
    do {
        ready = poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// Keeps the first refusal, so a later failure cannot replace the status that explains the cause.
void ConnectionStream::refuse(int status, const char *reason)
{
    if (m_refusal)
        return;
    m_refusal = status;
    m_refusalReason = reason;
}

// Moves unread bytes to the front, because readHead() examines the buffer from its start; they may
// already belong to the next request. The swap releases the memory, which clear() need not do.
void ConnectionStream::dropConsumed()
{
    // An idle connection keeps no buffer.
    if (m_begin == m_buffer.size()) {
        std::string().swap(m_buffer);
        m_begin = 0;
    } else if (m_begin > 0) {
        m_buffer.erase(0, m_begin);
        m_begin = 0;
    }
}

ConnectionStream::Head ConnectionStream::readHead()
{
    dropConsumed();
    for (;;) {
        const RequestHead head = RequestHead::examine(m_buffer.data(), m_buffer.size());
        // A small body is read with its head, so that waiting for it holds no thread.
        const bool complete = head.state == RequestHead::State::Complete;
        m_bodyOnThread = complete && (head.chunked || head.contentLength > RequestLimits::MaxBufferedBodyBytes);
        // The buffer size to read up to. A head of 200 bytes with a body of 50 gives 250, so with
        // 210 bytes buffered at most 40 more are asked for.
        const size_t whole = complete && !m_bodyOnThread ? head.length + size_t(head.contentLength)
                                                         : RequestLimits::MaxHeadBytes + 1;
        if (complete && (m_bodyOnThread || m_buffer.size() >= whole)) {
            // read() delivers the head as well, and this count tells it where the body starts.
            m_headLeft = head.length;
            m_chunked = head.chunked;
            m_body = ChunkedBody();
            // One deadline covers the whole body, so a sender that trickles bytes cannot extend it
            // with each read.
            m_bodyDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BodyTimeoutMs);
            return Head::Complete;
        }
        if (head.state == RequestHead::State::Refused) {
            refuse(head.status, head.reason);
            return Head::Refused;
        }
        // Never more than the small body, nor one byte beyond the head's limit, which examine()
        // then refuses.
        char chunk[16384];
        const size_t room = std::min(sizeof(chunk), whole - m_buffer.size());
        const ssize_t received = recv(m_socket, chunk, room, MSG_DONTWAIT);
        if (received < 0 && errno == EINTR)
            continue;
        // Nothing more has arrived yet. What was read stays in the buffer for the next call.
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Head::Incomplete;
        if (received <= 0)
            return Head::Closed;
        m_buffer.append(chunk, size_t(received));
    }
}

bool ConnectionStream::waitForBody()
{
    // Waits for the shorter of the time left and the read timeout: with 3000 ms left and a timeout
    // of 5000 ms, it waits 3000. Running out of either refuses the request.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_bodyDeadline
                                                                            - std::chrono::steady_clock::now());
    if (left.count() > 0 && waitFor(POLLIN, int(std::min<long long>(left.count(), m_readTimeoutMs))))
        return true;
    refuse(408, "Request not received in time");
    return false;
}

bool ConnectionStream::is_readable() const
{
    // The buffer is checked first, since poll() sees only bytes that are still in the socket.
    return hasBufferedBytes() || waitFor(POLLIN, m_readTimeoutMs);
}

bool ConnectionStream::is_writable() const
{
    return waitFor(POLLOUT, m_writeTimeoutMs);
}

ssize_t ConnectionStream::read(char *ptr, size_t size)
{
    if (m_refusal)
        return -1;
    ssize_t count;
    // A large read with an empty buffer goes straight into the caller's memory and saves a copy;
    // smaller ones go through the buffer.
    if (!hasBufferedBytes() && size >= 4096) {
        if (!waitForBody())
            return -1;
        count = recv(m_socket, ptr, size, 0);
        if (count <= 0)
            return count;
    } else {
        if (!hasBufferedBytes()) {
            // The library reads lines a byte at a time: one receive serves many of them.
            if (!waitForBody())
                return -1;
            m_buffer.resize(4096);
            const ssize_t received = recv(m_socket, &m_buffer[0], m_buffer.size(), 0);
            // A failed receive returns -1, which is raised to 0 here so that the buffer ends up
            // empty.
            m_buffer.resize(size_t(std::max<ssize_t>(received, 0)));
            m_begin = 0;
            if (received <= 0)
                return received;
        }
        // May return fewer bytes than asked for, as it hands out only what is buffered.
        count = ssize_t(std::min(size, m_buffer.size() - m_begin));
        std::memcpy(ptr, m_buffer.data() + m_begin, size_t(count));
        m_begin += size_t(count);
    }
    // What follows the head is the body.
    const size_t head = std::min(m_headLeft, size_t(count));
    // If 200 head bytes are left and this read returned 300, the count drops to 0 and the chunk
    // check gets the last 100.
    m_headLeft -= head;
    if (m_chunked && size_t(count) > head) {
        // Zero means the body is acceptable so far; any other value is the HTTP status to refuse
        // with.
        if (const int status = m_body.take(ptr + head, size_t(count) - head)) {
            refuse(status, status == 413 ? "Entity too large" : "Malformed chunked body");
            return -1;
        }
    }
    return count;
}

// Returns the full size or -1, and part of the data may have gone out before a failure. The
// timeout applies to each wait, not to the whole write.
ssize_t ConnectionStream::write(const char *ptr, size_t size)
{
    size_t sent = 0;
    while (sent < size) {
        if (!waitFor(POLLOUT, m_writeTimeoutMs))
            return -1;
        // MSG_NOSIGNAL makes a closed connection show up as an error here instead of a SIGPIPE,
        // which by default ends the process.
        const ssize_t count = send(m_socket, ptr + sent, size - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return -1;
        sent += size_t(count);
    }
    return ssize_t(size);
}

void ConnectionStream::get_remote_ip_and_port(std::string &ip, int &port) const
{
    addressOf(m_socket, true, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string &ip, int &port) const
{
    addressOf(m_socket, false, ip, port);
}
