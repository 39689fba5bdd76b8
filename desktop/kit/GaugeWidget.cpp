/*
 * Paints the gauge in layers: track, value arc, central disc, then text. The disc covers the
 * middle of the two pies, which is what makes them look like a ring.
 */
#include "desktop/kit/GaugeWidget.h"

#include <QPainter>

#include <algorithm>

namespace {

// Qt measures pie angles in sixteenths of a degree, counter-clockwise from three o'clock. The
// track therefore starts at the lower left, and the negative span runs clockwise.
constexpr int TrackStart = 225 * 16;
constexpr int TrackSpan = -270 * 16;

} // namespace

GaugeWidget::GaugeWidget(QWidget *parent)
    : QWidget(parent)
{
}

void GaugeWidget::setRange(float minimum, float maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    update();
}

void GaugeWidget::setValue(float value)
{
    m_value = value;
    // Only the arc uses the clamped value; the text shows the original, so 150 in a range of 0 to
    // 100 fills the track and reads 150%.
    m_shownValue = std::min(std::max(value, m_minimum), m_maximum);
    update();
}

void GaugeWidget::setBackgroundColor(const QColor &color)
{
    m_trackColor = color;
}

void GaugeWidget::setBarColor(const QColor &color)
{
    m_barColor = color;
}

void GaugeWidget::setTextColor(const QColor &color)
{
    m_textColor = color;
}

void GaugeWidget::setRoundColor(const QColor &color)
{
    m_discColor = color;
}

QRect GaugeWidget::gaugeRect() const
{
    const int side = std::min(width(), height());
    return QRect((width() - side) / 2 + 1, (height() - side) / 2 + 1, side - 2, side - 2);
}

void GaugeWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    const QRect square = gaugeRect();
    painter.setBrush(m_trackColor);
    painter.drawPie(square, TrackStart, TrackSpan);
    if (m_maximum != m_minimum) {
        // A value of 50 in 0 to 100 gives -2160, or 135 degrees clockwise.
        const int span = int((m_shownValue - m_minimum) * TrackSpan / (m_maximum - m_minimum));
        painter.setBrush(m_barColor);
        painter.drawPie(square, TrackStart, span);
    }
    const int radius = std::min(width(), height()) / 4;
    painter.setBrush(m_discColor);
    painter.drawEllipse(QPoint(width() / 2, height() / 2), radius, radius);
    painter.setPen(m_textColor);
    painter.drawText(square, Qt::AlignCenter, QString::number(int(m_value)) + QLatin1Char('%'));
}
