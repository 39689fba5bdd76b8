#include "app/windows/KorvantisSimpleWindow.h"

#include "app/model/KorvantisModel.h"
#include "app/settings/KorvantisSettings.h"
#include "app/windows/SynaptiqonViewer.h"
#include "toolkit/settings/LanguageContext.h"

#include <QKeyEvent>
#include <QMetaEnum>
#include <QScreen>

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

void KorvantisSimpleWindow::processKey(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        m_viewer->reload();
    } else if (event->key() == Qt::Key_F8 && event->modifiers().testFlag(Qt::ControlModifier)) {
        m_viewer->setUrl(m_viewer->url().contains(QLatin1String(":808")) ? ownAddress() : DevelopmentAddress);
    }
}
