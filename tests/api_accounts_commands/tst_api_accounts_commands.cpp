// usermanage without the program: the discovery names of "allow", and the login throttle under
// simultaneous calls.
#include "api/commands/AccountCommands.h"
#include "devices/ble/BleDiscovery.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

// Calls UserManage directly, built with null arguments, and checks its replies and side effects.
// The allow rows share the static BleDiscovery::ALLOWEDDEVICES, so the test presets that list
// before each command and reads it back afterwards. The throttle tests pass their own stamp to
// passThrottle, first with fixed times on one thread, then from twenty threads at once.
class AccountCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void allowSetsDiscoveryNames_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("two names") << QStringLiteral("dev=abc;def") << QStringList{"abc", "def"};
        QTest::newRow("empty pieces kept") << QStringLiteral("dev=abc;;x") << QStringList{"abc", "", "x"};
        QTest::newRow("without dev nothing changes") << QString() << QStringList{"kept"};
    }
    void allowSetsDiscoveryNames()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, names);
        BleDiscovery::ALLOWEDDEVICES.set({QStringLiteral("kept")});
        // The reply must name the action as "allow", trimmed and in lower case.
        QMap<QString, QString> args{{QStringLiteral("action"), QStringLiteral(" Allow")}};
        // Cut at the first '=': "dev=abc;def" gives the key dev and the value abc;def. An empty
        // query adds no dev key, so the preset list must survive.
        if (!query.isEmpty())
            args.insert(query.section('=', 0, 0), query.section('=', 1));
        UserManage command(nullptr, nullptr);
        QJsonObject result;
        QVERIFY(!command.processCommand(Referrer::Http, result, args));
        QCOMPARE(result, QJsonObject({{"action", "allow"}}));
        QCOMPARE(BleDiscovery::ALLOWEDDEVICES.get(), names);
    }

    void throttleNeedsTwoSeconds_data()
    {
        QTest::addColumn<qint64>("last");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<bool>("passes");
        QTest::newRow("first call") << qint64(0) << qint64(1700000000000) << true;
        QTest::newRow("1 s later") << qint64(1000) << qint64(2000) << false;
        QTest::newRow("1999 ms later") << qint64(1000) << qint64(2999) << false;
        // 3000 - 1000 is exactly 2000 and passes, while 1999 is refused: the limit itself is
        // enough.
        QTest::newRow("2000 ms later") << qint64(1000) << qint64(3000) << true;
    }
    void throttleNeedsTwoSeconds()
    {
        QFETCH(qint64, last);
        QFETCH(qint64, now);
        QFETCH(bool, passes);
        std::atomic<qint64> stamp{last};
        QCOMPARE(UserManage::passThrottle(stamp, now), passes);
        // A refused call must leave the stamp alone, or steady retries would keep pushing the wait
        // forward.
        QCOMPARE(stamp.load(), passes ? now : last);
    }

    void simultaneousCallsPassOnce()
    {
        // Twenty threads released together, many rounds: each round exactly one passes.
        for (int round = 1; round <= 50; ++round) {
            std::atomic<qint64> stamp{0};
            std::atomic<int> ready{0};
            std::atomic<int> passed{0};
            const qint64 now = round * 10000;
            std::vector<std::thread> threads;
            for (int i = 0; i < 20; ++i) {
                threads.emplace_back([&, i] {
                    ++ready;
                    while (ready.load() < 20)
                        std::this_thread::yield();
                    // The times differ by up to 2 ms, so a late thread can meet a stamp ahead of
                    // its own time, such as 10002 against 10000, and must still be refused.
                    if (UserManage::passThrottle(stamp, now + (i % 3)))
                        ++passed;
                });
            }
            for (std::thread &thread : threads)
                thread.join();
            QCOMPARE(passed.load(), 1);
        }
    }
};

QTEST_GUILESS_MAIN(AccountCommandsTest)
#include "tst_api_accounts_commands.moc"
