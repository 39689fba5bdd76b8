#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/AppHelper.h"
#include "toolkit/net/ServiceConfig.h"
#include "toolkit/net/VersionChecker.h"

#include "stubs/MakerServicesStub.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>

// The checker is one object for the whole process, so the slots below run as one story: blocking
// checks first, then the asynchronous ones, whose address is fixed by the first of them.
namespace {

constexpr int TimeoutMs = 1500;
const QString VersionPath = QStringLiteral("/downloads/version.php");

VersionInfo offered()
{
    VersionInfo info;
    info.valid = true;
    info.version = QStringLiteral("1.3.0");
    info.date = QStringLiteral("2024-05-20");
    info.link = QStringLiteral("http://127.0.0.1/downloads/Tavlix-1.3.0.exe");
    info.changelog = QStringLiteral("Faster spectra.\nFixed recording pauses.");
    info.info = QStringLiteral("Recommended update.");
    return info;
}

QString describe(const VersionInfo &info)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(info.valid)
        .arg(info.version, info.date)
        .arg(info.critical)
        .arg(info.link, info.changelog, info.info);
}

} // namespace

class VersionCheckTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MakerServicesStub> m_stub;

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Tavlix"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.6.0"));
        m_stub = std::make_unique<MakerServicesStub>();
        QVERIFY(m_stub->isRunning());
        ServiceConfig::setRequestTimeoutMs(TimeoutMs);
    }

    void init()
    {
        m_stub->clearRequests();
        QVERIFY(m_stub->reset());
    }

    void parseAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("full") << QByteArray(R"({"valid":true,"version":"1.3.0","date":"2024-05-20","critical":true,
                                               "link":"L","changelog":"C","info":"I"})")
                              << "1|1.3.0|2024-05-20|1|L|C|I";
        QTest::newRow("partial") << QByteArray(R"({"valid":true,"version":"1.3.0","critical":false})")
                                 << "1|1.3.0||0|||";
        QTest::newRow("wrong types") << QByteArray(R"({"valid":"yes","version":130,"critical":1})") << "0|||0|||";
        QTest::newRow("array") << QByteArray("[true]") << "0|||0|||";
        QTest::newRow("not JSON") << QByteArray("<html>") << "0|||0|||";
    }

    void parseAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        QCOMPARE(describe(VersionChecker::parseVersionInfo(answer)), expected);
    }

    void requestAddressEncodesEveryValue()
    {
        VersionChecker::baseUrl = m_stub->baseAddress() + VersionPath;
        QCOMPARE(VersionChecker::fetchUrl(QStringLiteral("Tav lix"), QStringLiteral("1.2+beta"), QStringLiteral("ru_RU")),
                 m_stub->baseAddress() + VersionPath + QStringLiteral("?app=Tav%20lix&version=1.2%2Bbeta&locale=ru_RU&platform=")
                     + AppHelper::OS());

        // Without an address of its own the checker asks the repository host.
        VersionChecker::baseUrl.clear();
        ServiceConfig::setBaseAddress(ServiceConfig::Service::Repository, m_stub->baseAddress());
        QVERIFY(VersionChecker::fetchUrl("a", "b", "c").startsWith(m_stub->baseAddress() + QStringLiteral("/repo/version.php?app=a&")));
    }

    void blockingCheckWithoutAddressSendsNothing()
    {
        VersionChecker::baseUrl.clear();
        ServiceConfig::setBaseAddress(ServiceConfig::Service::Repository, QString());
        GlobalConsole::freeData();
        QSignalSpy found(VersionChecker::Instance(), &VersionChecker::versionFound);
        QCOMPARE(describe(VersionChecker::findNewVersion(QStringLiteral("ru_RU"))), describe(VersionInfo()));
        QVERIFY(m_stub->requests().isEmpty());
        QVERIFY(GlobalConsole::currentText().contains(QStringLiteral("HTTP request not sent, no service address: /repo/version.php")));
        QCOMPARE(found.count(), 0);
    }

    void blockingCheckStoresGoodAnswersOnly()
    {
        VersionChecker::baseUrl = m_stub->baseAddress() + VersionPath;
        QSignalSpy found(VersionChecker::Instance(), &VersionChecker::versionFound);
        QCOMPARE(describe(VersionChecker::findNewVersion(QStringLiteral("Tavlix"), QStringLiteral("1.2.6"),
                                                         QStringLiteral("en_US"))),
                 describe(offered()));
        QCOMPARE(describe(VersionChecker::LastVersion()), describe(offered()));
        const QList<QJsonObject> requests = m_stub->requests(VersionPath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).value("query").toString(),
                 QStringLiteral("app=Tavlix&version=1.2.6&locale=en_US&platform=") + AppHelper::OS());

        // A stalled service: an empty result after the time-out, and the last answer is kept.
        QVERIFY(m_stub->setMode(VersionPath, QStringLiteral("never")));
        QCOMPARE(describe(VersionChecker::findNewVersion(QStringLiteral("en_US"))), describe(VersionInfo()));
        QCOMPARE(describe(VersionChecker::LastVersion()), describe(offered()));
        QCOMPARE(found.count(), 0);
    }

    void asynchronousAndPeriodicChecks()
    {
        VersionChecker::baseUrl = m_stub->baseAddress() + VersionPath;
        QSignalSpy found(VersionChecker::Instance(), &VersionChecker::versionFound);
        QCOMPARE(VersionChecker::CheckPeriodSeconds(), 0);

        // On: one check at once, period at least 5 s; a second check within 5 s is skipped, and
        // switching on again changes nothing.
        VersionChecker::StartChecking(true, 2);
        VersionChecker::FindNewVersionAsync();
        VersionChecker::StartChecking(true, 600);
        QCOMPARE(VersionChecker::CheckPeriodSeconds(), 5);
        QTRY_COMPARE_WITH_TIMEOUT(found.count(), 1, 30000);
        QCOMPARE(describe(found.at(0).at(0).value<VersionInfo>()), describe(offered()));
        QList<QJsonObject> requests = m_stub->requests(VersionPath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).value("query").toString(),
                 QStringLiteral("app=Tavlix&version=1.2.6&locale=%1&platform=%2")
                     .arg(QLocale::system().name(), AppHelper::OS()));

        // The address stays that of the first check.
        VersionChecker::baseUrl = m_stub->baseAddress() + QStringLiteral("/other/version.php");

        // The next period meets a stalled service, the one after it junk: neither is reported,
        // and the last answer stays.
        QVERIFY(m_stub->setMode(VersionPath, QStringLiteral("never")));
        QTRY_COMPARE_WITH_TIMEOUT(m_stub->requests(VersionPath).size(), 2, 30000);
        QVERIFY(m_stub->setMode(VersionPath, QStringLiteral("junk")));
        QTRY_COMPARE_WITH_TIMEOUT(m_stub->requests(VersionPath).size(), 3, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(GlobalConsole::currentText().count(QStringLiteral("Version check failed")), 2, 30000);
        QCOMPARE(found.count(), 1);
        QCOMPARE(describe(VersionChecker::LastVersion()), describe(offered()));
        requests = m_stub->requests();
        QCOMPARE(requests.size(), 3);
        for (int i = 1; i < requests.size(); ++i) {
            const double gap = requests.at(i).value("time").toDouble() - requests.at(i - 1).value("time").toDouble();
            // Never early; late on a loaded machine, but a skipped period would make it 10 s.
            QVERIFY2(gap > 4.5 && gap < 9.5, qPrintable(QString::number(gap)));
        }

        // Off stops the period; on again checks at once (5 s after the last check) and reports
        // an answer without a version.
        VersionChecker::StartChecking(false, 600);
        QCOMPARE(VersionChecker::CheckPeriodSeconds(), 0);
        QVERIFY(m_stub->setMode(VersionPath, QStringLiteral("body"), {{"body", "{\"valid\":false}"}}));
        QTest::qWait(5200);
        QCOMPARE(m_stub->requests(VersionPath).size(), 3);
        VersionChecker::StartChecking(true, 600);
        QCOMPARE(VersionChecker::CheckPeriodSeconds(), 600);
        QTRY_COMPARE_WITH_TIMEOUT(found.count(), 2, 30000);
        QCOMPARE(describe(VersionChecker::LastVersion()), describe(VersionInfo()));
        QCOMPARE(m_stub->requests(VersionPath).size(), 4);
        VersionChecker::StartChecking(false, 600);
    }

    // The period's ticks are never held off by the period's own previous check: a tick that
    // comes a little early after a late one would otherwise skip a whole period. With the
    // timer at 1 s, closer than the 5 s hold-off, every tick still sends its check.
    void periodTicksAreNeverHeldOff()
    {
        VersionChecker::StartChecking(true, 5);
        auto *timer = VersionChecker::Instance()->findChild<QTimer *>();
        QVERIFY(timer);
        timer->setInterval(1000);
        QTRY_VERIFY_WITH_TIMEOUT(m_stub->requests(VersionPath).size() >= 5, 30000);
        VersionChecker::StartChecking(false, 600);
        const QList<QJsonObject> requests = m_stub->requests(VersionPath);
        for (int i = 1; i < requests.size(); ++i) {
            const double gap = requests.at(i).value("time").toDouble() - requests.at(i - 1).value("time").toDouble();
            QVERIFY2(gap < 4.5, qPrintable(QStringLiteral("check %1 came %2 s after the one before").arg(i).arg(gap)));
        }
    }
};

QTEST_GUILESS_MAIN(VersionCheckTest)
#include "tst_versioncheck.moc"
