#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QObject>
#include <QString>

class WVSettings;

// Collects values into one text, each followed by ";", and gives the hexadecimal digest of that
// text or of a given one.
class CryptographicHelper : public QObject
{
    Q_OBJECT
public:
    explicit CryptographicHelper(QObject *parent = nullptr);

    CryptographicHelper &operator<<(int value);
    // "%g" style: 6 significant digits (0.1, 1e-07).
    CryptographicHelper &operator<<(float value);
    CryptographicHelper &operator<<(double value);
    CryptographicHelper &operator<<(const QList<int> &values);
    // The settings' compact JSON; a null pointer adds nothing.
    CryptographicHelper &operator<<(WVSettings *settings);
    CryptographicHelper &operator<<(const QByteArray &bytes);
    CryptographicHelper &operator<<(const QString &text);

    // Lower-case hex digest of the text's UTF-8 bytes, or of the collected text when `text` is empty.
    QString encrypt(QCryptographicHash::Algorithm algorithm, const QString &text = QString()) const;
    // Lower-case hex digest of the collected text as Latin-1 bytes.
    QString encryptLatin(QCryptographicHash::Algorithm algorithm) const;
    void reset();

    QString text() const { return m_text; }

private:
    QString m_text;
};
