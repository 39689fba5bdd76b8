#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <functional>

// Whole files put into one reply as Base64 text, within one limit of file bytes per reply: the
// files of a long record would make a reply that takes minutes to build and can exhaust memory.
// A file that does not fit what is left of the limit is not read at all.
class RecordFilesReply
{
public:
    static constexpr qint64 DefaultLimitBytes = 50000000;
    static constexpr const char *LimitVariable = "TAVLIX_RECORD_REPLY_LIMIT";

    // The limit of file bytes per reply: the environment variable when it holds a positive number
    // (read once), the default otherwise, or what a test set.
    static qint64 limitBytes();
    static void setLimitBytes(qint64 bytes);

    // What all replies in progress may hold at once (ReplyBudget): two replies of the limit.
    static qint64 inFlightLimitBytes() { return 2 * limitBytes(); }

    // Busy: the file fits this reply, but not beside what the replies in progress hold.
    enum class Outcome { Added, Unreadable, TooLarge, Busy };

    // Reads the file whole (as large as it was when opened) into `base64` when it fits this
    // reply and the bound of all replies in progress.
    Outcome read(const QString &path, QJsonValue &base64);
    // The size of the file last handed to read.
    qint64 lastSize() const { return m_lastSize; }

    // Runs `fill` (reading and encoding files into a reply object) on a worker thread when called
    // on the GUI thread, whose events go on meanwhile: the engine keeps taking blocks and the
    // device watchdog stays fed. On any other thread it runs at once. The members it filled are
    // added to `result`; its answer is returned.
    static bool fillAwayFromGuiThread(QJsonObject &result, const std::function<bool(QJsonObject &)> &fill);

    // "<type> is too large to send (<n> bytes). "
    static QString tooLargeText(const QString &type, qint64 bytes);
    // "<type> could not be read. "
    static QString unreadableText(const QString &type);
    // "<type> is not sent now: ... "
    static QString busyText(const QString &type, qint64 bytes);
    // The text for an outcome other than Added.
    static QString outcomeText(Outcome outcome, const QString &type, qint64 bytes);

    // The most file bytes whose Base64 text one reply can carry, with room for the reply's other
    // members (502530048 bytes with ReplyText's limit of 640 MiB, which a WebSocket reply must keep
    // to): more is too large to send whatever limit was set.
    static qint64 largestSendableBytes();

private:
    qint64 m_limit = std::min(limitBytes(), largestSendableBytes());
    qint64 m_used = 0;
    qint64 m_lastSize = 0;
};
