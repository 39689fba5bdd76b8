#include "api/server/ConnectionStream.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace {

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

bool ConnectionStream::waitFor(short events, int timeoutMs) const
{
    pollfd entry{m_socket, events, 0};
    int ready;
    do {
        ready = poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

bool ConnectionStream::waitForRequest(int timeoutMs)
{
    if (m_begin < m_end)
        return true;
    if (!waitFor(POLLIN, timeoutMs))
        return false;
    // Readable also means closed: look without taking the byte.
    char byte;
    return recv(m_socket, &byte, 1, MSG_PEEK) > 0;
}

bool ConnectionStream::is_readable() const
{
    return m_begin < m_end || waitFor(POLLIN, m_readTimeoutMs);
}

bool ConnectionStream::is_writable() const
{
    return waitFor(POLLOUT, m_writeTimeoutMs);
}

ssize_t ConnectionStream::read(char *ptr, size_t size)
{
    if (m_begin == m_end) {
        if (!waitFor(POLLIN, m_readTimeoutMs))
            return -1;
        if (size >= sizeof(m_buffer))
            return recv(m_socket, ptr, size, 0);
        const ssize_t received = recv(m_socket, m_buffer, sizeof(m_buffer), 0);
        if (received <= 0)
            return received;
        m_begin = 0;
        m_end = size_t(received);
    }
    const size_t count = std::min(size, m_end - m_begin);
    std::memcpy(ptr, m_buffer + m_begin, count);
    m_begin += count;
    return ssize_t(count);
}

ssize_t ConnectionStream::write(const char *ptr, size_t size)
{
    size_t sent = 0;
    while (sent < size) {
        if (!waitFor(POLLOUT, m_writeTimeoutMs))
            return -1;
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
