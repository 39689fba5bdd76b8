/*
 * Keeps the program's log lines, named statuses and running averages in one shared object that is
 * created on first use. The static functions forward to the underscore methods of that object, and
 * GlobalConsoleWriter feeds it through operator<<. The methods touch the shared data under
 * m_mutex, and those that emit signals do so after releasing it, so a directly connected slot may
 * call back into the console.
 */
#include "toolkit/console/GlobalConsole.h"

#include "toolkit/console/NLogger.h"

#include <QCoreApplication>
#include <QDebug>

namespace {
// Guards only the pointer below, that is creation and deletion; the object's contents have their
// own mutex.
std::mutex instanceMutex;
GlobalConsole *instance = nullptr;
} // namespace

GlobalConsole::GlobalConsole(QObject *parent) : QObject(parent) {}

GlobalConsole *GlobalConsole::Instance()
{
    std::lock_guard<std::mutex> locker(instanceMutex);
    if (!instance) {
        // The move has to happen here, since moveToThread() works only from the thread the object
        // currently belongs to. Without an application object the console stays with the thread
        // that created it.
        instance = new GlobalConsole();
        // Whichever thread writes first, the console belongs to the main thread, so that slots
        // invoked queued still run after a worker thread that created it has ended.
        if (QCoreApplication *app = QCoreApplication::instance())
            instance->moveToThread(app->thread());
    }
    return instance;
}

// Drops all lines, statuses, averages and settings; a later call to Instance() starts with a fresh
// console. The lock is not held while callers use the pointer they got, so call this only once no
// other thread is using the console.
void GlobalConsole::freeData()
{
    std::lock_guard<std::mutex> locker(instanceMutex);
    delete instance;
    instance = nullptr;
}

void GlobalConsole::writeLine(QString text, QDateTime date) { Instance()->_writeItem(text, QString(), date); }
void GlobalConsole::writeItem(const QString &message, const QString &type, const QDateTime &date)
{
    Instance()->_writeItem(message, type, date);
}
void GlobalConsole::setStatus(QString name, QString value) { Instance()->_setStatus(name, value); }
QString GlobalConsole::getStatus(QString name) { return Instance()->_getStatus(name); }
QStringList GlobalConsole::getStatusNames() { return Instance()->_getStatusNames(); }
void GlobalConsole::clearStatus(QString name) { Instance()->_clearStatus(name); }
double GlobalConsole::countAverage(QString name, double value, int count)
{
    return Instance()->_countAverage(name, value, count);
}
double GlobalConsole::getAverage(QString name) { return Instance()->_getAverage(name); }
QStringList GlobalConsole::getAverageNames() { return Instance()->_getAverageNames(); }
void GlobalConsole::disableType(QString type, bool disabled) { Instance()->_disableType(type, disabled); }
void GlobalConsole::enableLogging(bool on, QString path) { Instance()->_enableLogging(on, path); }
QString GlobalConsole::currentText() { return Instance()->_currentText(); }

void GlobalConsole::_writeLine(QString text, QDateTime date) { _writeItem(text, QString(), date); }

// A message of a disabled type is dropped entirely: not stored, logged, signalled or printed.
// Messages without a type cannot be disabled.
void GlobalConsole::_writeItem(QString message, QString type, QDateTime date)
{
    // These copies carry the result out of the locked block. The mutex is not recursive, so
    // emitting under it would deadlock a slot that asks for currentText(), and writing the file
    // under it would hold up other threads.
    QString line;
    bool logging = false;
    QString logPath;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (!type.isEmpty() && m_disabledTypes.contains(type, Qt::CaseInsensitive))
            return;
        if (!type.isEmpty())
            message = type + QLatin1Char(' ') + message;
        // Type "DB" and message "opened" at 14:03:07.250 give "14:03:07.250 DB opened".
        line = date.toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char(' ') + message;
        QStringList &lines = m_lines[type];
        // Newest first, so the limit below cuts the oldest lines from the end. Each type has its
        // own limit, and a busy type cannot push out the lines of another.
        lines.prepend(line + QStringLiteral("\r\n"));
        while (lines.size() > MaxLinesPerType)
            lines.removeLast();
        logging = m_logging;
        logPath = m_logPath;
    }
    if (logging)
        NLogger::LogToFile(type, line, logPath);
    emit newEntry(line);
    QMessageLogger().debug().noquote() << line;
}

// Affects later messages only; lines already stored under the type stay in the current text.
void GlobalConsole::_disableType(QString type, bool disabled)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (disabled) {
        if (!m_disabledTypes.contains(type))
            m_disabledTypes.append(type);
    } else {
        m_disabledTypes.removeAll(type);
    }
}

void GlobalConsole::_setStatus(const QString &name, const QString &value)
{
    bool isNew = false;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        isNew = !m_statuses.contains(name);
        m_statuses.insert(name, value);
    }
    emit updatedStatus(name, value);
    // Sent after updatedStatus, and only when the name was not present. A status set again after
    // being cleared counts as new.
    if (isNew)
        emit newStatusName(name);
}

QString GlobalConsole::_getStatus(const QString &name) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_statuses.value(name);
}

QStringList GlobalConsole::_getStatusNames() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_statuses.keys();
}

void GlobalConsole::_clearStatus(const QString &name)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        // An empty name clears every status. The signal then carries that empty name, so listeners
        // have to read it as "all"; it is also sent when the name was unknown.
        if (name.isEmpty())
            m_statuses.clear();
        else
            m_statuses.remove(name);
    }
    emit statusCleared(name);
}

// Running average over about the last count values, without keeping the values themselves.
double GlobalConsole::_countAverage(const QString &name, double value, int count)
{
    bool isNew = false;
    double average = value;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        const int window = qMax(1, count);
        isNew = !m_averages.contains(name);
        const Average stored = m_averages.value(name);
        // The weight grows with each value up to the window. With a window of 3, a stored count of
        // 3 and an average of 6, the value 12 gives (2 * 6 + 12) / 3 = 8. A count of 1 or less
        // makes the window 1, and the average is then the value itself.
        const int n = qMin(stored.count + 1, window);
        if (n > 1)
            average = ((n - 1) * stored.value + value) / n;
        m_averages.insert(name, Average{n, average, window});
    }
    emit updatedAverage(name, average);
    if (isNew)
        emit newAverageName(name);
    return average;
}

double GlobalConsole::_getAverage(const QString &name) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_averages.value(name).value;
}

QStringList GlobalConsole::_getAverageNames() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_averages.keys();
}

void GlobalConsole::_enableLogging(bool on, const QString &path)
{
    // An empty path means the standard log file. Flag and path change under one lock and are
    // copied under one lock in _writeItem(), so no line pairs a new flag with an old path.
    const QString logPath = path.isEmpty() ? NLogger::standardLogFilePath() : path;
    std::lock_guard<std::mutex> locker(m_mutex);
    m_logging = on;
    m_logPath = logPath;
}

// The text is grouped by type, with the newest line first within each group, so it is not in time
// order across types.
QString GlobalConsole::_currentText() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    QString text;
    for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it)
        text += it.value().join(QLatin1Char('\n'));
    return text;
}

GlobalConsoleWriter &GlobalConsoleWriter::operator<<(char value)
{
    // Written as its numeric code: 'A' gives "65", not the letter.
    GlobalConsole::writeLine(QString::number(int(value), 10));
    return *this;
}
GlobalConsoleWriter &GlobalConsoleWriter::operator<<(short value)
{
    GlobalConsole::writeLine(QString::number(value, 10));
    return *this;
}
GlobalConsoleWriter &GlobalConsoleWriter::operator<<(int value)
{
    GlobalConsole::writeLine(QString::number(value, 10));
    return *this;
}
GlobalConsoleWriter &GlobalConsoleWriter::operator<<(float value)
{
    // Six significant digits: 1234567 becomes "1.23457e+06".
    GlobalConsole::writeLine(QString::number(value, 'g', 6));
    return *this;
}
GlobalConsoleWriter &GlobalConsoleWriter::operator<<(double value)
{
    GlobalConsole::writeLine(QString::number(value, 'g', 6));
    return *this;
}
GlobalConsoleWriter &GlobalConsoleWriter::operator<<(const char *value)
{
    GlobalConsole::writeLine(QString::fromUtf8(value));
    return *this;
}
GlobalConsoleWriter &GlobalConsoleWriter::operator<<(const QString &value)
{
    GlobalConsole::writeLine(value);
    return *this;
}

// Every << writes a line of its own, so wvDebug() << "size" << 5 gives two lines, not one.
GlobalConsoleWriter &wvDebug()
{
    static GlobalConsoleWriter writer;
    return writer;
}
