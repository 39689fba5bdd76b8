#include "api/commands/RecordFilesReply.h"

#include "api/server/ReplyBudget.h"
#include "api/server/ReplyText.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLatin1String>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

qint64 limitFromEnvironment()
{
    bool ok = false;
    const qint64 bytes = qEnvironmentVariable(RecordFilesReply::LimitVariable).toLongLong(&ok);
    return ok && bytes > 0 ? bytes : RecordFilesReply::DefaultLimitBytes;
}

std::atomic<qint64> &limitStore()
{
    static std::atomic<qint64> limit{limitFromEnvironment()};
    return limit;
}

} // namespace

qint64 RecordFilesReply::limitBytes()
{
    return limitStore().load();
}

void RecordFilesReply::setLimitBytes(qint64 bytes)
{
    limitStore().store(bytes);
}

qint64 RecordFilesReply::largestSendableBytes()
{
    constexpr qint64 OtherMembersBytes = 1 << 20;
    return (ReplyText::limit() - OtherMembersBytes) / 4 * 3;
}

RecordFilesReply::Outcome RecordFilesReply::read(const QString &path, QJsonValue &base64)
{
    QFile file(path);
    m_lastSize = 0;
    if (!file.open(QIODevice::ReadOnly))
        return Outcome::Unreadable;
    m_lastSize = file.size();
    if (m_lastSize > m_limit - m_used)
        return Outcome::TooLarge;
    if (!ReplyBudget::reserve(m_lastSize, inFlightLimitBytes()))
        return Outcome::Busy;
    // A file still being written is taken as large as it was when opened.
    QByteArray content = file.read(m_lastSize);
    if (content.size() != m_lastSize)
        return Outcome::Unreadable;
    m_used += m_lastSize;
    // One encoding into a Latin-1 text; the JSON value keeps it as it is (Base64 is ASCII).
    const QByteArray encoded = content.toBase64();
    content.clear();
    base64 = QJsonValue(QLatin1String(encoded.constData(), encoded.size()));
    return Outcome::Added;
}

bool RecordFilesReply::fillAwayFromGuiThread(QJsonObject &result, const std::function<bool(QJsonObject &)> &fill)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return fill(result);
    QJsonObject filled;
    bool ok = false;
    qint64 reserved = 0;
    QEventLoop loop;
    // A thread of its own rather than a pool's: its start and join order this frame's objects
    // for the thread sanitizer too, which cannot see a pool's hand-off inside Qt.
    std::thread worker([&] {
        ReplyBudget::Scope scope;
        ok = fill(filled);
        // The reply is sent from the calling thread: its files stay counted until then.
        reserved = ReplyBudget::Scope::take();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The quit arrives through this loop, also when the work is already done.
    loop.exec();
    // The loop also ends when the application quits: the work still uses this frame's objects.
    worker.join();
    ReplyBudget::adopt(reserved);
    // Arrays and objects are shared, not copied, when they move into the reply.
    for (auto it = filled.constBegin(); it != filled.constEnd(); ++it)
        result.insert(it.key(), it.value());
    return ok;
}

QString RecordFilesReply::tooLargeText(const QString &type, qint64 bytes)
{
    return type + QStringLiteral(" is too large to send (") + QString::number(bytes) + QStringLiteral(" bytes). ");
}

QString RecordFilesReply::busyText(const QString &type, qint64 bytes)
{
    return type + QStringLiteral(" is not sent now (") + QString::number(bytes)
           + QStringLiteral(" bytes): the replies in progress hold as much as the server sends at once (")
           + QString::number(inFlightLimitBytes()) + QStringLiteral(" bytes); ask again when they are done. ");
}

QString RecordFilesReply::outcomeText(Outcome outcome, const QString &type, qint64 bytes)
{
    switch (outcome) {
    case Outcome::Unreadable:
        return unreadableText(type);
    case Outcome::TooLarge:
        return tooLargeText(type, bytes);
    case Outcome::Busy:
        return busyText(type, bytes);
    case Outcome::Added:
        break;
    }
    return QString();
}

QString RecordFilesReply::unreadableText(const QString &type)
{
    return type + QStringLiteral(" could not be read. ");
}
