#include "devices/ble/BleDiscoveryController.h"

#include "devices/ble/BleDiscovery.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/threads/ThreadRegistry.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

// The discovery thread deletes what was released on it before it ends, so that nothing of the
// search outlives its thread, and then raises a flag that whoever ends it reads. Qt orders a
// wait for a thread that has already ended by a lock the thread sanitizer cannot see; the flag
// gives the order that the deletion of the simulated radio after the thread relies on.
class BleDiscoveryController::Thread : public QThread
{
public:
    // Asks the event loop to end and waits up to waitMs; true when the thread has ended.
    bool end(int waitMs)
    {
        quit();
        return wait(qMax(0, waitMs)) && m_ended.load(std::memory_order_acquire);
    }

protected:
    void run() override
    {
        exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_ended.store(true, std::memory_order_release);
    }

private:
    std::atomic<bool> m_ended{false};
};

BleDiscoveryController::BleDiscoveryController(QObject *parent)
    : QObject(parent)
{
}

BleDiscoveryController::~BleDiscoveryController()
{
    stop();
}

bool BleDiscoveryController::start(int timeoutMs)
{
    if (discoveryThread)
        return false;
    {
        std::lock_guard<std::mutex> lock(foundMutex);
        found.clear();
    }
    ensureDiscovery(timeoutMs, true);
    return true;
}

void BleDiscoveryController::ensureDiscovery(int timeoutMs, bool scan)
{
    if (discovery)
        return;
    const bool newThread = !discoveryThread;
    if (newThread) {
        discoveryThread = new Thread;
        discoveryThread->setObjectName(QStringLiteral("BLE Discovery thread"));
        registerThread(discoveryThread);
    }

    discovery = new BleDiscovery(timeoutMs);
    discovery->moveToThread(discoveryThread);

    if (scan && newThread)
        connections << connect(discoveryThread, &QThread::started, discovery,
                               QOverload<>::of(&BleDiscovery::startDiscovery));
    connections << connect(discoveryThread, &QThread::finished, discovery,
                           &BleDiscovery::stopDiscovery);
    // Relayed on the discovery thread, so direct receivers run there.
    connections << connect(discovery, &BleDiscovery::addDevice, this,
                           &BleDiscoveryController::onAddDevice, Qt::DirectConnection);
    connections << connect(discovery, &BleDiscovery::deviceConnected, this,
                           &BleDiscoveryController::deviceConnected, Qt::DirectConnection);
    connections << connect(discovery, &BleDiscovery::deviceConnectFailed, this,
                           &BleDiscoveryController::deviceConnectFailed, Qt::DirectConnection);
    connections << connect(discovery, &BleDiscovery::finished, this,
                           &BleDiscoveryController::onDiscoveryFinished, Qt::QueuedConnection);
    // Made before any request is queued, and carrying only Qt's own types, so that the thread
    // sanitizer sees how every request reaches the discovery thread.
    connections << connect(this, &BleDiscoveryController::scanStopRequested, discovery,
                           &BleDiscovery::stopDiscovery, Qt::QueuedConnection);
    connections << connect(this, &BleDiscoveryController::connectRequested, discovery,
                           &BleDiscovery::stopDiscovery, Qt::QueuedConnection);
    connections << connect(this, &BleDiscoveryController::connectRequested, discovery,
                           &BleDiscovery::connectDevice, Qt::QueuedConnection);
    connections << connect(this, &BleDiscoveryController::connectCancelRequested, discovery,
                           &BleDiscovery::cancelConnect, Qt::QueuedConnection);

    if (newThread)
        discoveryThread->start(QThread::InheritPriority);
}

void BleDiscoveryController::stop(int waitMs)
{
    releaseDiscovery();
    connections.clear();
    if (!discoveryThread)
        return;

    Thread *thread = discoveryThread;
    discoveryThread = nullptr;
    if (!thread->end(waitMs)) {
        GlobalConsole::writeLine(
            QStringLiteral("%1 did not stop within %2 ms; it is left to finish on its own")
                .arg(thread->objectName())
                .arg(waitMs));
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        if (thread->isFinished()) // ended before the connection was made
            thread->deleteLater();
        return;
    }
    delete thread;
}

void BleDiscoveryController::connectToDevice(const QString &name)
{
    const QBluetoothDeviceInfo device = foundDevice(name);
    if (!device.isValid()) {
        GlobalConsole::writeLine(QStringLiteral("Cannot connect to %1: it was not found").arg(name));
        emit deviceConnectFailed(QBluetoothDeviceInfo(QBluetoothAddress(), name, 0));
        return;
    }
    // A stopped search took the discovery object with it; the connection needs one.
    ensureDiscovery(BleDiscovery::DefaultTimeoutMs, false);
    emit connectRequested(device);
}

void BleDiscoveryController::cancelConnect(const QString &name)
{
    if (discovery)
        emit connectCancelRequested(name);
}

QBluetoothDeviceInfo BleDiscoveryController::foundDevice(const QString &name) const
{
    std::lock_guard<std::mutex> lock(foundMutex);
    return found.value(name);
}

void BleDiscoveryController::onAddDevice(QBluetoothDeviceInfo in_device)
{
    {
        std::lock_guard<std::mutex> lock(foundMutex);
        found.insert(in_device.name(), in_device);
    }
    emit addDevice(in_device);
}

void BleDiscoveryController::onDiscoveryFinished()
{
    emit discoveryFinished();
}

void BleDiscoveryController::stopDiscovery()
{
    releaseDiscovery();
}

// The discovery object lives on the discovery thread, so it is stopped and deleted there, in
// that order, after whatever it was asked before. A thread that ends first still deletes it as
// it finishes (and the discovery's destructor stops the scan). Its connections with the
// controller are cut here first, so that its destruction never touches the controller.
void BleDiscoveryController::releaseDiscovery()
{
    if (!discovery)
        return;
    emit scanStopRequested();
    disconnect(this, nullptr, discovery, nullptr);
    disconnect(discovery, nullptr, this, nullptr);
    discovery->releaseFromOtherThread();
    discovery = nullptr;
}
