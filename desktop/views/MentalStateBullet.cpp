/*
 * Builds one style string per state and adds the background to it. The constructor stores the size
 * and flags first, since setState() derives the style from them; m_style leaves out the
 * background, so setFilled() can switch it without rebuilding the rest.
 */
#include "desktop/views/MentalStateBullet.h"

MentalStateBullet::MentalStateBullet(int state, int size, bool filled, bool light, QWidget *parent)
    : QPushButton(parent), m_light(light), m_size(size), m_filled(filled)
{
    setFlat(true);
    setContentsMargins(0, 0, 0, 0);
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setState(state);
}

QColor MentalStateBullet::stateColor(int state)
{
    switch (state) {
    case 1: return QColor(0xCC3300);
    case 2: return QColor(0x33CC00);
    case 3: return QColor(0x2266AA);
    case 4: return QColor(0xCCCC00);
    case 5: return QColor(0xFF00FF);
    case 6: return QColor(0x00CCFF);
    case 7: return QColor(0xFF8800);
    case 8: return QColor(0xFF6688);
    default: return QColor(0xCCCCCC);
    }
}

void MentalStateBullet::setState(int state)
{
    m_state = state;
    setText(QString::number(state));
    // Half the side as radius makes the square button a circle: size 54 gives a radius of 27px and
    // a font of int(32.4) = 32px.
    m_style = QStringLiteral("border-radius: %1px; font-size: %2px; font-weight: bold; text-align: center;")
                  .arg(m_size / 2)
                  .arg(int(m_size * 0.6))
              + QStringLiteral("border: 2px solid ") + stateColor(state).name() + QLatin1Char(';');
    applyStyle();
}

void MentalStateBullet::setFilled(bool filled)
{
    m_filled = filled;
    applyStyle();
}

void MentalStateBullet::applyStyle()
{
    // Lightening touches the fill alone; the border in m_style keeps the full colour.
    const QColor color = m_light ? stateColor(m_state).lighter(200) : stateColor(m_state);
    setStyleSheet(m_style + (m_filled ? QStringLiteral("background: ") + color.name()
                                      : QStringLiteral("background: white")));
}
