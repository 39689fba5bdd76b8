/*
 * Draws the channels as a sweep that runs from left to right and starts again at the left edge,
 * overwriting its own older part. addData only queues samples and marks the strip that will
 * change; the next paint event draws the queue into the trace image, and stacked child layers show
 * the background, trace, texts and measurement images. Scales, channels and size all end in
 * resetImages, which restarts the sweep and rebuilds grid, labels and baselines. The queues are
 * indexed by channel, but baselines and last values by visible row, so the loops over them keep
 * two counters.
 */
#include "desktop/views/SignalGraphic.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTime>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// One stacked layer of the graphic: paints the image it is pointed at, nothing else, and lets
// the mouse through to the graphic.
class ImageLayer : public QWidget
{
public:
    explicit ImageLayer(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void showImage(const QImage *image)
    {
        // Only the address is kept, so the image must outlive the layer's use of it. The graphic
        // passes its own member images, which are replaced in place and keep their address.
        m_image = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!m_image || m_image->isNull())
            return;
        QPainter painter(this);
        // Source and target are the same rectangle, so an update of a narrow strip copies just
        // that strip of the image.
        painter.drawImage(event->rect(), *m_image, event->rect());
    }

private:
    const QImage *m_image = nullptr;
};

namespace {

const QVector<QColor> &tracePalette()
{
    static const QVector<QColor> colors{QColor(0x115599), QColor(0x119999), QColor(0x119944),
                                        QColor(0x885544), QColor(0x991155), QColor(0x661199)};
    return colors;
}

QImage transparentImage(const QSize &size)
{
    // At least 1 by 1 pixel, because a painter cannot be opened on an empty image and a widget may
    // have no size yet.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QFont condensedFont(const QFont &base, int pixelSize, int weight = QFont::Normal)
{
    QFont font = base;
    font.setFamily(QStringLiteral("Roboto Condensed"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace

SignalGraphic::SignalGraphic(QWidget *parent) : QWidget(parent)
{
    // With no screen the member's initial value stays in force. At 96 dots per inch the result is
    // about 37.8 pixels per centimetre.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_pixelsPerCentimetre = float(screen->physicalDotsPerInch() / 2.54);
    m_pixelsPerMicrovolt = m_pixelsPerCentimetre / 10.0f;
    recomputePixelsPerSample();
    // Later siblings lie on top of earlier ones, so the order of creation is the order of
    // stacking. The layers must exist before resetImages, which hands them their images.
    m_backgroundLayer = new ImageLayer(this);
    m_traceLayer = new ImageLayer(this);
    m_textLayer = new ImageLayer(this);
    m_measurementLayer = new ImageLayer(this);
    setMouseTracking(false);
    resetImages();
}

SignalGraphic::~SignalGraphic() = default;

QColor SignalGraphic::channelColor(int channel)
{
    // The six colours repeat: channel 6 has the colour of channel 0. The index must not be
    // negative.
    return tracePalette().at(channel % tracePalette().size());
}

void SignalGraphic::recomputePixelsPerSample()
{
    // Millimetres per second become pixels per sample. At 30 mm/s, 38 pixels per centimetre and
    // 250 samples per second this is 30 * 0.1 * 38 / 250 = 0.456 pixels, so 2192 samples fit in a
    // width of 1000.
    m_pixelsPerSample = float(double(m_timeScale) * 0.1 * double(m_pixelsPerCentimetre) / double(m_sampleRate));
    // A new scale changes how many samples fit, not only a new size does.
    if (m_resized)
        m_samplesPerWidth = m_pixelsPerSample > 0 ? int(width() / m_pixelsPerSample) : 1;
}

void SignalGraphic::setSampleRate(float rate)
{
    m_sampleRate = rate;
    recomputePixelsPerSample();
    resetImages();
}

void SignalGraphic::setTimeScale(float millimetresPerSecond)
{
    m_timeScale = millimetresPerSecond;
    recomputePixelsPerSample();
    resetImages();
}

void SignalGraphic::setAmplitudeScale(float microvoltsPerMillimetre)
{
    // At 10 microvolts per millimetre and 38 pixels per centimetre one microvolt is 0.38 pixels
    // high, so 100 microvolts fill one centimetre.
    m_pixelsPerMicrovolt = m_pixelsPerCentimetre / (microvoltsPerMillimetre * 10.0f);
    resetImages();
}

void SignalGraphic::setChannels(const QStringList &names)
{
    m_channels = names;
    m_visibleChannels = names;
    // Samples and marks queued for the old channels are dropped, since their indices would now
    // mean other channels. The names must be in the order of the blocks passed to addData.
    m_pending = QVector<QVector<float>>(names.size());
    m_pendingOverflow = QVector<bool>(names.size(), false);
    m_pendingMarks.clear();
    m_channelPens.clear();
    for (int i = 0; i < names.size(); ++i)
        m_channelPens << QPen(channelColor(i));
    resetImages();
}

void SignalGraphic::setVisibleChannels(const QStringList &names)
{
    m_visibleChannels = names;
    resetImages(); // rebuilds the background as well
}

void SignalGraphic::addData(const ChannelDataVector &block)
{
    // A block with more or fewer channels than were set is used as far as both go.
    const int channels = qMin(block.size(), m_pending.size());
    for (int i = 0; i < channels; ++i) {
        QVector<float> &pending = m_pending[i];
        pending += block.at(i);
        // Without paints (a hidden page) the samples would pile up; the sweep keeps only one
        // width of them anyway.
        const int surplus = pending.size() - m_samplesPerWidth;
        // If 2000 samples fit, 1900 wait and 300 arrive, the oldest 200 go. A mark at sample 500
        // moves to 300, and one at 150 would fall to -50 and is removed.
        if (surplus > 0) {
            pending.erase(pending.begin(), pending.begin() + surplus);
            m_pendingOverflow[i] = true;
            // Marks are counted in samples of the first channel, so they shift only once per
            // block, with that channel's queue.
            if (i == 0) {
                // A mark whose moment was dropped with the old samples has no place on screen.
                for (PendingMark &mark : m_pendingMarks)
                    mark.sample -= surplus;
                m_pendingMarks.erase(std::remove_if(m_pendingMarks.begin(), m_pendingMarks.end(),
                                                    [](const PendingMark &mark) { return mark.sample < 0; }),
                                     m_pendingMarks.end());
            }
        }
    }
    updateSweptStrip();
}

void SignalGraphic::updateSweptStrip()
{
    // Only the strip the next sweep draws (from the cursor to past the new cursor line) changes on
    // screen; the layers repaint just that.
    const int count = m_pending.isEmpty() ? 0 : m_pending.first().size();
    const int w = width();
    const int strip = int(std::ceil(count * m_pixelsPerSample)) + 4;
    // After an overflow the sweep is drawn from the left edge again, so a strip at the old cursor
    // would not cover it.
    if (m_pendingOverflow.contains(true) || strip >= w) {
        update();
        return;
    }
    const int left = qMax(0, int(m_cursor) - 1);
    update(QRect(left, 0, strip + 1, height()));
    // The part that runs past the right edge continues at the left. With a width of 1000, left =
    // 990 and a strip of 27, the first 18 pixels are updated too.
    if (left + strip + 1 > w)
        update(QRect(0, 0, left + strip + 1 - w, height()));
}

QVector<int> SignalGraphic::pendingCounts() const
{
    QVector<int> counts;
    for (const QVector<float> &pending : m_pending)
        counts << pending.size();
    return counts;
}

bool SignalGraphic::isRowVisible(int channel) const
{
    return m_visibleChannels.contains(m_channels.at(channel));
}

void SignalGraphic::setPaused(bool paused)
{
    // Without this check a second pause would replace the frozen picture with a newer one.
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (paused) {
        m_traceLayer->hide();
        if (!m_snapshotLayer) {
            m_snapshotLayer = new ImageLayer(this);
            // A new child starts on top of its siblings, so the snapshot is moved below the texts
            // to keep the channel names readable.
            m_snapshotLayer->stackUnder(m_textLayer);
            m_measurementLayer->raise();
        }
        // A separate copy is needed because the hidden trace image goes on being drawn while
        // samples arrive. On resuming, the trace is therefore up to date at once.
        m_snapshot = m_trace.copy();
        m_snapshotLayer->setGeometry(rect());
        m_snapshotLayer->showImage(&m_snapshot);
        m_snapshotLayer->show();
    } else {
        m_traceLayer->show();
        if (m_snapshotLayer)
            m_snapshotLayer->hide();
    }
}

void SignalGraphic::setAntialiasing(bool on)
{
    m_antialiasing = on;
}

void SignalGraphic::setStepMode(bool on)
{
    m_stepMode = on;
}

void SignalGraphic::drawAnnotation(const QString &text)
{
    // Samples still waiting for a paint came before the annotation: its marker goes after them.
    if (!m_pending.isEmpty() && !m_pending.first().isEmpty()) {
        // The number of waiting samples is the index of the next one: with 40 waiting, the mark
        // lands after the fortieth sample is drawn.
        m_pendingMarks.append({text, int(m_pending.first().size())});
        update();
        return;
    }
    // With nothing waiting, the cursor is already at the right place and the mark can go straight
    // into the trace image.
    QPainter painter(&m_trace);
    drawMark(painter, m_cursor, text);
    painter.end();
    m_traceLayer->update();
}

void SignalGraphic::drawMark(QPainter &painter, float x, const QString &text) const
{
    painter.setPen(QPen(QColor(0xcc3300), 2));
    // The text ends 4 pixels and the line stands 2 pixels left of the position, so the mark lies
    // behind the cursor, where the next sweep does not clear.
    painter.drawText(QRectF(x - 104, 5, 100, 30), Qt::AlignRight, text);
    painter.drawLine(QLineF(x - 2, 0, x - 2, height()));
}

void SignalGraphic::resetImages()
{
    m_cursor = 0;
    for (int i = 0; i < m_lastValues.size() && i < m_baselines.size(); ++i)
        m_lastValues[i] = m_baselines.at(i);
    // Both images are made anew at the current size. The layers are shown them again because that
    // call also schedules their repaint.
    m_trace = transparentImage(size());
    m_measurement = transparentImage(size());
    m_traceLayer->showImage(&m_trace);
    m_measurementLayer->showImage(&m_measurement);
    // A picture frozen by a pause was drawn for the channels and scales before the change: it
    // would stand under other labels and measure with the new scale.
    if (m_paused) {
        m_snapshot = m_trace.copy();
        m_snapshotLayer->showImage(&m_snapshot);
    }
    rebuildBackground();
}

void SignalGraphic::rebuildBackground()
{
    const int w = width();
    const int h = height();
    const float cm = m_pixelsPerCentimetre;
    m_background = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    m_background.fill(Qt::white);
    m_texts = transparentImage(size());

    QPainter back(&m_background);
    QPen solid(QColor(0xe0e0e0));
    QPen dashed(QColor(0xe0e0e0));
    dashed.setDashPattern({2, 2});
    // One solid line per centimetre and a dashed one halfway between. The test for a positive cm
    // comes first, since with 0 the division would never end the loop.
    for (int i = 0; cm > 0 && w / cm >= i; ++i) {
        const float x = i * cm;
        back.setPen(solid);
        back.drawLine(QLineF(x, 0, x, h));
        back.setPen(dashed);
        back.drawLine(QLineF(x + cm * 0.5f, 0, x + cm * 0.5f, h));
    }
    for (int i = 0; cm > 0 && h / cm >= i; ++i) {
        const float y = i * cm;
        back.setPen(solid);
        back.drawLine(QLineF(0, y, w, y));
        back.setPen(dashed);
        back.drawLine(QLineF(0, y + cm * 0.5f, w, y + cm * 0.5f));
    }

    QPainter texts(&m_texts);
    texts.setFont(condensedFont(font(), 16));
    texts.setRenderHint(QPainter::TextAntialiasing);
    const float pixelsPerSecond = m_timeScale * cm / 10.0f;
    back.setPen(QPen(QColor(0xb9b9b9)));
    for (int k = 1; pixelsPerSecond > 0 && k * pixelsPerSecond < w; ++k)
        back.drawLine(QLineF(k * pixelsPerSecond, 0, k * pixelsPerSecond, h));
    texts.setPen(QPen(QColor(0x666666)));
    const int labelWidth = texts.fontMetrics().horizontalAdvance(QStringLiteral("00:00"));
    for (const auto &label : secondLabels(w, pixelsPerSecond, labelWidth))
        texts.drawText(QPointF(label.first + 3, h - 3), label.second);

    int visibleCount = 0;
    for (int i = 0; i < m_channels.size(); ++i)
        visibleCount += isRowVisible(i) ? 1 : 0;
    // The extra half row leaves room at the top and bottom and keeps the divisor above zero when
    // no channel is visible. With 4 visible channels and a height of 450 a row is 100 high and the
    // baselines lie at 75, 175, 275 and 375.
    m_rowHeight = h / (visibleCount + 0.5f);
    m_halfRowHeight = m_rowHeight * 0.5f;
    // Both lists get one entry per visible channel, in channel order. drawPending reads them by
    // row, so a change of visibility must pass through here before the next paint.
    m_baselines.clear();
    m_lastValues.clear();
    texts.setPen(QPen(QColor(0x333333)));
    float baseline = 0.75f * m_rowHeight;
    for (int i = 0; i < m_channels.size(); ++i) {
        if (!isRowVisible(i))
            continue;
        texts.drawLine(QLineF(0, baseline, 0.25f * cm, baseline));
        texts.drawLine(QLineF(0, baseline + 1, 0.25f * cm, baseline + 1));
        texts.drawText(QPointF(3, baseline - 3), m_channels.at(i));
        m_baselines << baseline;
        m_lastValues << baseline;
        baseline += m_rowHeight;
    }
    back.end();
    texts.end();

    for (ImageLayer *layer : {m_backgroundLayer, m_traceLayer, m_textLayer, m_measurementLayer})
        layer->setGeometry(rect());
    if (m_snapshotLayer)
        m_snapshotLayer->setGeometry(rect());
    m_backgroundLayer->showImage(&m_background);
    m_textLayer->showImage(&m_texts);
}

// Picks the seconds that get a label without overlap. With 20 pixels per second, labels 35 wide
// and a width of 130, the first at least 36 from the left is 00:02 at x = 40, the next is 00:04 at
// 80, and at 100 the label would pass the edge, so the loop ends.
QVector<QPair<float, QString>> SignalGraphic::secondLabels(int width, float pixelsPerSecond, int labelWidth)
{
    QVector<QPair<float, QString>> labels;
    float lastLabel = 0;
    for (int k = 1; pixelsPerSecond > 0 && k * pixelsPerSecond < width; ++k) {
        const float x = k * pixelsPerSecond;
        // A label is drawn 3 px right of its line; one that would run past the edge is left out.
        if (x + 3 + labelWidth > width)
            break;
        if (x >= lastLabel + labelWidth + 1) {
            labels.append({x, QTime(0, 0, 0).addSecs(k).toString(QStringLiteral("mm:ss"))});
            lastLabel = x;
        }
    }
    return labels;
}

void SignalGraphic::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Set before recomputing, because the number of samples per width is worked out only once the
    // widget has had a real size.
    m_resized = true;
    recomputePixelsPerSample();
    // A frozen picture has the old size, so a resize ends the pause. The signal comes last, when
    // scales and images already fit the new size.
    setPaused(false);
    resetImages();
    emit onResized();
}

// Only notes the mouse state and then passes the event on to QWidget. With mouse tracking off,
// moves arrive only while a button is held.
bool SignalGraphic::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_pressed = true;
        // Both points start together, so a new press begins with a distance of zero and not with
        // the end of the last drag.
        m_pressPoint = m_mousePoint = static_cast<QMouseEvent *>(event)->pos();
        break;
    case QEvent::MouseMove:
        m_mousePoint = static_cast<QMouseEvent *>(event)->pos();
        break;
    case QEvent::MouseButtonRelease:
        m_mousePoint = static_cast<QMouseEvent *>(event)->pos();
        m_pressed = false;
        break;
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Both axes are added because on some platforms Qt reports a wheel turn with Alt held as
        // horizontal.
        emit onWheelEvent(wheel->angleDelta().x() + wheel->angleDelta().y(),
                          wheel->modifiers().testFlag(Qt::ControlModifier),
                          wheel->modifiers().testFlag(Qt::AltModifier));
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void SignalGraphic::paintEvent(QPaintEvent *)
{
    // Draws into the trace image, not onto the widget. Qt paints a parent before its children, so
    // the layers show the new samples in the same pass.
    drawPending();
}

void SignalGraphic::drawPending()
{
    // The first channel's queue decides whether there is anything to draw and how wide the cleared
    // strip is, so the channels are expected to receive equal numbers of samples.
    if (m_pending.isEmpty() || m_pending.first().isEmpty())
        return;
    const int n = m_pending.first().size();
    const int w = width();
    const int h = height();
    QPainter painter(&m_trace);

    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    const int clearWidth = int(std::ceil(n * m_pixelsPerSample));
    // Erases the previous sweep just ahead of the cursor, as wide as the new samples need. With
    // the cursor at 990, a strip of 23 and a width of 1000, the first 13 pixels at the left are
    // cleared as well.
    painter.fillRect(QRect(int(m_cursor + 1), 0, clearWidth, h), Qt::transparent);
    if (m_cursor + clearWidth > w)
        painter.fillRect(QRect(0, 0, int(m_cursor + clearWidth - w), h), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing, m_antialiasing);

    // Steps need more than one pixel per sample, as otherwise the horizontal part would have no
    // room.
    const bool steps = !m_antialiasing && m_pixelsPerSample > 1 && m_stepMode;
    float x = m_cursor;
    int row = 0;
    for (int c = 0; c < m_channels.size(); ++c) {
        if (!isRowVisible(c))
            continue;
        const QVector<float> &samples = m_pending.at(c);
        // Each channel starts from the same cursor, so x after the last visible row is the new
        // cursor. With no visible channel the cursor stays where it was.
        x = m_cursor;
        if (m_pendingOverflow.at(c) || samples.size() > m_samplesPerWidth)
            x = 0;
        const int first = qMax(0, samples.size() - m_samplesPerWidth);
        const float baseline = m_baselines.at(row);
        float last = m_lastValues.at(row);
        painter.setPen(m_channelPens.at(c));
        for (int s = first; s < samples.size(); ++s) {
            const float x2 = x + m_pixelsPerSample;
            // Positive values go down: 100 microvolts at 0.38 pixels on a baseline of 175 give y =
            // 213. The limit is the whole widget, not the row, so large signals may cross their
            // neighbours.
            const float y = qBound(0.0f, baseline + samples.at(s) * m_pixelsPerMicrovolt, float(h));
            if (steps) {
                painter.drawLine(int(x), int(last), int(x2), int(last));
                painter.drawLine(int(x2), int(last), int(x2), int(y));
            } else {
                painter.drawLine(int(x), int(last), int(x2), int(y));
            }
            x = x2;
            last = y;
            // The next sample starts at the left edge, but its height still joins on from the last
            // value.
            if (x2 > w)
                x = 0;
        }
        m_lastValues[row] = last;
        ++row;
    }
    if (!m_pendingMarks.isEmpty()) {
        // The sweep of the first channel, walked again: where each marked sample lands.
        const QVector<float> &samples = m_pending.first();
        float markX = (m_pendingOverflow.first() || samples.size() > m_samplesPerWidth) ? 0 : m_cursor;
        const int first = qMax(0, samples.size() - m_samplesPerWidth);
        int next = 0;
        // Runs one step past the last sample, so a mark set after all the waiting samples is drawn
        // too. The marks are in rising order, which lets one pass place them all.
        for (int s = first; s <= samples.size() && next < m_pendingMarks.size(); ++s) {
            while (next < m_pendingMarks.size() && m_pendingMarks.at(next).sample <= s) {
                if (m_pendingMarks.at(next).sample == s)
                    drawMark(painter, markX, m_pendingMarks.at(next).text);
                ++next;
            }
            if (s == samples.size())
                break;
            const float x2 = markX + m_pixelsPerSample;
            markX = x2 > w ? 0 : x2;
        }
        m_pendingMarks.clear();
    }
    // Hidden channels are emptied as well; otherwise old samples would appear when such a channel
    // is shown again.
    for (int c = 0; c < m_pending.size(); ++c) {
        m_pending[c].clear();
        m_pendingOverflow[c] = false;
    }
    m_cursor = x;

    // The cursor line becomes part of the trace image. Without smoothing it stays a sharp column
    // one pixel wide.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(0x00ccff), 1));
    const int cursorX = int(std::ceil(m_cursor)) + 1;
    painter.drawLine(cursorX, 0, cursorX, h);
    painter.end();
    if (m_cursor > w)
        m_cursor = 0;

    // Mouse moves only store a point. The measurement is redrawn here, so while a button is held
    // it follows the arrival of samples.
    if (m_pressed)
        drawMeasurement();
}

void SignalGraphic::drawMeasurement()
{
    m_measurement.fill(Qt::transparent);
    const QPoint d = m_mousePoint - m_pressPoint;
    m_measurementText.clear();
    // Less than 3 pixels in both directions counts as a click: the old measurement is wiped and no
    // new one is drawn.
    if (std::abs(d.x()) < 3 && std::abs(d.y()) < 3) {
        m_measurementLayer->showImage(&m_measurement);
        return;
    }
    QPainter painter(&m_measurement);
    painter.setPen(QPen(QColor(0xff3300), 2));
    painter.setFont(condensedFont(font(), 14, 75));
    const int lineHeight = painter.fontMetrics().height() + 2;
    QString text;
    if (std::abs(d.y()) > 2) {
        painter.drawLine(m_pressPoint, QPoint(m_pressPoint.x(), m_mousePoint.y()));
        // A height of 40 pixels at 0.38 pixels per microvolt is shown as 105; the fraction is cut
        // off.
        text = QString::number(int(std::abs(d.y()) / m_pixelsPerMicrovolt)) + QStringLiteral(" ")
               + QCoreApplication::translate("Generic", "uV");
    }
    if (std::abs(d.x()) > 2) {
        painter.drawLine(QPoint(m_pressPoint.x(), m_mousePoint.y()), m_mousePoint);
        // Time is counted in whole samples. 60 pixels at 0.456 pixels per sample are 131 samples,
        // which at 250 per second make 524 ms.
        const int milliseconds = int(int(std::abs(d.x()) / m_pixelsPerSample) * 1000 / m_sampleRate);
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += QString::number(milliseconds) + QStringLiteral(" ") + QCoreApplication::translate("Generic", "ms");
    }
    const int boxWidth = painter.fontMetrics().horizontalAdvance(text) + 4;
    const int minX = qMin(m_pressPoint.x(), m_mousePoint.x());
    const int maxX = qMax(m_pressPoint.x(), m_mousePoint.x());
    const int minY = qMin(m_pressPoint.y(), m_mousePoint.y());
    const int maxY = qMax(m_pressPoint.y(), m_mousePoint.y());
    // The text goes right of the measured corner when dragging down and right, and above it when
    // dragging up. When dragging down and left it goes to the left, unless it would leave the
    // widget there; then it moves to the right, at the upper end.
    int left = maxX;
    int top = maxY - lineHeight;
    if (d.y() < 0) {
        left = minX;
        top = minY - lineHeight;
    } else if (d.x() < 0) {
        left = minX - boxWidth;
        top = maxY - lineHeight;
        if (left < 0) {
            left = maxX;
            top = minY;
        }
    }
    const QRect box(left, top, boxWidth, lineHeight);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen measurementPen = painter.pen();
    painter.setPen(Qt::white);
    static const QPoint halo[] = {{-2, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    // The text is first drawn in white at small offsets around its place, then once in red on top,
    // so it stays readable over traces and grid.
    for (const QPoint &offset : halo)
        painter.drawText(box.adjusted(offset.x(), offset.y(), 1, 1), Qt::AlignCenter, text);
    painter.setPen(measurementPen);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.end();
    m_measurementText = text;
    m_measurementLayer->showImage(&m_measurement);
}
