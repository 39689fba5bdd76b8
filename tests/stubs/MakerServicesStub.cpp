/*
 * Runs a Python script as a child process and lets a test steer it and see what it received. Two
 * channels are used: control commands go as single lines over standard input, each answered by a
 * line on standard output, while received requests are read from a log file in a temporary folder.
 * The constructor blocks until the child prints its port, and the control calls refuse to work
 * without one.
 */
#include "MakerServicesStub.h"

#include "common/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>

namespace {
constexpr int StartTimeoutMs = 15000;
constexpr int ReplyTimeoutMs = 5000;

// The next line the stub prints, or "" when none comes in time.
QByteArray readLine(QProcess &process, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!process.canReadLine()) {
        // Waits at least 1 ms, since the time can run out between the two tests; a child that
        // exits ends the wait early.
        if (deadline.hasExpired() || !process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return QByteArray();
    }
    return process.readLine().trimmed();
}
} // namespace

MakerServicesStub::MakerServicesStub()
{
    m_logPath = m_folder.filePath(QStringLiteral("requests.jsonl"));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(TAVLIX_PYTHON),
                    {TestSupport::sourcePath(QStringLiteral("tests/stubs/maker_services.py")),
                     QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--log"), m_logPath});
    if (!m_process.waitForStarted(StartTimeoutMs))
        return;
    const QByteArray line = readLine(m_process, StartTimeoutMs);
    // "PORT 49152" gives 49152; any other line, or none in time, leaves the port at 0, which
    // isRunning() reports as false.
    if (line.startsWith("PORT "))
        m_port = line.mid(5).toInt();
}

MakerServicesStub::~MakerServicesStub()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(ReplyTimeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(ReplyTimeoutMs);
    }
}

QString MakerServicesStub::baseAddress() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QList<QJsonObject> MakerServicesStub::requests() const
{
    QList<QJsonObject> entries;
    QFile log(m_logPath);
    if (!log.open(QIODevice::ReadOnly))
        return entries;
    // Splitting after the final newline yields an empty last piece, which would otherwise become
    // an empty request.
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            entries.append(QJsonDocument::fromJson(line).object());
    }
    return entries;
}

QList<QJsonObject> MakerServicesStub::requests(const QString &path) const
{
    QList<QJsonObject> matching;
    for (const QJsonObject &entry : requests()) {
        if (entry.value(QStringLiteral("path")).toString() == path)
            matching.append(entry);
    }
    return matching;
}

void MakerServicesStub::clearRequests()
{
    QFile log(m_logPath);
    if (log.exists())
        log.resize(0);
}

bool MakerServicesStub::setMode(const QString &path, const QString &mode, const QJsonObject &options)
{
    // The path and mode go in after the options, so they replace equal keys there.
    QJsonObject command = options;
    command.insert(QStringLiteral("path"), path);
    command.insert(QStringLiteral("mode"), mode);
    return send(command);
}

bool MakerServicesStub::reset()
{
    return send({{QStringLiteral("reset"), true}});
}

bool MakerServicesStub::send(const QJsonObject &command)
{
    if (!isRunning())
        return false;
    // Compact form keeps the command on one line, as the newline marks its end.
    m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    return readLine(m_process, ReplyTimeoutMs) == "OK";
}
