/*
 * Turns values into one text and hashes it. Each `<<` overload that adds something ends in the
 * QString one, which appends the text and a ";", so the int 1 followed by the double 2.5 collects
 * "1;2.5;". Taking a digest leaves the collected text in place, so reset() has to come before an
 * unrelated set of values.
 */
#include "toolkit/helpers/CryptographicHelper.h"

#include "toolkit/settings/WVSettings.h"

CryptographicHelper::CryptographicHelper(QObject *parent) : QObject(parent) {}

CryptographicHelper &CryptographicHelper::operator<<(int value)
{
    return *this << QString::number(value);
}

CryptographicHelper &CryptographicHelper::operator<<(float value)
{
    return *this << double(value);
}

CryptographicHelper &CryptographicHelper::operator<<(double value)
{
    return *this << QString::asprintf("%g", value);
}

CryptographicHelper &CryptographicHelper::operator<<(const QList<int> &values)
{
    for (int value : values)
        *this << value;
    return *this;
}

CryptographicHelper &CryptographicHelper::operator<<(WVSettings *settings)
{
    if (settings)
        *this << settings->saveToJsonString(QJsonDocument::Compact);
    return *this;
}

CryptographicHelper &CryptographicHelper::operator<<(const QByteArray &bytes)
{
    return *this << QString::fromUtf8(bytes);
}

CryptographicHelper &CryptographicHelper::operator<<(const QString &text)
{
    m_text += text + QLatin1Char(';');
    return *this;
}

QString CryptographicHelper::encrypt(QCryptographicHash::Algorithm algorithm, const QString &text) const
{
    // With both `text` and the collected text empty, this is the digest of zero bytes.
    const QByteArray bytes = (text.isEmpty() ? m_text : text).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
}

QString CryptographicHelper::encryptLatin(QCryptographicHash::Algorithm algorithm) const
{
    // Agrees with encrypt() for pure ASCII text; from "é" on, the bytes differ.
    return QString::fromLatin1(QCryptographicHash::hash(m_text.toLatin1(), algorithm).toHex());
}

void CryptographicHelper::reset()
{
    m_text.clear();
}
