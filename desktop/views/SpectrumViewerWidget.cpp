/*
 * Draws the latest spectrum of each visible channel as a row of coloured bars over a frequency
 * axis, with a legend and a box of values at the pointer, and exports the spectra to a workbook.
 * setSpectra stores the incoming values in m_spectra; paintEvent copies them to m_display, squared
 * if so set, and both the pointer box and the export read that copy. Setters only mark the layout
 * dirty, because computeLayout needs the painter's font metrics and so runs within the next paint.
 * A pause keeps the stored spectra from being replaced.
 */
#include "desktop/views/SpectrumViewerWidget.h"

#include "app/model/KorvantisModel.h"
#include "app/settings/KorvantisSettings.h"
#include "core/common/CortexCommon.h"
#include "desktop/properties/BasePropertyView.h"
#include "desktop/properties/PropertyListControl.h"
#include "toolkit/helpers/DialogSeam.h"
#include "toolkit/helpers/TextHelper.h"
#include "toolkit/helpers/UrlSeam.h"
#include "toolkit/helpers/XLSXHelper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

QString generic(const char *text)
{
    return QCoreApplication::translate("Generic", text);
}

// The widest of the texts in the painter's font.
int widestText(const QFontMetrics &metrics, const QStringList &texts)
{
    int widest = 0;
    for (const QString &text : texts)
        widest = qMax(widest, metrics.horizontalAdvance(text));
    return widest;
}

QFont condensed(const QFont &base)
{
    QFont font = base;
    font.setFamily(QStringLiteral("Roboto Condensed"));
    return font;
}

} // namespace

SpectrumViewerWidget::SpectrumViewerWidget(KorvantisModel *model, QWidget *parent) : DeviceHeaderedWidget(model, parent)
{
    KorvantisSettings *settings = model->settings();
    m_amplitudeRow = makePropertyRow(nullptr, settings, QStringLiteral("SpectrumVisualAmplitude"),
                                     QStringLiteral(":/Images/arrow-up-down.svg"), generic("Vertical scale"));
    PropertyListControl *rangeRow = makePropertyRow(nullptr, settings, QStringLiteral("SpectrumVisualRange"),
                                                    QStringLiteral(":/Images/arrow-left-right.svg"),
                                                    generic("Horizontal range"));
    PropertyListControl *autoRow = makePropertyRow(nullptr, settings, QStringLiteral("SpectrumVisualAutoAmplitude"),
                                                   QStringLiteral(":/Images/auto-scale.svg"), generic("Auto scale"));
    PropertyListControl *squaredRow = makePropertyRow(nullptr, settings, QStringLiteral("SpectrumVisualSquared"),
                                                      QStringLiteral(":/Images/squared.svg"),
                                                      generic("Squared spectrum"));
    PropertyListControl *windowRow = makeLabeledPropertyRow(nullptr, settings, QStringLiteral("SpectrumWindowSizeSeconds"),
                                                            generic("Window"));
    PropertyListControl *overlapRow = makeLabeledPropertyRow(
        nullptr, settings, QStringLiteral("SpectrumWindowOverlapSeconds"), generic("Overlap"));
    PropertyListControl *hammingRow = makeLabeledPropertyRow(
        nullptr, settings, QStringLiteral("SpectrumHammingWindowPercent"), generic("Hamming window"));

    setPausable(true, generic("Pause visual spectrum"), generic("Continue visual spectrum"));
    setChannelFilterEnabled(true);

    m_connections << connect(settings, &AbstractSettings::propertyChanged, this,
                             &SpectrumViewerWidget::settingChanged, Qt::QueuedConnection);
    // propertyChanged reports only later changes, so the starting values are read here.
    // applyAmplitudeRow uses m_automatic and m_squared and must follow them.
    m_amplitude = float(settings->getSpectrumVisualAmplitude());
    m_frequencyRange = float(settings->getSpectrumVisualRange());
    m_automatic = settings->getSpectrumVisualAutoAmplitude();
    m_squared = settings->getSpectrumVisualSquared();
    applyAmplitudeRow();

    addSettingsMenu(QVector<QWidget *>{m_amplitudeRow, rangeRow, autoRow, squaredRow, makeSectionLabel(generic("Calculation")),
                     windowRow, overlapRow, hammingRow},
                    generic("Scale"));
    setExportable(true);
    setCollectingData(true);
    addTitle(generic("Spectrum"));
}

void SpectrumViewerWidget::setSpectra(const QVector<QVector<float>> &spectra)
{
    setCollectingData(false);
    // While paused, new spectra are dropped so that the picture and an export stay the same. An
    // empty view takes the first spectra even when paused, as it has nothing to hold.
    if (!(isPaused() && !m_spectra.isEmpty()))
        m_spectra = spectra;
    update();
}

void SpectrumViewerWidget::clear()
{
    setCollectingData(true);
    m_spectra.clear();
    update();
}

void SpectrumViewerWidget::setSampleRate(float rate)
{
    m_sampleRate = rate;
    m_layoutDirty = true;
}

void SpectrumViewerWidget::setFrequencyStep(float step)
{
    // The step is a divisor in computeLayout and exportTable, so zero or less becomes a small
    // positive value. This is done before the comparison below, so that setting 0 twice compares
    // equal and does not clear the spectra again.
    const float stored = step <= 0 ? 0.0001f : step;
    // Spectra held while paused were computed at the old step: at the new one their bins would
    // stand at other frequencies, on screen and in an export. The next spectrum takes their place.
    if (stored != m_frequencyStep && !m_spectra.isEmpty())
        clear();
    m_frequencyStep = stored;
    m_layoutDirty = true;
}

void SpectrumViewerWidget::channelsSetEvent()
{
    // Spectra are matched to channels by position, so those of the old list cannot be shown under
    // the new names.
    m_spectra.clear();
    setCollectingData(true);
    m_layoutDirty = true;
    update();
}

void SpectrumViewerWidget::channelsFilteredEvent()
{
    // The stored spectra cover all channels, so a change of the visible ones needs only new row
    // heights, not new data.
    m_layoutDirty = true;
    update();
}

void SpectrumViewerWidget::viewResizeEvent(QResizeEvent *)
{
    m_layoutDirty = true;
}

bool SpectrumViewerWidget::event(QEvent *event)
{
    // The pointer box is drawn by paintEvent, so entering, leaving and moving must each ask for a
    // repaint. The event still goes on to the base class.
    if (event->type() == QEvent::Enter) {
        m_pointerInside = true;
        update();
    } else if (event->type() == QEvent::Leave) {
        m_pointerInside = false;
        update();
    } else if (event->type() == QEvent::MouseMove) {
        update();
    }
    return DeviceHeaderedWidget::event(event);
}

QColor SpectrumViewerWidget::binColor(float f)
{
    // Each bound belongs to the band above it: 3.9 Hz takes the second colour, 4 Hz the third. The
    // legend takes its colours from CortexCommon::StandardRhythms instead, so a change of bands
    // has to be made in both places.
    if (f < 0.5f)
        return QColor(0x999999);
    if (f < 4)
        return QColor(QStringLiteral("#657"));
    if (f < 8)
        return QColor(QStringLiteral("#28D"));
    if (f < 14)
        return QColor(QStringLiteral("#7C2"));
    if (f < 35)
        return QColor(QStringLiteral("#C21"));
    if (f < 50)
        return QColor(QStringLiteral("#EB0"));
    return QColor(0x999999);
}

float SpectrumViewerWidget::automaticFullScale(float largest)
{
    // Rounds up to a whole multiple of a power of ten: 37 gives 40, 230 gives 300, and 4200 raises
    // the base to 1000 and gives 5000. Zero stays 0, which paintEvent takes as no bars to draw.
    // The manual amplitude is passed through here too, so a setting of 15 is shown as 20.
    float base = 10;
    if (largest > 100) {
        base = 100;
        while (largest > base * 10)
            base *= 10;
    }
    return std::ceil(largest / base) * base;
}

void SpectrumViewerWidget::computeLayout(QPainter &painter)
{
    const QFontMetrics metrics = painter.fontMetrics();
    // A spectrum reaches no higher than half the sample rate: with a range of 60 Hz, a rate of 250
    // gives 60 and a rate of 100 gives 50.
    m_maximumFrequency = qMin(m_sampleRate * 0.5f, m_frequencyRange);
    m_binCount = int(m_maximumFrequency / m_frequencyStep);
    m_drawingHeight = height() - m_top;
    // Measured over all channels, not only the visible ones, so the plot does not shift sideways
    // when a channel is hidden.
    m_labelWidth = widestText(metrics, channels()) + 2;
    m_textHeight = metrics.height() + 1;
    m_plotHeight = m_drawingHeight - m_textHeight;
    m_plotWidth = width() - m_labelWidth;
    m_plotLeft = m_labelWidth;
    // Bars have a whole number of pixels: 120 bins on 700 pixels get 5 each, and the last 100
    // pixels stay free. With more bins than pixels the width stays 1 and the bars past the right
    // edge are clipped.
    m_binWidth = qMax(m_binCount > 0 ? m_plotWidth / m_binCount : 1, 1);
    m_rowHeight = visibleChannels().isEmpty() ? 0 : m_plotHeight / visibleChannels().size();

    static const float tickSteps[] = {0.1f, 0.5f, 1, 2, 2.5f, 5, 7.5f, 10, 20, 25, 50};
    // Takes the finest step whose label, plus 3 pixels, fits its share of the width; 50 stands if
    // none does. On 600 pixels for 60 Hz, with whole labels 20 wide and decimal ones 27, step 2
    // has 20 pixels for 23 and 2.5 has 25 for 30, so 5 with its 50 pixels is chosen.
    m_frequencyTickStep = 50;
    for (float step : tickSteps) {
        const bool fraction = step != std::floor(step);
        const int sample = metrics.horizontalAdvance(fraction ? QStringLiteral("99.9") : QStringLiteral("99."));
        if (sample + 3 <= m_plotWidth / (m_maximumFrequency / step)) {
            m_frequencyTickStep = step;
            break;
        }
    }
    // Derived from the bar width, not from the plot width, so that the lines stay over their bins
    // when rounding leaves part of the plot unused.
    m_tickSpacing = m_binWidth * m_frequencyTickStep / m_frequencyStep;
    m_tickDecimals = m_frequencyTickStep != std::floor(m_frequencyTickStep) ? 1 : 0;

    m_binBrushes.clear();
    // This can give one brush more than m_binCount: for 60 Hz at a step of 0.7 the count is cut to
    // 85, while bin 85 at 59.5 Hz still gets a brush. The drawing loop therefore checks both
    // limits.
    for (int b = 0; b * m_frequencyStep < m_maximumFrequency; ++b)
        m_binBrushes << QBrush(binColor(b * m_frequencyStep));

    m_unitWidth = metrics.horizontalAdvance(generic("Hz")) + 2;
    m_unitX = m_plotWidth - m_unitWidth + m_plotLeft - 2;
    // From 3 pixels up, one is left as a gap between bars; narrower bars touch, or little of them
    // would remain.
    m_barWidth = m_binWidth >= 3 ? m_binWidth - 1 : m_binWidth;
    // The unit is part of the layout, which is why a change of the squared setting marks the
    // layout dirty.
    m_unitText = QStringLiteral(" ") + generic("uV") + (m_squared ? QStringLiteral("²") : QString());
    m_layoutDirty = false;
}

void SpectrumViewerWidget::paintEvent(QPaintEvent *)
{
    // Cleared before the early returns below, so that a paint without a pointer box leaves no old
    // text or rectangle behind.
    m_hoverLines.clear();
    m_hoverBox = QRect();
    QPainter painter(this);
    painter.setFont(font());
    // The header grows when it wraps into extra rows: the plot starts below it.
    if (headerHeight() != m_top) {
        m_top = headerHeight();
        m_layoutDirty = true;
    }
    painter.translate(0, m_top);
    // Below the header the clip is one rectangle: the header's buttons make the widget's own clip
    // a region, which the raster engine checks pixel by pixel along every grid line.
    painter.setClipRect(QRect(0, 0, width(), height() - m_top), Qt::IntersectClip);
    const QStringList allChannels = channels();
    const QStringList visible = visibleChannels();
    // Rows index the spectra by channel position, so nothing is drawn until there is one spectrum
    // for each channel of the full list.
    if (visible.isEmpty() || m_spectra.size() != allChannels.size() || m_frequencyStep <= 0)
        return;
    // Has to follow the update of m_top above, as the drawing height is what remains below the
    // header.
    if (m_layoutDirty)
        computeLayout(painter);
    // Lower than one pixel per row: nothing fits.
    if (m_rowHeight <= 0)
        return;

    // A copy is squared, not m_spectra itself, so the squared setting can be switched back and
    // forth on held spectra without new data.
    m_display = m_spectra;
    float largest = 0;
    for (QVector<float> &channel : m_display) {
        for (float &value : channel) {
            if (m_squared)
                value *= value;
            // Hidden channels and bins beyond the shown range count as well, so the automatic
            // scale does not jump when the user filters channels or changes the range.
            largest = qMax(largest, value);
        }
    }
    m_fullScale = automaticFullScale(m_automatic ? largest : m_amplitude);

    static const float amplitudeSteps[] = {1, 2, 5, 10, 25, 50, 100, 250, 500, 1000, 5000, 10000, 20000, 50000, 100000};
    float amplitudeStep = amplitudeSteps[std::size(amplitudeSteps) - 1];
    int tickCount = 0;
    float tickSpacing = 0;
    for (float step : amplitudeSteps) {
        const int n = int(m_fullScale / step);
        const float spacing = n > 0 ? float(m_rowHeight - 2) / n : float(m_rowHeight - 2);
        if (spacing >= m_textHeight || step == amplitudeSteps[std::size(amplitudeSteps) - 1]) {
            amplitudeStep = step;
            tickCount = n;
            tickSpacing = spacing;
            break;
        }
    }

    QFont font = condensed(painter.font());
    // QFontInfo gives the real size in pixels even when the font was set in points, where
    // QFont::pixelSize() would return -1.
    const int pixelSize = QFontInfo(font).pixelSize();
    font.setPixelSize(qMax(pixelSize - 1, 1));
    painter.setFont(font);
    const QVector<int> rows = rowChannels();
    for (int row = 0; row < rows.size(); ++row) {
        // Starts at 1 and stops before tickCount: the bottom line is drawn with the bars, and the
        // top value is written there with its unit.
        for (int k = 1; k < tickCount; ++k) {
            const float y = (row + 1) * m_rowHeight - k * tickSpacing;
            painter.setPen(QColor(0xeeeeee));
            painter.drawLine(QLineF(m_plotLeft, y, m_plotLeft + m_plotWidth, y));
            painter.setPen(QColor(0xbbbbbb));
            painter.drawText(QRectF(m_plotLeft + 2, y, 100, m_textHeight), Qt::AlignLeft | Qt::AlignTop,
                             QString::number(k * amplitudeStep, 'f', 0));
        }
    }
    font.setPixelSize(pixelSize);
    painter.setFont(font);

    painter.setPen(Qt::black);
    painter.drawText(QRect(m_unitX, m_plotHeight, m_unitWidth, m_textHeight), Qt::AlignRight | Qt::AlignTop,
                     generic("Hz"));
    float x = m_plotLeft;
    for (float f = 0; f <= m_maximumFrequency; f += m_frequencyTickStep) {
        // Only the drawn position is cut to a whole pixel; x keeps its fraction, so the cuts do
        // not add up along the axis.
        const int left = int(x);
        // A label that would run into the unit at the right end is left out, while its line is
        // still drawn.
        if (m_unitX > x + m_tickSpacing) {
            painter.setPen(Qt::black);
            painter.drawText(QRectF(left, m_plotHeight, m_tickSpacing, m_textHeight), Qt::AlignLeft | Qt::AlignTop,
                             QString::number(f, 'f', m_tickDecimals));
        }
        painter.setPen(QColor(f == 0 ? 0x999999 : 0xcccccc));
        painter.drawLine(left, 0, left, m_plotHeight);
        x += m_tickSpacing;
    }

    // A second pass over the rows, so that bars and names lie on top of all grid lines.
    for (int row = 0; row < rows.size(); ++row) {
        const int c = rows.at(row);
        const QRect rowRect(0, row * m_rowHeight, m_labelWidth - 2, m_rowHeight);
        const int bottom = rowRect.top() + m_rowHeight;
        painter.setPen(Qt::black);
        painter.drawText(rowRect, Qt::AlignRight | Qt::AlignVCenter, allChannels.at(c));
        painter.setPen(QColor(0x999999));
        painter.drawLine(m_plotLeft, bottom, m_plotLeft + m_plotWidth, bottom);
        // Blanks the two pixels that the bar height leaves free, which parts each row from the one
        // above.
        painter.fillRect(QRect(m_plotLeft, rowRect.top(), m_plotWidth, 2), Qt::white);
        // The scale is 0 when an automatic scale finds only zeros; the bar height below divides by
        // it.
        if (m_fullScale > 0) {
            const QVector<float> &values = m_display.at(c);
            int barX = m_plotLeft + 1;
            for (int b = 0; b < m_binCount && b < values.size() && b < m_binBrushes.size(); ++b) {
                // In a row of 102 pixels at a scale of 100, a value of 25 is 25 pixels high. A
                // value of 300 passes a manual scale and is cut to 102, so it cannot run into the
                // row above.
                const int h = qMin(int((m_rowHeight - 2) * values.at(b) / m_fullScale), m_rowHeight);
                painter.fillRect(QRect(barX, bottom - h, m_barWidth, h), m_binBrushes.at(b));
                barX += m_binWidth;
            }
            painter.setPen(Qt::black);
            painter.drawText(QRectF(m_plotLeft + 2, bottom - tickCount * tickSpacing, 100, m_textHeight),
                             Qt::AlignLeft | Qt::AlignTop, QString::number(m_fullScale, 'g', 6) + m_unitText);
        }
    }

    // Drawn after the rows because it covers their right end.
    drawLegend(painter);
    // The hover box of the first row may reach up into the header band.
    painter.setClipping(false);
    if (m_pointerInside)
        drawHoverBox(painter);
}

void SpectrumViewerWidget::drawLegend(QPainter &painter)
{
    const QList<RhythmRef> rhythms = CortexCommon::StandardRhythms();
    QStringList names;
    QStringList ranges;
    int widest = 0;
    for (const RhythmRef &rhythm : rhythms) {
        names << QCoreApplication::translate("Generic", rhythm.name.toUtf8().constData()) + QStringLiteral(" [")
                     + rhythm.symbol + QStringLiteral("] ");
        ranges << QString::number(rhythm.low, 'g', 6) + QStringLiteral("-") + QString::number(rhythm.high, 'g', 6)
                      + QStringLiteral(" ") + generic("Hz");
        widest = qMax(widest, painter.fontMetrics().horizontalAdvance(names.last())
                                  + painter.fontMetrics().horizontalAdvance(ranges.last()));
    }
    // The legend is left out unless its widest line, plus 2 pixels, takes less than a third of the
    // view: at 150 pixels it needs a view wider than 456.
    m_legendShown = (widest + 2) * 3 < width();
    if (!m_legendShown)
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int d = m_textHeight - 4;
    const int boxWidth = 16 + d + widest + 5;
    const int left = width() - boxWidth - 1;
    painter.setPen(Qt::gray);
    painter.setBrush(Qt::white);
    painter.drawRect(left, 0, boxWidth, rhythms.size() * m_textHeight + 16);
    int y = 8;
    for (int i = 0; i < rhythms.size(); ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(rhythms.at(i).color);
        painter.drawEllipse(left + 8, y + 2, d, d);
        painter.setPen(Qt::black);
        painter.drawText(QRect(left + 8 + d + 3, y, boxWidth, m_textHeight), Qt::AlignLeft | Qt::AlignTop, names.at(i));
        painter.setPen(Qt::gray);
        painter.drawText(QRect(left + 8, y, boxWidth - 16, m_textHeight), Qt::AlignRight | Qt::AlignTop, ranges.at(i));
        y += m_textHeight;
    }
    // The painter is shared with the pointer box drawn next, so the brush and the smoothing are
    // put back.
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing, false);
}

// The rows follow the channel order, whatever the order of the visible list (a channel shown
// again is appended to it): the positions of the visible channels in the channel list.
QVector<int> SpectrumViewerWidget::rowChannels() const
{
    const QStringList all = channels();
    const QStringList visible = visibleChannels();
    QVector<int> rows;
    for (int c = 0; c < all.size(); ++c) {
        if (visible.contains(all.at(c)))
            rows.append(c);
    }
    return rows;
}

void SpectrumViewerWidget::drawHoverBox(QPainter &painter)
{
    // The pointer is read at paint time, not taken from a mouse event, so the box follows new
    // spectra while the pointer rests.
    const QPoint p = mapFromGlobal(QCursor::pos());
    const int y = p.y() - m_top;
    if (p.x() <= m_plotLeft || y < 0 || y >= m_plotHeight || m_rowHeight <= 0)
        return;
    const QVector<int> rows = rowChannels();
    const int row = y / m_rowHeight;
    // Whole-pixel rows can leave a rest at the bottom: 500 pixels for three rows give 166 each,
    // and the pixels from 498 on would name a fourth row.
    if (row >= rows.size())
        return;
    const int channel = rows.at(row);
    const QString name = channels().at(channel);
    // With bars 5 pixels wide, a pointer 52 pixels into the plot is over bin 10, which at a step
    // of 0.5 is shown as 5.00 Hz.
    const int bin = (p.x() - m_plotLeft) / m_binWidth;
    if (channel >= m_display.size() || bin >= m_display.at(channel).size())
        return;
    m_hoverLines = QStringList{QString::number(m_display.at(channel).at(bin), 'f', 2) + m_unitText,
                               QStringLiteral("@") + QString::number(bin * m_frequencyStep, 'f', 2) + generic("Hz"),
                               name};
    const QFontMetrics metrics = painter.fontMetrics();
    const int lineHeight = metrics.height();
    const int widest = widestText(metrics, m_hoverLines);
    int top = y - 3 * lineHeight - 10;
    int left = p.x();
    // The box normally stands above and to the right of the pointer. Without room above or at the
    // right it moves to the left side and is kept below the header. Near the left edge there is no
    // room for that, so top may stay negative and the box covers part of the header.
    if ((top < 0 && p.x() > widest) || p.x() + widest > width()) {
        left = p.x() - widest - 10;
        top = qMax(top, 0);
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawRect(left, top, widest + 10, 3 * lineHeight + 10);
    // The painter is shifted down by m_top, so the offset is added to keep this rectangle in
    // widget coordinates.
    m_hoverBox = QRect(left, top + m_top, widest + 10, 3 * lineHeight + 10);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    for (int k = 0; k < 3; ++k)
        painter.drawText(QPointF(left + 5, top + 10 + (k + 0.5) * lineHeight), m_hoverLines.at(k));
}

QList<QList<QVariant>> SpectrumViewerWidget::exportTable() const
{
    KorvantisSettings *settings = model()->settings();
    const QStringList names = channels();
    // Worked out afresh instead of using m_binCount, which is only as new as the last paint.
    // Hidden channels are exported too, since the columns follow the full channel list.
    const int binCount = int(qMin(m_sampleRate * 0.5f, m_frequencyRange) / m_frequencyStep);
    QList<QList<QVariant>> rows;
    QList<QVariant> header{generic("Frequency")};
    for (const QString &name : names)
        header << name;
    // The empty cell is a blank column between the spectra and the settings block, whose first
    // value, the sample rate, stands under this heading.
    header << QVariant() << generic("Frequency") + QStringLiteral(", ") + generic("Hz");
    rows << header;
    // The settings block needs seven data rows even for a short spectrum.
    const int rowCount = qMax(binCount, 7);
    for (int b = 0; b < rowCount; ++b) {
        QList<QVariant> row;
        if (b < binCount) {
            row << double(b * m_frequencyStep);
            for (int c = 0; c < names.size(); ++c) {
                const QVector<float> values = c < m_display.size() ? m_display.at(c) : QVector<float>();
                // A channel with fewer bins is filled up with 0, so that all columns have the same
                // length.
                row << double(b < values.size() ? values.at(b) : 0.0f);
            }
        } else {
            // Runs to names.size() inclusive, for the frequency column plus one per channel;
            // otherwise the settings block would slip to the left in these rows.
            for (int c = 0; c <= names.size(); ++c)
                row << QVariant();
        }
        row << QVariant();
        switch (b + 1) {
        case 1: row << double(m_sampleRate); break;
        case 3: row << generic("Window size") + QStringLiteral(", ") + generic("s"); break;
        case 4: row << settings->getSpectrumWindowSizeSeconds(); break;
        case 6: row << generic("Hanning window") + QStringLiteral(", %"); break;
        case 7: row << settings->getSpectrumHammingWindowPercent(); break;
        default: break;
        }
        rows << row;
    }
    return rows;
}

void SpectrumViewerWidget::exportData()
{
    if (m_spectra.size() != channels().size() || m_spectra.isEmpty() || m_frequencyStep == 0 || m_sampleRate == 0)
        return;
    const bool wasPaused = isPaused();
    // The file dialog runs its own event loop, in which new spectra can arrive. The pause keeps
    // them from replacing the ones being exported.
    setPaused(true);
    // exportTable reads m_display, which a paint normally fills. If none has done so for these
    // spectra, the same copy and squaring are done here.
    if (m_display.size() != m_spectra.size()) {
        m_display = m_spectra;
        if (m_squared) {
            for (QVector<float> &channel : m_display)
                for (float &value : channel)
                    value *= value;
        }
    }
    const QString path = DialogSeam::getSaveFileName(
        this, generic("Save spectrum"),
        TextHelper::DateTimeFileString(QDateTime::currentDateTime(), true) + QStringLiteral(".xlsx"));
    // An empty path means the dialog was cancelled; the earlier pause state is still restored at
    // the end.
    if (!path.isEmpty()) {
        // Only a workbook that was written is opened; an old file at the path is not the export.
        if (XLSXHelper::dataToXLSX(exportTable(), path, generic("Spectrum"))) {
            UrlSeam::openUrl(QUrl::fromLocalFile(path));
        } else {
            QMessageBox message(QMessageBox::Warning, generic("Save spectrum"),
                                generic("The spectrum could not be saved to the file") + QStringLiteral("\n") + path,
                                QMessageBox::Ok, this);
            DialogSeam::exec(&message);
        }
    }
    setPaused(wasPaused);
}

void SpectrumViewerWidget::applyAmplitudeRow()
{
    // The manual amplitude has no effect while the scale is automatic, so its row is disabled
    // then.
    m_amplitudeRow->setEnabled(!m_automatic);
    BasePropertyView *view = m_amplitudeRow->getWidgetInfo(0).view;
    // The suffix is set only if the row has a view whose editor is a spin box; a null view or
    // another editor is passed over.
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(view ? view->getEditor() : nullptr))
        spin->setSuffix(generic("uV") + (m_squared ? QStringLiteral("²") : QString()));
}

void SpectrumViewerWidget::settingChanged(const QString &name)
{
    KorvantisSettings *settings = model()->settings();
    // Amplitude and automatic scale need no new layout, as the full scale is worked out in each
    // paint. Range and squared change the bins or the unit text and do. Other settings, such as
    // the window size, return without a repaint.
    if (name == QLatin1String("SpectrumVisualAmplitude")) {
        m_amplitude = float(settings->getSpectrumVisualAmplitude());
    } else if (name == QLatin1String("SpectrumVisualRange")) {
        m_frequencyRange = float(settings->getSpectrumVisualRange());
        m_layoutDirty = true;
    } else if (name == QLatin1String("SpectrumVisualAutoAmplitude")) {
        m_automatic = settings->getSpectrumVisualAutoAmplitude();
        applyAmplitudeRow();
    } else if (name == QLatin1String("SpectrumVisualSquared")) {
        m_squared = settings->getSpectrumVisualSquared();
        m_layoutDirty = true;
        applyAmplitudeRow();
    } else {
        return;
    }
    update();
}
