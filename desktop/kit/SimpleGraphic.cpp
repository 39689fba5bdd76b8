/*
 * Keeps numbered float series with their drawing settings and turns them into a chart in
 * paintEvent, where the scale is worked out anew. One paint goes from background through zero
 * line, grid and series to the texts, so later steps cover earlier ones. The x step comes from the
 * longest series and is shared by the others. Some setters request a repaint and others just store
 * their value, which then shows at the next repaint. Tooltips are also raised while painting, from
 * the mouse position at that moment.
 */
#include "desktop/kit/SimpleGraphic.h"

#include "toolkit/helpers/TextHelper.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Used for indexes without a colour of their own; it equals the start colour of series 0, so
// series 0 and 4 look alike until one is set.
const QColor DefaultSeriesColor(0x115599);

} // namespace

SimpleGraphic::SimpleGraphic(const QString &header, QWidget *parent)
    : QWidget(parent)
    , m_colors(startColors())
    , m_header(header)
{
}

QMap<int, QColor> SimpleGraphic::startColors()
{
    return {{0, QColor(0x115599)}, {1, QColor(0x995511)}, {2, QColor(0x559911)}, {3, QColor(0xCC3300)}};
}

void SimpleGraphic::setPoints(int index, const QVector<float> &values, bool repaint)
{
    if (index < 0)
        return;
    // Replaces the whole series at this index. Passing repaint as false lets a caller set several
    // series and have the last one trigger a single update.
    m_series.insert(index, values);
    if (repaint)
        update();
}

void SimpleGraphic::setPoints(const QVector<float> &values, bool repaint)
{
    setPoints(0, values, repaint);
}

void SimpleGraphic::clear()
{
    // Colours, widths and a fixed range stay in force for the next series.
    m_series.clear();
    update();
}

void SimpleGraphic::setGraphicColor(const QColor &color, int index)
{
    // In the two separate-bar styles the index picks a value's position within its series, not a
    // series.
    if (index >= 0)
        m_colors.insert(index, color);
}

void SimpleGraphic::setGraphicWidth(int width, int index)
{
    if (index >= 0)
        m_widths.insert(index, float(width));
}

void SimpleGraphic::clearGraphicColors()
{
    // Brings back the four start colours and drops those set for other indexes.
    m_colors = startColors();
}

void SimpleGraphic::setFixedYRange(float minimum, float maximum)
{
    m_fixedMinimum = minimum;
    m_fixedMaximum = maximum;
    // Nothing in the class resets this flag, so automatic scaling does not return after a fixed
    // range was set. A minimum not below the maximum gives no scale, and the series are not drawn.
    m_fixedRange = true;
}

void SimpleGraphic::setDrawingStyle(DrawingStyle style)
{
    m_drawingStyle = style;
    update();
}

void SimpleGraphic::setDrawAsBars(bool bars)
{
    m_drawingStyle = bars ? Drawing_Bars : Drawing_Lines;
}

void SimpleGraphic::setTextGridStyle(TextGridStyle style)
{
    m_textGridStyle = style;
    update();
}

void SimpleGraphic::setCustomTextGrid(const QMap<float, QString> &texts)
{
    // The tick scale is left as it is, and at its initial 0 no texts appear; the list overload
    // sets it to 1.
    m_customTexts = texts;
    m_textGridStyle = TextGrid_CustomText;
    update();
}

void SimpleGraphic::setCustomTextGrid(const QStringList &texts)
{
    m_customTexts.clear();
    for (int i = 0; i < texts.size(); ++i)
        m_customTexts.insert(float(i), texts.at(i));
    // One tick per value, so text i stands at value i.
    m_horizontalTickScale = 1;
    m_textGridStyle = TextGrid_CustomText;
    update();
}

void SimpleGraphic::setHorizontalPointTickScale(float points)
{
    m_horizontalTickScale = points;
}

void SimpleGraphic::setVerticalPointTickScale(float units)
{
    m_verticalTickScale = units;
}

void SimpleGraphic::setGridPen(const QPen &pen)
{
    m_gridPen = pen;
}

void SimpleGraphic::showTooltips(bool show)
{
    m_showTooltips = show;
}

void SimpleGraphic::setTextVisible(bool x, bool y)
{
    m_xTextVisible = x;
    m_yTextVisible = y;
    update();
}

void SimpleGraphic::setTextXVisible(bool visible)
{
    m_xTextVisible = visible;
    update();
}

void SimpleGraphic::setTextYVisible(bool visible)
{
    m_yTextVisible = visible;
    update();
}

void SimpleGraphic::setZeroYTextVisible(bool visible)
{
    // The text concerned is the lower end of the range, whatever its value, not a zero mark.
    m_bottomValueTextVisible = visible;
    update();
}

void SimpleGraphic::setBottomLineVisible(bool visible)
{
    m_bottomLineVisible = visible;
    update();
}

void SimpleGraphic::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

void SimpleGraphic::setTextFontSize(float pixels)
{
    m_textSize = pixels;
    update();
}

void SimpleGraphic::setTextXAlignment(Qt::Alignment alignment)
{
    m_xTextAlignment = alignment;
    update();
}

void SimpleGraphic::setHeaderTextAlignment(Qt::Alignment alignment)
{
    m_headerAlignment = alignment;
    update();
}

void SimpleGraphic::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

bool SimpleGraphic::event(QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        // Just records the state without a repaint, so a tooltip appears when the chart is next
        // painted with the mouse inside.
        m_mouseInside = true;
    } else if (event->type() == QEvent::Leave) {
        m_mouseInside = false;
        QToolTip::hideText();
    }
    return QWidget::event(event);
}

QColor SimpleGraphic::seriesColor(int index) const
{
    return m_colors.value(index, DefaultSeriesColor);
}

// The argument counts ticks, not values: with a tick scale of 5, the tick at value 5 is number 1
// and shows "1", the time text for 1 or the custom text under key 1.
QString SimpleGraphic::tickText(int tick) const
{
    switch (m_textGridStyle) {
    case TextGrid_Numeric:
        return QString::number(tick);
    case TextGrid_Time:
        return TextHelper::TimeToText(tick);
    case TextGrid_CustomText:
        return m_customTexts.value(float(tick));
    }
    return QString();
}

void SimpleGraphic::paintEvent(QPaintEvent *)
{
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    const int W = width();
    const int H = height();
    QPainter painter(this);
    QFont font = painter.font();
    // The size is cut to whole pixels and kept at 1 or more, because Qt rejects a pixel size of 0:
    // 0.5 becomes 1.
    font.setPixelSize(std::max(1, int(m_textSize)));
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int F = metrics.height();
    // P is the bottom of the plot area. The strip below it is reserved whenever x texts are
    // switched on, even if the tick scale of 0 leaves it empty.
    const int P = m_xTextVisible ? H - F : H;

    painter.fillRect(rect(), m_background);
    // Below 10 pixels in either direction, or with no series at all, the header is left out as
    // well.
    if (W < 10 || H < 10 || m_series.isEmpty())
        return;

    // Empty series add nothing here; if all are empty, N stays 0 and the range keeps its extreme
    // start values, which hasPoints guards against below.
    int N = 0;
    float minimum = std::numeric_limits<float>::max();
    float maximum = std::numeric_limits<float>::lowest();
    for (const QVector<float> &series : qAsConst(m_series)) {
        N = std::max(N, series.size());
        for (float value : series) {
            minimum = std::min(minimum, value);
            maximum = std::max(maximum, value);
        }
    }
    if (m_fixedRange) {
        minimum = m_fixedMinimum;
        maximum = m_fixedMaximum;
    }
    // Equal range ends or no values give no scale: only background, grid and texts are drawn.
    const bool hasPoints = N > 0;
    const bool hasScale = hasPoints && maximum > minimum;
    const double yScale = hasScale ? P / double(maximum - minimum) : 0;
    // Each value gets an equal slot: 100 values on 300 pixels are 3 apart, and the last starts at
    // 297, leaving room for its bar.
    const double xStep = hasPoints ? W / double(N) : 0;
    // Screen y grows downwards, hence the subtraction: with a range of 0 to 50 on 100 pixels the
    // scale is 2, and value 10 lies at 80.
    const auto yOf = [&](float value) { return P - (value - minimum) * yScale; };

    // Grid lines start from here. For a range of -10 to 30 on 80 pixels the scale is 2 and zero
    // lies at 60; when the range does not span zero, the bottom edge serves instead.
    double zero = P;
    if (hasScale && minimum < 0 && maximum > 0) {
        zero = P + minimum * yScale;
        painter.drawLine(QLineF(0, zero, W, zero));
    }

    const float S = m_horizontalTickScale;
    painter.setPen(m_gridPen);
    // Both conditions keep the step above 0; with a step of 0 the loop would not end.
    if (S > 0 && hasPoints) {
        for (double x = 0; x <= W; x += xStep * S)
            painter.drawLine(int(x), 0, int(x), P);
    }
    if (m_bottomLineVisible)
        painter.drawLine(0, P - 1, W, P - 1);
    const double gridStep = yScale * m_verticalTickScale;
    if (gridStep > 0) {
        // Lines go upwards from the zero position, so the part below it gets none. A scale of 2
        // and 10 units per tick give a line every 20 pixels.
        for (double y = zero; y > 0; y -= gridStep)
            painter.drawLine(QLineF(0, y, W, y));
    }

    if (hasScale) {
        if (m_drawingStyle == Drawing_Lines)
            painter.setRenderHint(QPainter::Antialiasing, true);
        bool tooltipShown = false;
        const bool tooltips = m_showTooltips && m_mouseInside;
        const auto showTooltip = [&](const QString &text) {
            // The first hit wins, and the map is walked in ascending index, so the lowest matching
            // series supplies the text.
            if (tooltipShown)
                return;
            tooltipShown = true;
            QToolTip::showText(QCursor::pos(), text, this);
        };
        // Slots wider than 4 pixels leave a pixel free on either side: a slot of 10 holds a bar of
        // 8. Narrower slots are filled completely.
        const double barWidth = xStep > 4 ? xStep - 2 : xStep;
        const double barOffset = xStep > 4 ? 1 : 0;
        for (auto it = m_series.cbegin(); it != m_series.cend(); ++it) {
            const QVector<float> &values = it.value();
            if (values.isEmpty())
                continue;
            const QColor color = seriesColor(it.key());
            switch (m_drawingStyle) {
            case Drawing_Lines: {
                painter.setPen(QPen(color, int(m_widths.value(it.key(), 2))));
                painter.setBrush(Qt::NoBrush);
                QPointF previous(0, yOf(values.first()));
                for (int i = 1; i < values.size(); ++i) {
                    // Values outside a fixed range are held at the widget's edge instead of
                    // running off it.
                    const QPointF point(i * xStep, std::clamp(yOf(values.at(i)), 0.0, double(H)));
                    painter.drawLine(previous, point);
                    previous = point;
                    if (tooltips && int(point.x()) == mouse.x())
                        showTooltip(QString::number(double(values.at(i)), 'g', 6));
                }
                break;
            }
            case Drawing_Bars: {
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                // With more values than pixels the slot is narrower than 1, and the bar is widened
                // to 1 to stay visible.
                const double width = std::max(1.0, barWidth);
                for (int i = 0; i < values.size(); ++i) {
                    const double x = i * xStep;
                    const double y = yOf(values.at(i));
                    // Bars stand on the bottom edge, not on the zero line, so the lowest value of
                    // an automatic range has a height of 0.
                    painter.drawRect(QRectF(x + barOffset, y, width, P - y));
                    // The whole column reacts to the mouse, so short bars can be pointed at too.
                    if (tooltips && QRect(int(x + barOffset), 0, int(width), P).contains(mouse))
                        showTooltip(QString::number(double(values.at(i)), 'g', 6));
                }
                break;
            }
            case Drawing_SeparateBars:
            case Drawing_SeparateBarsLocalValue: {
                const bool withText = m_drawingStyle == Drawing_SeparateBarsLocalValue;
                for (int i = 0; i < values.size(); ++i) {
                    const double x = i * xStep;
                    const double y = yOf(values.at(i));
                    // Set again for each bar, because drawing the percentage below switches to the
                    // text pen.
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(seriesColor(i));
                    painter.drawRect(QRectF(x + barOffset, y, barWidth, P - y));
                    // The value is taken as a percentage already and just rounded: 12.6 gives
                    // "13%".
                    const QString percent = QString::number(std::round(values.at(i))) + QLatin1Char('%');
                    if (withText) {
                        painter.setPen(m_textColor);
                        painter.drawText(QRectF(x + barOffset, 0, barWidth, P), Qt::AlignCenter, percent);
                    }
                    if (tooltips && QRect(int(x + barOffset), 0, int(barWidth), P).contains(mouse))
                        showTooltip(withText ? percent : QString::number(std::round(values.at(i))));
                }
                break;
            }
            }
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

    painter.setPen(m_textColor);
    if (S > 0 && m_xTextVisible && hasPoints) {
        const double tick = xStep * S;
        int k = 0;
        for (double x = 0; x < W; x += tick, ++k) {
            const QString text = tickText(k);
            const int textWidth = metrics.horizontalAdvance(text) + 2;
            painter.drawText(QRectF(x + 1, P, std::max(double(textWidth), tick), F), int(m_xTextAlignment), text);
            // A text wider than its tick would run into the next one, so that tick is passed over
            // together with its number: texts of 30 on ticks of 20 appear at 0, 40 and 80 as ticks
            // 0, 2 and 4.
            if (textWidth > tick) {
                x += tick;
                ++k;
            }
        }
    }
    // Without values or a fixed range, the ends still hold the extreme start values of the search,
    // which must not be printed.
    if (m_yTextVisible && (hasPoints || m_fixedRange) && m_drawingStyle != Drawing_SeparateBarsLocalValue) {
        painter.drawText(QRect(0, 0, 200, F), Qt::AlignLeft, QString::number(double(maximum), 'f', 2));
        if (m_bottomValueTextVisible)
            painter.drawText(QRect(0, P - F, 200, F), Qt::AlignLeft, QString::number(double(minimum), 'f', 2));
    }
    // Shares the top line with the maximum; the initial right alignment keeps the two apart.
    if (!m_header.isEmpty())
        painter.drawText(QRect(0, 0, W, F), int(m_headerAlignment), m_header);
}
