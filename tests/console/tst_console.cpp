#include "toolkit/console/GlobalConsole.h"

#include <QSignalSpy>
#include <QtTest>

class ConsoleTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { GlobalConsole::freeData(); }

    void writeLineStoresTimeAndText()
    {
        QSignalSpy spy(GlobalConsole::Instance(), &GlobalConsole::newEntry);
        const QDateTime at(QDate(2024, 3, 1), QTime(14, 3, 7, 215));
        GlobalConsole::writeLine(QStringLiteral("START DEVICE SEARCH"), at);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("14:03:07.215 START DEVICE SEARCH"));
        QCOMPARE(GlobalConsole::currentText(), QStringLiteral("14:03:07.215 START DEVICE SEARCH\r\n"));
    }
};

QTEST_GUILESS_MAIN(ConsoleTest)
#include "tst_console.moc"
