#pragma once

#include <QColor>
#include <QFrame>

class QGridLayout;

// A painted rectangle with its own border width on each side, optionally holding one widget.
class NRectangle : public QFrame
{
    Q_OBJECT
public:
    NRectangle(const QColor &background, const QColor &borderColor, unsigned short borderWidth,
               QWidget *parent = nullptr);
    // A width or height above 0 is fixed.
    NRectangle(const QColor &background, int fixedWidth, int fixedHeight, QWidget *parent = nullptr);
    explicit NRectangle(const QColor &background, QWidget *parent = nullptr);

    // Replaces (and deletes) whatever the inner grid held.
    void addWidget(QWidget *widget);
    QGridLayout *innerLayout() const { return m_innerLayout; }

    void setBackground(const QColor &color);
    void setBorder(const QColor &color, unsigned short width);
    // Shows at the next repaint.
    void setBorder(const QColor &color, unsigned short left, unsigned short top, unsigned short right,
                   unsigned short bottom);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_background;
    QColor m_borderColor;
    unsigned short m_left = 0;
    unsigned short m_top = 0;
    unsigned short m_right = 0;
    unsigned short m_bottom = 0;
    QWidget *m_widget = nullptr;
    QGridLayout *m_innerLayout = nullptr;
};
