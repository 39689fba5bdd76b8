#pragma once

#include <QColor>
#include <QWidget>

// A ring gauge: a 270° track open at the bottom, an arc from its start proportional to the value
// within the range, a disc in the middle and the value as a whole percentage. A range with equal
// ends draws the track and the text without an arc.
class GaugeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit GaugeWidget(QWidget *parent = nullptr);

    void setRange(float minimum, float maximum);
    void setValue(float value);
    void setBackgroundColor(const QColor &color);
    void setBarColor(const QColor &color);
    void setTextColor(const QColor &color);
    void setRoundColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The centred square the gauge is drawn in.
    QRect gaugeRect() const;

    float m_minimum = 0;
    float m_maximum = 100;
    float m_shownValue = 0;
    float m_value = 0;
    QColor m_trackColor = QColor(QStringLiteral("#FFF"));
    QColor m_barColor = QColor(QStringLiteral("#159"));
    QColor m_textColor = QColor(QStringLiteral("#000"));
    QColor m_discColor = QColor(QStringLiteral("#CCC"));
};
