/*
 * Keeps a reply in memory until it is sent, with headers found by a linear, case-blind search so
 * that each name is held once.
 */
#include "api/server/HttpResponse.h"

// Passing only a code clears the earlier reason: setStatus(404) leaves it empty, not "OK".
void HttpResponse::setStatus(int code, const QByteArray &reason)
{
    m_status = code;
    m_reason = reason;
}

void HttpResponse::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &header : m_headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    m_headers.append(qMakePair(name, value));
}

void HttpResponse::write(const QByteArray &data)
{
    m_body.append(data);
}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &header : m_headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}
