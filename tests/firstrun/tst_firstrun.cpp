// What a newcomer meets in the first minutes, below the level of the whole program: the resources
// the code names, the questions that reach the terminal, the deadlines of the maker's services,
// the keys taken from the environment and the rating of common machines.
#include "app/rating/WindowsSystemInfo.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/AppHelper.h"
#include "toolkit/helpers/ConfiguredKey.h"
#include "toolkit/helpers/DialogSeam.h"
#include "toolkit/helpers/StringScrambler.h"
#include "toolkit/net/HttpHelper.h"
#include "toolkit/net/ServiceConfig.h"
#include "toolkit/net/ServiceDeadline.h"
#include "toolkit/net/VersionChecker.h"
#include "toolkit/platform/ProcessList.h"

#include "common/TestSupport.h"
#include "stubs/MakerServicesStub.h"

#include <QDialog>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <functional>
#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Far below the 30 s a request gets by default, so the time a test waits shows which of the two
// limits ended it.
constexpr int DeadlineMs = 1500;
// Serves both as the path that url() appends to the stub's base address and as the key under which
// the stub is given a mode and asked for its requests, so the spelling must be the same in each
// use.
const QString UpdatePath = QStringLiteral("/http-updates/http-updates.php");
const QString AlgorithmsPath = QStringLiteral("/http-updates/coefs.php");
// Sixteen hexadecimal digits, which fill a 64-bit number exactly when
// scramblerTakesItsKeyFromTheEnvironment() parses them with base 16.
const QByteArray ScramblerKey = "0123456789abcdef";

// What `action` writes to the process's standard error.
QByteArray standardErrorOf(const std::function<void()> &action)
{
    // Works on the file descriptor rather than on a stream object, so output is caught whichever
    // library writes it. If the temporary file cannot be opened, the action does not run and the
    // result is empty.
    QTemporaryFile file;
    if (!file.open())
        return QByteArray();
    // Text buffered before the call must leave now, or it would end up in the file as if the
    // action had written it.
    std::fflush(stderr);
    // Keeps the real standard error open under another number, because the next call closes
    // descriptor 2 before reusing it.
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    action();
    // Anything the action left in the buffer has to reach the file before the descriptor is
    // switched back.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // Duplicated descriptors share one file offset, which now stands behind the captured text.
    file.seek(0);
    return file.readAll();
}

// Resource paths written as literals in the program's sources (not in its tests).
QStringList resourcePathsInTheCode()
{
    // The last character may not be a slash, so a bare ":/" or a prefix such as ":/Images/" that
    // is completed at run time is not taken for a resource. From ":/Images/translate.svg" the
    // group captures Images/translate.svg, and the loop below puts the ":/" back.
    static const QRegularExpression literal(QStringLiteral("\":/([^\"<>\\s]*[^\"/<>\\s])\""));
    QStringList paths;
    for (const char *folder : {"toolkit", "app", "devices", "core", "records", "classifier", "api", "desktop"}) {
        QDirIterator files(TestSupport::sourcePath(QString::fromLatin1(folder)), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            // Unreadable files are passed over silently, as are folders without matching files.
            // The caller guards against an empty scan by asking for icons it knows to be named.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            auto matches = literal.globalMatch(QString::fromUtf8(file.readAll()));
            while (matches.hasNext())
                paths << QStringLiteral(":/") + matches.next().captured(1);
        }
    }
    paths.removeDuplicates();
    return paths;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration: initTestCase() once, then
// init() before each test function and again before each row that a function's _data slot
// supplies. The tests share one process, and with it the environment, the console text, the
// request time-out and the stub, so what a test changes there lasts until something sets it back.
class FirstRunTest : public QObject
{
    Q_OBJECT
private:
    // Made in initTestCase() and kept for the whole run; url() and the tests use it without
    // checking for null.
    std::unique_ptr<MakerServicesStub> m_stub;

    QString url(const QString &path) const { return m_stub->baseAddress() + path; }

private slots:
    void initTestCase()
    {
        // Before anything makes the process-wide scrambler.
        qputenv(StringScrambler::EnvironmentVariable, ScramblerKey);
        m_stub = std::make_unique<MakerServicesStub>();
        // A failure here makes Qt Test skip the test functions, so none of them runs without a
        // host to talk to.
        QVERIFY(m_stub->isRunning());
    }

    // Restores the shared state, so that a count of requests or a search in the console text
    // concerns the current row alone. The request log is cleared by its own call, since
    // versionCheckEndsAtItsDeadline() counts requests across a reset of the stub.
    void init()
    {
        QVERIFY(m_stub->reset());
        m_stub->clearRequests();
        GlobalConsole::freeData();
        ServiceConfig::setRequestTimeoutMs(ServiceConfig::DefaultRequestTimeoutMs);
    }

    void everyResourceNamedInTheCodeLoads()
    {
        QStringList paths = resourcePathsInTheCode();
        for (const char *icon : {":/Images/translate.svg", ":/Images/antialiasing.png", ":/Images/raw-graphic.png"})
            QVERIFY2(paths.contains(QString::fromLatin1(icon)), icon); // the scan sees the settings' icons
        // Named by composition: ":/" + the application's name + the rest.
        paths << QStringLiteral(":/Tavlix/Images/splash.png") << QStringLiteral(":/Tavlix/http/http.zip");
        for (const QString &path : qAsConst(paths)) {
            QFile file(path);
            // An empty resource counts as missing. For types other than the two below, such as the
            // zip archive, this is the whole check.
            QVERIFY2(file.open(QIODevice::ReadOnly) && file.size() > 0, qPrintable(path + " does not load"));
            if (path.endsWith(QLatin1String(".svg"))) {
                QVERIFY2(QSvgRenderer(path).isValid(), qPrintable(path));
            } else if (path.endsWith(QLatin1String(".png"))) {
                // Decoding the complete image also catches a file that is present but damaged or
                // whose format has no reader.
                QImageReader reader(path);
                QVERIFY2(!reader.read().isNull(), qPrintable(path + ": " + reader.errorString()));
            }
        }
    }

    // The kind selects the AppHelper call in the test. The expected text is the title if there is
    // one, the message, the check box if there is one, and the buttons in brackets, each on its
    // own line.
    void questionsReachTheConsoleAndTheTerminal_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("warning") << 0 << "Cannot start because this app is already running:\nTool.exe\n[OK]";
        QTest::newRow("question") << 1 << "New version\nUpgrade now?\n[Ok] [No]";
        QTest::newRow("check box") << 2 << "Equipment insufficient\nSlow CPU\n[ ] Do not show this message again\n[Ok]";
    }

    void questionsReachTheConsoleAndTheTerminal()
    {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        // Answers in place of a user, so the test does not stand waiting at a window. The answer
        // itself is not looked at.
        DialogSeam::setAnswerer([](QDialog *) { return 0; });
        const QByteArray terminal = standardErrorOf([kind] {
            bool tick = false;
            if (kind == 0)
                AppHelper::warningMessage(QStringLiteral("Cannot start because this app is already running:\nTool.exe"));
            else if (kind == 1)
                AppHelper::confirmDialog(QStringLiteral("New version"), QStringLiteral("Upgrade now?"));
            else
                AppHelper::infoDialogWithCheckBox(QStringLiteral("Equipment insufficient"), QStringLiteral("Slow CPU"),
                                                  QStringLiteral("Do not show this message again"), &tick);
        });
        // Removed before the checks, because a failing QVERIFY2 returns from the function at once
        // and would leave the answerer in place for later tests.
        DialogSeam::setAnswerer(nullptr);
        // Only the part from the blank onwards is compared; whatever the line begins with is left
        // open.
        QVERIFY2(QString::fromLocal8Bit(terminal).contains(QStringLiteral(" waits for an answer in its window: ") + expected),
                 terminal.constData());
        QVERIFY2(GlobalConsole::currentText().contains(QStringLiteral("Waiting for an answer: ") + expected),
                 qPrintable(GlobalConsole::currentText()));
    }

    void childBeforeItsExecIsNoCopy()
    {
        // The web engine starts its helper processes while start-up checks for running copies:
        // between fork and exec such a child bears this program's executable.
        const QString self = QCoreApplication::applicationName();
        // The child never calls exec, so it stays in the state between fork and exec for as long
        // as the test needs it.
        const pid_t child = fork();
        if (child == 0) {
            // Sleeps until the parent's SIGKILL. Should a signal wake it, _exit ends it without
            // running the exit handlers or flushing the buffers it inherited from the parent.
            pause();
            _exit(0);
        }
        // Must come before the kill: a failed fork gives -1, and kill with -1 addresses every
        // process the user may signal.
        QVERIFY(child > 0);
        // Both lists have to be taken while the child is alive. The comparisons wait until it has
        // been killed and reaped, so a failure leaves no stray process behind.
        const QStringList names = ProcfsProcessList().runningImageNames();
        const QStringList copies = AppHelper::findRunningApps({self});
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        // The one entry is this process itself; a count of 2 would mean that the child was listed
        // too. findRunningApps() is expected to leave out the caller as well, hence the empty
        // list.
        QCOMPARE(names.count(self), 1);
        QVERIFY2(copies.isEmpty(), qPrintable(copies.join(QLatin1Char(' '))));
    }

    void startupRequestsShareOneDeadline_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QJsonObject>("options");
        // The row's first value is the stub's mode for the update path and the second holds that
        // mode's options. At 10 s for each of 100000 pieces, the trickle would go on for more than
        // eleven days.
        QTest::newRow("silent host") << "never" << QJsonObject();
        // A byte every 10 s: never silent long enough for a time-out between bytes.
        QTest::newRow("trickling host") << "slow" << QJsonObject{{"chunks", 100000}, {"delay", 10}};
    }

    void startupRequestsShareOneDeadline()
    {
        QFETCH(QString, mode);
        QFETCH(QJsonObject, options);
        QVERIFY(m_stub->send({{"web_version", "9.0.0"}})); // the update is a long archive
        // Only the update path is slowed. The algorithms path still answers normally, so an empty
        // answer from it can only come from the deadline.
        QVERIFY(m_stub->setMode(UpdatePath, mode, options));
        QElapsedTimer waited;
        waited.start();
        {
            // The deadline holds for as long as this object lives, so the braces matter: the first
            // request uses up the 1500 ms, the second finds nothing left, and the request at the
            // end of the test runs after the object is gone.
            ServiceDeadline startup(QStringLiteral("start-up"), DeadlineMs);
            QVERIFY(HttpHelper::get(url(UpdatePath + QStringLiteral("?version=1.0.0&app=Tavlix"))).isEmpty());
            QVERIFY(HttpHelper::get(url(AlgorithmsPath)).isEmpty());
        }
        // Ended by the shared deadline, not by the first request's own time-out (30 s).
        QVERIFY2(waited.elapsed() >= DeadlineMs - 100, qPrintable(QString::number(waited.elapsed())));
        QVERIFY2(waited.elapsed() < ServiceConfig::DefaultRequestTimeoutMs, qPrintable(QString::number(waited.elapsed())));
        // One entry shows that the request did reach the host and was not repeated after its
        // time-out.
        QCOMPARE(m_stub->requests(UpdatePath).size(), 1);
        QVERIFY(m_stub->requests(AlgorithmsPath).isEmpty());
        const QString console = GlobalConsole::currentText();
        // The address is given without its query, so the match holds whatever follows the path in
        // the message.
        QVERIFY(console.contains(QStringLiteral("HTTP request timed out: ") + url(UpdatePath)));
        QVERIFY(console.contains(QStringLiteral("HTTP request not sent, the time for the services during start-up is up: ")
                                 + url(AlgorithmsPath)));
        // Past the start-up, requests go out again.
        QVERIFY(!HttpHelper::get(url(AlgorithmsPath)).isEmpty());
    }

    void innerDeadlineCannotOutlastTheRequestDeadline()
    {
        ServiceConfig::setRequestTimeoutMs(700);
        ServiceDeadline outer(QStringLiteral("outer"), 60000);
        // The smaller of the two limits counts: min(60000, 700) is 700. Equality can be asked for
        // because the few milliseconds already gone from the outer 60000 do not bring it near 700.
        QCOMPARE(ServiceDeadline::allowedMs(), 700);
        {
            ServiceDeadline inner(QStringLiteral("inner"), 300);
            // Not an equality, since the 300 ms have been running since the line above.
            QVERIFY(ServiceDeadline::allowedMs() <= 300);
            QCOMPARE(ServiceDeadline::purpose(), QStringLiteral("inner"));
        }
        // Leaving the inner scope makes the outer deadline the current one again.
        QCOMPARE(ServiceDeadline::purpose(), QStringLiteral("outer"));
    }

    void versionCheckEndsAtItsDeadline()
    {
        // No ServiceDeadline is opened in this test, so the request time-out alone limits the
        // check.
        ServiceConfig::setRequestTimeoutMs(DeadlineMs);
        VersionChecker::baseUrl = url(QStringLiteral("/downloads/version.php"));
        QVERIFY(m_stub->setMode(QStringLiteral("/downloads/version.php"), QStringLiteral("slow"),
                                {{"chunks", 100000}, {"delay", 10}}));
        // Set up before the check starts, so that no signal can be missed.
        QSignalSpy found(VersionChecker::Instance(), &VersionChecker::versionFound);
        VersionChecker::FindNewVersionAsync();
        // The trickle never ends by itself: only the deadline ends the check.
        QTRY_VERIFY_WITH_TIMEOUT(GlobalConsole::currentText().contains(QStringLiteral("Version check failed")), 120000);
        QVERIFY(found.isEmpty());
        // The checker is free again: once the host answers, the next check gets through.
        QVERIFY(m_stub->reset());
        // The comma operator asks for a check at each poll and then looks at the spy, so a request
        // made while the checker is still busy is made up for by a later poll.
        QTRY_VERIFY_WITH_TIMEOUT((VersionChecker::FindNewVersionAsync(), found.size() == 1), 30000);
        // The trickled check and the one that got through. Calls made while a check was running
        // must not have added requests of their own.
        QCOMPARE(m_stub->requests(QStringLiteral("/downloads/version.php")).size(), 2);
    }

    void keysFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("complaint");
        // Sixteen bytes, written as 32 digits.
        const QByteArray bytes = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        QTest::newRow("hexadecimal") << QByteArray("00112233445566778899aabbccddeeff") << bytes << false;
        QTest::newRow("capitals and blanks") << QByteArray(" 00112233445566778899AABBCCDDEEFF\n") << bytes << false;
        // A null array stands for a variable that is not set; this gives no key but, unlike a
        // malformed value, no complaint either.
        QTest::newRow("unset") << QByteArray() << QByteArray() << false;
        // Thirty digits, one byte short of the key.
        QTest::newRow("too short") << QByteArray("00112233445566778899aabbccddee") << QByteArray() << true;
        // Has the full 32 characters, so a check of the length alone would let it pass.
        QTest::newRow("not hexadecimal") << QByteArray("zz112233445566778899aabbccddeeff") << QByteArray() << true;
    }

    void keysFromTheEnvironment()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, key);
        QFETCH(bool, complaint);
        const char *variable = "TAVLIX_TEST_KEY";
        if (text.isNull())
            qunsetenv(variable);
        else
            qputenv(variable, text);
        // The length is asked for in bytes; the complaint below speaks of digits, two for each
        // byte.
        QCOMPARE(ConfiguredKey::fromEnvironment(variable, 16), key);
        const QString console = GlobalConsole::currentText();
        QCOMPARE(console.contains(QStringLiteral("TAVLIX_TEST_KEY is not 32 hexadecimal digits")), complaint);
        // These digits occur in each row that sets the variable, so this shows that the key's text
        // is not written to the console, not even when it is rejected.
        QVERIFY(!console.contains(QStringLiteral("112233")));
        qunsetenv(variable);
    }

    void scramblerTakesItsKeyFromTheEnvironment()
    {
        // Built directly from the number, while Instance() takes its key from the variable set in
        // initTestCase(). The text survives the round trip only if both arrive at the same key.
        StringScrambler configured(ScramblerKey.toULongLong(nullptr, 16));
        const QString stored = StringScrambler::Instance().scramble(QStringLiteral("stored users"));
        QCOMPARE(configured.unscramble(stored), QStringLiteral("stored users"));
    }

    void commonMachinesAreRated_data()
    {
        QTest::addColumn<QString>("processor");
        QTest::addColumn<int>("mark"); // 0: any mark
        // As CPUID gives the brand.
        QTest::newRow("this sort of cloud machine") << "Intel(R) Xeon(R) Processor" << 8000;
        QTest::newRow("cloud machine, generic brand") << "Intel(R) Xeon(R) CPU @ 2.20GHz" << 8000;
        // Xeons without a row of their own share the mark 8000, whether or not the brand names a
        // model.
        QTest::newRow("unlisted Xeon") << "Intel(R) Xeon(R) Gold 6230 CPU @ 2.10GHz" << 8000;
        // Guards the order of precedence: the shared Xeon mark must not replace the 7870 of a
        // listed model.
        QTest::newRow("listed Xeon keeps its row") << "Intel(R) Xeon(R) CPU E5-2670 0 @ 2.60GHz" << 7870;
        QTest::newRow("listed EPYC keeps its row") << "AMD EPYC 7763 64-Core Processor" << 87767;
        // From here on the exact mark is left open, and the test asks only that there is one above
        // zero.
        QTest::newRow("KVM, AMD") << "AMD EPYC Processor" << 0;
        QTest::newRow("KVM, default") << "Common KVM processor" << 0;
        QTest::newRow("QEMU") << "QEMU Virtual CPU version 2.5+" << 0;
        QTest::newRow("KVM, Intel model") << "Intel Core Processor (Skylake, IBRS)" << 0;
        QTest::newRow("12th generation") << "12th Gen Intel(R) Core(TM) i5-12400" << 0;
        QTest::newRow("13th generation") << "13th Gen Intel(R) Core(TM) i7-13700" << 0;
        QTest::newRow("laptop") << "11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz" << 0;
        QTest::newRow("Core Ultra") << "Intel(R) Core(TM) Ultra 7 155H" << 0;
        QTest::newRow("small PC") << "Intel(R) N100" << 0;
        QTest::newRow("Ryzen laptop") << "AMD Ryzen 5 5500U with Radeon Graphics" << 0;
        QTest::newRow("Ryzen desktop") << "AMD Ryzen 5 7600 6-Core Processor" << 0;
    }

    void commonMachinesAreRated()
    {
        QFETCH(QString, processor);
        QFETCH(int, mark);
        // Without adapters, so only the rating of the processor is in play.
        const WindowsSystemInfo info(processor, {});
        QVERIFY2(info.cpuMark() > 0, qPrintable(processor));
        // Zero is free to mean "any" because the check above has already ruled it out as a mark.
        if (mark)
            QCOMPARE(info.cpuMark(), mark);
    }

    void commonAdaptersAreRated_data()
    {
        QTest::addColumn<QString>("adapter");
        QTest::newRow("GeForce") << "NVIDIA GeForce RTX 3060";
        QTest::newRow("Intel laptop") << "Intel(R) UHD Graphics 620";
        QTest::newRow("Radeon") << "AMD Radeon RX 6600";
        QTest::newRow("virtio") << "Red Virtio 1.0 GPU";
        QTest::newRow("VMware") << "VMware SVGA II Adapter";
        QTest::newRow("QXL") << "Red QXL paravirtual graphic card";
        // The name of Mesa's software renderer, found where no graphics hardware is in use.
        QTest::newRow("software") << "llvmpipe";
    }

    void commonAdaptersAreRated()
    {
        QFETCH(QString, adapter);
        GraphicsAdapter described;
        described.name = adapter;
        // The processor name is left empty, since only the adapter's mark is examined.
        const WindowsSystemInfo info(QString(), {described});
        QVERIFY2(info.gpuMark() > 0, qPrintable(adapter));
    }

    // A machine whose processor and adapter are in neither table still starts: no marks, the
    // names shown as the statuses give them.
    void unlistedMachineIsShownByName_data()
    {
        QTest::addColumn<QString>("processor");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("adapter");
        QTest::newRow("virtual processor") << "Oxide Virtual Turin-like Processor" << "Oxide Virtual Turin-like Processor"
                                           << "Oxide Virtual Display Adapter";
        // The processor loses "(R)", "(TM)", the word CPU and the clock on its way to the status,
        // whereas the adapter's name is shown unchanged, "(R)" included.
        QTest::newRow("brand with marks and clock") << "Imaginary(R) Quux(TM) Q9 CPU @ 9.90GHz" << "Imaginary Quux Q9"
                                                    << "Imaginary(R) Quux Graphics 9000";
    }

    void unlistedMachineIsShownByName()
    {
        QFETCH(QString, processor);
        QFETCH(QString, shown);
        QFETCH(QString, adapter);
        // Statuses are shared by the process, and the test ends by asking that the two marks be
        // absent, so values left by a machine rated earlier would make it fail.
        GlobalConsole::clearStatus();
        GraphicsAdapter described;
        described.name = adapter;
        const WindowsSystemInfo info(processor, {described});
        // -1 says that no row matched, which keeps it apart from the positive marks of rated
        // machines.
        QCOMPARE(info.cpuMark(), -1);
        // The name is empty for an unlisted processor even though the CPU status shows one, so
        // code that needs the text to display must take it from the status.
        QVERIFY(info.cpuName().isEmpty());
        QCOMPARE(GlobalConsole::getStatus(QStringLiteral("CPU")), shown);
        QCOMPARE(info.gpuMark(), -1);
        QCOMPARE(GlobalConsole::getStatus(QStringLiteral("GPU")), adapter);
        // Without a mark the status is left out altogether rather than shown as -1.
        const QStringList statuses = GlobalConsole::getStatusNames();
        QVERIFY2(!statuses.contains(QStringLiteral("CPUMark")) && !statuses.contains(QStringLiteral("GPUMark")),
                 qPrintable(statuses.join(QLatin1Char(','))));
    }
};

// Creates the application object before the test object's slots run. The moc output is included
// below because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(FirstRunTest)
#include "tst_firstrun.moc"
