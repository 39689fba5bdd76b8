#pragma once

#include "devices/ble/backend/BleScanner.h"

// Scanner over QBluetoothDeviceDiscoveryAgent, low-energy method only. The agent is made by the
// first start(), on the scanner's thread.
class QtBleScanner : public BleScanner
{
    Q_OBJECT
public:
    explicit QtBleScanner(QObject *parent = nullptr);

    void start(int timeoutMs) override;
    void stop() override;
    bool isActive() const override;
    QString errorString() const override;

private:
    QBluetoothDeviceDiscoveryAgent *m_agent = nullptr;
};
