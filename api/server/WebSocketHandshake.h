#pragma once

#include <QByteArray>
#include <QString>

#include <string>

// The opening handshake of a WebSocket connection: the client's whole head (checked against the
// HTTP head limits first) answered with 101 and its accept key, or refused with the HTTP status
// that says why.
struct WebSocketHandshake {
    bool accepted = false;
    // The 101 response, or the refusal's whole response (which closes the connection).
    std::string response;
    // The refusal's status line text, for the log ("400 ...").
    QString refusal;
    // Of an accepted handshake: what the Host header names, and the page and program it came from.
    QString host;
    QString origin;
    QByteArray userAgent;

    // `head` is the head whole, up to and with its empty line.
    static WebSocketHandshake answer(const QByteArray &head, const QByteArray &serverName);
};
