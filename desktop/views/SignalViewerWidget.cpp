/*
 * Joins the sweeping trace to the settings, the header menus and the keyboard. Sample blocks pass
 * through addData to the graphic, while channel and pause changes reach it through the hooks
 * inherited from DeviceHeaderedWidget. A wheel or key step does not touch the graphic directly: it
 * moves a property row, and the graphic gets its new scale when the settings report a change to
 * settingChanged.
 */
#include "desktop/views/SignalViewerWidget.h"

#include "app/model/KorvantisModel.h"
#include "app/settings/KorvantisSettings.h"
#include "app/windows/BaseKorvantisMainWindow.h"
#include "core/engine/CortexCore.h"
#include "desktop/kit/MenuButton.h"
#include "desktop/properties/BasePropertyView.h"
#include "desktop/properties/PropertyListControl.h"
#include "desktop/views/DataFiltersWidget.h"
#include "desktop/views/RecordLabelsWidget.h"
#include "desktop/views/SignalGraphic.h"

#include <QCoreApplication>
#include <QLabel>

namespace {

QString generic(const char *text)
{
    return QCoreApplication::translate("Generic", text);
}

void stepRow(PropertyListControl *row, bool up)
{
    BasePropertyView *view = row->getWidgetInfo(0).view;
    if (!view)
        return;
    if (up)
        view->up();
    else
        view->down();
}

} // namespace

SignalViewerWidget::SignalViewerWidget(KorvantisModel *model, QWidget *parent) : DeviceHeaderedWidget(model, parent)
{
    KorvantisSettings *settings = model->settings();
    m_xScaleRow = makePropertyRow(nullptr, settings, QStringLiteral("VisualXSeconds"),
                                  QStringLiteral(":/Images/arrow-left-right.svg"), generic("Horizontal scale"));
    m_yScaleRow = makePropertyRow(nullptr, settings, QStringLiteral("VisualYScale"),
                                  QStringLiteral(":/Images/arrow-up-down.svg"), generic("Vertical scale"));
    m_antialiasingRow = makePropertyRow(nullptr, settings, QStringLiteral("VisualAntialiasing"),
                                        QStringLiteral(":/Images/antialiasing.svg"), generic("VisualAntialiasing"));
    m_rawGraphicRow = makePropertyRow(nullptr, settings, QStringLiteral("VisualRawGraphicMode"),
                                      QStringLiteral(":/Images/raw-graphic.svg"), generic("VisualRawGraphicMode"));
    // Queued, so settingChanged runs from the event loop after the code that changed the setting
    // has returned. It reads the value that holds then, which may be newer than the one that
    // raised the signal.
    m_connections << connect(settings, &AbstractSettings::propertyChanged, this,
                             &SignalViewerWidget::settingChanged, Qt::QueuedConnection);

    m_graphic = new SignalGraphic(this);
    m_connections << connect(m_graphic, &SignalGraphic::onWheelEvent, this, &SignalViewerWidget::stepScale);
    m_connections << connect(m_graphic, &SignalGraphic::onResized, this, [this] { setPaused(false); });
    // Needs both m_graphic and m_rawGraphicRow, so it comes after they are made. Only the two view
    // flags are read here; the scales arrive through setTimeScale, setAmplitudeScale or a later
    // change of setting.
    applyViewFlags();
    if (CortexCore *core = model->core())
        m_connections << connect(core, &CortexCore::newAnnotation, m_graphic,
                                 [this](const QString &text) { m_graphic->drawAnnotation(text); });

    m_filters = new DataFiltersWidget(settings, nullptr);
    m_filters->setContentsMargins(8, 16, 8, 8);
    m_connections << connect(m_filters, &DataFiltersWidget::apply, this, &SignalViewerWidget::applyFilters);

    MenuButton *annotations = makeMenuButton(QStringLiteral(":/Images/label.svg"), generic("Annotations"));
    annotations->setObjectName(QStringLiteral("annotationsMenu"));
    annotations->addWidgetToMenu(new RecordLabelsWidget(model, nullptr));
    insertHeaderWidget(annotations);

    setPausable(true);
    setChannelFilterEnabled(true);
    addSettingsMenu(QVector<QWidget *>{m_xScaleRow, m_yScaleRow, m_filters, makeSectionLabel(generic("View")),
                                       m_antialiasingRow, m_rawGraphicRow},
                    generic("Scale"));
    setContent(m_graphic);
    setCollectingData(true);

    if (BaseKorvantisMainWindow *window = model->window()) {
        m_connections << connect(window, &BaseKorvantisMainWindow::keyPressed, this,
                                 [this](Qt::Key key, bool ctrl, bool, bool &decline) {
                                     // The answer goes back through the reference: it is cleared
                                     // first and becomes true only when one of the four arrow keys
                                     // was pressed with Ctrl while this view is visible.
                                     decline = false;
                                     if (!isVisible() || !ctrl)
                                         return;
                                     switch (key) {
                                     // The flags pick the row, not the key held: all four need
                                     // Ctrl, yet Left and Right pass alt to reach the horizontal
                                     // row. Up passes -1, which stepRow turns into down() on the
                                     // vertical row.
                                     case Qt::Key_Up: stepScale(-1, true, false); break;
                                     case Qt::Key_Down: stepScale(1, true, false); break;
                                     case Qt::Key_Left: stepScale(-1, false, true); break;
                                     case Qt::Key_Right: stepScale(1, false, true); break;
                                     default: return;
                                     }
                                     decline = true;
                                 });
    }
}

void SignalViewerWidget::setSampleRate(float rate)
{
    m_graphic->setSampleRate(rate);
}

void SignalViewerWidget::setTimeScale(float millimetresPerSecond)
{
    m_graphic->setTimeScale(millimetresPerSecond);
}

void SignalViewerWidget::setAmplitudeScale(float microvoltsPerMillimetre)
{
    m_graphic->setAmplitudeScale(microvoltsPerMillimetre);
}

void SignalViewerWidget::addData(const ChannelDataVector &block)
{
    // Comes before the size check, so a block that is dropped ends the collecting state too. The
    // check counts the full channel list, so hiding channels does not make blocks fail it.
    setCollectingData(false);
    if (block.size() != channels().size())
        return;
    m_graphic->addData(block);
}

void SignalViewerWidget::waitForData()
{
    setCollectingData(true);
}

void SignalViewerWidget::pauseData()
{
    // addData does not look at the pause: blocks still reach the graphic while it is paused.
    m_graphic->setPaused(true);
}

void SignalViewerWidget::resumeData()
{
    m_graphic->setPaused(false);
}

void SignalViewerWidget::channelsSetEvent()
{
    m_graphic->setChannels(channels());
}

void SignalViewerWidget::channelsFilteredEvent()
{
    m_graphic->setVisibleChannels(visibleChannels());
}

void SignalViewerWidget::stepScale(int delta, bool ctrl, bool alt)
{
    // Ctrl wins when both flags are set, and with neither nothing moves. Each call is one step
    // whatever the size of delta: 1 or 120 goes up, 0 or -1 goes down.
    if (ctrl)
        stepRow(m_yScaleRow, delta >= 1);
    else if (alt)
        stepRow(m_xScaleRow, delta >= 1);
}

void SignalViewerWidget::applyViewFlags()
{
    KorvantisSettings *settings = model()->settings();
    m_graphic->setAntialiasing(settings->getVisualAntialiasing());
    m_graphic->setStepMode(settings->getVisualRawGraphicMode());
    // The raw mode row is offered only while antialiasing is off, though its stored value is still
    // passed to the graphic above.
    m_rawGraphicRow->setVisible(!settings->getVisualAntialiasing());
}

void SignalViewerWidget::settingChanged(const QString &name)
{
    KorvantisSettings *settings = model()->settings();
    if (name == QLatin1String("VisualXSeconds"))
        m_graphic->setTimeScale(float(settings->getVisualXSeconds()));
    else if (name == QLatin1String("VisualYScale"))
        m_graphic->setAmplitudeScale(float(settings->getVisualYScale()));
    else if (name == QLatin1String("VisualAntialiasing") || name == QLatin1String("VisualRawGraphicMode"))
        applyViewFlags();
}
