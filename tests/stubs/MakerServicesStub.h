#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The stand-in of the maker's web services (maker_services.py) for one test: started on a free
// port of 127.0.0.1, told how to answer, and asked what it received. Add MakerServicesStub.cpp to
// a test's SOURCES to use it.
class MakerServicesStub
{
public:
    MakerServicesStub();
    // Closes the stub's input, which ends it; kills it when it does not end in time.
    ~MakerServicesStub();

    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>", to configure as a service's base address.
    QString baseAddress() const;

    // Every request received so far, oldest first: {"method", "path", "query" (raw), "target",
    // "body" (raw, as Latin-1), "headers", "time"}.
    QList<QJsonObject> requests() const;
    QList<QJsonObject> requests(const QString &path) const;
    void clearRequests();

    // How `path` answers from now on: "fixture", "junk", "empty", "body", "slow" or "never", with
    // the mode's options ("body", "status", "content_type", "chunks", "delay").
    bool setMode(const QString &path, const QString &mode, const QJsonObject &options = QJsonObject());
    // Every path back to its service's own answer.
    bool reset();
    // One control command, as maker_services.py documents them; true when the stub confirmed it.
    bool send(const QJsonObject &command);

private:
    QProcess m_process;
    QTemporaryDir m_folder;
    QString m_logPath;
    int m_port = 0;
};
