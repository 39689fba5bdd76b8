#pragma once
#include "desktop/views/DeviceHeaderedWidget.h"
#include <QBrush>
#include <QList>
#include <QVector>

class PropertyListControl;

// The spectrum view: the newest amplitude spectrum of every visible channel as a row of bars
// coloured by rhythm, with a frequency axis, per-row amplitude grids, a rhythm legend, a hover box
// and the export to an .xlsx workbook.
class SpectrumViewerWidget : public DeviceHeaderedWidget
{
    Q_OBJECT
public:

    explicit SpectrumViewerWidget(KorvantisModel *model, QWidget *parent = nullptr);

    void setSpectra(const QVector<QVector<float>> &spectra);
    void clear();
    void setSampleRate(float rate);
    void setFrequencyStep(float step);

    float frequencyStep() const { return m_frequencyStep; }
    float maximumFrequency() const { return m_maximumFrequency; }
    int binCount() const { return m_binCount; }
    int rowHeight() const { return m_rowHeight; }
    int plotLeft() const { return m_plotLeft; }
    int binWidth() const { return m_binWidth; }
    int barWidth() const { return m_barWidth; }
    bool legendShown() const { return m_legendShown; }
    // The full scale the last paint used; 0 before one.
    float fullScale() const { return m_fullScale; }
    QString unitText() const { return m_unitText; }
    QVector<QVector<float>> spectra() const { return m_spectra; }
    QVector<QVector<float>> displayCopy() const { return m_display; }
    // The three lines of the hover box the last paint drew; empty when none.
    QStringList hoverLines() const { return m_hoverLines; }
    // Where the last paint drew the hover box, in widget coordinates; empty when none.
    QRect hoverBox() const { return m_hoverBox; }
    // The rhythm colour of a bin's frequency.
    static QColor binColor(float frequency);
    // The full scale for a largest value (ceil to the next 10, 100, 1000, ... step).
    static float automaticFullScale(float largest);

protected:
    void exportData() override;
    void channelsSetEvent() override;
    void channelsFilteredEvent() override;
    void viewResizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void computeLayout(QPainter &painter);
    void settingChanged(const QString &name);
    void applyAmplitudeRow();
    void drawLegend(QPainter &painter);
    void drawHoverBox(QPainter &painter);
    QVector<int> rowChannels() const;
    // The table the export writes: header row, one row per bin and the settings block.
    QList<QList<QVariant>> exportTable() const;

    float m_amplitude = 50;
    bool m_automatic = false;
    bool m_squared = false;
    float m_sampleRate = 100;
    float m_frequencyRange = 60;
    float m_frequencyStep = 0.0001f;
    bool m_legendShown = true;
    QVector<QVector<float>> m_spectra;
    bool m_layoutDirty = true;
    QVector<QVector<float>> m_display;
    QList<QBrush> m_binBrushes;
    float m_maximumFrequency = 0;
    int m_binCount = 0;
    int m_drawingHeight = 0;
    int m_top = HeaderHeight;
    int m_textHeight = 0;
    int m_labelWidth = 0;
    int m_plotHeight = 0;
    int m_plotWidth = 0;
    int m_plotLeft = 0;
    int m_binWidth = 1;
    int m_barWidth = 1;
    int m_rowHeight = 0;
    float m_frequencyTickStep = 1;
    float m_tickSpacing = 1;
    int m_tickDecimals = 0;
    int m_unitWidth = 0;
    int m_unitX = 0;
    QString m_unitText;
    bool m_pointerInside = false;
    float m_fullScale = 0;
    QStringList m_hoverLines;
    QRect m_hoverBox;
    PropertyListControl *m_amplitudeRow = nullptr;
};
