#include "VirtualDevicesTest.h"

#include <QMetaType>
#include <QVector>
#include <QtTest>

void VirtualDevicesTest::initTestCase()
{
    // Blocks travel through dataReady; the spies need the type known by id.
    qRegisterMetaType<QVector<QVector<float>>>();
}

QTEST_GUILESS_MAIN(VirtualDevicesTest)
