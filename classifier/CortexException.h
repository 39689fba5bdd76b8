#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The exception the classifier's mathematics raises. Its text names the class and the routine,
// then " code: " and a number ("MatrixOperations::MatrixDecompose code: 1000"); the training run
// catches it and reports a failed training.
class CortexException : public std::exception
{
public:
    explicit CortexException(const QString &message);

    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
