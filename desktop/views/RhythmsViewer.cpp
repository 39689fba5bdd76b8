/*
 * Draws a table of bars, one row per visible channel and one column per rhythm, straight from the
 * last values it was given. setRhythms stores a map of percentages per channel and asks for a
 * repaint; paintEvent does all the layout from the current size, so nothing needs recomputing on a
 * resize. The values are matched to channels by position in the full channel list, which is why a
 * new channel set discards them while a mere filter change only repaints.
 */
#include "desktop/views/RhythmsViewer.h"

#include "core/common/CortexCommon.h"
#include "desktop/kit/UIHelper.h"

#include <QCoreApplication>
#include <QPainter>

namespace {

// Delta, theta, alpha, beta, gamma: the standard rhythms in the order of the columns.
QList<RhythmRef> columnRhythms()
{
    // The outer loop runs over the keys, so the result follows the column order whatever order the
    // standard list has. A key without a standard rhythm adds no entry.
    const QList<RhythmRef> standard = CortexCommon::StandardRhythms();
    QList<RhythmRef> ordered;
    for (const QString &key : RhythmsViewer::rhythmKeys()) {
        for (const RhythmRef &rhythm : standard) {
            if (rhythm.name == key)
                ordered << rhythm;
        }
    }
    return ordered;
}

} // namespace

const QStringList &RhythmsViewer::rhythmKeys()
{
    static const QStringList keys{QStringLiteral("delta"), QStringLiteral("theta"), QStringLiteral("alpha"),
                                  QStringLiteral("beta"), QStringLiteral("gamma")};
    return keys;
}

RhythmsViewer::RhythmsViewer(KorvantisModel *model, QWidget *parent) : DeviceHeaderedWidget(model, parent)
{
    addTitle(QCoreApplication::translate("Generic", "Rhythms"));
    setCollectingData(true);
    setPausable(true);
    setChannelFilterEnabled(true);
}

void RhythmsViewer::setRhythms(const QVector<QMap<QString, float>> &rhythms)
{
    setCollectingData(false);
    // While paused, new values are ignored so the picture stands still, except when there is
    // nothing to show yet: then the first set is still taken.
    if (!(isPaused() && !m_rhythms.isEmpty()))
        m_rhythms = rhythms;
    update();
}

void RhythmsViewer::channelsSetEvent()
{
    m_rhythms.clear();
    setCollectingData(true);
    update();
}

void RhythmsViewer::channelsFilteredEvent()
{
    update();
}

void RhythmsViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int top = headerHeight();
    painter.translate(0, top);
    const QStringList all = channels();
    const QStringList visible = visibleChannels();
    // An empty visible list (the frame allows it) has no row height.
    if (all.isEmpty() || m_rhythms.size() != all.size() || visible.isEmpty())
        return;
    static const QList<RhythmRef> rhythms = columnRhythms();
    const QFontMetrics metrics = painter.fontMetrics();
    const int w = qMin(width(), MaximumWidth);
    const int drawingHeight = height() - top;
    // The labels' column keeps the kit's margin from the left edge.
    int labelWidth = 0;
    // Measured over all channels, not just the visible ones, so the columns do not jump sideways
    // when the filter changes.
    for (const QString &name : all)
        labelWidth = qMax(labelWidth, metrics.horizontalAdvance(name));
    labelWidth += UIHelper::Margin;
    const int textHeight = metrics.height() + 4;
    const int plotHeight = drawingHeight - textHeight;
    // With w = 500 and a label column of 40 this is 458 / 5 = 91 pixels; the 3 left over stay
    // empty on the right.
    const int columnWidth = (w - labelWidth - 2) / 5;
    const int rowHeight = plotHeight / visible.size();

    int row = 0;
    for (int c = 0; c < all.size(); ++c) {
        if (!visible.contains(all.at(c)))
            continue;
        // Counted from below the header, since the painter is already translated. The row number
        // advances for visible channels only, so hidden ones leave no gap.
        const int top = row * rowHeight;
        const int bottom = top + rowHeight;
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, top, labelWidth, rowHeight), Qt::AlignRight | Qt::AlignVCenter, all.at(c));
        painter.setPen(QColor(0x999999));
        painter.drawLine(labelWidth + 2, bottom, w, bottom);
        const QMap<QString, float> values = m_rhythms.value(c);
        for (int k = 0; k < rhythms.size(); ++k) {
            const int x = labelWidth + 2 + k * columnWidth;
            // The fraction is cut off, so 37.9 is shown as 37%. In a row 61 pixels high its bar is
            // 37 * 60 / 100 = 22 pixels, growing up from the bottom line.
            const int percent = int(values.value(rhythms.at(k).name, 0.0f));
            const int h = percent * (rowHeight - 1) / 100;
            painter.fillRect(QRect(x + 1, bottom - h, columnWidth - 1, h), rhythms.at(k).color);
            painter.setPen(Qt::black);
            painter.drawText(QRect(x, top, columnWidth, rowHeight), Qt::AlignCenter,
                             QString::number(percent) + QStringLiteral("%"));
            painter.setPen(QColor(k == 0 ? 0x999999 : 0xe6e6e6));
            painter.drawLine(x, top + 2, x, bottom - 1);
        }
        ++row;
    }
    painter.setPen(Qt::black);
    for (int k = 0; k < rhythms.size(); ++k)
        painter.drawText(QRect(labelWidth + 2 + k * columnWidth, plotHeight, columnWidth, textHeight),
                         Qt::AlignCenter, rhythms.at(k).symbol);
}
