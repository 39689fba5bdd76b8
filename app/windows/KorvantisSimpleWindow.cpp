#include "app/windows/KorvantisSimpleWindow.h"

#include "api/server/KorvantisDataServer.h"
#include "app/model/KorvantisModel.h"
#include "app/settings/KorvantisSettings.h"
#include "app/windows/SynaptiqonViewer.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/settings/LanguageContext.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

const QString DevelopmentAddress = QStringLiteral("http://127.0.0.1:8080/");

} // namespace

KorvantisSimpleWindow::KorvantisSimpleWindow(KorvantisModel *model, QWidget *parent)
    : BaseKorvantisMainWindow(model, parent), m_viewer(new SynaptiqonViewer(ownAddress(), this))
{
    setCentralWidget(m_viewer);
    connect(model->settings(), &KorvantisSettings::changedLanguage, this,
            [](BaseKorvantisSettings::KorvantisLanguage language) {
                const char *key = QMetaEnum::fromType<BaseKorvantisSettings::KorvantisLanguage>().valueToKey(language);
                if (key)
                    LanguageContext::setLanguage(QString::fromLatin1(key));
            });
    // Within a small or scaled screen, with room left for the title bar.
    const QSize room = screen()->availableGeometry().size() * 0.9;
    setMinimumSize(QSize(600, 500).boundedTo(room));
    resize(QSize(900, 700).boundedTo(room));
    show();
}

QString KorvantisSimpleWindow::ownAddress() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(model()->httpPort()) + QLatin1Char('/');
}

void KorvantisSimpleWindow::closePage(int limitMs)
{
    if (!m_viewer->hasPage())
        return;
    // Qt WebEngine ends a deleted page's process and WebSocket later, on its own threads, and its
    // network service only with the application. A page deleted just before that end, its
    // WebSocket busy with a fast source's data and the program's server already gone, had the
    // network service free memory twice and abort the program. So the page goes first, while the
    // server still answers, and the end waits until the server has seen the page's connections
    // close: those of the page, told from the same page open in a browser by the web engine's
    // own name in their handshake.
    const QUrl page(m_viewer->url());
    const QString origin = page.scheme() + QStringLiteral("://") + page.authority();
    const QByteArray userAgent = m_viewer->view()->page()->profile()->httpUserAgent().toLatin1();
    m_viewer->closePage();
    const HTWSServer *server = model()->dataServer();
    const auto pageConnections = [&] { return server ? server->clientCount(origin, userAgent) : 0; };
    if (pageConnections() == 0)
        return;
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(limitMs);
    // Not a nested event loop: the application's quit, already asked, would end it at once.
    while (pageConnections() > 0 && limit.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (pageConnections() > 0)
        GlobalConsole::writeLine(QStringLiteral("The web page's connections did not end within %1 ms").arg(limitMs));
}

void KorvantisSimpleWindow::processKey(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        m_viewer->reload();
    } else if (event->key() == Qt::Key_F8 && event->modifiers().testFlag(Qt::ControlModifier)) {
        m_viewer->setUrl(m_viewer->url().contains(QLatin1String(":808")) ? ownAddress() : DevelopmentAddress);
    }
}
