#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// The response a path handler fills: status, headers and the whole body. The HTTP server copies it
// onto the wire after the handler returns (the three cross-origin headers are added by the server).
class HttpResponse
{
public:
    void setStatus(int code, const QByteArray &reason = QByteArray());
    // Replaces an earlier header of the same name (names compared ignoring case).
    void setHeader(const QByteArray &name, const QByteArray &value);
    // Appends to the body.
    void write(const QByteArray &data);

    int status() const { return m_status; }
    QByteArray reason() const { return m_reason; }
    QByteArray header(const QByteArray &name) const;
    const QList<QPair<QByteArray, QByteArray>> &headers() const { return m_headers; }
    const QByteArray &body() const { return m_body; }

private:
    int m_status = 200;
    QByteArray m_reason = "OK";
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QByteArray m_body;
};
