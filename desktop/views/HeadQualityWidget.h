#pragma once
#include "desktop/views/DeviceHeaderedWidget.h"

class HeadEEGWidget;
class QPushButton;

// The "Signal quality" view: the head map of the engine's signal quality per channel or, while the
// device measures electrode impedance, of the impedances in kilo-ohms.
class HeadQualityWidget : public DeviceHeaderedWidget
{
    Q_OBJECT
public:
    explicit HeadQualityWidget(KorvantisModel *model, QWidget *parent = nullptr);

    HeadEEGWidget *headMap() const { return m_head; }
    QPushButton *impedanceButton() const { return m_impedanceButton; }

    // An impedance in ohms as the map shows it: -1 for none, one decimal below 1 kΩ, whole kΩ above.
    static double kiloOhms(double ohms);

private:
    // `running` false: the device has stopped.
    void refreshMontage(bool running);
    void showQuality(const QList<int> &quality);
    void showImpedances(const QList<double> &impedances);

    HeadEEGWidget *m_head = nullptr;
    QPushButton *m_impedanceButton = nullptr;
};
