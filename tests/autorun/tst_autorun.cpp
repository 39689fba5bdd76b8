#include "toolkit/platform/AutorunHelper.h"

#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString entryFile(const QString &name)
{
    return AutorunHelper::autostartFolder() + QLatin1Char('/') + name + QStringLiteral(".desktop");
}

QJsonObject readEntry(const QString &name)
{
    const TestSupport::ProcessResult result =
        TestSupport::runReference(QStringLiteral("desktop_entry.py"), {entryFile(name)});
    if (result.exitCode != 0)
        qWarning() << result.err;
    return QJsonDocument::fromJson(result.out).object();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class AutorunTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_folder;

    QString program(const QString &relative)
    {
        const QString path = m_folder.filePath(relative);
        return writeFile(path, "#!/bin/sh\n") ? path : QString();
    }

private slots:
    void initTestCase()
    {
        // The headless runner gives every test a fresh configuration folder; never touch a real one.
        QVERIFY(AutorunHelper::autostartFolder().startsWith(QDir::homePath() + QLatin1Char('/')));
    }

    void entryStartsThisProgram_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("execLine");
        const QString base = m_folder.path();
        QTest::newRow("plain") << "Tavlix" << "\"" + base + "/Tavlix\"";
        QTest::newRow("blank in folder") << "my apps/Tavlix" << "\"" + base + "/my apps/Tavlix\"";
        // Inside quotes "$" is escaped, "%" doubled, and the backslash of the escape doubled again.
        QTest::newRow("reserved characters") << "a$b%c/Tool" << "\"" + base + "/a\\\\$b%%c/Tool\"";
    }

    void entryStartsThisProgram()
    {
        QFETCH(QString, relative);
        QFETCH(QString, execLine);
        const QString path = program(relative);
        QVERIFY(!path.isEmpty());
        AutorunHelper helper(path);
        QCOMPARE(helper.path(), path);
        QVERIFY(helper.isPathValid());
        QVERIFY(!helper.isValid());
        QVERIFY(!helper.isInAutoRun());

        QVERIFY(helper.setInAutorun(true));
        QVERIFY(helper.isInAutoRun());
        QVERIFY(AutorunHelper::isAppInAutorun(path));
        const QJsonObject entry = readEntry(helper.name());
        QCOMPARE(entry.value("Type").toString(), QStringLiteral("Application"));
        QCOMPARE(entry.value("Exec").toString(), execLine);

        QVERIFY(helper.setInAutorun(false));
        QVERIFY(!QFile::exists(entryFile(helper.name())));
        QVERIFY(!helper.isValid());
    }

    void entryOfAnotherProgramIsValidButNotOurs()
    {
        const QString path = program(QStringLiteral("Tavlix"));
        AutorunHelper helper(path);
        QCOMPARE(helper.value(), QLatin1Char('"') + path + QLatin1Char('"'));
        QVERIFY(writeFile(entryFile(QStringLiteral("Tavlix")),
                          "[Desktop Entry]\nType=Application\nExec=/opt/elsewhere/Tavlix\n"));
        QVERIFY(helper.isValid());
        QVERIFY(!helper.isInAutoRun());
        QCOMPARE(helper.settingsValue().toString(), QStringLiteral("/opt/elsewhere/Tavlix"));
        // An Exec key of another group does not count.
        QVERIFY(writeFile(entryFile(QStringLiteral("Tavlix")),
                          "[Desktop Action x]\nExec=" + helper.value().toUtf8() + "\n"));
        QVERIFY(!helper.isValid());
        QVERIFY(AutorunHelper::setAppInAutorun(path, false));
    }

    void missingProgramIsNeverWritten()
    {
        const QString path = m_folder.filePath(QStringLiteral("NotThere"));
        AutorunHelper helper(path);
        QCOMPARE(helper.path(), path);
        QVERIFY(helper.value().isEmpty());
        QVERIFY(!helper.setInAutorun(true));
        QVERIFY(!helper.setInAutorun(false));
        QVERIFY(!QFile::exists(entryFile(QStringLiteral("NotThere"))));
    }

    void switchingOffAnAbsentEntry()
    {
        QVERIFY(AutorunHelper::setAppInAutorun(program(QStringLiteral("Quiet")), false));
    }

    void withoutHelperExecutable()
    {
        const QString path = program(QStringLiteral("Helper"));
        QVERIFY(AutorunHelper::setAppInAutorunUsingExe(path, true, false));
        QVERIFY(AutorunHelper::isAppInAutorun(path));
        QVERIFY(AutorunHelper::setAppInAutorunUsingExe(path, false, false));
        QVERIFY(!AutorunHelper::isAppInAutorun(path));
    }

    void thisProgram()
    {
        QVERIFY(!AutorunHelper::isThisAppInAutorun());
        QVERIFY(AutorunHelper::setThisAppInAutorun(true));
        QVERIFY(AutorunHelper::isThisAppInAutorun());
        QVERIFY(AutorunHelper::setThisAppInAutorunUsingExe(false));
        QVERIFY(!AutorunHelper::isThisAppInAutorun());
    }
};

QTEST_GUILESS_MAIN(AutorunTest)
#include "tst_autorun.moc"
