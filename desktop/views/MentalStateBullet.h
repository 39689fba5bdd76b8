#pragma once
#include <QColor>
#include <QPushButton>
#include <QString>

// The round numbered button of a mental state, in the state's colour: filled or white inside,
// lightened when `light`.
class MentalStateBullet : public QPushButton
{
    Q_OBJECT
public:
    MentalStateBullet(int state, int size, bool filled, bool light, QWidget *parent = nullptr);

    // States 1 to 8 have their own colours; any other number is grey.
    static QColor stateColor(int state);

    int state() const { return m_state; }
    bool isFilled() const { return m_filled; }
    bool isLight() const { return m_light; }
    void setState(int state);
    void setFilled(bool filled);
    void applyStyle();

private:
    QString m_style;
    int m_state = 0;
    bool m_light = false;
    int m_size = 0;
    bool m_filled = false;
};
