#include "app/windows/SynaptiqonViewer.h"

#include "app/startup/AppConfig.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/DialogSeam.h"

#include <QAction>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QTimer>
#include <QUrl>
#include <QWebEngineDownloadItem>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

constexpr int SplashMaximumWidth = 500;
// A page whose process ends is loaded again after a second, then after two, three... seconds while
// it keeps ending before it loads, and no more after five tries.
constexpr int ReloadAfterPageProcessEndMs = 1000;
constexpr int ReloadsWithoutLoad = 5;

void prepareProfileOnce()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    profile->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    profile->settings()->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, true);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
}

} // namespace

SynaptiqonViewer::SynaptiqonViewer(const QString &address, QWidget *parent)
    : QWidget(parent), m_splash(new QLabel(this))
{
    QPixmap splash(AppConfig::splashImagePath());
    if (!splash.isNull()) {
        // A child widget has no size of its own yet: the window it fills gives the room.
        const int room = parentWidget() ? parentWidget()->width() : this->width();
        const int width = qMin(room, SplashMaximumWidth);
        if (splash.width() > width)
            splash = splash.scaledToWidth(width, Qt::SmoothTransformation);
        QPalette background = palette();
        background.setColor(QPalette::All, QPalette::Window, splash.toImage().pixelColor(5, 5));
        setPalette(background);
        setAutoFillBackground(true);
        m_splash->setPixmap(splash);
        m_splash->setMinimumSize(splash.size());
    }

    static bool downloadsConnected = false;
    prepareProfileOnce();
    if (!downloadsConnected) {
        downloadsConnected = true;
        connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested,
                &SynaptiqonViewer::handleDownload);
    }

    m_view = new QWebEngineView(this);
    m_page = new QWebEnginePage(QWebEngineProfile::defaultProfile(), m_view);
    m_view->setPage(m_page);
    // The page is the program's own screen, not a browser: its context menu keeps the editing
    // entries and Reload, without Back, Forward, View page source (which has no window to open
    // and so did nothing) and Save page.
    for (const QWebEnginePage::WebAction action : {QWebEnginePage::Back, QWebEnginePage::Forward,
                                                   QWebEnginePage::ViewSource, QWebEnginePage::SavePage})
        m_page->action(action)->setVisible(false);
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splash, 0, 0, Qt::AlignCenter);
    layout->addWidget(m_view, 0, 0);
    m_view->hide();
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        m_view->show();
        m_splash->hide();
        if (ok)
            m_pageEndsWithoutLoad = 0;
    });
    // The page's own process may end under it (a crash, the system taking back memory): the page
    // is loaded again, as F5 would, instead of staying blank; a page whose process keeps ending
    // before it loads is tried a few times, each time later.
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                const QString ended = QStringLiteral("The web page's process ended (%1, exit code %2)")
                                          .arg(status == QWebEnginePage::CrashedTerminationStatus  ? QStringLiteral("crashed")
                                               : status == QWebEnginePage::KilledTerminationStatus ? QStringLiteral("killed")
                                                                                                   : QStringLiteral("abnormally"))
                                          .arg(exitCode);
                if (++m_pageEndsWithoutLoad > ReloadsWithoutLoad) {
                    GlobalConsole::writeLine(ended + QStringLiteral(": the page is not loaded again (F5 loads it)"));
                    return;
                }
                GlobalConsole::writeLine(ended + QStringLiteral(": the page is loaded again"));
                QTimer::singleShot(ReloadAfterPageProcessEndMs * m_pageEndsWithoutLoad, m_view, &QWebEngineView::reload);
            });
    setUrl(address);
}

SynaptiqonViewer::~SynaptiqonViewer()
{
    qDebug() << "Destroy BV";
    // The page goes before the view and the profile it was made on (when closePage has not).
    delete m_page;
    m_page = nullptr;
}

void SynaptiqonViewer::setUrl(const QString &address)
{
    m_address = address;
    // The view would make itself a new page.
    if (m_page)
        m_view->load(QUrl(address));
}

void SynaptiqonViewer::reload()
{
    if (m_page)
        m_view->reload();
}

void SynaptiqonViewer::closePage()
{
    if (!m_page)
        return;
    // Hidden first: a view without a page makes itself a new one when it is hidden (as its
    // window is at its end).
    m_view->hide();
    m_splash->hide();
    delete m_page;
    m_page = nullptr;
}

void SynaptiqonViewer::handleDownload(QWebEngineDownloadItem *download)
{
    const QString path = DialogSeam::getSaveFileName(nullptr, QStringLiteral("Download"),
                                                     download->suggestedFileName(), QString());
    qDebug() << "DOWN" << path;
    if (path.isEmpty()) {
        download->cancel();
        return;
    }
    const QFileInfo target(path);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    download->accept();
    qDebug() << "Downloading file" << path;
    QObject::connect(download, &QWebEngineDownloadItem::finished, download, [download, path] {
        qDebug() << "Download finished";
        // An interrupted download leaves nothing worth opening.
        if (download->state() == QWebEngineDownloadItem::DownloadCompleted)
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    });
}
