#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVector>

#include <stdexcept>
#include <vector>

// The compact JSON text of one reply. Sample matrices, which make up nearly all of a large reply,
// are written straight into text while the command runs, instead of one QJsonValue per sample:
// while a ReplyText is open on a thread, `DataServerCommand::matrixValue` puts a placeholder into
// the reply object and the matrix's text here, and `toJson` splices it in. The text is byte for
// byte what QJsonDocument writes for the same values as arrays.
//
// One reply at a time per thread; an inner ReplyText hides the outer one until it closes.
//
// A reply holds at most `limit()` bytes of such text (640 MiB): a WebSocket reply travels as one
// QString, whose conversion for sending cannot take much more. A command that would go beyond it
// is stopped by ReplyTooLarge, and the command server answers with an error instead.
class ReplyText
{
public:
    static qint64 limit();
    static void setLimit(qint64 bytes); // tests lower it

    ReplyText();
    ~ReplyText();
    ReplyText(const ReplyText &) = delete;
    ReplyText &operator=(const ReplyText &) = delete;

    // The ReplyText open on this thread, or null.
    static ReplyText *current();

    // Keeps `json` (a complete JSON value) and returns the placeholder that stands for it.
    QJsonValue add(QByteArray json);

    // Compact text of `reply` with every placeholder replaced by its value. Takes the values: call
    // it once.
    QByteArray toJson(const QJsonObject &reply);

private:
    char m_tag[16];   // a random number in hex
    int m_tagSize = 0;
    std::vector<QByteArray> m_values;
    qint64 m_bytes = 0; // of the values
    ReplyText *m_previous = nullptr;
};

// Thrown while a reply is built that would hold more than ReplyText::limit() bytes.
class ReplyTooLarge : public std::length_error
{
public:
    ReplyTooLarge();
};

// The text of one sample matrix: one array per channel, each value as `DataServerCommand`'s
// hundredths give it. Throws ReplyTooLarge beyond ReplyText::limit().
QByteArray matrixJsonText(const QVector<QVector<float>> &block);
