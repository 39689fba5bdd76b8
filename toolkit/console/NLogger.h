#pragma once

#include <QObject>
#include <QString>

// Appends lines to a log file. The first path written to is kept for the life of the process.
class NLogger : public QObject
{
    Q_OBJECT
public:
    explicit NLogger(QString path = QString(), QObject *parent = nullptr);

    static void LogToFile(QString line, QString path);
    static void LogToFile(QString type, QString text, QString path);
    static void LogTo(QString line, QString prefix);
    static void LogTo(QString type, QString text, QString prefix);
    static void Log(QString type, QString text);
    static void Log(QString text);
    static void setLoggerPath(QString prefix);
    static QString standardLogFilePath();

    QString path() const { return m_path; }

public slots:
    void log(QString message, QString type);
    void log(QString message);

private:
    QString m_path;
};
