#pragma once
#include "desktop/views/DeviceHeaderedWidget.h"
#include "core/common/ResultRecords.h"

class DataFiltersWidget;
class PropertyListControl;
class SignalGraphic;

// The signal view of the device page: the sweeping trace (SignalGraphic) in the data-view frame,
// with its scales, filters, annotations and view flags in the header menus. Ctrl or Alt with the
// wheel (and Ctrl with the arrow keys while visible) step the vertical and horizontal scales.
class SignalViewerWidget : public DeviceHeaderedWidget
{
    Q_OBJECT
public:
    explicit SignalViewerWidget(KorvantisModel *model, QWidget *parent = nullptr);

    void setSampleRate(float rate);
    void setTimeScale(float millimetresPerSecond);
    void setAmplitudeScale(float microvoltsPerMillimetre);
    // One filtered block (outer index channel, µV); dropped unless it has one vector per channel.
    void addData(const ChannelDataVector &block);
    void waitForData();

    SignalGraphic *graphic() const { return m_graphic; }
    DataFiltersWidget *filters() const { return m_filters; }

signals:
    void applyFilters();

protected:
    void pauseData() override;
    void resumeData() override;
    void channelsSetEvent() override;
    void channelsFilteredEvent() override;

private:
    void stepScale(int delta, bool ctrl, bool alt);
    void applyViewFlags();
    void settingChanged(const QString &name);

    SignalGraphic *m_graphic = nullptr;
    DataFiltersWidget *m_filters = nullptr;
    PropertyListControl *m_xScaleRow = nullptr;
    PropertyListControl *m_yScaleRow = nullptr;
    PropertyListControl *m_antialiasingRow = nullptr;
    PropertyListControl *m_rawGraphicRow = nullptr;
};
