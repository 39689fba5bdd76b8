#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWebSocket>
#include <QtTest>

#include "api/server/KorvantisDataServer.h"
#include "app/model/KorvantisModel.h"
#include "app/settings/KorvantisSettings.h"
#include "app/startup/AppConfig.h"
#include "app/windows/KorvantisSimpleWindow.h"
#include "app/windows/SynaptiqonViewer.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/console/GlobalConsoleTotalWidget.h"
#include "toolkit/helpers/AppHelper.h"
#include "toolkit/helpers/DialogSeam.h"

// The main windows: title and sizes, the program-wide keys, the full-screen mode, the log console
// and the embedded browser.
class WindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void titleAndSizes();
    void fullScreenKeys();
    void fullScreenFromSettingsAfterFirstShow();
    void consoleKeys_data();
    void consoleKeys();
    void otherKeysGoToListeners();
    void closingClosesCompanions();
    void viewerShowsPageAfterLoad();
    void closingThePageEndsItsConnections();

private:
    KorvantisModel *makeModel(const QByteArray &settingsElements = QByteArray());
    // Sends a key release and tells whether the window accepted it.
    static bool release(QWidget *window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    AppConfig m_config;
};

void WindowsTest::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tavlix"));
    m_config.prepareDataFolder();
    // Any dialog of the model (none expected) is answered at once.
    DialogSeam::setAnswerer([](QDialog *) { return 0; });
}

void WindowsTest::init()
{
    QFile::remove(AppConfig::settingsFilePath());
}

KorvantisModel *WindowsTest::makeModel(const QByteArray &settingsElements)
{
    QFile file(AppConfig::settingsFilePath());
    if (file.open(QIODevice::WriteOnly))
        file.write("<?xml version=\"1.0\"?>\n<KorvantisSettings><LastVersion>" + AppHelper::appVersion(true).toUtf8()
                   + "</LastVersion><ShowEquipmentWarning>false</ShowEquipmentWarning>" + settingsElements
                   + "</KorvantisSettings>\n");
    file.close();
    return new KorvantisModel(m_config.dataPath(), m_config.port());
}

bool WindowsTest::release(QWidget *window, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent event(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(window, &event);
    return event.isAccepted();
}

void WindowsTest::titleAndSizes()
{
    BaseKorvantisMainWindow base(makeModel());
    QCOMPARE(BaseKorvantisMainWindow::instance(), &base);
    QCOMPARE(base.windowTitle(), QStringLiteral("Tavlix ") + AppHelper::appVersion(true));
    QCOMPARE(base.minimumSize(), QSize(250, 250));
    QCOMPARE(base.size(), QSize(900, 700));
}

void WindowsTest::fullScreenKeys()
{
    BaseKorvantisMainWindow window(makeModel());
    KorvantisSettings *settings = window.model()->settings();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 30000));
    const QRect screen = window.screen()->geometry();
    window.setGeometry(screen.left() + 10, screen.top() + 5, 500, 400);

    // F12 covers the screen, frameless and on top, one pixel short of its height.
    QVERIFY(!release(&window, Qt::Key_F12));
    QVERIFY(settings->getFullScreen());
    QTRY_COMPARE_WITH_TIMEOUT(window.geometry(), QRect(screen.x(), screen.y(), screen.width(), screen.height() - 1), 30000);
    QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // F12 again: back to the saved place, kept 40 pixels below the screen's top and 30 from its left.
    release(&window, Qt::Key_F12);
    QVERIFY(!settings->getFullScreen());
    QTRY_COMPARE_WITH_TIMEOUT(window.geometry(), QRect(screen.left() + 30, screen.top() + 40, 500, 400), 30000);
    QVERIFY(!window.windowFlags().testFlag(Qt::FramelessWindowHint));

    // F11 while covering the screen leaves that mode and maximises.
    release(&window, Qt::Key_F12);
    QVERIFY(settings->getFullScreen());
    release(&window, Qt::Key_F11);
    QVERIFY(!settings->getFullScreen());
    QTRY_VERIFY_WITH_TIMEOUT(window.windowState().testFlag(Qt::WindowMaximized), 30000);
    release(&window, Qt::Key_F11);
    QTRY_VERIFY_WITH_TIMEOUT(!window.windowState().testFlag(Qt::WindowMaximized), 30000);

    // Escape always leaves it.
    settings->setFullScreen(true);
    QVERIFY(!release(&window, Qt::Key_Escape));
    QVERIFY(!settings->getFullScreen());
}

void WindowsTest::fullScreenFromSettingsAfterFirstShow()
{
    BaseKorvantisMainWindow window(makeModel("<FullScreen>true</FullScreen>"));
    QSignalSpy shown(&window, &BaseKorvantisMainWindow::startupShown);
    window.show();
    QCOMPARE(shown.count(), 1);
    QVERIFY(!window.windowFlags().testFlag(Qt::FramelessWindowHint));
    QTRY_VERIFY_WITH_TIMEOUT(window.windowFlags().testFlag(Qt::FramelessWindowHint), 30000);
    const QRect screen = window.screen()->geometry();
    QTRY_COMPARE_WITH_TIMEOUT(window.geometry(), QRect(screen.x(), screen.y(), screen.width(), screen.height() - 1), 30000);
    window.hide();
    window.show();
    QCOMPARE(shown.count(), 1);
    window.model()->settings()->setFullScreen(false);
}

void WindowsTest::consoleKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("grave accent") << 96;
    QTest::newRow("Cyrillic Io") << 1025;
    QTest::newRow("backspace") << int(Qt::Key_Backspace);
}

void WindowsTest::consoleKeys()
{
    QFETCH(int, key);
    BaseKorvantisMainWindow window(makeModel());
    QVERIFY(release(&window, key)); // without Ctrl it is an ordinary key
    QVERIFY(!window.consoleWindow());

    QVERIFY(!release(&window, key, Qt::ControlModifier));
    QPointer<GlobalConsoleTotalWidget> console = window.consoleWindow();
    QVERIFY(console);
    QVERIFY(console->isVisible());
    QCOMPARE(console->minimumSize(), QSize(400, 300));
    // Large enough for the log's lines, within the screen, the log taking most of the width.
    const QSize room = window.screen()->availableGeometry().size();
    QCOMPARE(console->size(), QSize(900, 500).boundedTo(room));
    auto *panes = console->findChild<QSplitter *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(panes);
    QTRY_VERIFY(panes->sizes().value(0) > 2 * panes->sizes().value(1));
    release(&window, key, Qt::ControlModifier);
    QCOMPARE(window.consoleWindow(), console.data());

    console->close();
    QTRY_VERIFY_WITH_TIMEOUT(!console, 30000);
    QVERIFY(!window.consoleWindow());
    release(&window, key, Qt::ControlModifier);
    QVERIFY(window.consoleWindow());
    window.consoleWindow()->close();
}

void WindowsTest::otherKeysGoToListeners()
{
    BaseKorvantisMainWindow window(makeModel());
    QList<QPair<int, bool>> seen;
    bool declineNext = false;
    connect(&window, &BaseKorvantisMainWindow::keyPressed, this,
            [&](Qt::Key key, bool ctrl, bool, bool &decline) {
                seen.append({int(key), ctrl});
                decline = declineNext;
            });
    QVERIFY(release(&window, Qt::Key_A, Qt::ControlModifier));
    declineNext = true;
    QVERIFY(!release(&window, Qt::Key_B));
    declineNext = false;
    QVERIFY(release(&window, Qt::Key_F1)); // F1 without Ctrl is not the second window's key
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen.first(), qMakePair(int(Qt::Key_A), true));
    // Ctrl+F1 opens the second data window and goes to no listener.
    QVERIFY(!release(&window, Qt::Key_F1, Qt::ControlModifier));
    QCOMPARE(seen.size(), 3);
    QPointer<QWidget> page = window.secondWindow();
    QVERIFY(page);
    QVERIFY(page->isVisible());
    // With one screen the page opens at most screen-sized, yet high enough for its rows.
    const QSize available = window.screen()->availableGeometry().size();
    QVERIFY2(page->height() >= available.height() * 7 / 10 && page->size().boundedTo(available) == page->size(),
             qPrintable(QStringLiteral("%1x%2").arg(page->width()).arg(page->height())));
    // A second Ctrl+F1 keeps the same page.
    release(&window, Qt::Key_F1, Qt::ControlModifier);
    QCOMPARE(window.secondWindow(), page.data());
}

void WindowsTest::closingClosesCompanions()
{
    BaseKorvantisMainWindow window(makeModel());
    window.show();
    window.openConsole();
    QPointer<GlobalConsoleTotalWidget> console = window.consoleWindow();
    window.openSecondWindow(true);
    QPointer<QWidget> page = window.secondWindow();
    QVERIFY(page);
    QSignalSpy closing(&window, &BaseKorvantisMainWindow::closing);
    QVERIFY(window.close());
    QCOMPARE(closing.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!console, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!page, 30000); // closed, hence deleted
}

void WindowsTest::viewerShowsPageAfterLoad()
{
    KorvantisSimpleWindow window(makeModel());
    QVERIFY(window.isVisible());
    QCOMPARE(window.minimumSize(), QSize(600, 500));
    QCOMPARE(window.centralWidget(), window.viewer());
    SynaptiqonViewer *viewer = window.viewer();
    QCOMPARE(viewer->url(), QStringLiteral("http://127.0.0.1:4336/"));
    QCOMPARE(window.ownAddress(), QStringLiteral("http://127.0.0.1:4336/"));

    // Until the first load ends, the splash picture stands in for the page, whatever the result.
    QVERIFY(!viewer->view()->isVisible());
    QVERIFY(viewer->splashLabel()->isVisible());
    QVERIFY(!viewer->splashLabel()->pixmap(Qt::ReturnByValue).isNull() || AppConfig::splashImagePath().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(viewer->view()->isVisible(), 60000);
    QVERIFY(!viewer->splashLabel()->isVisible());

    // Ctrl+F8 switches to the development server's port and back.
    QVERIFY(release(&window, Qt::Key_F8, Qt::ControlModifier));
    QCOMPARE(viewer->url(), QStringLiteral("http://127.0.0.1:8080/"));
    release(&window, Qt::Key_F8, Qt::ControlModifier);
    QCOMPARE(viewer->url(), QStringLiteral("http://127.0.0.1:4336/"));
    release(&window, Qt::Key_F8);
    QCOMPARE(viewer->url(), QStringLiteral("http://127.0.0.1:4336/"));
}

// At the program's end the page goes first, and closePage returns once the web engine has closed
// the page's WebSocket to the program's server; the view stays hidden and empty.
void WindowsTest::closingThePageEndsItsConnections()
{
    // The page itself, which connects its WebSocket once loaded.
    m_config.deployWebInterface();
    KorvantisSimpleWindow window(makeModel());
    SynaptiqonViewer *viewer = window.viewer();
    const HTWSServer *server = window.model()->dataServer();
    const QString origin = QStringLiteral("http://127.0.0.1:4336");
    QTRY_COMPARE_WITH_TIMEOUT(server->clientCount(origin), 1, 60000);
    QVERIFY(viewer->hasPage());

    // The same page open in a browser beside it keeps its connection, and the close does not
    // wait for it.
    QWebSocket browser(origin);
    browser.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server->portWebSocket())));
    QTRY_COMPARE_WITH_TIMEOUT(browser.state(), QAbstractSocket::ConnectedState, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(server->clientCount(origin), 2, 30000);

    // Any limit a loaded machine needs: the close is not timed, it waits for the server's word.
    const QString late = QStringLiteral("The web page's connections did not end within");
    const int lateBefore = GlobalConsole::currentText().count(late);
    window.closePage(120000);
    QCOMPARE(GlobalConsole::currentText().count(late), lateBefore);
    QCOMPARE(server->clientCount(origin), 1);
    QCOMPARE(browser.state(), QAbstractSocket::ConnectedState);
    QVERIFY(!viewer->hasPage());
    QVERIFY(!viewer->view()->isVisible());

    // Nothing makes the view a new page afterwards (it would make one of its own when asked for
    // it, or when hidden without one): not the viewer's own calls, not the window's hiding.
    viewer->reload();
    viewer->setUrl(window.ownAddress());
    window.hide();
    QVERIFY(viewer->view()->findChildren<QWebEnginePage *>().isEmpty());
    window.closePage(); // again: nothing left to do
    QVERIFY(!viewer->hasPage());
}

QTEST_MAIN(WindowsTest)
#include "tst_windows.moc"
