/*
 * Wraps socket and pipe calls so that none waits for the peer: sends and receives use
 * MSG_DONTWAIT, and both ends of the pipe are non-blocking.
 */
#include "api/server/SocketIo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace SocketIo {

void sendNow(int socket, const std::string &bytes)
{
    ssize_t sent;
    do {
        sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
}

bool dropReceived(int socket)
{
    char sink[65536];
    // At most 16 rounds of 64 KiB, so a fast sender cannot hold the thread; true then means more
    // may be waiting.
    for (int round = 0; round < 16; ++round) {
        const ssize_t received = recv(socket, sink, sizeof(sink), MSG_DONTWAIT);
        if (received < 0 && errno == EINTR)
            continue;
        if (received < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        if (received == 0)
            return false;
    }
    return true;
}

void abort(int socket)
{
    // Lingering for zero seconds makes close() send a reset.
    const linger reset{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    ::close(socket);
}

WakePipe::WakePipe()
{
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
        m_read = ends[0];
        m_write = ends[1];
    }
}

WakePipe::~WakePipe()
{
    ::close(m_read);
    ::close(m_write);
}

void WakePipe::wake()
{
    // Wakes before a drain merge; if the pipe is full, the failed write loses nothing, as it is
    // readable already.
    const char byte = 0;
    (void)!::write(m_write, &byte, 1);
}

void WakePipe::drain()
{
    char drained[64];
    while (::read(m_read, drained, sizeof(drained)) > 0) {
    }
}

} // namespace SocketIo
