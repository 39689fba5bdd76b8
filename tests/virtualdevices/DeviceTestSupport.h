#pragma once

#include "devices/KorvantisDevice.h"

#include <QMetaObject>
#include <QSignalSpy>
#include <QVector>
#include <QtTest>

// A clock the test moves by hand; devices read it through KorvantisDevice::setClock.
struct ManualClock {
    qint64 now = 1700000000000;
    KorvantisDevice::Clock function()
    {
        return [this] { return now; };
    }
};

using Block = QVector<QVector<float>>;

// Runs one timer tick of a virtual device by hand and returns the block it emitted (none: empty).
inline Block tickDevice(QObject *device, QSignalSpy &dataSpy)
{
    const int before = dataSpy.count();
    QMetaObject::invokeMethod(device, "onDataTimer", Qt::DirectConnection);
    if (dataSpy.count() == before)
        return {};
    return dataSpy.last().at(0).value<Block>();
}

// Samples per channel of a block (0 for none).
inline int blockLength(const Block &block) { return block.isEmpty() ? 0 : block.first().size(); }
