#pragma once
#include "toolkit/helpers/ConnectionHelper.h"
#include <QWidget>

class CortexCore;

// A small battery gauge (32 × 16): a bar and the percentage. With an engine it follows the
// running device's level; without one it shows what it is given. A level of -1 draws nothing.
class BatteryWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BatteryWidget(CortexCore *core, QWidget *parent = nullptr);

    int value() const { return m_level; }
    void setValue(int level);
    // Width of the charge bar for the current level at the widget's size.
    int chargeWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_level = 100;
    ConnectionHelper m_connections;
};
