#include "toolkit/platform/AutorunHelper.h"
#include "toolkit/helpers/FileUtilities.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

namespace {

constexpr int HelperWaitMs = 30000;

#ifdef Q_OS_WIN
const QString RunKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");

QString commandFor(const QString &path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

QVariant readEntry(const QString &name)
{
    return QSettings(RunKey, QSettings::NativeFormat).value(name);
}

void writeEntry(const QString &name, const QString &command)
{
    QSettings(RunKey, QSettings::NativeFormat).setValue(name, command);
}

void removeEntry(const QString &name)
{
    QSettings(RunKey, QSettings::NativeFormat).remove(name);
}
#else
const QString EntryGroup = QStringLiteral("[Desktop Entry]");

QString entryPath(const QString &name)
{
    return AutorunHelper::autostartFolder() + QLatin1Char('/') + name + QStringLiteral(".desktop");
}

// The quoted path as an Exec command: inside the quotes the characters the format reserves are
// escaped, and "%" (a field code) is doubled. An ordinary path reads the same as on Windows.
QString commandFor(const QString &path)
{
    QString escaped;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The string escapes of desktop entries: \\, \n, \t, \r and \s.
QString escapeValue(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    if (escaped.startsWith(QLatin1Char(' ')))
        escaped.replace(0, 1, QStringLiteral("\\s"));
    return escaped;
}

QString unescapeValue(const QString &text)
{
    QString plain;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('\\') || i + 1 == text.size()) {
            plain += text.at(i);
            continue;
        }
        const QChar next = text.at(++i);
        if (next == QLatin1Char('s'))
            plain += QLatin1Char(' ');
        else if (next == QLatin1Char('n'))
            plain += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            plain += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            plain += QLatin1Char('\r');
        else
            plain += next;
    }
    return plain;
}

QVariant readEntry(const QString &name)
{
    QFile file(entryPath(name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QVariant();
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    bool inEntryGroup = false;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntryGroup = line == EntryGroup;
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (inEntryGroup && equals > 0 && line.left(equals).trimmed() == QLatin1String("Exec"))
            return unescapeValue(line.mid(equals + 1).trimmed());
    }
    return QVariant();
}

void writeEntry(const QString &name, const QString &command)
{
    QDir().mkpath(AutorunHelper::autostartFolder());
    const QString text = EntryGroup + QStringLiteral("\nType=Application\nName=") + escapeValue(name)
                         + QStringLiteral("\nExec=") + escapeValue(command)
                         + QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
    FileUtilities::writeWholeFile(entryPath(name), text.toUtf8());
}

void removeEntry(const QString &name)
{
    QFile::remove(entryPath(name));
}
#endif

} // namespace

AutorunHelper::AutorunHelper(const QString &path) : m_path(path), m_name(QFileInfo(path).fileName())
{
    const QFileInfo file(path);
    if (file.exists()) {
        m_path = QDir::toNativeSeparators(file.absoluteFilePath());
        m_value = commandFor(m_path);
    }
}

bool AutorunHelper::isInAutoRun() const
{
    const QVariant stored = settingsValue();
    return stored.isValid() && stored.toString() == m_value;
}

bool AutorunHelper::isValid() const
{
    return settingsValue().isValid();
}

bool AutorunHelper::isPathValid() const
{
    return QFileInfo::exists(m_path);
}

QVariant AutorunHelper::settingsValue() const
{
    return readEntry(m_name);
}

bool AutorunHelper::setInAutorun(bool on)
{
    if (!isPathValid())
        return false;
    if (on) {
        writeEntry(m_name, m_value);
        return isInAutoRun();
    }
    removeEntry(m_name);
    return !isInAutoRun();
}

bool AutorunHelper::isAppInAutorun(const QString &path)
{
    return AutorunHelper(path).isInAutoRun();
}

bool AutorunHelper::setAppInAutorun(const QString &path, bool on)
{
    return AutorunHelper(path).setInAutorun(on);
}

bool AutorunHelper::isThisAppInAutorun()
{
    return isAppInAutorun(QCoreApplication::applicationFilePath());
}

bool AutorunHelper::setThisAppInAutorun(bool on)
{
    return setAppInAutorun(QCoreApplication::applicationFilePath(), on);
}

bool AutorunHelper::setAppInAutorunUsingExe(const QString &path, bool on, bool altOption)
{
#ifdef Q_OS_WIN
    QStringList arguments{altOption ? QStringLiteral("-b") : QStringLiteral("-f"), path};
    if (!altOption)
        arguments << (on ? QStringLiteral("-y") : QStringLiteral("-n"));
    const QString folder = QCoreApplication::applicationDirPath();
    QProcess::startDetached(folder + QStringLiteral("/QuenmarstalAutorun.exe"), arguments, folder);
    // The helper waits for the user to allow elevation; keep the window painting meanwhile.
    QElapsedTimer waited;
    waited.start();
    while (isAppInAutorun(path) != on && waited.elapsed() < HelperWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
#else
    Q_UNUSED(altOption)
    setAppInAutorun(path, on);
#endif
    return isAppInAutorun(path) == on;
}

bool AutorunHelper::setThisAppInAutorunUsingExe(bool on)
{
    return setAppInAutorunUsingExe(QCoreApplication::applicationFilePath(), on, false);
}

QString AutorunHelper::autostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}
