/*
 * Paints a battery outline with a charge bar and a percentage, fed by setValue or by the engine's
 * battery and stop signals. Both signals are queued, so their handlers run from the event loop and
 * not inside the emission. Painting reads m_level alone, and setValue asks for a repaint only when
 * it changes.
 */
#include "desktop/views/BatteryWidget.h"

#include "core/engine/CortexCore.h"

#include <QCoreApplication>
#include <QPainter>

BatteryWidget::BatteryWidget(CortexCore *core, QWidget *parent) : QWidget(parent)
{
    setFixedSize(32, 16);
    if (!core)
        return;
    m_connections << connect(core, &CortexCore::deviceBatteryLevelUpdated, this, [this, core](int level) {
        setValue(level);
        setToolTip(core->getCurrentDevice().name + QStringLiteral("\r\n")
                   + QCoreApplication::translate("Generic", "Battery") + QStringLiteral(": ")
                   + QString::number(level) + QStringLiteral("%"));
    }, Qt::QueuedConnection);
    m_connections << connect(core, &CortexCore::deviceStopped, this, [this] {
        setToolTip(QString());
        setValue(-1);
    }, Qt::QueuedConnection);
    setValue(core->getCurrentDevice().battery);
}

void BatteryWidget::setValue(int level)
{
    // Only the top is capped: a negative level passes through and makes paintEvent draw nothing.
    level = qMin(level, 100);
    if (level == m_level)
        return;
    m_level = level;
    update();
}

int BatteryWidget::chargeWidth() const
{
    // At width 32 the full bar is 21 pixels: level 50 gives 21 * 50 / 100 = 10, and level 5 gives
    // 1, raised to 2 so that a sliver remains.
    return qMax((width() - 11) * m_level / 100, 2);
}

void BatteryWidget::paintEvent(QPaintEvent *)
{
    if (m_level < 0)
        return;
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    // Moves the one-pixel outlines onto pixel centres, where antialiasing leaves them sharp; the
    // fill has no outline and is drawn unshifted.
    painter.translate(0.5, 0.5);
    painter.drawRoundedRect(QRect(1, (h - 6) / 2, 10, 6), 1, 1);
    painter.drawRoundedRect(QRect(3, 1, w - 8, h - 2), 2, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x00ccff));
    painter.translate(-0.5, -0.5);
    painter.drawRoundedRect(QRect(5, 3, chargeWidth(), h - 5), 2, 2);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setFamily(QStringLiteral("Roboto Condensed"));
    font.setPixelSize(10);
    painter.setFont(font);
    painter.drawText(QRect(5, 3, w - 11, h - 5), Qt::AlignCenter, QString::number(m_level) + QStringLiteral("%"));
}
