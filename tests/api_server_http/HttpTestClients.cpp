/*
 * Starts curl or the Python probe as a child process, waits for it and turns its output into a
 * value a test can compare. curl() takes its command line from curlArguments and hands the output
 * to parseCurlOutput; both also serve a test that starts curl itself. A run without a usable
 * answer comes back as status 0 with the error text, or as an object with "failure".
 */
#include "HttpTestClients.h"

#include "common/TestSupport.h"

#include <QJsonDocument>
#include <QProcess>

namespace HttpTestClients {

QByteArray Reply::header(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}

int Reply::headerCount(const QByteArray &name) const
{
    int count = 0;
    for (const auto &header : headers)
        count += header.first.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

QJsonObject Reply::json() const
{
    return QJsonDocument::fromJson(body).object();
}

QStringList curlArguments(quint16 port, const QString &target, const QStringList &arguments)
{
    // "Expect:" keeps curl from waiting for "100 Continue" before large bodies.
    return QStringList{"-s", "-S", "-i", "--path-as-is", "-H", "Expect:", "--max-time", "60"} + arguments
        + QStringList{QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(target)};
}

Reply parseCurlOutput(const QByteArray &output)
{
    Reply reply;
    // The first blank line ends the head, so an interim reply's head would be taken for the real
    // one; blank lines in the body stay untouched.
    const int end = output.indexOf("\r\n\r\n");
    if (end < 0) {
        reply.error = output;
        return reply;
    }
    const QList<QByteArray> lines = output.left(end).split('\n');
    // "HTTP/1.1 200 OK" gives 200; value() makes a missing piece empty, which toInt turns into 0.
    reply.status = lines.value(0).split(' ').value(1).toInt();
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0)
            reply.headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
    }
    reply.body = output.mid(end + 4);
    return reply;
}

Reply curl(quint16 port, const QString &target, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("curl"), curlArguments(port, target, arguments));
    // Longer than curl's own limit of 60 s, so curl can end first and say why on stderr.
    process.waitForFinished(90000);
    Reply reply = parseCurlOutput(process.readAllStandardOutput());
    reply.error += process.readAllStandardError();
    return reply;
}

QString probeScript()
{
    return TestSupport::sourcePath(QStringLiteral("tests/api_server_http/http_probe.py"));
}

QJsonObject probe(const QString &command, quint16 port, const QStringList &arguments,
                  const QByteArray &input, int timeoutMs)
{
    QProcess process;
    process.start(QStringLiteral(TAVLIX_PYTHON),
                  QStringList{probeScript(), command, QString::number(port)} + arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(timeoutMs);
    const QByteArray output = process.readAllStandardOutput();
    // Takes the last line that ends in a newline: "a\nb\n" has two newlines and splits into three
    // pieces, and index 1 is "b".
    QJsonObject report = QJsonDocument::fromJson(output.split('\n').value(output.count('\n') - 1)).object();
    if (report.isEmpty())
        report[QStringLiteral("failure")] = QString::fromUtf8(output + process.readAllStandardError());
    return report;
}

} // namespace HttpTestClients
