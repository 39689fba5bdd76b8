/*
 * Hosts the device views in one stack under a bar of page buttons and feeds them from the engine.
 * The constructor subscribes to the engine, builds the views, links those that share pause and
 * channel filter, and then adds the buttons, which also fills the stack. Results and raw data
 * blocks arrive over queued connections and go to the spectrum, rhythm and signal views.
 * showPage() records the stack index being left and goBack() takes it off again. A started device
 * enables the buttons and opens the quality page; a stopped one disables them and leads back to
 * the search page.
 */
#include "desktop/views/PageDevice.h"

#include "app/model/KorvantisModel.h"
#include "app/settings/KorvantisSettings.h"
#include "devices/virtual/VirtualDevicesSettings.h"
#include "app/windows/BaseKorvantisMainWindow.h"
#include "core/engine/CortexCore.h"
#include "desktop/kit/MenuButton.h"
#include "desktop/kit/UIHelper.h"
#include "desktop/properties/PropertyListControl.h"
#include "desktop/views/CustomRhythmsWidget.h"
#include "desktop/views/DeviceSearchWidget.h"
#include "desktop/views/EEGRecordingWidget.h"
#include "desktop/views/GaugeViewer.h"
#include "desktop/views/HeadQualityWidget.h"
#include "desktop/views/MentalStateWidget.h"
#include "desktop/views/RhythmsViewer.h"
#include "desktop/views/SharedIcons.h"
#include "desktop/views/SignalViewerWidget.h"
#include "desktop/views/SpectrumViewerWidget.h"
#include "devices/virtual/GeneratorVirtualDevice.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

PageDevice::PageDevice(KorvantisModel *model, QWidget *parent)
    : Page(model, parent), m_core(model ? model->core() : nullptr)
{
    UIHelper::ChangeBackground(this, Qt::white);
    setContentsMargins(0, 0, 0, 0);
    // Called before the views exist. Its queued handlers run only once control is back in the
    // event loop, when this constructor has assigned them.
    connectEngine();

    m_stack = new QStackedWidget(this);
    m_recordingPanel = new EEGRecordingWidget(model, this);
    m_signalView = new SignalViewerWidget(model, this);
    // Direct, so the model has applied the filter settings by the time the signal view's emit
    // returns.
    if (model)
        connect(m_signalView, &SignalViewerWidget::applyFilters, model, &KorvantisModel::applyFilterSettings,
                Qt::DirectConnection);

    if (m_core) {
        // connectEngine() disables the buttons inside the same signal; the change of page is
        // queued and follows later.
        m_connections << connect(m_core, &CortexCore::deviceStopped, this,
                                 [this] { showPage(m_deviceSearchView); }, Qt::QueuedConnection);
        m_connections << connect(m_core, &CortexCore::montageChanged, this, &PageDevice::applySpectrumSettings,
                                 Qt::QueuedConnection);
        // A new device makes the old curves meaningless, so the signal view waits for fresh data
        // and the spectrum is cleared. The generator menu is offered for the generator alone.
        m_connections << connect(m_core, &CortexCore::deviceStartedInfo, this, [this](const DeviceInfo &info) {
            m_signalView->waitForData();
            m_spectrumView->clear();
            m_generatorMenu->setVisible(info.name == GeneratorVirtualDevice::deviceName);
        }, Qt::QueuedConnection);
    }

    m_generatorMenu = DeviceHeaderedWidget::makeMenuButton(
        QStringLiteral(":/Images/chart-bell-curve.svg"), QCoreApplication::translate("Generic", "Generator settings"));
    // Without a model there is no editor, and the menu stays empty.
    if (QWidget *editor = makeGeneratorEditor())
        m_generatorMenu->addWidgetToMenu(editor);
    m_generatorMenu->hide();
    m_signalView->insertHeaderWidget(m_recordingPanel, -1, 100, Qt::AlignLeft);
    m_signalView->insertHeaderWidget(m_generatorMenu, 1, 0, Qt::AlignLeft);

    m_spectrumView = new SpectrumViewerWidget(model, this);
    m_customView = new CustomRhythmsWidget(model, this);
    m_rhythmsView = new RhythmsViewer(model, this);
    m_deviceSearchView = new DeviceSearchWidget(model, this);
    m_meditationView = new GaugeViewer(model, true, this);
    m_concentrationView = new GaugeViewer(model, false, this);
    m_mentalStateView = new MentalStateWidget(model, this);
    m_qualityView = new HeadQualityWidget(model, this);

    // Needs the views built above, as it collects their pointers. applySpectrumSettings() in turn
    // passes channel names to the views collected here.
    synchroniseViews();
    m_buttonBar = new QHBoxLayout;
    m_buttonBar->setSpacing(4);
    addPageButtons();
    // The stretch pushes the second-window button to the far end of the bar, away from the page
    // buttons.
    m_buttonBar->addStretch(1);
    addSecondWindowButton();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(m_buttonBar);
    layout->addWidget(m_stack, 100);

    // A page opened while a device runs has missed the start and montage signals, so it fetches
    // the current values itself.
    applySpectrumSettings();
    const bool started = m_core && m_core->isDeviceStarted();
    // A page opened while the generator runs offers its settings, as one open since its start does.
    m_generatorMenu->setVisible(started && m_core->currentDeviceInfo().name == GeneratorVirtualDevice::deviceName);
    if (started && m_qualityView)
        showPage(m_qualityView);
    else if (m_deviceSearchView)
        showPage(m_deviceSearchView);
    setPageButtonsEnabled(started);
}

PageDevice::~PageDevice()
{
    // Cut the engine's connections before the views die with the page.
    m_connections.clear();
}

void PageDevice::connectEngine()
{
    // Without an engine or a model nothing is connected and the page stays passive.
    if (!m_core || !m_model)
        return;
    m_connections << connect(m_core, &CortexCore::deviceStarted, this, [this] {
        // Channels and rates are set before the quality page comes up, so it opens with the names
        // of the current montage.
        applySpectrumSettings();
        setPageButtonsEnabled(true);
        if (m_qualityView)
            showPage(m_qualityView);
    }, Qt::QueuedConnection);
    m_connections << connect(m_model->settings(), &KorvantisSettings::changedSpectrumWindowSizeSeconds, this,
                             &PageDevice::applySpectrumSettings);
    // A result may lack either part, so the flags are checked before the spectrum or the rhythms
    // are replaced.
    m_connections << connect(m_core, &CortexCore::newCortexDataResult, this, [this](const CortexDataResult &result) {
        if (m_spectrumView && result.hasSpectrum)
            m_spectrumView->setSpectra(result.spectrum);
        if (m_rhythmsView && result.hasRhythms)
            m_rhythmsView->setRhythms(result.rhythms);
    }, Qt::QueuedConnection);
    m_connections << connect(m_core, &CortexCore::newDataByChannel, this, [this](const ChannelDataVector &block) {
        if (m_signalView)
            m_signalView->addData(block);
    }, Qt::QueuedConnection);
    // Direct, inside the engine's emit: the buttons go off before anything else runs.
    m_connections << connect(m_core, &CortexCore::deviceLost, [this] { setPageButtonsEnabled(false); });
    m_connections << connect(m_core, &CortexCore::deviceStopped, [this] { setPageButtonsEnabled(false); });
}

QWidget *PageDevice::makeGeneratorEditor()
{
    if (!m_model)
        return nullptr;
    auto *editor = new PropertyListControl(m_model->settings()->virtualDevicesSettings(), QString(),
                                           PropertyListControl::AllCategories, this);
    editor->hideItems({QStringLiteral("GeneratorSamplingRate"), QStringLiteral("GeneratorChannelNames"),
                       QStringLiteral("EDFPath")});
    editor->setPadding(UIHelper::Margin);
    const QList<QScreen *> screens = QGuiApplication::screens();
    // The editor is as wide as the first screen but at most 400: a width of 1920 gives 400, one of
    // 360 gives 360. With no screen it is 320.
    const int width = screens.isEmpty() ? 320 : qMin(screens.first()->geometry().width(), 400);
    editor->setMinimumSize(width, 200);
    return editor;
}

void PageDevice::synchroniseViews()
{
    // The casts give the list one element type. The search, gauge and custom rhythm views are left
    // out, so they take no part in shared pausing, filtering or channel names.
    for (DeviceHeaderedWidget *view : {static_cast<DeviceHeaderedWidget *>(m_rhythmsView),
                                       static_cast<DeviceHeaderedWidget *>(m_signalView),
                                       static_cast<DeviceHeaderedWidget *>(m_spectrumView),
                                       static_cast<DeviceHeaderedWidget *>(m_mentalStateView),
                                       static_cast<DeviceHeaderedWidget *>(m_qualityView)}) {
        if (view)
            m_synchronisedViews.append(view);
    }
    // Both setters do nothing when the state is already there, so the echo ends after one pass.
    for (DeviceHeaderedWidget *view : qAsConst(m_synchronisedViews)) {
        // The loop includes the sender, so a view that has just paused is told so again.
        m_connections << connect(view, &DeviceHeaderedWidget::paused, [this](bool paused) {
            for (DeviceHeaderedWidget *each : qAsConst(m_synchronisedViews))
                each->setPaused(paused);
        });
        m_connections << connect(view, &DeviceHeaderedWidget::channelsFiltered, [this](const QStringList &channels) {
            for (DeviceHeaderedWidget *each : qAsConst(m_synchronisedViews))
                each->setVisibleChannels(channels);
        });
    }
}

void PageDevice::addPageButtons()
{
    // The order of these calls sets both the order of the buttons and the stack indices, which
    // m_history stores: search is 0, quality 1, signals 2. Removing or reordering pages at run
    // time would make stored indices point elsewhere.
    addPage(tr("DeviceSearch"), sharedIcon(QStringLiteral(":/Images/radar.svg")), m_deviceSearchView);
    addPage(tr("Signal quality"), sharedIcon(QStringLiteral(":/Images/eeg-quality.svg")), m_qualityView);
    addPage(tr("Signals"), sharedIcon(QStringLiteral(":/Images/signals.svg")), m_signalView);
    addPage(tr("Spectrum"), sharedIcon(QStringLiteral(":/Images/spectrum.svg")), m_spectrumView);
    addPage(tr("Rhythms"), sharedIcon(QStringLiteral(":/Images/spectrum-percent.svg")), m_rhythmsView);
    addPage(tr("Meditation"), sharedIcon(QStringLiteral(":/Images/gauge-green.svg")), m_meditationView);
    addPage(tr("Concentration"), sharedIcon(QStringLiteral(":/Images/gauge-red.svg")), m_concentrationView);
    addPage(tr("Custom"), sharedIcon(QStringLiteral(":/Images/gauge.svg")), m_customView);
    m_mentalStatesButton = addPage(tr("Mental states"), sharedIcon(QStringLiteral(":/Images/mental-states.svg")),
                                   m_mentalStateView);
}

void PageDevice::addSecondWindowButton()
{
    m_secondWindowButton = new QPushButton(sharedIcon(QStringLiteral(":/Images/second-signal-window.svg")), QString(), this);
    m_secondWindowButton->setToolTip(tr("Open second data window") + QStringLiteral("\r\n(Ctrl+F1)"));
    m_secondWindowButton->setFlat(true);
    m_secondWindowButton->setCursor(Qt::PointingHandCursor);
    m_secondWindowButton->setIconSize(QSize(32, 32));
    connect(m_secondWindowButton, &QPushButton::clicked, this, [] {
        // There may be no main window instance, and then the click does nothing.
        if (BaseKorvantisMainWindow *window = BaseKorvantisMainWindow::instance())
            window->openSecondWindow(true);
    });
    m_buttonBar->addWidget(m_secondWindowButton);
}

QPushButton *PageDevice::addPage(const QString &text, const QIcon &icon, QWidget *widget)
{
    if (!widget)
        return nullptr;
    auto *button = new QPushButton(QString(), this);
    // A click on a checkable button flips its mark by itself, so clicking the current page would
    // uncheck it; showPage() then sets the mark again.
    connect(button, &QPushButton::clicked, this, [this, widget] { showPage(widget); }, Qt::DirectConnection);
    button->setFlat(true);
    button->setCheckable(true);
    button->setIconSize(QSize(24, 24));
    button->setToolTip(text);
    button->setObjectName(QStringLiteral("devicePageButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(icon);
    m_buttonBar->addWidget(button);
    // The widget is the key by which showPage() and goBack() find the button to mark.
    m_pageButtons.insert(widget, button);
    m_stack->addWidget(widget);
    return button;
}

QList<QPushButton *> PageDevice::pageButtons() const
{
    QList<QPushButton *> buttons;
    // Read from the layout to get the order on screen, since m_pageButtons is keyed by widget. The
    // stretch has no widget and drops out in the cast; the second-window button is no page and is
    // skipped.
    for (int i = 0; i < m_buttonBar->count(); ++i)
        if (auto *button = qobject_cast<QPushButton *>(m_buttonBar->itemAt(i)->widget()))
            if (button != m_secondWindowButton)
                buttons.append(button);
    return buttons;
}

void PageDevice::showPage(QWidget *widget)
{
    // Must be read before the switch, as it is the index of the page being left.
    const int previous = m_stack->currentIndex();
    m_stack->setCurrentWidget(widget);
    if (m_currentPageButton)
        m_currentPageButton->setChecked(false);
    m_currentPageButton = m_pageButtons.value(widget);
    if (m_currentPageButton)
        m_currentPageButton->setChecked(true);
    // The same index is not stored twice running. With a device already started, the page goes
    // from index 0 to quality, giving [0]; opening the signals then gives [0, 1], and goBack()
    // returns to 1 and leaves [0].
    if (m_history.isEmpty() || m_history.last() != previous)
        m_history.append(previous);
}

bool PageDevice::goBack()
{
    if (m_history.isEmpty())
        return false;
    // Switches the stack directly, because showPage() would put the page being left into the
    // history and going back would swap between two pages.
    m_stack->setCurrentIndex(m_history.takeLast());
    if (m_currentPageButton)
        m_currentPageButton->setChecked(false);
    m_currentPageButton = m_pageButtons.value(m_stack->currentWidget());
    if (m_currentPageButton)
        m_currentPageButton->setChecked(true);
    return true;
}

void PageDevice::setPageButtonsEnabled(bool enabled)
{
    // The search page stays reachable without a device, since that is where one is found.
    for (auto it = m_pageButtons.cbegin(); it != m_pageButtons.cend(); ++it)
        if (it.value() && it.key() != m_deviceSearchView)
            it.value()->setEnabled(enabled);
    m_recordingPanel->setVisible(enabled);
}

void PageDevice::setCustomRhythmsItemsVisible(bool visible)
{
    m_customView->setItemsVisible(visible);
}

void PageDevice::setMentalStatesButtonVisible(bool visible)
{
    // Null if addPage() was given no view.
    if (m_mentalStatesButton)
        m_mentalStatesButton->setVisible(visible);
}

void PageDevice::setSecondWindowButtonVisible(bool visible)
{
    m_secondWindowButton->setVisible(visible);
}

void PageDevice::applySpectrumSettings()
{
    if (!m_spectrumView || !m_model || !m_core)
        return;
    const QVector<float> frequencies = m_core->getCurrentSpectrumFrequencies();
    // With fewer than two frequencies there is no step to derive, and the views keep their present
    // settings.
    if (frequencies.size() < 2)
        return;
    // The second frequency equals the step when the grid is even and starts at zero: 0, 0.5, 1
    // gives 0.5.
    const float step = frequencies.at(1);
    const QStringList names = m_core->getCurrentMontageChannelNames();
    const float rate = m_core->getCurrentDeviceFrequency();
    for (DeviceHeaderedWidget *view : qAsConst(m_synchronisedViews))
        view->setChannels(names);
    m_spectrumView->setFrequencyStep(step);
    m_spectrumView->setSampleRate(rate);
    m_signalView->setSampleRate(rate);
    // The two scales come from the saved settings, so each call here puts those values back into
    // the signal view.
    m_signalView->setTimeScale(float(m_model->settings()->getVisualXSeconds()));
    m_signalView->setAmplitudeScale(float(m_model->settings()->getVisualYScale()));
}

void PageDevice::closeEvent(QCloseEvent *event)
{
    // Emitted before the base class handles the event, so directly connected listeners run first.
    emit closing();
    QWidget::closeEvent(event);
}
