#include "app/windows/BaseKorvantisMainWindow.h"

#include "app/model/KorvantisModel.h"
#include "app/settings/KorvantisSettings.h"
#include "desktop/views/PageDevice.h"
#include "toolkit/console/GlobalConsoleTotalWidget.h"
#include "toolkit/helpers/AppHelper.h"
#include "toolkit/threads/ThreadRegistry.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

namespace {

BaseKorvantisMainWindow *mainWindow = nullptr;
// The window's normal geometry, kept while it covers the screen.
QRect savedNormalGeometry;
bool savedGeometryKept = false;
bool consoleClosesWithMainWindow = false;

constexpr int GraveAccentKey = 96;
constexpr int CyrillicCapitalIoKey = 1025;
constexpr int FullScreenDelayMs = 1000;
// The log console opens this large (or as large as the screen allows): at its minimum size every
// line of the log is cut off.
constexpr QSize ConsoleStartSize(900, 500);

} // namespace

BaseKorvantisMainWindow::BaseKorvantisMainWindow(KorvantisModel *model, QWidget *parent)
    : QMainWindow(parent), m_model(model)
{
    mainWindow = this;
    setContentsMargins(0, 0, 0, 0);
    setWindowTitle(QCoreApplication::applicationName() + QLatin1Char(' ') + AppHelper::appVersion(true));

    KorvantisSettings *settings = m_model->settings();
    connect(settings, &KorvantisSettings::changedFullScreen, this, &BaseKorvantisMainWindow::applyFullScreen,
            Qt::DirectConnection);
    if (settings->getFullScreen()) {
        connect(this, &BaseKorvantisMainWindow::startupShown, this,
                [this] { QTimer::singleShot(FullScreenDelayMs, this, &BaseKorvantisMainWindow::applyFullScreen); });
    }
    setMinimumSize(250, 250);
    resize(900, 700);
}

BaseKorvantisMainWindow::~BaseKorvantisMainWindow()
{
    // The device page has no parent and works on the model: it goes first.
    delete m_secondWindow.data();
    delete m_model;
    m_model = nullptr;
    clearRegisteredThreads();
    if (mainWindow == this)
        mainWindow = nullptr;
}

BaseKorvantisMainWindow *BaseKorvantisMainWindow::instance()
{
    return mainWindow;
}

void BaseKorvantisMainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    emit startupShown();
}

bool BaseKorvantisMainWindow::fullScreenSetting() const
{
    return m_model->settings()->getFullScreen();
}

void BaseKorvantisMainWindow::setFullScreenSetting(bool on)
{
    m_model->settings()->setFullScreen(on);
}

void BaseKorvantisMainWindow::keyReleaseEvent(QKeyEvent *event)
{
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    const int key = event->key();
    const bool consoleKey = key == GraveAccentKey || key == CyrillicCapitalIoKey || key == Qt::Key_Backspace;

    if (ctrl && key == Qt::Key_F1) {
        openSecondWindow(true);
    } else if (key == Qt::Key_F11) {
        if (fullScreenSetting())
            setFullScreenSetting(false);
        setWindowState(windowState() == Qt::WindowMaximized ? Qt::WindowActive : Qt::WindowMaximized);
    } else if (key == Qt::Key_F12) {
        setFullScreenSetting(!fullScreenSetting());
    } else if (ctrl && consoleKey) {
        openConsole();
    } else if (key == Qt::Key_Escape) {
        setFullScreenSetting(false);
    } else {
        processKey(event);
        bool decline = false;
        emit keyPressed(Qt::Key(key), ctrl, alt, decline);
        if (!decline)
            return;
    }
    event->ignore();
}

void BaseKorvantisMainWindow::processKey(QKeyEvent *) {}

bool BaseKorvantisMainWindow::canClose(QCloseEvent *)
{
    return true;
}

void BaseKorvantisMainWindow::openConsole()
{
    if (!m_console) {
        m_console = new GlobalConsoleTotalWidget();
        m_console->setAttribute(Qt::WA_DeleteOnClose);
        m_console->setMinimumSize(400, 300);
        m_console->resize(ConsoleStartSize.boundedTo(screen()->availableGeometry().size())
                              .expandedTo(m_console->minimumSize()));
        if (!consoleClosesWithMainWindow) {
            consoleClosesWithMainWindow = true;
            connect(this, &BaseKorvantisMainWindow::closing, this, [this] {
                if (m_console)
                    m_console->close();
            });
        }
    }
    m_console->show();
    m_console->activateWindow();
    m_console->raise();
}

void BaseKorvantisMainWindow::openSecondWindow(bool open)
{
    if (!open) {
        if (m_secondWindow)
            m_secondWindow->close();
        return;
    }
    if (m_secondWindow) {
        m_secondWindow->show();
        m_secondWindow->raise();
        return;
    }
    if (QGuiApplication::screens().isEmpty())
        return;
    // The page is deleted when its window closes, so the pointer reads null and the next
    // Ctrl+F1 builds a fresh page; a closed page kept alive would go on serving engine signals.
    auto *page = new PageDevice(m_model, nullptr);
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->setCustomRhythmsItemsVisible(false);
    page->setMentalStatesButtonVisible(false);
    page->setSecondWindowButtonVisible(false);
    m_secondWindow = page;
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.size() >= 2) {
        for (QScreen *other : screens) {
            if (other == screen())
                continue;
            m_secondWindow->move(other->geometry().topLeft() + QPoint(20, 20));
            m_secondWindow->setWindowState(Qt::WindowMaximized);
            break;
        }
    } else {
        // On the main window's own screen the page's size hint alone gives rows too low to read.
        const QSize available = screen()->availableGeometry().size();
        m_secondWindow->resize(m_secondWindow->sizeHint().expandedTo(available * 0.7).boundedTo(available));
    }
    m_secondWindow->show();
}

void BaseKorvantisMainWindow::applyFullScreen()
{
    const bool on = fullScreenSetting();
    if (!savedGeometryKept) {
        showNormal();
        savedNormalGeometry = geometry();
        savedGeometryKept = true;
    }
    setWindowFlag(Qt::FramelessWindowHint, on);
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    const QRect area = screen()->geometry();

    if (!on) {
        QRect restored = savedNormalGeometry;
        if (restored.top() < area.top() + 40)
            restored.moveTop(area.top() + 40);
        else if (restored.top() > area.top() + area.height() - 100)
            restored.moveTop(area.top() + area.height() - 100);
        if (restored.left() < area.left() + 30)
            restored.moveLeft(area.left() + 30);
        setGeometry(restored);
        if (windowState().testFlag(Qt::WindowMaximized))
            showMaximized();
        else
            showNormal();
        return;
    }
    if (isMaximized())
        showNormal();
    savedNormalGeometry = geometry().translated(0, 20);
    show();
    setGeometry(area.x(), area.y(), area.width(), area.height() - 1);
}

void BaseKorvantisMainWindow::closeEvent(QCloseEvent *event)
{
    if (!canClose(event)) {
        event->ignore();
        return;
    }
    if (m_console)
        m_console->close();
    if (m_secondWindow)
        m_secondWindow->close();
    emit closing();
    QMainWindow::closeEvent(event);
    // The program ends with its main window, as it does on the API's close: Qt's own quit on the
    // last window runs only inside the main event loop, and a device start may still be running
    // its own loop (a headset that never answers), or the start-up may not have reached the main
    // loop yet.
    AppHelper::quit();
}
