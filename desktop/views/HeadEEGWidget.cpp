/*
 * Draws a head with its electrodes entirely in paintEvent; the setters only store state and ask
 * for a repaint. Channel names are looked up in one of two position tables, and the value with the
 * same index gives the colour through colorOf. Positions and shapes are fractions of half the
 * shorter widget side, so the picture scales with the widget. Channels and values are separate
 * lists tied by index alone, so setValues must follow the order given to setChannels.
 */
#include "desktop/views/HeadEEGWidget.h"

#include "desktop/views/ElectrodeColors.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double Degree = M_PI / 180.0;

const QColor &headColor()
{
    static const QColor color(0xd1f5fa);
    return color;
}

} // namespace

// Most outer electrodes lie on a circle of radius 0.75, the one paintEvent draws as a dashed
// guide. The front of the head has negative y. T3 and T7 share one place, as do T4 and T8, because
// they are the older and newer names of the same positions.
const QHash<QString, QPointF> &HeadEEGWidget::classicPositions()
{
    static const QHash<QString, QPointF> map = [] {
        const double r = 0.75;
        QHash<QString, QPointF> m;
        m.insert(QStringLiteral("FpZ"), {0, -r});
        m.insert(QStringLiteral("Fz"), {0, -r / 2});
        m.insert(QStringLiteral("Cz"), {0, 0});
        m.insert(QStringLiteral("Pz"), {0, r / 2});
        m.insert(QStringLiteral("Oz"), {0, r});
        m.insert(QStringLiteral("T3"), {-r, 0});
        m.insert(QStringLiteral("T7"), {-r, 0});
        m.insert(QStringLiteral("C3"), {-r / 2, 0});
        m.insert(QStringLiteral("T4"), {r, 0});
        m.insert(QStringLiteral("T8"), {r, 0});
        m.insert(QStringLiteral("C4"), {r / 2, 0});
        // At about x = -0.93 this lies just outside the head circle of 0.9, on the left ear.
        m.insert(QStringLiteral("Aux"), {-double(0.9f) - 0.03, 0.15});
        // Mirrors one place over the midline: the left name gets -x, the right name x, both the
        // same y.
        auto pair = [&m](const char *left, const char *right, double x, double y) {
            m.insert(QString::fromLatin1(left), {-x, y});
            m.insert(QString::fromLatin1(right), {x, y});
        };
        // The angle is measured from the midline. For 18 degrees x is 0.75 * 0.309 = 0.23 and y is
        // 0.75 * 0.951 = 0.71, so O1 lands at (-0.23, 0.71), near the back.
        pair("O1", "O2", r * std::sin(18 * Degree), r * std::cos(18 * Degree));
        pair("Fp1", "Fp2", r * std::sin(18 * Degree), -r * std::cos(18 * Degree));
        // These sit inside the circle: x is 0.530 / 1.7 = 0.31 and y is -(0.707 + 0.2) * 0.375 =
        // -0.34.
        pair("F3", "F4", r * std::sin(45 * Degree) / 1.7, -(std::cos(45 * Degree) + 0.2) * r * 0.5);
        pair("P3", "P4", r * std::sin(45 * Degree) / 1.7, (std::cos(45 * Degree) + 0.2) * r * 0.5);
        pair("T5", "T6", r * std::sin(54 * Degree), r * std::cos(54 * Degree));
        pair("F7", "F8", r * std::sin(54 * Degree), -r * std::cos(54 * Degree));
        return m;
    }();
    return map;
}

const QHash<QString, QPointF> &HeadEEGWidget::bandPositions()
{
    static const QHash<QString, QPointF> map = [] {
        // About 0.82, which lies within the black ring that paintEvent draws between 0.72 and 0.9.
        // Changing the ring means changing this radius too.
        const double rb = double(float(double(0.9f) * 0.915));
        QHash<QString, QPointF> m;
        m.insert(QStringLiteral("T3"), {-rb, 0});
        m.insert(QStringLiteral("T4"), {rb, 0});
        m.insert(QStringLiteral("O1"), {-rb * std::sin(30 * Degree), rb * std::cos(30 * Degree)});
        m.insert(QStringLiteral("O2"), {rb * std::sin(30 * Degree), rb * std::cos(30 * Degree)});
        m.insert(QStringLiteral("F3"), {-rb * std::sin(30 * Degree), -rb * std::cos(30 * Degree)});
        m.insert(QStringLiteral("F4"), {rb * std::sin(30 * Degree), -rb * std::cos(30 * Degree)});
        // The front pair may come under either name and is drawn at the same place. The lookups
        // work only after F3 and F4 have been inserted.
        m.insert(QStringLiteral("Fp1"), m.value(QStringLiteral("F3")));
        m.insert(QStringLiteral("Fp2"), m.value(QStringLiteral("F4")));
        return m;
    }();
    return map;
}

HeadEEGWidget::HeadEEGWidget(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(150, 150);
}

// Restarts the values at 0, one for each channel, so values of the former montage are never shown
// under new names. With the default thresholds 0 counts as bad, not as missing; only negative
// values mean missing.
void HeadEEGWidget::setChannels(const QStringList &channels)
{
    m_channels = channels;
    m_values = QList<double>();
    for (int i = 0; i < channels.size(); ++i)
        m_values << 0.0;
    update();
}

void HeadEEGWidget::setHeadView(HeadView view)
{
    if (view == m_headView)
        return;
    m_headView = view;
    update();
}

// The order of the thresholds also sets the direction: a below c means that higher is better,
// otherwise lower is better.
void HeadEEGWidget::setRange(int a, int b, int c)
{
    m_a = a;
    m_b = b;
    m_c = c;
    update();
}

void HeadEEGWidget::setUnit(const QString &unit)
{
    m_unit = unit;
    update();
}

void HeadEEGWidget::setValues(const QList<int> &values)
{
    QList<double> converted;
    for (int value : values)
        converted << value;
    setValues(converted);
}

void HeadEEGWidget::setValues(const QList<double> &values)
{
    m_values = values;
    update();
}

void HeadEEGWidget::setShowValues(bool show)
{
    if (show == m_showValues)
        return;
    m_showValues = show;
    update();
}

// Negative values are sorted out first in either direction. With 0, 20, 90 a value of 10 is bad,
// 50 middle and 95 good. With 50, 20, 0 the scale is reversed: 10 is good, 30 middle and 60 bad. A
// value equal to a threshold falls into the band above it.
QColor HeadEEGWidget::colorOf(double v) const
{
    if (v < 0)
        return ElectrodeColors::None;
    if (m_c > m_a) {
        if (v < m_b)
            return ElectrodeColors::Bad;
        if (v < m_c)
            return ElectrodeColors::Middle;
        return ElectrodeColors::Good;
    }
    if (v < m_b)
        return ElectrodeColors::Good;
    if (v < m_a)
        return ElectrodeColors::Middle;
    return ElectrodeColors::Bad;
}

QString HeadEEGWidget::valueText(double value, const QString &unit)
{
    // The 'g' format drops trailing zeros, so 12.0 with the unit K reads 12K and 0.7 reads 0.7K.
    return QString::number(value, 'g', 6) + unit;
}

void HeadEEGWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int s = qMin(width(), height()) / 2;
    painter.translate(width() / 2, height() / 2);
    // Half the electrode size. At the minimum widget size s is 75 and s / 13 gives 5, so the floor
    // of 14 applies; electrodes start to grow when s reaches 195.
    const int e = qMax(s / 13, 14);
    const int d = 2 * e;

    painter.setPen(Qt::black);
    painter.setBrush(headColor());
    // The ears and the nose come before the head, whose disc then covers their inner parts. Drawn
    // later, they would lie on top of the face.
    painter.drawEllipse(QRectF(-s, -0.2 * s, 0.3 * s, 0.4 * s));
    painter.drawEllipse(QRectF(0.7 * s, -0.2 * s, 0.3 * s, 0.4 * s));
    const QPointF tip(0, -s);
    const QPointF noseLeft(-0.15 * s, -0.88 * s);
    const QPointF noseRight(0.15 * s, -0.88 * s);
    QPainterPath nose;
    nose.moveTo(tip);
    nose.lineTo(noseLeft);
    nose.lineTo(noseRight);
    nose.closeSubpath();
    // Filled without an outline and given only its two outer sides as lines; the base at 0.88
    // disappears under the head disc of radius 0.9.
    painter.fillPath(nose, headColor());
    painter.drawLine(tip, noseLeft);
    painter.drawLine(tip, noseRight);
    painter.drawEllipse(QPointF(0, 0), 0.9 * s, 0.9 * s);
    if (m_headView == Band) {
        // The band is a black disc with a smaller head-coloured one on top, which leaves a ring
        // from 0.72 to 0.9.
        painter.setBrush(Qt::black);
        painter.drawEllipse(QPointF(0, 0), 0.9 * s, 0.9 * s);
        painter.setBrush(headColor());
        painter.drawEllipse(QPointF(0, 0), 0.9 * s * 0.8, 0.9 * s * 0.8);
    }

    QPen guide(QColor(0x999999));
    guide.setDashPattern({2, 2});
    painter.setPen(guide);
    // Without this the guide circle would be filled with the head colour and paint over part of
    // the band.
    painter.setBrush(Qt::NoBrush);
    const int reach = int(0.9 * s);
    painter.drawLine(-reach, 0, reach, 0);
    painter.drawEllipse(QPointF(0, 0), 0.75 * s, 0.75 * s);
    painter.drawLine(0, -reach, 0, reach);

    QFont font = painter.font();
    font.setFamily(QStringLiteral("Roboto Condensed"));
    font.setWeight(75);
    font.setPixelSize(int(qMax(e * 0.7, 10.0)));
    painter.setFont(font);

    const QHash<QString, QPointF> &positions = m_headView == Band ? bandPositions() : classicPositions();
    for (int i = 0; i < m_channels.size(); ++i) {
        const auto found = positions.constFind(m_channels.at(i));
        // A channel without a place in the chosen table is left out, for example Aux in the band
        // view.
        if (found == positions.constEnd())
            continue;
        const QRectF box(s * found->x() - e, s * found->y() - e, d, d);
        // When fewer values than channels were set, the rest become -1, which gives the grey
        // colour and no value text.
        const double value = i < m_values.size() ? m_values.at(i) : -1;
        painter.setPen(Qt::black);
        painter.setBrush(colorOf(value));
        if (m_channelView == Round)
            painter.drawEllipse(box);
        else
            painter.drawRect(box);
        if (m_showNames) {
            // With values shown the name moves to the upper half of the electrode and leaves the
            // lower half to the value.
            const QRectF nameBox = m_showValues ? box.adjusted(0, 1, 0, -box.height() / 2) : box;
            painter.drawText(nameBox, Qt::AlignCenter, m_channels.at(i));
        }
        if (m_showValues && value >= 0) {
            painter.setPen(Qt::white);
            painter.drawText(box.adjusted(0, box.height() / 2, 0, -1), Qt::AlignCenter,
                             valueText(value, m_unit));
        }
    }
}
