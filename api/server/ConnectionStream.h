#pragma once

#include <httplib.h>

// One HTTP connection's socket as the library's stream, kept for the whole connection (so bytes
// read ahead belong to the next request). Every wait is a poll with a time-out; a socket shut down
// by another thread ends the wait at once.
class ConnectionStream : public httplib::Stream
{
public:
    ConnectionStream(socket_t socket, int readTimeoutMs, int writeTimeoutMs);

    // True when a request's first byte is there (or already read ahead) within timeoutMs; false
    // on time-out, on the peer's close and when the socket was shut down.
    bool waitForRequest(int timeoutMs);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override { return m_socket; }

private:
    bool waitFor(short events, int timeoutMs) const;

    socket_t m_socket;
    int m_readTimeoutMs;
    int m_writeTimeoutMs;
    char m_buffer[4096];
    size_t m_begin = 0;
    size_t m_end = 0;
};
