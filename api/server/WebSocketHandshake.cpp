/*
 * Turns a client's opening request into either a 101 response or a complete refusal. The head
 * passes the general HTTP checks first, then its request line and headers are read, and the first
 * test that fails decides the status and text sent back. The accept key is computed only once
 * every test has passed. Nothing is kept between calls and no socket is touched: the caller sends
 * the response.
 */
#include "api/server/WebSocketHandshake.h"

#include "api/server/ConnectionWatch.h"
#include "api/server/RequestFraming.h"
#include "api/server/WebSocketFrames.h"

#include <QList>

namespace {

// True when the comma-separated header value holds `token` (case ignored).
bool holdsToken(const QByteArray &value, const char *token)
{
    // For "keep-alive, Upgrade" the second item is " Upgrade", so each is trimmed before it is
    // compared. An empty value gives no match.
    const QList<QByteArray> tokens = value.split(',');
    for (const QByteArray &item : tokens) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

WebSocketHandshake refused(int status, const std::string &text, const char *extraHeader = nullptr)
{
    WebSocketHandshake handshake;
    const std::string body = std::to_string(status) + ' ' + text;
    // The same text serves as response body and log line. An extra header is inserted just after
    // the status line, so it must carry its own line end.
    handshake.response = ConnectionWatch::refusalResponse(status, body);
    if (extraHeader)
        handshake.response.insert(handshake.response.find("\r\n") + 2, extraHeader);
    handshake.refusal = QString::fromStdString(body);
    return handshake;
}

} // namespace

WebSocketHandshake WebSocketHandshake::answer(const QByteArray &head, const QByteArray &serverName)
{
    const RequestHead examined = RequestHead::examine(head.constData(), size_t(head.size()));
    if (examined.state == RequestHead::State::Refused)
        return refused(examined.status, examined.reason);
    if (examined.state != RequestHead::State::Complete)
        return refused(400, "The handshake's head is not whole");
    if (!RequestHead::hostsAgree(head.constData(), examined.length))
        return refused(400, "The request names more than one host in its Host headers");

    // Cut at the examined length, so bytes after the head are never taken for headers. Each line
    // keeps its carriage return until trimmed() removes it.
    const QList<QByteArray> lines = head.left(int(examined.length)).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || requestLine.at(0) != "GET" || !requestLine.at(2).startsWith("HTTP/1.1"))
        return refused(400, "A WebSocket handshake is a GET request of HTTP/1.1");
    QByteArray upgrade, connection, key, version, host, origin, userAgent;
    bool hasHost = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const int colon = line.indexOf(':');
        // Skips the closing empty line (indexOf gives -1) and lines with nothing before the colon.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Repeated Connection headers are joined with commas for holdsToken(); for the others the
        // last value wins.
        if (name == "upgrade")
            upgrade = value;
        else if (name == "connection")
            connection += (connection.isEmpty() ? "" : ",") + value;
        else if (name == "sec-websocket-key")
            key = value;
        else if (name == "sec-websocket-version")
            version = value;
        else if (name == "host")
            host = value, hasHost = true;
        else if (name == "origin")
            origin = value;
        else if (name == "user-agent")
            userAgent = value;
    }
    if (!holdsToken(upgrade, "websocket") || !holdsToken(connection, "upgrade"))
        return refused(400, "This port speaks WebSocket only: the HTTP API answers on its own port");
    if (!hasHost)
        return refused(400, "The handshake names no host");
    if (version != "13")
        return refused(426, "The WebSocket version must be 13", "Sec-WebSocket-Version: 13\r\n");
    // The usual key has 24 characters, two of them padding: 22 * 6 = 132 bits, which hold 16 whole
    // bytes. acceptKey() below gets the key's text, not these bytes.
    if (QByteArray::fromBase64(key).size() != 16)
        return refused(400, "The handshake's Sec-WebSocket-Key is not 16 bytes in base64");

    WebSocketHandshake handshake;
    handshake.accepted = true;
    handshake.host = QString::fromLatin1(host);
    handshake.origin = QString::fromUtf8(origin);
    handshake.userAgent = userAgent;
    handshake.response = "HTTP/1.1 101 Switching Protocols\r\nServer: " + serverName.toStdString()
                         + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
                         + WebSocketFrames::acceptKey(key).toStdString() + "\r\n\r\n";
    return handshake;
}
