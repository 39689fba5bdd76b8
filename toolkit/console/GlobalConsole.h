#pragma once

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <mutex>

// The process-wide log console: time-stamped lines (newest first, per type), named status texts
// and named running averages. Every operation may be called from any thread; signals are emitted
// in the calling thread after the console's lock has been released.
class GlobalConsole : public QObject
{
    Q_OBJECT
public:
    // Lines kept per type; older ones are dropped so memory stays bounded for long runs.
    static constexpr int MaxLinesPerType = 20000;

    static GlobalConsole *Instance();

    static void writeLine(QString text, QDateTime date = QDateTime::currentDateTime());
    static void writeItem(const QString &message, const QString &type,
                          const QDateTime &date = QDateTime::currentDateTime());
    static void setStatus(QString name, QString value);
    static QString getStatus(QString name);
    static QStringList getStatusNames();
    static void clearStatus(QString name = QString());
    static double countAverage(QString name, double value, int count);
    static double getAverage(QString name);
    static QStringList getAverageNames();
    static void disableType(QString type, bool disabled = true);
    static void enableLogging(bool on, QString path = QString());
    static QString currentText();
    // Deletes the console; the next use creates a fresh one. No other thread may be using it.
    static void freeData();

    void _setStatus(const QString &name, const QString &value);
    QString _getStatus(const QString &name) const;
    QStringList _getStatusNames() const;
    void _clearStatus(const QString &name);
    double _countAverage(const QString &name, double value, int count);
    double _getAverage(const QString &name) const;
    QStringList _getAverageNames() const;
    void _enableLogging(bool on, const QString &path);
    QString _currentText() const;

public slots:
    void _writeItem(QString message, QString type = QString(),
                    QDateTime date = QDateTime::currentDateTime());
    void _writeLine(QString text, QDateTime date = QDateTime::currentDateTime());
    void _disableType(QString type, bool disabled = true);

signals:
    void newEntry(QString entry);
    void newAverageName(QString name);
    void newStatusName(QString name);
    void updatedAverage(QString name, double value);
    void updatedStatus(QString name, QString value);
    void statusCleared(QString name);

private:
    explicit GlobalConsole(QObject *parent = nullptr);

    struct Average {
        int count = 0;
        double value = 0.0;
        int window = 1;
    };

    // std::mutex rather than QMutex: the thread sanitizer sees every hand-over of a std::mutex.
    mutable std::mutex m_mutex;
    QHash<QString, QStringList> m_lines;
    QMap<QString, Average> m_averages;
    QMap<QString, QString> m_statuses;
    QString m_logPath;
    bool m_logging = false;
    QStringList m_disabledTypes;
};

// Stream writer: every << writes one untyped line stamped with the current time.
class GlobalConsoleWriter
{
public:
    GlobalConsoleWriter &operator<<(char value);
    GlobalConsoleWriter &operator<<(short value);
    GlobalConsoleWriter &operator<<(int value);
    GlobalConsoleWriter &operator<<(float value);
    GlobalConsoleWriter &operator<<(double value);
    GlobalConsoleWriter &operator<<(const char *value);
    GlobalConsoleWriter &operator<<(const QString &value);
};

GlobalConsoleWriter &wvDebug();
