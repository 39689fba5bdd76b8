#pragma once

#include <QString>
#include <QVariant>

// Makes a program start with the user's session. On Windows a value under the machine-wide
// "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Run" key, named after the
// executable's file name and holding its quoted path; elsewhere a per-user XDG autostart entry
// "<file name>.desktop" whose Exec line holds the quoted path. GUI thread only.
class AutorunHelper
{
public:
    explicit AutorunHelper(const QString &path);

    // An entry of this name exists and starts exactly this program.
    bool isInAutoRun() const;
    // An entry of this name exists, whatever it starts.
    bool isValid() const;
    bool isPathValid() const;
    // The command of the entry of this name; invalid when there is none.
    QVariant settingsValue() const;
    // False at once when the program file does not exist; otherwise writes or removes the entry
    // and returns whether the state asked for was reached.
    bool setInAutorun(bool on);

    QString path() const { return m_path; }
    QString value() const { return m_value; }
    QString name() const { return m_name; }

    static bool isAppInAutorun(const QString &path);
    static bool setAppInAutorun(const QString &path, bool on);
    static bool isThisAppInAutorun();
    static bool setThisAppInAutorun(bool on);
    // Windows: asks the elevated "QuenmarstalAutorun.exe" beside the program to do it and waits up
    // to 30 s for the Run key to follow. Elsewhere no elevation is needed and the entry is written
    // directly. True when the state asked for was reached.
    static bool setAppInAutorunUsingExe(const QString &path, bool on, bool altOption);
    static bool setThisAppInAutorunUsingExe(bool on);

    // The folder of the per-user autostart entries (not used on Windows).
    static QString autostartFolder();

private:
    QString m_path;
    QString m_value;
    QString m_name;
};
