/*
 * Keeps a button hidden until VersionChecker holds a valid version. refresh copies link, text and
 * tooltip from the last result, and a click passes the stored link through the checks in openLink
 * before the desktop gets it. A result that exists already is used at once; otherwise the
 * constructor starts a check and waits for the signal.
 */
#include "desktop/kit/NewVersionButton.h"

#include "toolkit/helpers/UrlSeam.h"
#include "toolkit/net/VersionChecker.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QPushButton>
#include <QUrl>

namespace {

const char *const DefaultStyle =
    "QPushButton { color: #000; background: #0BE; text-decoration: none; border-radius: 4px; padding: 4px 8px; } "
    "QPushButton:hover { background: #0AD; }";
constexpr int CheckPeriodSeconds = 600;

} // namespace

NewVersionButton::NewVersionButton(const QString &preliminaryText, const QString &style, QWidget *parent)
    : QWidget(parent)
    , m_preliminaryText(preliminaryText)
    , m_style(style.isEmpty() ? QString::fromLatin1(DefaultStyle) : style)
{
    m_button = new QPushButton();
    m_button->setStyleSheet(m_style);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setContentsMargins(0, 0, 0, 0);
    m_button->hide();
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button, 0, 0);
    connect(m_button, &QPushButton::clicked, this, &NewVersionButton::openLink);

    // Connected before the check below is started, so its result is not missed. Being queued,
    // refresh runs from the event loop of this widget's thread, whichever thread emits the signal.
    m_connections << connect(VersionChecker::Instance(), &VersionChecker::versionFound, this,
                             &NewVersionButton::refresh, Qt::QueuedConnection);
    if (VersionChecker::LastVersion().valid)
        refresh();
    else
        VersionChecker::StartChecking(true, CheckPeriodSeconds);
}

void NewVersionButton::setButtonStyle(const QString &style)
{
    // An empty style is applied as it is; the default style is filled in by the constructor alone.
    m_style = style;
    m_button->setStyleSheet(style);
}

void NewVersionButton::setPreliminaryText(const QString &text)
{
    // Shows at the next refresh; a button already visible keeps its text until then.
    m_preliminaryText = text;
}

void NewVersionButton::refresh()
{
    const VersionInfo info = VersionChecker::LastVersion();
    if (info.valid) {
        m_link = info.link;
        // A given text must bring its own space: "Get " and version 1.2 make "Get 1.2", while an
        // empty text gives the application name, a space and 1.2.
        const QString lead =
            m_preliminaryText.isEmpty() ? QCoreApplication::applicationName() + QLatin1Char(' ') : m_preliminaryText;
        m_button->setText(lead + info.version);
        m_button->setToolTip(tr("Click to download the version") + QLatin1Char(' ') + info.version);
    }
    m_button->setVisible(info.valid);
}

void NewVersionButton::openLink()
{
    // The link comes from the network: only a web address is handed to the desktop.
    const QUrl link(m_link, QUrl::StrictMode);
    // QUrl lowercases the scheme, so HTTPS passes too; a relative link has no scheme and is
    // refused.
    const bool web = link.scheme() == QLatin1String("http") || link.scheme() == QLatin1String("https");
    if (!m_link.isEmpty() && link.isValid() && web && !link.host().isEmpty())
        UrlSeam::openUrl(link);
}
