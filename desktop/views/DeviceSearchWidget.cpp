/*
 * Lets the user search for devices, pick from the found ones and stop the running one. The
 * engine's signals drive it: a found device becomes an entry, while a search start, a search end
 * or a device start calls updateSearchState, which sets the buttons, the label and the entries
 * from the engine's present state. The entries, their names and the scroll view are filled and
 * cleared together. The name filter changes visibility without removing entries.
 */
#include "desktop/views/DeviceSearchWidget.h"

#include "app/model/KorvantisModel.h"
#include "core/engine/CortexCore.h"
#include "desktop/kit/NScrollViewer.h"
#include "desktop/kit/UIHelper.h"
#include "desktop/views/KorvantisDeviceButton.h"
#include "desktop/views/SharedIcons.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>

namespace {

// A flat, left-aligned 40 px button holding a 32 px picture and a text label.
QPushButton *makeIconTextButton(QWidget *parent, QLabel *picture, QLabel *text, const QMargins &margins,
                                const QString &style)
{
    // The labels leave mouse presses unhandled, so a click on them reaches the button. The layout
    // makes the button their parent, so callers may create them without one.
    auto *button = new QPushButton(QString(), parent);
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(margins);
    picture->setFixedSize(32, 32);
    text->setFixedHeight(32);
    layout->addWidget(picture);
    layout->addWidget(text);
    button->setMinimumWidth(200);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(40);
    button->setStyleSheet(style);
    button->setContentsMargins(0, 0, 0, 0);
    return button;
}

// A button of makeIconTextButton keeps its 200 px at least and grows with its picture and text, so
// no text is cut in any language.
void fitToContents(QPushButton *button)
{
    // The cached size hint may predate the latest text. The button's own hint comes from its empty
    // text, not from the layout inside, so the width is set by hand: a layout hint of 150 gives
    // 200, one of 260 gives 260.
    button->layout()->invalidate();
    button->setMinimumWidth(qMax(200, button->layout()->sizeHint().width()));
}

} // namespace

DeviceSearchWidget::DeviceSearchWidget(KorvantisModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    // Without a core nothing below is built: the child pointers stay null and m_ready stays false,
    // so applyNameFilter does no more than store its text.
    CortexCore *core = model ? model->core() : nullptr;
    if (!core)
        return;

    m_noDevices = new QLabel(tr("Устройства не найдены"), this);
    m_noDevices->setStyleSheet(QStringLiteral("color: #999; font-size: 18px;"));
    m_noDevices->setFixedHeight(48);

    auto *filterRow = new QWidget(this);
    filterRow->setContentsMargins(0, 0, 0, 0);
    auto *filterLayout = new QHBoxLayout(filterRow);
    filterLayout->setSpacing(0);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    auto *filterIcon = new QPushButton(QString(), filterRow);
    filterIcon->setIcon(sharedIcon(QStringLiteral(":/Images/filter.svg")));
    filterIcon->setEnabled(false);
    filterIcon->setFlat(true);
    filterIcon->setIconSize(QSize(24, 24));
    m_nameFilter = new QLineEdit(filterRow);
    m_nameFilter->setPlaceholderText(QCoreApplication::translate("Generic", "Filter..."));
    m_nameFilter->setToolTip(QCoreApplication::translate("Generic", "Filter found devices by name"));
    filterLayout->addWidget(filterIcon);
    filterLayout->addWidget(m_nameFilter, 100);
    connect(m_nameFilter, &QLineEdit::textChanged, this, &DeviceSearchWidget::applyNameFilter);

    m_list = new NScrollViewer(Qt::Vertical, this);
    m_list->setTransparentBackground();

    auto *searchPicture = new QLabel;
    m_animation = new QMovie(QStringLiteral(":/Images/search.gif"), QByteArray(), this);
    searchPicture->setMovie(m_animation);
    m_animation->start();
    m_status = new QLabel;
    m_status->setStyleSheet(QStringLiteral("color: #159"));
    m_searchButton = makeIconTextButton(this, searchPicture, m_status, QMargins(4, 8, 4, 8),
                                        QStringLiteral("text-align: left; padding: 0"));
    // The button stays visible during a search, so the engine is asked first and a second click
    // does not restart the search.
    connect(m_searchButton, &QPushButton::clicked, this, [this, core] {
        if (!core->isSearchingDevices())
            m_model->startDeviceSearch();
    });

    auto *stopPicture = new QLabel;
    stopPicture->setPixmap(sharedIcon(QStringLiteral(":/Images/stop.svg")).pixmap(32, 32));
    auto *stopText = new QLabel(tr("Stop device"));
    stopText->setStyleSheet(QStringLiteral("color: #159;"));
    m_stopButton = makeIconTextButton(this, stopPicture, stopText, QMargins(0, 0, 0, 0),
                                      QStringLiteral("text-align: left; padding: 0;"));
    m_stopButton->hide();
    fitToContents(m_stopButton);
    // A new search stops the running device.
    connect(m_stopButton, &QPushButton::clicked, this, [this] { m_model->startDeviceSearch(); });

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(10, 5, 10, 5);
    // Both buttons share this cell; updateSearchState shows one and hides the other.
    grid->addWidget(m_searchButton, 0, 0, Qt::AlignLeft);
    grid->addWidget(m_stopButton, 0, 0, Qt::AlignLeft);
    grid->addWidget(filterRow, 0, 1, Qt::AlignRight);
    grid->addWidget(m_noDevices, 1, 0, 1, 2, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(m_list, 2, 0, 1, 2);
    grid->setRowStretch(2, 100);

    m_connections << connect(core, &CortexCore::deviceStartedInfo, this,
                             [this] { updateSearchState(false); }, Qt::QueuedConnection);
    m_connections << connect(core, &CortexCore::deviceSearchStarted, this,
                             [this] { updateSearchState(true); }, Qt::QueuedConnection);
    m_connections << connect(core, &CortexCore::deviceSearchFinished, this,
                             [this] { updateSearchState(false); }, Qt::QueuedConnection);
    m_connections << connect(core, &CortexCore::deviceFound, this, [this](const DeviceInfo &info) {
        // The filter is applied again after adding, so that a device found later does not show up
        // against it.
        addDevice(info);
        applyNameFilter(m_filterText);
    }, Qt::QueuedConnection);

    // Devices reported before the connections above were made would be missed, so they are read
    // from the engine. One that comes both ways is listed once, because addDevice checks the name.
    listFoundDevices();

    m_connectTimer.setInterval(10000);
    m_connecting = new QLabel(tr("Подключение к устройству"), this);
    m_connecting->setStyleSheet(
        QStringLiteral("color: #666; text-align: center; font-size: 20px; text-transform: uppercase;"));
    m_connecting->setAlignment(Qt::AlignCenter);
    // The leading CC is the alpha, 204 of 255: the white is 80 percent opaque and the page shows
    // through.
    UIHelper::ChangeBackground(m_connecting, QColor(QStringLiteral("#CCFFFFFF")));
    grid->addWidget(m_connecting, 0, 0, -1, -1);
    m_connecting->hide();

    // The page is deleted when its window closes; a direct connection without a context object
    // would outlive it, so these are kept in the bag that dies with the view.
    auto hideNotice = [this] {
        // The timer repeats by default; stopping it here makes the 10 second limit fire once per
        // start.
        m_connectTimer.stop();
        m_connecting->hide();
    };
    m_connections << connect(&m_connectTimer, &QTimer::timeout, hideNotice);
    m_connections << connect(core, &CortexCore::deviceStarted, hideNotice);
    m_connections << connect(core, &CortexCore::deviceStarting, [this] {
        // A further start begins the wait anew: with signals at 0 and 7 seconds the notice times
        // out at 17, not at 10.
        m_connectTimer.stop();
        m_connecting->show();
        m_connecting->raise();
        m_connectTimer.start();
    });

    updateSearchState(false);
    m_ready = true;
    if (!m_filterText.isEmpty())
        applyNameFilter(m_filterText);
}

DeviceSearchWidget::~DeviceSearchWidget()
{
    // The deviceStarted and deviceStarting handlers have no context object, so Qt would not drop
    // them with the widget. They go while the members they use still exist.
    m_connections.clear();
}

void DeviceSearchWidget::listFoundDevices()
{
    for (const DeviceInfo &info : m_model->core()->getFoundDevices())
        addDevice(info);
}

void DeviceSearchWidget::addDevice(const DeviceInfo &info)
{
    // The name is the key: a second device with a listed name is ignored, and the first one's
    // entry stays until the list is cleared.
    if (m_listedNames.contains(info.name))
        return;
    auto *entry = new KorvantisDeviceButton(info, this);
    m_entries.append(entry);
    m_listedNames.append(info.name);
    m_list->add(entry);
    m_noDevices->hide();
}

// An empty result means that no device counts as running: a search is under way or the current
// device has no name.
QString DeviceSearchWidget::runningDeviceName() const
{
    CortexCore *core = m_model->core();
    return core->isSearchingDevices() ? QString() : core->getCurrentDevice().name;
}

// With clear set, as on a search start, the old entries go first. The rest is read from the engine
// rather than from the signal that led here, so a late queued call still shows what holds now.
void DeviceSearchWidget::updateSearchState(bool clear)
{
    CortexCore *core = m_model->core();
    const QString running = runningDeviceName();
    const bool deviceRuns = !running.isEmpty();
    if (clear) {
        m_entries.clear();
        m_listedNames.clear();
        m_list->clear();
    }
    m_stopButton->setVisible(deviceRuns);
    m_searchButton->setVisible(!deviceRuns);
    m_nameFilter->setEnabled(!deviceRuns);
    if (deviceRuns) {
        // A device started in place of another (from the API) had its entry hidden by the first.
        for (KorvantisDeviceButton *entry : qAsConst(m_entries))
            entry->setVisible(entry->deviceName() == running);
    }
    if (core->isSearchingDevices()) {
        m_status->setText(tr("Searching for devices..."));
        m_status->setStyleSheet(QStringLiteral("color: #999; text-transform: uppercase"));
        m_animation->start();
        m_noDevices->hide();
    } else {
        m_status->setText(tr("Start searching"));
        m_status->setStyleSheet(QStringLiteral("color: #159; text-transform: uppercase"));
        m_animation->stop();
        // A stopped movie keeps its current frame, so it is wound back to the first one.
        m_animation->jumpToFrame(0);
        // This tests the list, not what is visible: entries hidden by the filter do not bring up
        // the label.
        m_noDevices->setVisible(m_listedNames.isEmpty());
    }
    fitToContents(m_searchButton);
}

// Matches any part of the name, ignoring case, and keeps the running device in view. With "ab"
// typed and Lab-1 and Dev-3 listed, Dev-3 is hidden unless it is the running device.
void DeviceSearchWidget::applyNameFilter(const QString &text)
{
    m_filterText = text;
    if (!m_ready)
        return;
    const QString running = runningDeviceName();
    for (KorvantisDeviceButton *entry : qAsConst(m_entries)) {
        const QString name = entry->deviceName();
        entry->setVisible(text.isEmpty() || name.contains(text, Qt::CaseInsensitive)
                          || (!running.isEmpty() && name == running));
    }
}
