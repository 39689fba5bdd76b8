#pragma once

#include <string>

// Small steps on a raw socket that both servers' watch threads take.
namespace SocketIo {

// Sends a small response into an empty send buffer: it goes whole or not at all.
void sendNow(int socket, const std::string &bytes);
// Reads and drops what the socket holds now; false once the peer has closed or failed.
bool dropReceived(int socket);
// Ends a connection at once, with a reset: what was not yet sent is dropped.
void abort(int socket);

// A pipe that wakes a thread waiting in poll(): another thread writes a byte, the waiting thread
// finds its read end readable and drains it.
class WakePipe
{
public:
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe &) = delete;
    WakePipe &operator=(const WakePipe &) = delete;

    int readEnd() const { return m_read; }
    void wake();
    void drain();

private:
    int m_read = -1;
    int m_write = -1;
};

} // namespace SocketIo
