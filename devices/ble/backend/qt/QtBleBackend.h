/*
 * Declares a factory without state of its own; it keeps the base class's null world(), as no
 * simulation is behind it.
 */
#pragma once

#include "devices/ble/backend/BleBackend.h"

// The machine's Bluetooth radio through Qt Bluetooth.
class QtBleBackend : public BleBackend
{
public:
    QString name() const override { return QStringLiteral("qt"); }
    BleScanner *createScanner(QObject *parent = nullptr) override;
    BleCentral *createCentral(const QBluetoothDeviceInfo &device, QObject *parent = nullptr) override;
};
