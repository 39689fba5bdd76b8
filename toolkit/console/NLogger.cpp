/*
 * Funnels every logging call into the two-argument LogToFile(), which stamps the line and appends
 * it to one file. The other overloads only build the line or the path on the way there. The first
 * non-empty path is latched for the process, so later paths, prefixes and logger objects do not
 * switch files.
 */
#include "toolkit/console/NLogger.h"

#include "toolkit/helpers/TextHelper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStandardPaths>

#include <cstdio>
#include <mutex>

namespace {
std::mutex fileMutex;
QByteArray latchedPath;
std::mutex prefixMutex;
QString loggerPrefix;

QString datedPath(const QString &prefix)
{
    return prefix + QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd")) + QStringLiteral(".log");
}
} // namespace

// The default path contains the time of construction, not that of the first line.
NLogger::NLogger(QString path, QObject *parent)
    : QObject(parent), m_path(path.isEmpty() ? standardLogFilePath() : path)
{
}

void NLogger::LogToFile(QString line, QString path)
{
    // Covers the latch, the time stamp and the write, so lines from several threads stay whole and
    // in order.
    std::lock_guard<std::mutex> locker(fileMutex);
    if (latchedPath.isEmpty())
        latchedPath = path.toUtf8();
    // Opened and closed for each line, so earlier lines are already handed to the system if the
    // program crashes. When opening fails the line is dropped silently.
    FILE *file = std::fopen(latchedPath.constData(), "a");
    if (!file)
        return;
    const QByteArray bytes = (QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))
                              + QLatin1Char('\t') + line + QStringLiteral("\r\n")).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fclose(file);
}

void NLogger::LogToFile(QString type, QString text, QString path)
{
    LogToFile(type.isEmpty() ? text : type + QLatin1Char('\t') + text, path);
}

void NLogger::LogTo(QString line, QString prefix) { LogToFile(line, datedPath(prefix)); }

void NLogger::LogTo(QString type, QString text, QString prefix)
{
    LogTo(type.isEmpty() ? text : type + QLatin1Char('\t') + text, prefix);
}

void NLogger::Log(QString type, QString text)
{
    QString prefix;
    {
        // The prefix is copied and this lock released before fileMutex is taken, so the two are
        // never held together.
        std::lock_guard<std::mutex> locker(prefixMutex);
        prefix = loggerPrefix;
    }
    LogTo(type, text, prefix);
}

void NLogger::Log(QString text) { Log(QString(), text); }

void NLogger::setLoggerPath(QString prefix)
{
    std::lock_guard<std::mutex> locker(prefixMutex);
    loggerPrefix = prefix;
}

QString NLogger::standardLogFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/')
           + QCoreApplication::applicationName() + QLatin1Char('_')
           + TextHelper::DateTimeFileString(QDateTime::currentDateTime(), true) + QStringLiteral(".log");
}

// A logger object writes to its own path (subject to the process-wide latch of LogToFile).
void NLogger::log(QString message, QString type) { LogToFile(type, message, m_path); }
void NLogger::log(QString message) { LogToFile(QString(), message, m_path); }
