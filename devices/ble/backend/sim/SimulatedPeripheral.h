#pragma once

#include "devices/ble/backend/sim/SimulatedGatt.h"

#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QObject>
#include <QPair>

#include <functional>
#include <mutex>
#include <vector>

class SimulatedWorld;

// A peripheral of the simulated world: a name, an address, a GATT table and behaviour.
//
// The base class is a complete generic peripheral: a write stores the value, a read returns the
// stored value, and notify() reaches every central that switched notifications on through the
// 0x2902 descriptor. A new kind derives from it, builds its table in the constructor and
// overrides onWrite, onRead and onNotificationsChanged; it produces notifications with notify().
//
// Every answer reaches the central asynchronously, after the delay of its Timing entry, and
// every request that reaches the peripheral is written to the world's log first.
//
// Threads: the peripheral lives on its world's thread. name(), address(), deviceInfo(), the
// advertising settings, request() and takeEvents() may be used from any thread; everything else
// belongs to the world's thread. Simulated centrals reach it only through request() and hear it
// through linkEvent and takeEvents(). Both hand their data over under a lock of ours, so the
// thread sanitizer sees every hand-over (Qt's own queued calls it cannot see).
class SimulatedPeripheral : public QObject
{
    Q_OBJECT
public:
    struct Timing
    {
        int connectMs = 20;
        int serviceDiscoveryMs = 20;
        int detailsMs = 10;
        int readMs = 5;
        int writeMs = 5; // the answer to a write with response or a descriptor write
    };

    // While a scan runs, the peripheral is reported `reports` times: after delayMs, then every
    // intervalMs.
    struct Advertising
    {
        bool enabled = true;
        int delayMs = 20;
        int reports = 1;
        int intervalMs = 100;
    };

    // For setConnectFailures: every connection attempt fails.
    static constexpr int FailAlways = -1;

    SimulatedPeripheral(const QString &name, const QBluetoothAddress &address,
                        QObject *parent = nullptr);
    ~SimulatedPeripheral() override;

    QString name() const { return m_name; }
    QBluetoothAddress address() const { return m_address; }
    // What a scan reports: name, address, low-energy configuration.
    QBluetoothDeviceInfo deviceInfo() const;
    Advertising advertising() const;
    void setAdvertising(const Advertising &advertising);

    // The GATT table; set it up before centrals connect.
    void addService(const SimulatedService &service);
    QList<SimulatedService> services() const { return m_services; }
    QByteArray value(const QBluetoothUuid &service, const QBluetoothUuid &characteristic) const;
    void setValue(const QBluetoothUuid &service, const QBluetoothUuid &characteristic,
                  const QByteArray &value);

    Timing timing() const { return m_timing; }
    void setTiming(const Timing &timing) { m_timing = timing; }

    // Faults.
    // A silent peripheral answers nothing (it still logs what reaches it).
    void setSilent(bool silent) { m_silent = silent; }
    bool isSilent() const { return m_silent; }
    // The next `count` connection attempts fail (FailAlways: all of them).
    void setConnectFailures(int count) { m_connectFailures = count; }
    // Service discovery fails with an error, and the peripheral then drops the link.
    void setServiceDiscoveryFails(bool fails) { m_serviceDiscoveryFails = fails; }
    // Every link is dropped this long after it came up (0: never).
    void setDisconnectAfterMs(int ms) { m_disconnectAfterMs = ms; }
    // Drops every link now, as a device that went out of range.
    void disconnectAll();

    int linkCount() const;
    // Whether any connected central switched notifications of the characteristic on.
    bool isSubscribed(const QBluetoothUuid &service, const QBluetoothUuid &characteristic) const;
    // Sends a notification to every connected central that switched them on.
    void notify(const QBluetoothUuid &service, const QBluetoothUuid &characteristic,
                const QByteArray &value);

    // Runs `call` later on the peripheral's thread, after the requests made before it. Any thread.
    void request(std::function<void()> call);
    // The answers waiting for that link, oldest first; linkEvent(link) announced each. Any thread.
    QList<SimulatedEvent> takeEvents(quint64 link);

    // Requests of simulated centrals, reached through request(). `link` names one connection.
    void handleConnect(quint64 link);
    void handleDisconnect(quint64 link);
    void handleDiscoverServices(quint64 link);
    void handleDiscoverDetails(quint64 link, const QBluetoothUuid &service);
    void handleWrite(quint64 link, const QBluetoothUuid &service,
                     const QBluetoothUuid &characteristic, const QByteArray &value,
                     QLowEnergyService::WriteMode mode);
    void handleDescriptorWrite(quint64 link, const QBluetoothUuid &service,
                               const QBluetoothUuid &characteristic,
                               const QBluetoothUuid &descriptor, const QByteArray &value);
    void handleRead(quint64 link, const QBluetoothUuid &service,
                    const QBluetoothUuid &characteristic);

signals:
    // An answer for that link is waiting in takeEvents(); every central hears of every link.
    void linkEvent(quint64 link);

protected:
    // A valid write of a writable characteristic. The base stores the value.
    virtual void onWrite(const QBluetoothUuid &service, const QBluetoothUuid &characteristic,
                         const QByteArray &value);
    // A read of a readable characteristic. The base returns the stored value.
    virtual QByteArray onRead(const QBluetoothUuid &service, const QBluetoothUuid &characteristic);
    // A central switched notifications of a characteristic on or off. The base does nothing.
    virtual void onNotificationsChanged(const QBluetoothUuid &service,
                                        const QBluetoothUuid &characteristic, bool enabled);
    // A link came up or went down. The base does nothing.
    virtual void onLinkCountChanged(int count);

private:
    Q_INVOKABLE void runRequests();

    using CharacteristicKey = QPair<QBluetoothUuid, QBluetoothUuid>;
    struct Link
    {
        bool up = false;
        QList<CharacteristicKey> subscriptions;
    };

    bool isUp(quint64 link) const;
    const SimulatedCharacteristic *findCharacteristic(const QBluetoothUuid &service,
                                                      const QBluetoothUuid &characteristic) const;
    void send(quint64 link, const SimulatedEvent &event, int delayMs);
    void deliver(quint64 link, const SimulatedEvent &event);
    void sendServiceError(quint64 link, const QBluetoothUuid &service,
                          QLowEnergyService::ServiceError error);
    void linkUp(quint64 link);
    void dropLink(quint64 link);
    void log(SimulatedLogEntry entry, quint64 link);

    const QString m_name;
    const QBluetoothAddress m_address;
    mutable std::mutex m_advertisingMutex;
    Advertising m_advertising;
    QList<SimulatedService> m_services;
    Timing m_timing;
    bool m_silent = false;
    int m_connectFailures = 0;
    bool m_serviceDiscoveryFails = false;
    int m_disconnectAfterMs = 0;
    QHash<quint64, Link> m_links; // attempts in progress and links that are up

    std::mutex m_requestsMutex;
    std::vector<std::function<void()>> m_requests;
    std::mutex m_outboxMutex;
    QHash<quint64, QList<SimulatedEvent>> m_outbox;
};
