#pragma once

#include "toolkit/helpers/ConnectionHelper.h"

#include <QBluetoothDeviceInfo>
#include <QMap>
#include <QObject>

#include <mutex>

class BleDiscovery;

// Owns the "BLE Discovery thread" and the BleDiscovery that lives on it. Its methods are called
// on the controller's thread; they reach the discovery object through queued signals, in order.
//
// addDevice, deviceConnected and deviceConnectFailed are emitted on the discovery thread, so a
// receiver connected directly runs there; discoveryFinished arrives on the controller's thread.
class BleDiscoveryController : public QObject
{
    Q_OBJECT
public:
    static constexpr int StopWaitMs = 10000;

    explicit BleDiscoveryController(QObject *parent = nullptr);
    ~BleDiscoveryController() override;

    // Starts the thread and a search of timeoutMs; false when the thread already exists.
    bool start(int timeoutMs);
    // Ends the search and the thread. The thread is waited for up to waitMs; one that is still
    // busy then is left to finish on its own (and deletes itself), never terminated.
    void stop(int waitMs = StopWaitMs);
    // Stops the scan, then connects the device of that name found since the last start (see
    // BleDiscovery::connectDevice), bringing the discovery back without a scan when it was
    // stopped. A name not found fails at once: deviceConnectFailed and a console line.
    void connectToDevice(const QString &name);
    // Gives up connecting the device of that name and drops the link made for it: a device the
    // program leaves is not connected in the background, nor held linked.
    void cancelConnect(const QString &name);

signals:
    void addDevice(QBluetoothDeviceInfo in_device);
    void deviceConnected(QBluetoothDeviceInfo in_device);
    // The connection kept failing; the caller decides what to do.
    void deviceConnectFailed(QBluetoothDeviceInfo in_device);
    void discoveryFinished();

    // Requests to the discovery object, queued to its thread; emitted by the methods above.
    void scanStopRequested();
    void connectRequested(const QBluetoothDeviceInfo &device);
    void connectCancelRequested(const QString &name);

public slots:
    void onAddDevice(QBluetoothDeviceInfo in_device);
    void onDiscoveryFinished();
    // Ends the search and destroys the discovery object; the thread keeps running.
    void stopDiscovery();

private:
    class Thread;

    // Makes the discovery object (and the thread, when it is not running); a new thread starts
    // the scan when `scan` is set.
    void ensureDiscovery(int timeoutMs, bool scan);
    void releaseDiscovery();
    QBluetoothDeviceInfo foundDevice(const QString &name) const;

    Thread *discoveryThread = nullptr;
    BleDiscovery *discovery = nullptr;
    ConnectionHelper connections;
    // Devices reported since the last start, by name; written on the discovery thread.
    mutable std::mutex foundMutex;
    QMap<QString, QBluetoothDeviceInfo> found;
};
