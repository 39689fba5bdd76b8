/*
 * Lets tests run Python reference scripts, find and handle files, watch Qt's debug output and
 * simulate a full disk. runReference resolves a script through sourcePath and reports every
 * failure in its result, never by an exception. The debug capture shares one locked list between
 * all threads of the process. FileSizeLimit changes settings of the whole process, so nested
 * objects must end in reverse order.
 */
#include "TestSupport.h"

#include "toolkit/helpers/VectorUnits.h"

#include <QFile>
#include <QProcess>
#include <QVector>

#include <csignal>
#include <mutex>

#include <sys/resource.h>

namespace TestSupport {

namespace {
// Guards debugLines: Qt calls the message handler on whichever thread logs.
std::mutex debugMutex;
QStringList debugLines;

void appendDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // While this handler is installed, warnings and other messages are swallowed, not printed.
    if (type != QtDebugMsg)
        return;
    std::lock_guard<std::mutex> lock(debugMutex);
    debugLines.append(message);
}
} // namespace

bool vectorCodeAsAsked()
{
#if defined(TAVLIX_AVX_DISPATCH)
    return !VectorUnits::avxTurnedOff() || !VectorUnits::hasAvx();
#else
    return true;
#endif
}

void captureDebugOutput()
{
    qInstallMessageHandler(appendDebug);
}

QStringList capturedDebug()
{
    std::lock_guard<std::mutex> lock(debugMutex);
    return debugLines;
}

void clearCapturedDebug()
{
    std::lock_guard<std::mutex> lock(debugMutex);
    debugLines.clear();
}

QString sourcePath(const QString &relative)
{
    return QStringLiteral(TAVLIX_SOURCE_DIR "/") + relative;
}

QString fixturePath(const QString &name)
{
    return sourcePath(QStringLiteral("tests/fixtures/") + name);
}

ProcessResult runReference(const QString &script, const QStringList &arguments,
                           const QByteArray &input, int timeoutMs)
{
    ProcessResult result;
    QProcess process;
    QStringList args{sourcePath(QStringLiteral("tests/reference/") + script)};
    args += arguments;
    process.start(QStringLiteral(TAVLIX_PYTHON), args);
    if (!process.waitForStarted()) {
        result.err = "could not start " TAVLIX_PYTHON;
        return result;
    }
    if (!input.isEmpty())
        process.write(input);
    // Gives the script its end of file; one that reads stdin to the end would otherwise wait until
    // the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        result.err = "reference timed out";
        return result;
    }
    // A crash gives -1, like a failed start or a timeout.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QVector<double> parseNumbers(const QByteArray &text)
{
    QVector<double> numbers;
    // Empty text splits into one empty word, hence the check. Words that are no numbers are left
    // out, so "1 x 3" gives {1, 3}.
    for (const QByteArray &word : text.simplified().split(' ')) {
        if (word.isEmpty())
            continue;
        bool ok = false;
        const double value = word.toDouble(&ok);
        if (ok)
            numbers.append(value);
    }
    return numbers;
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    // Without this the process would be killed by the signal instead of the write failing.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_previous = qint64(limit.rlim_cur);
    // Lowers the soft limit alone; with the hard limit untouched, the destructor may raise it
    // again.
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_previous);
    setrlimit(RLIMIT_FSIZE, &limit);
    // Restored last, once the limit can no longer raise the signal.
    std::signal(SIGXFSZ, m_previousHandler);
}

} // namespace TestSupport
