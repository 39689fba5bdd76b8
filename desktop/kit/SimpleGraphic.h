#pragma once

#include <QColor>
#include <QMap>
#include <QPen>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

// A small chart of one or more float series across its whole width: polylines, bars, or one
// coloured bar per value with its percentage, over an optional grid, with optional axis texts, a
// header and value tooltips. It rescales to the series on every repaint. A chart whose range ends
// are equal, or whose series are all empty, draws only its background, texts and grid.
class SimpleGraphic : public QWidget
{
    Q_OBJECT
public:
    enum DrawingStyle {
        Drawing_Lines = 0,
        Drawing_Bars = 1,
        Drawing_SeparateBars = 2,
        Drawing_SeparateBarsLocalValue = 3
    };
    Q_ENUM(DrawingStyle)
    enum TextGridStyle { TextGrid_Numeric = 0, TextGrid_Time = 1, TextGrid_CustomText = 2 };
    Q_ENUM(TextGridStyle)

    explicit SimpleGraphic(const QString &header = QString(), QWidget *parent = nullptr);

    void setPoints(int index, const QVector<float> &values, bool update = true);
    void setPoints(const QVector<float> &values, bool update = true);
    void clear();

    void setGraphicColor(const QColor &color, int index = 0);
    void setGraphicWidth(int width, int index = 0);
    void clearGraphicColors();
    void setFixedYRange(float minimum, float maximum);
    void setDrawingStyle(DrawingStyle style);
    void setDrawAsBars(bool bars);
    void setTextGridStyle(TextGridStyle style);
    void setCustomTextGrid(const QMap<float, QString> &texts);
    void setCustomTextGrid(const QStringList &texts);
    void setHorizontalPointTickScale(float points);
    void setVerticalPointTickScale(float units);
    void setGridPen(const QPen &pen);
    void showTooltips(bool show);
    void setTextVisible(bool x, bool y);
    void setTextXVisible(bool visible);
    void setTextYVisible(bool visible);
    void setZeroYTextVisible(bool visible);
    void setBottomLineVisible(bool visible);
    void setTextColor(const QColor &color);
    void setTextFontSize(float pixels);
    void setTextXAlignment(Qt::Alignment alignment);
    void setHeaderTextAlignment(Qt::Alignment alignment);
    void setBackgroundColor(const QColor &color);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    static QMap<int, QColor> startColors();
    QColor seriesColor(int index) const;
    QString tickText(int tick) const;

    QMap<int, QVector<float>> m_series;
    QMap<int, QColor> m_colors;
    QMap<int, float> m_widths;
    QMap<float, QString> m_customTexts;
    bool m_mouseInside = false;
    bool m_showTooltips = false;
    bool m_xTextVisible = true;
    bool m_yTextVisible = true;
    bool m_bottomLineVisible = true;
    bool m_bottomValueTextVisible = true;
    QPen m_gridPen = QPen(QColor(0xAAAAAA));
    QColor m_background = Qt::white;
    QColor m_textColor = Qt::black;
    float m_textSize = 14;
    Qt::Alignment m_xTextAlignment = Qt::AlignLeft;
    Qt::Alignment m_headerAlignment = Qt::AlignRight;
    DrawingStyle m_drawingStyle = Drawing_Lines;
    TextGridStyle m_textGridStyle = TextGrid_Numeric;
    QString m_header;
    bool m_fixedRange = false;
    float m_fixedMinimum = 0;
    float m_fixedMaximum = 0;
    float m_horizontalTickScale = 0;
    float m_verticalTickScale = 0;
};
