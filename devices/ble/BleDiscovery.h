#pragma once

#include "devices/ble/backend/BleScanner.h"
#include "toolkit/helpers/ConnectionHelper.h"

#include <QBluetoothDeviceInfo>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <mutex>

class BleCentral;

// Scans for Bluetooth Low Energy devices, lets through the advertised names the program knows,
// reports each accepted device once, and on request connects one found device far enough to
// discover its services. Lives on the discovery thread (see BleDiscoveryController); usable on
// any thread with an event loop.
class BleDiscovery : public QObject
{
    Q_OBJECT
public:
    // Extra name fragments to accept. The API replaces them from its own threads while the
    // discovery thread reads them, hence the lock.
    class AllowedNames
    {
    public:
        void set(const QStringList &names);
        QStringList get() const;

    private:
        mutable std::mutex m_mutex;
        QStringList m_names;
    };

    static AllowedNames ALLOWEDDEVICES;

    static constexpr int DefaultTimeoutMs = 15000;
    static constexpr int DefaultConnectRetries = 3;
    static constexpr int DefaultConnectRetryDelayMs = 1000;

    explicit BleDiscovery(int timeoutMs = DefaultTimeoutMs, QObject *parent = nullptr);
    ~BleDiscovery() override;

    // A failed connection attempt is repeated `retries` times, `delayMs` apart, before
    // deviceConnectFailed is reported.
    void setConnectRetry(int retries, int delayMs);

    // deleteLater for the thread that made the object and is done with it: the deletion on the
    // discovery thread takes the lock this takes first, so the thread sanitizer sees the caller's
    // last uses ordered before it (Qt's event queue orders them by a lock it cannot see).
    void releaseFromOtherThread();

public slots:
    void startDiscovery(int TimeOut);
    void startDiscovery();
    void stopDiscovery();
    // Connects the found device of that name (the last one found when several share it) and
    // discovers its services: deviceConnected, or deviceConnectFailed after the retries.
    // A name not found changes nothing.
    void startConnectDevice(const QString &name);
    // As startConnectDevice, for a device found by this object or not.
    void connectDevice(const QBluetoothDeviceInfo &device);
    // Ends the connection attempts for that name, and its link if it is up; nothing is reported.
    void cancelConnect(const QString &name);

signals:
    void addDevice(QBluetoothDeviceInfo in_device);
    // The scan ended: timed out, or failed.
    void finished();
    void deviceConnected(QBluetoothDeviceInfo in_device);
    void deviceConnectFailed(QBluetoothDeviceInfo in_device);

protected slots:
    void deviceDiscovery(const QBluetoothDeviceInfo &in_device);
    void finishedDiscovery();
    void errorDiscovery(QBluetoothDeviceDiscoveryAgent::Error in_err);
    void canceledDiscovery();

private:
    static bool isAcceptedName(const QString &name);
    void connectCentral(const QBluetoothDeviceInfo &info, int attempt);
    void centralFailed(BleCentral *central, const QBluetoothDeviceInfo &info, int attempt);
    void dropCentral(const QString &name);

    BleScanner *agent = nullptr;
    QList<QBluetoothDeviceInfo> foundDevices;
    QMap<QString, BleCentral *> centrals;
    int timeoutMs = DefaultTimeoutMs;
    ConnectionHelper connections;
    bool scanning = false; // so that a failed scan reports its end once
    int connectRetries = DefaultConnectRetries;
    int connectRetryDelayMs = DefaultConnectRetryDelayMs;
    std::mutex releaseLock;
};
