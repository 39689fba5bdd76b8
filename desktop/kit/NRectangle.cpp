/*
 * Paints a filled rectangle in two passes: the whole area in the border colour, then the
 * background over the part inside the border widths. The setters store values that paintEvent
 * reads afresh. The inner grid is created by the first addWidget, so innerLayout() is null before
 * that.
 */
#include "desktop/kit/NRectangle.h"

#include "desktop/kit/UIHelper.h"

#include <QGridLayout>
#include <QPainter>

NRectangle::NRectangle(const QColor &background, const QColor &borderColor, unsigned short borderWidth,
                       QWidget *parent)
    : QFrame(parent)
    , m_background(background)
    , m_borderColor(borderColor)
    , m_left(borderWidth)
    , m_top(borderWidth)
    , m_right(borderWidth)
    , m_bottom(borderWidth)
{
}

NRectangle::NRectangle(const QColor &background, int fixedWidth, int fixedHeight, QWidget *parent)
    : QFrame(parent)
    , m_background(background)
{
    // Zero or a negative size leaves that direction free: 200 by 0 fixes the width alone.
    if (fixedWidth > 0)
        setFixedWidth(fixedWidth);
    if (fixedHeight > 0)
        setFixedHeight(fixedHeight);
}

NRectangle::NRectangle(const QColor &background, QWidget *parent)
    : QFrame(parent)
    , m_background(background)
{
}

void NRectangle::addWidget(QWidget *widget)
{
    if (!m_innerLayout) {
        m_innerLayout = new QGridLayout(this);
        m_innerLayout->setContentsMargins(0, 0, 0, 0);
    }
    // The grid itself stays in use, since its cell 0,0 is filled again below; with a null widget
    // it stays empty.
    UIHelper::ClearLayout(m_innerLayout, false);
    m_widget = widget;
    if (widget)
        m_innerLayout->addWidget(widget, 0, 0);
}

void NRectangle::setBackground(const QColor &color)
{
    m_background = color;
    update();
}

void NRectangle::setBorder(const QColor &color, unsigned short width)
{
    m_borderColor = color;
    m_left = m_top = m_right = m_bottom = width;
    update();
}

void NRectangle::setBorder(const QColor &color, unsigned short left, unsigned short top, unsigned short right,
                           unsigned short bottom)
{
    m_borderColor = color;
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
}

void NRectangle::paintEvent(QPaintEvent *)
{
    if (width() < 1 && height() < 1)
        return;
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    QRect inner = rect();
    if (m_left > 0 || m_top > 0 || m_right > 0 || m_bottom > 0) {
        painter.fillRect(rect(), m_borderColor);
        // A 100 by 40 rectangle with widths 1, 2, 3, 4 (left, top, right, bottom) leaves 96 by 34
        // at position 1,2. A translucent background lets the border colour show through.
        inner = QRect(m_left, m_top, width() - m_left - m_right, height() - m_top - m_bottom);
    }
    painter.fillRect(inner, m_background);
}
