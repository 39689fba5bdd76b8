#pragma once

#include "api/server/RequestFraming.h"

#include <httplib.h>

#include <chrono>
#include <string>

// One HTTP connection's socket as the library's stream, kept for the whole connection (so bytes
// read ahead belong to the next request). The next request's head is read without waiting, as its
// bytes come (readHead), and checked whole before the library sees it; the body is then read with
// a time-out for each wait and a deadline for the whole, a chunked one checked as it passes. A
// socket shut down by another thread ends a wait at once.
class ConnectionStream : public httplib::Stream
{
public:
    // Time a request's body may take, from the end of its head.
    static constexpr int BodyTimeoutMs = 30000;

    enum class Head { Incomplete, Complete, Refused, Closed };

    ConnectionStream(socket_t socket, int readTimeoutMs, int writeTimeoutMs);

    // Takes what the socket holds now, without waiting, and looks for the next request's head
    // (Complete once it is whole, with its body when that is small): Refused when it breaks a
    // limit (refusal() says how), Closed when the peer closed or failed.
    Head readHead();
    // True when the body of the request whose head is whole is still to be read (chunked, or
    // more than MaxBufferedBodyBytes).
    bool bodyOnThread() const { return m_bodyOnThread; }
    bool hasBufferedBytes() const { return m_begin < m_buffer.size(); }

    // Why the request is refused (400, 408, 413, 414, 431, 501), or 0; once set, reads fail.
    int refusal() const { return m_refusal; }
    // The refusal's text, as "413 Entity too large".
    std::string refusalText() const { return std::to_string(m_refusal) + ' ' + m_refusalReason; }
    void refuse(int status, const char *reason);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override { return m_socket; }

private:
    bool waitFor(short events, int timeoutMs) const;
    // Waits for body bytes within the read time-out and the body's deadline; refuses with 408
    // when neither leaves time.
    bool waitForBody();
    void dropConsumed();

    socket_t m_socket;
    int m_readTimeoutMs;
    int m_writeTimeoutMs;
    std::string m_buffer;
    size_t m_begin = 0;
    // Of the request being read: head bytes not yet handed to the library, its framing and the
    // deadline of its body.
    size_t m_headLeft = 0;
    bool m_chunked = false;
    bool m_bodyOnThread = false;
    ChunkedBody m_body;
    std::chrono::steady_clock::time_point m_bodyDeadline;
    int m_refusal = 0;
    const char *m_refusalReason = "";
};
