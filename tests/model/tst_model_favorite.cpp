/*
 * Checks the automatic start of a favorite device. setFavoriteDevice() arms the model, a matching
 * deviceFound from the core starts a countdown from 5, and at 0 the device is started, which shows
 * in the calls kept by RecordingEngineLink. A cancelled countdown reports -1. The tests emit the
 * core's signals themselves and mostly wait with QTRY macros, which keep the event loop running
 * until the model has reacted.
 */
#include "ModelTest.h"
#include "RecordingEngineLink.h"

#include <QSignalSpy>
#include <QtTest>

#include "app/model/KorvantisModel.h"
#include "app/settings/KorvantisSettings.h"
#include "core/engine/CortexCore.h"
#include "toolkit/console/GlobalConsole.h"

namespace {

DeviceInfo device(const QString &name)
{
    DeviceInfo info;
    info.name = name;
    info.model = QStringLiteral("Virtual");
    return info;
}

// Collects the first argument of each recorded signal in order, which for favoriteDeviceTimeout is
// the number of seconds left.
QList<int> values(const QSignalSpy &spy)
{
    QList<int> seconds;
    for (const QList<QVariant> &emission : spy)
        seconds << emission.first().toInt();
    return seconds;
}

} // namespace

void ModelTest::favoriteCountdownStartsDevice()
{
    const std::unique_ptr<KorvantisModel> model = makeModel();
    QSignalSpy changed(model.get(), &KorvantisModel::favoriteDeviceChanged);
    QSignalSpy timeout(model.get(), &KorvantisModel::favoriteDeviceTimeout);
    QSignalSpy console(GlobalConsole::Instance(), &GlobalConsole::newEntry);

    model->setFavoriteDevice(QStringLiteral("GeneratorDevice"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toString(), QStringLiteral("GeneratorDevice"));
    QCOMPARE(model->favoriteDevice(), QStringLiteral("GeneratorDevice"));
    QVERIFY(timeout.isEmpty()); // nothing found yet, nothing counting

    // The call list is static and shared, so it is emptied to count only what follows.
    RecordingEngineLink::calls().clear();
    emit model->core()->deviceFound(device(QStringLiteral("Other")));
    emit model->core()->deviceFound(device(QStringLiteral("GeneratorDevice")));
    QTRY_COMPARE_WITH_TIMEOUT(model->favoriteCountdown(), KorvantisModel::FavoriteCountdownSeconds, 30000);
    QCOMPARE(model->foundDevices().size(), 2);
    // The starting value 5 is not signalled; the first signal comes with 4, which makes five
    // signals down to 0.
    QVERIFY(timeout.isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(timeout.count(), 5, 30000);
    QCOMPARE(values(timeout), (QList<int>{4, 3, 2, 1, 0}));
    // The full list is compared, so starting "Other", found first, would fail as well.
    QCOMPARE(callsNamed(QStringLiteral("startDevice")), QStringList{QStringLiteral("startDevice(GeneratorDevice,0,-1)")});
    bool announced = false;
    // Only the end of each console line is compared, so text in front of the message does not
    // matter.
    for (const QList<QVariant> &line : console)
        announced |= line.first().toString().endsWith(QStringLiteral("Starting deviceGeneratorDevice"));
    QVERIFY(announced);
}

void ModelTest::favoriteNotArmedAgain()
{
    const std::unique_ptr<KorvantisModel> model = makeModel();
    model->setFavoriteDevice(QStringLiteral("Belt"));
    emit model->core()->deviceFound(device(QStringLiteral("Belt")));
    QTRY_COMPARE_WITH_TIMEOUT(model->favoriteCountdown(), 5, 30000);
    model->manualCancelFavoriteDeviceAutoStart();
    // A cancelled countdown reads -1, not 0.
    QCOMPARE(model->favoriteCountdown(), -1);

    // A later search finds it again: no countdown, the model is not armed any more.
    emit model->core()->deviceSearchStarted();
    emit model->core()->deviceFound(device(QStringLiteral("Belt")));
    QTRY_COMPARE_WITH_TIMEOUT(model->foundDevices().size(), 1, 30000);
    QCOMPARE(model->favoriteCountdown(), -1);

    // Choosing it anew arms again and counts at once for the device already found.
    model->setFavoriteDevice(QString());
    QSignalSpy timeout(model.get(), &KorvantisModel::favoriteDeviceTimeout);
    // The empty name set before is needed, because setting the same name twice in a row does
    // nothing.
    model->setFavoriteDevice(QStringLiteral("Belt"));
    // Compared without waiting: for a device already in the list the countdown starts inside
    // setFavoriteDevice().
    QCOMPARE(model->favoriteCountdown(), 5);
    QCOMPARE(values(timeout), QList<int>{-1}); // the stopped timer of the first countdown says so
    // Ends the countdown, so that it does not run on to a device start.
    model->manualCancelFavoriteDeviceAutoStart();
}

void ModelTest::favoriteChosenAfterDiscovery()
{
    const std::unique_ptr<KorvantisModel> model = makeModel();
    model->setFavoriteDevice(QStringLiteral("First"));
    emit model->core()->deviceFound(device(QStringLiteral("First")));
    emit model->core()->deviceFound(device(QStringLiteral("Second")));
    QTRY_COMPARE_WITH_TIMEOUT(model->foundDevices().size(), 2, 30000);
    // Finding "Second" does not disturb the countdown that belongs to "First".
    QCOMPARE(model->favoriteCountdown(), 5);

    // A second choice stops the first countdown and starts its own for the found device.
    QSignalSpy timeout(model.get(), &KorvantisModel::favoriteDeviceTimeout);
    RecordingEngineLink::calls().clear();
    model->setFavoriteDevice(QStringLiteral("Second"));
    QCOMPARE(values(timeout), QList<int>{-1});
    // Six signals: the -1 of the stopped countdown, then 4, 3, 2, 1 and 0 of the new one.
    QTRY_COMPARE_WITH_TIMEOUT(timeout.count(), 6, 30000);
    // "First" is never started, although its countdown began earlier.
    QCOMPARE(callsNamed(QStringLiteral("startDevice")), QStringList{QStringLiteral("startDevice(Second,0,-1)")});

    // The same name again does nothing.
    timeout.clear();
    model->setFavoriteDevice(QStringLiteral("Second"));
    QVERIFY(timeout.isEmpty());
}

void ModelTest::favoriteCancels()
{
    const std::unique_ptr<KorvantisModel> model = makeModel();
    QSignalSpy timeout(model.get(), &KorvantisModel::favoriteDeviceTimeout);
    // No countdown yet: neither a manual cancel nor a search start says anything.
    model->manualCancelFavoriteDeviceAutoStart();
    emit model->core()->deviceSearchStarted();
    // Delivers anything still queued. A waiting macro would not help, since the list is empty from
    // the beginning and it would succeed at once.
    QCoreApplication::processEvents();
    QVERIFY(timeout.isEmpty());
    // A device start always does.
    emit model->core()->deviceStarted();
    // Comes with -1 even though no favorite is chosen and nothing counts.
    QTRY_COMPARE_WITH_TIMEOUT(values(timeout), QList<int>{-1}, 30000);

    model->setFavoriteDevice(QStringLiteral("Belt"));
    emit model->core()->deviceFound(device(QStringLiteral("Belt")));
    QTRY_COMPARE_WITH_TIMEOUT(model->favoriteCountdown(), 5, 30000);
    // Removes the earlier -1, so the next one can only come from the search start.
    timeout.clear();
    emit model->core()->deviceSearchStarted();
    QTRY_COMPARE_WITH_TIMEOUT(values(timeout), QList<int>{-1}, 30000);
    // A search start also empties the list of found devices.
    QVERIFY(model->foundDevices().isEmpty());
}

void ModelTest::runningDeviceStartsNoCountdown()
{
    const std::unique_ptr<KorvantisModel> model = makeModel();
    emit model->core()->deviceFound(device(QStringLiteral("Headset")));
    QTRY_COMPARE_WITH_TIMEOUT(model->foundDevices().size(), 1, 30000);
    // runningDevice() returns a reference, so the test can set the device that the model then
    // reports as current.
    RecordingEngineLink::runningDevice() = device(QStringLiteral("Headset"));
    QCOMPARE(model->currentDeviceName(), QStringLiteral("Headset"));
    QSignalSpy timeout(model.get(), &KorvantisModel::favoriteDeviceTimeout);
    model->setFavoriteDevice(QStringLiteral("Headset"));
    // A found device would normally count from 5 at once. As this one already runs, the value is 0
    // and no signal is sent, not even the -1 of a cancel.
    QCOMPARE(model->favoriteCountdown(), 0);
    QVERIFY(timeout.isEmpty());
}
