/*
 * Gives a view a header above its content: a title, tool buttons, a battery gauge, a signal
 * quality indicator and a channel filter menu. The constructor builds the rows, and the setters
 * add buttons at first use and then show or hide them. m_channels holds the known channels and
 * m_visibleChannels the chosen ones; changes run through setVisibleChannels, which calls a hook
 * and then emits the signal that the menu toggles follow. Pausing takes a similar path through
 * togglePaused. On show and on resize, layoutHeader decides between one header row and several,
 * then calls the view's own hook.
 */
#include "desktop/views/DeviceHeaderedWidget.h"

#include "app/model/KorvantisModel.h"
#include "desktop/kit/MenuButton.h"
#include "desktop/kit/UIHelper.h"
#include "desktop/properties/BasePropertyView.h"
#include "desktop/properties/PropertyListControl.h"
#include "desktop/views/BatteryWidget.h"
#include "desktop/views/SharedIcons.h"
#include "desktop/views/SignalQualityWidget.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QString generic(const char *text)
{
    return QCoreApplication::translate("Generic", text);
}

QPushButton *makeFlatIconButton(const QString &iconPath, QWidget *parent)
{
    auto *button = new QPushButton(sharedIcon(iconPath), QString(), parent);
    button->setFixedSize(30, 30);
    button->setIconSize(QSize(24, 24));
    button->setFlat(true);
    return button;
}

} // namespace

DeviceHeaderedWidget::DeviceHeaderedWidget(KorvantisModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setContentsMargins(0, 0, 0, 0);
    m_headerRow = new QHBoxLayout();
    m_headerRow->setContentsMargins(0, 0, 0, 0);
    m_headerRow->setSpacing(0);
    // The stretch stays last as long as widgets are inserted before it, and keeps them at the
    // left.
    m_headerRow->addStretch(1);

    m_frameGrid = new QGridLayout(this);
    m_frameGrid->setContentsMargins(0, 0, 0, 0);
    m_frameGrid->setSpacing(0);
    m_headerColumn = new QVBoxLayout();
    m_headerColumn->setContentsMargins(0, 0, 0, 0);
    m_headerColumn->setSpacing(0);
    m_topRow = new QHBoxLayout();
    m_topRow->setContentsMargins(0, 0, 0, 0);
    m_topRow->setSpacing(0);
    m_middleRow = new QHBoxLayout();
    m_middleRow->setContentsMargins(0, 0, 4, 0);
    m_middleRow->setSpacing(2);
    m_bottomRow = new QHBoxLayout();
    m_bottomRow->setContentsMargins(0, 0, 4, 0);
    m_bottomRow->setSpacing(0);
    m_headerColumn->addLayout(m_topRow);
    m_headerColumn->addLayout(m_middleRow);
    m_headerColumn->addLayout(m_bottomRow);
    m_frameGrid->addLayout(m_headerColumn, 0, 0);
    m_frameGrid->setRowMinimumHeight(0, HeaderHeight);
    m_frameGrid->setRowStretch(1, 100);

    m_quality = new SignalQualityWidget(model, nullptr);
    m_battery = new BatteryWidget(model ? model->core() : nullptr, nullptr);
    // The header row takes the free width, which pushes battery and quality to the right edge.
    m_middleRow->addLayout(m_headerRow, 100);
    m_middleRow->addWidget(m_battery);
    m_middleRow->addWidget(m_quality);
}

DeviceHeaderedWidget::~DeviceHeaderedWidget()
{
    // The lambdas behind these connections use members of this class, so they are dropped before
    // the members go.
    m_channelConnections.clear();
    m_connections.clear();
}

int DeviceHeaderedWidget::headerHeight() const
{
    // bottom() is the last pixel row inside a rectangle, hence the 1: a header column from 0 with
    // height 62 has bottom 61. Before the first layout the minimum height answers.
    return qMax(int(HeaderHeight), m_headerColumn->geometry().bottom() + 1);
}

bool DeviceHeaderedWidget::isCollectingData() const
{
    // isHidden asks for the notice's own flag; isVisible would also be false while the view itself
    // is not on screen.
    return m_collectingNotice && !m_collectingNotice->isHidden();
}

void DeviceHeaderedWidget::addTitle(const QString &text, const QString &toolTip)
{
    auto *title = new QLabel(text, this);
    title->setContentsMargins(UIHelper::Margin, 0, 0, 0);
    title->setStyleSheet(QStringLiteral("font-weight: normal"));
    if (!toolTip.isEmpty())
        title->setToolTip(toolTip);
    // Slot 0 puts the title left of whatever the header row already holds.
    m_headerRow->insertWidget(0, title);
}

void DeviceHeaderedWidget::insertHeaderWidget(QWidget *widget, int position, int stretch, Qt::Alignment alignment)
{
    if (!widget)
        return;
    // A negative position marks the main header widget. Its stretch and alignment are kept because
    // layoutHeader takes it out of its row and needs both to put it back.
    if (position < 0) {
        m_mainHeaderWidget = widget;
        m_mainHeaderStretch = stretch;
        m_mainHeaderAlignment = alignment;
        m_headerRow->insertWidget(0, widget, stretch, alignment);
        return;
    }
    m_headerRow->insertWidget(position, widget, stretch, alignment);
}

void DeviceHeaderedWidget::setContent(QWidget *widget)
{
    m_frameGrid->addWidget(widget, 1, 0);
}

void DeviceHeaderedWidget::setCollectingData(bool on)
{
    // The notice is made on first need and spans all grid cells, so it stands centred over header
    // and content together.
    if (on && !m_collectingNotice) {
        m_collectingNotice = new QLabel(generic("Collecting data, please wait"), this);
        m_collectingNotice->setStyleSheet(QStringLiteral("color: #666"));
        m_frameGrid->addWidget(m_collectingNotice, 0, 0, m_frameGrid->rowCount(), m_frameGrid->columnCount(),
                               Qt::AlignCenter);
    }
    if (m_collectingNotice)
        m_collectingNotice->setVisible(on);
    // A button made later reads isCollectingData instead, so the order of the calls does not
    // matter.
    if (m_exportButton)
        m_exportButton->setEnabled(!on);
    if (m_pauseButton)
        m_pauseButton->setEnabled(!on);
}

void DeviceHeaderedWidget::setPausable(bool on, const QString &pauseToolTip, const QString &continueToolTip)
{
    if (on == m_pausable)
        return;
    m_pausable = on;
    // The button is built once, so the tool tips of the first enabling call stay; later calls only
    // show or hide it.
    if (on && !m_pauseButton) {
        m_pauseText = pauseToolTip.isEmpty() ? generic("Pause visual data") : pauseToolTip;
        m_continueText = continueToolTip.isEmpty() ? generic("Continue visual data") : continueToolTip;
        m_pauseButton = makeFlatIconButton(QStringLiteral(":/Images/pause-circle.svg"), this);
        m_pauseButton->setToolTip(m_pauseText);
        m_pauseButton->setEnabled(!isCollectingData());
        connect(m_pauseButton, &QPushButton::clicked, this, &DeviceHeaderedWidget::togglePaused);
        // Icon and tool tip follow the signal rather than the click, so setPaused from code
        // updates them too.
        connect(this, &DeviceHeaderedWidget::paused, m_pauseButton, [this](bool isPaused) {
            m_pauseButton->setIcon(sharedIcon(isPaused ? QStringLiteral(":/Images/play-circle.svg")
                                                       : QStringLiteral(":/Images/pause-circle.svg")));
            m_pauseButton->setToolTip(isPaused ? m_continueText : m_pauseText);
        });
        insertIntoMiddleRow(m_pauseButton);
    }
    if (m_pauseButton)
        m_pauseButton->setVisible(on);
}

void DeviceHeaderedWidget::setExportable(bool on, const QString &toolTip)
{
    if (on == m_exportable)
        return;
    m_exportable = on;
    if (on && !m_exportButton) {
        m_exportButton = makeFlatIconButton(QStringLiteral(":/Images/export.svg"), nullptr);
        m_exportButton->setToolTip(toolTip.isEmpty() ? generic("Export data") : toolTip);
        m_exportButton->setEnabled(!isCollectingData());
        connect(m_exportButton, &QPushButton::clicked, this, [this] { exportData(); });
        insertIntoMiddleRow(m_exportButton);
    }
    if (m_exportButton)
        m_exportButton->setVisible(on);
}

void DeviceHeaderedWidget::setChannelFilterEnabled(bool on)
{
    if (on == m_channelFilter)
        return;
    m_channelFilter = on;
    rebuildChannelMenu();
    // The menu button exists only after the filter has been on once; from then on it stays in the
    // row and is just shown or hidden.
    if (m_channelMenu) {
        // Switched off, the menu would only offer toggles that no longer act: hide it.
        if (on && m_middleRow->indexOf(m_channelMenu) < 0)
            insertIntoMiddleRow(m_channelMenu);
        m_channelMenu->setVisible(on);
    }
}

void DeviceHeaderedWidget::setChannels(const QStringList &channels)
{
    if (channels == m_channels)
        return;
    // The order matters: setVisibleChannels keeps only names found in m_channels, and the menu
    // must hold the new toggles before channelsFiltered reaches them. A new set starts with all
    // its channels visible.
    m_channels = channels;
    rebuildChannelMenu();
    channelsSetEvent();
    emit channelsSet(channels);
    setVisibleChannels(channels);
}

void DeviceHeaderedWidget::setVisibleChannels(const QStringList &channels)
{
    // Keeps the caller's order and drops unknown names: with O1 and O2 known, O2 and X give O2
    // alone.
    QStringList known;
    for (const QString &name : channels) {
        if (m_channels.contains(name))
            known << name;
    }
    if (known == m_visibleChannels)
        return;
    m_visibleChannels = known;
    channelsFilteredEvent();
    emit channelsFiltered(known);
}

bool DeviceHeaderedWidget::setChannelVisible(const QString &name, bool visible)
{
    if (!m_channels.contains(name))
        return false;
    if (visible) {
        if (m_visibleChannels.contains(name))
            return false;
        // The name goes to the end: with O1, O2 and O3 shown, hiding O1 and showing it again
        // leaves O2, O3, O1.
        setVisibleChannels(m_visibleChannels + QStringList{name});
        return true;
    }
    if (!m_visibleChannels.contains(name))
        return false;
    QStringList remaining = m_visibleChannels;
    // A single remaining channel is kept, so a request to hide it changes nothing.
    if (remaining.size() > 1)
        remaining.removeAll(name);
    setVisibleChannels(remaining);
    return true;
}

void DeviceHeaderedWidget::setPaused(bool isPaused)
{
    // A view that is not pausable ignores the request; a real change goes through togglePaused so
    // that hook and signal are not skipped.
    if (!m_pausable || isPaused == m_paused)
        return;
    togglePaused();
}

void DeviceHeaderedWidget::togglePaused()
{
    if (!m_pausable)
        return;
    // The state flips first, so pauseData and resumeData see the new value, and the signal follows
    // once the hook is done.
    m_paused = !m_paused;
    if (m_paused)
        pauseData();
    else
        resumeData();
    emit paused(m_paused);
}

void DeviceHeaderedWidget::addSettingsMenu(const QVector<QWidget *> &widgets, const QString &title)
{
    if (widgets.isEmpty())
        return;
    m_settingsMenu = makeMenuButton(QStringLiteral(":/Images/cog.svg"), generic("Settings"));
    if (!title.isEmpty()) {
        QLabel *label = makeSectionLabel(title);
        m_settingsMenu->addWidgetToMenu(label);
    }
    for (QWidget *widget : widgets)
        m_settingsMenu->addWidgetToMenu(widget);
    insertIntoMiddleRow(m_settingsMenu);
}

MenuButton *DeviceHeaderedWidget::makeMenuButton(const QString &iconPath, const QString &toolTip)
{
    // Made without a parent: the caller has to place it in a layout, which then gives it an owner.
    auto *button = new MenuButton(sharedIcon(iconPath), QString(), nullptr);
    button->setStyleSheet(QStringLiteral("padding: 0 10px 0 0; opacity: 0.5; margin:0;"));
    button->setToolTip(toolTip);
    button->setIconSize(QSize(24, 24));
    button->setFlat(true);
    button->hideMenuIndicator();
    return button;
}

PropertyListControl *DeviceHeaderedWidget::makeCategoryEditor(AbstractSettings *settings, const QString &category,
                                                              QWidget *parent)
{
    auto *editor = new PropertyListControl(settings, category, PropertyListControl::OneCategory, parent);
    editor->setContentsMargins(UIHelper::Margin, UIHelper::Margin, UIHelper::Margin, UIHelper::Margin);
    return editor;
}

PropertyListControl *DeviceHeaderedWidget::makePropertyRow(QWidget *parent, AbstractSettings *settings,
                                                           const QString &property, const QString &iconPath,
                                                           const QString &toolTip)
{
    auto *row = new PropertyListControl(settings, property, PropertyListControl::OneProperty, parent);
    // The icon stands in for the property's name, and the tool tip belongs to it; without an icon
    // path the tool tip is not used.
    if (!iconPath.isEmpty()) {
        QLabel *icon = UIHelper::GenerateIconWidget(sharedIcon(iconPath), 24, 24);
        icon->setToolTip(toolTip);
        row->substituteHeader(property, icon);
    }
    row->setMinimumSize(0, 0);
    row->setContentsMargins(UIHelper::Margin, 0, 0, 0);
    row->setFixedHeight(30);
    return row;
}

PropertyListControl *DeviceHeaderedWidget::makeLabeledPropertyRow(QWidget *parent, AbstractSettings *settings,
                                                                  const QString &property, const QString &label,
                                                                  const QString &toolTip)
{
    auto *row = new PropertyListControl(settings, property, PropertyListControl::OneProperty, parent);
    if (!label.isEmpty()) {
        // Read before the substitution, so that the old header's tool tip can pass to the new one
        // when the caller gives none.
        const QWidget *oldHeader = row->getWidgetInfo(property).header;
        auto *header = new QLabel(label);
        header->setToolTip(!toolTip.isEmpty() ? toolTip : (oldHeader ? oldHeader->toolTip() : QString()));
        row->substituteHeader(property, header);
    }
    row->setMinimumSize(0, 0);
    row->setContentsMargins(UIHelper::Margin, 0, 0, 0);
    row->setFixedHeight(30);
    return row;
}

QLabel *DeviceHeaderedWidget::makeSectionLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-weight: 400"));
    label->setMinimumHeight(30);
    label->setContentsMargins(UIHelper::Margin, 0, 0, 0);
    return label;
}

void DeviceHeaderedWidget::detachFromRows(QWidget *widget)
{
    // The caller need not know which row holds the widget: removeWidget does nothing in a row that
    // lacks it. The casts give the list one element type.
    for (QBoxLayout *row : {static_cast<QBoxLayout *>(m_headerRow), static_cast<QBoxLayout *>(m_topRow),
                            static_cast<QBoxLayout *>(m_middleRow), static_cast<QBoxLayout *>(m_bottomRow)})
        row->removeWidget(widget);
}

void DeviceHeaderedWidget::insertIntoMiddleRow(QWidget *widget)
{
    // Slot 1 lies just behind the first item, so a later widget lands to the left of an earlier
    // one.
    m_middleRow->insertWidget(1, widget);
}

void DeviceHeaderedWidget::rebuildChannelMenu()
{
    // The old toggles are about to be replaced, so the connections that reach them go first, also
    // when the filter is off and no menu is built.
    m_channelConnections.clear();
    m_channelToggles.clear();
    if (!m_channelFilter)
        return;
    if (!m_channelMenu)
        m_channelMenu = makeMenuButton(QStringLiteral(":/Images/channel-filter.svg"),
                                       generic("Select visible channels"));
    m_channelMenu->clear();

    auto *allVisible = new QPushButton(sharedIcon(QStringLiteral(":/Images/done_all.svg")), QString());
    allVisible->setObjectName(QStringLiteral("allChannelsVisible"));
    allVisible->setFlat(true);
    allVisible->setFixedSize(32, 32);
    allVisible->setContentsMargins(0, 0, 0, 0);
    allVisible->setIconSize(QSize(24, 24));
    allVisible->setStyleSheet(QStringLiteral("QPushButton { background: transparent }"));
    allVisible->setToolTip(generic("Make all channels visible"));
    m_channelConnections << connect(allVisible, &QPushButton::clicked, this,
                                    [this] { setVisibleChannels(m_channels); });
    m_channelMenu->addWidgetToMenu(allVisible);

    for (const QString &name : qAsConst(m_channels)) {
        auto *row = new QWidget();
        row->setContentsMargins(0, 0, 0, 0);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);

        auto *toggle = new QPushButton();
        toggle->setCheckable(true);
        toggle->setFlat(true);
        toggle->setFixedSize(32, 32);
        toggle->setContentsMargins(0, 0, 0, 0);
        toggle->setIconSize(QSize(24, 24));
        // The object name carries the channel, which the channelsFiltered handler below uses to
        // match toggles to names.
        toggle->setObjectName(name);
        // "border: none" too: otherwise the default style draws a checked flat button as a black
        // panel behind its eye.
        toggle->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none }"));
        toggle->setToolTip(name + QStringLiteral(": ") + generic("Toggle channel visibility"));
        auto showState = [toggle](bool checked) {
            toggle->setIcon(sharedIcon(checked ? QStringLiteral(":/Images/visibility_on.svg")
                                               : QStringLiteral(":/Images/visibility_off.svg")));
        };
        toggle->setChecked(m_visibleChannels.contains(name));
        showState(toggle->isChecked());
        // toggled also fires when code sets the state, so the icon keeps up; clicked does not fire
        // on setChecked, so syncing the toggles does not set the channels again.
        m_channelConnections << connect(toggle, &QPushButton::toggled, toggle, showState);
        m_channelConnections << connect(toggle, &QPushButton::clicked, this, [this, toggle, name](bool checked) {
            // Qt has already unchecked the button when clicked arrives. If O1 is the only visible
            // channel, a click on it is undone here, and the filter stays at O1.
            if (!checked && m_visibleChannels == QStringList{name}) {
                toggle->setChecked(true);
                return;
            }
            setChannelVisible(name, checked);
        });

        auto *exclusive = new QPushButton(name);
        exclusive->setFlat(true);
        exclusive->setStyleSheet(QStringLiteral("text-align: left"));
        exclusive->setContentsMargins(0, 0, 0, 0);
        exclusive->setFixedHeight(32);
        exclusive->setMinimumWidth(32);
        exclusive->setToolTip(name + QStringLiteral(": ") + generic("Select exclusive"));
        m_channelConnections << connect(exclusive, &QPushButton::clicked, this,
                                        [this, name] { setVisibleChannels({name}); });

        rowLayout->addWidget(toggle, 0);
        rowLayout->addWidget(exclusive, 100, Qt::AlignLeft);
        m_channelMenu->addWidgetToMenu(row);
        m_channelToggles << toggle;
    }
    m_channelConnections << connect(this, &DeviceHeaderedWidget::channelsFiltered, this,
                                    [this](const QStringList &visible) {
                                        for (QPushButton *toggle : qAsConst(m_channelToggles))
                                            toggle->setChecked(visible.contains(toggle->objectName()));
                                    });
}

void DeviceHeaderedWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutHeader(event);
}

void DeviceHeaderedWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // There is no resize event on show, so viewResizeEvent receives null and an override must cope
    // with that.
    layoutHeader(nullptr);
    viewShowEvent(event);
    emit onShown();
}

void DeviceHeaderedWidget::layoutHeader(QResizeEvent *event)
{
    int usable = width();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        usable = qMin(usable, screen->availableGeometry().width());
    int needed = sizeHint().width();
    // In two-row mode the size hint no longer has everything side by side, so the moved widgets
    // are added with 10 pixels each. With 300 usable, a hint of 200, a main widget of 90 and an
    // indicator of 40 make 350 and the rows stay split; 200 alone would rejoin them, and the next
    // layout could split them again.
    if (m_twoRowMode) {
        if (m_mainHeaderWidget)
            needed += 10 + m_mainHeaderWidget->sizeHint().width();
        if (m_quality->isVisible())
            needed += 10 + m_quality->width();
    }
    if (needed < usable) {
        m_twoRowMode = false;
        if (m_mainHeaderWidget) {
            // Taken out of its row first, since this runs on every resize, with or without a
            // change of mode, and a widget must not sit in two rows.
            detachFromRows(m_mainHeaderWidget);
            m_middleRow->insertWidget(0, m_mainHeaderWidget, m_mainHeaderStretch, m_mainHeaderAlignment);
        }
        detachFromRows(m_quality);
        m_middleRow->addWidget(m_quality);
        m_middleRow->setContentsMargins(0, 0, 4, 0);
        m_middleRow->setSpacing(2);
    } else {
        m_twoRowMode = true;
        if (m_mainHeaderWidget) {
            detachFromRows(m_mainHeaderWidget);
            m_topRow->addWidget(m_mainHeaderWidget);
        }
        detachFromRows(m_quality);
        m_bottomRow->addWidget(m_quality, 1, Qt::AlignRight);
        m_middleRow->setContentsMargins(0, 0, 0, 0);
        m_middleRow->setSpacing(0);
    }
    viewResizeEvent(event);
    emit onResized();
}
