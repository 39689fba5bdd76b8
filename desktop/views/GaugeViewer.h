#pragma once
#include "desktop/views/DeviceHeaderedWidget.h"
#include "core/common/ResultRecords.h"
#include <QVector>

class GaugeWidget;
class SimpleGraphic;

// A mental-state index view (meditation or concentration): a gauge of the smoothed value and two
// charts of the last 100 samples, the raw value with its thresholds and the smoothed value.
class GaugeViewer : public DeviceHeaderedWidget
{
    Q_OBJECT
public:
    static constexpr int HistoryLength = 100;

    GaugeViewer(KorvantisModel *model, bool meditation, QWidget *parent = nullptr);
    ~GaugeViewer() override;

    GaugeWidget *gauge() const { return m_gauge; }
    SimpleGraphic *thresholdChart() const { return m_thresholdChart; }
    SimpleGraphic *valueChart() const { return m_valueChart; }
    QVector<float> lowHistory() const { return m_low; }
    QVector<float> topHistory() const { return m_top; }
    QVector<float> rawHistory() const { return m_raw; }
    QVector<float> smoothedHistory() const { return m_smoothed; }
    float shownValue() const { return m_shownValue; }

    // One engine result: takes the view's index sample when it is fresh.
    void takeResult(const CortexDataResult &result);

private:
    bool m_meditation = true;
    GaugeWidget *m_gauge = nullptr;
    SimpleGraphic *m_thresholdChart = nullptr;
    SimpleGraphic *m_valueChart = nullptr;
    QVector<float> m_low;
    QVector<float> m_top;
    QVector<float> m_raw;
    QVector<float> m_smoothed;
    float m_shownValue = 0;
};
