/*
 * Feeds the head map from two engine signals, signal quality and impedances, and lets whichever
 * list arrived last decide how the map is scaled. The header button asks the current device to
 * start or stop measuring. Device starts, stops and recreated data go through refreshMontage,
 * which sets the channel names and decides whether the button is offered.
 */
#include "desktop/views/HeadQualityWidget.h"

#include "app/model/KorvantisModel.h"
#include "core/engine/CortexCore.h"
#include "desktop/views/HeadEEGWidget.h"
#include "desktop/views/SignalQualityWidget.h"
#include "devices/KorvantisDevice.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>

HeadQualityWidget::HeadQualityWidget(KorvantisModel *model, QWidget *parent) : DeviceHeaderedWidget(model, parent)
{
    m_impedanceButton = new QPushButton(QIcon(QStringLiteral(":/Images/impedance.svg")),
                                        QCoreApplication::translate("Generic", "Impedance"));
    insertHeaderWidget(m_impedanceButton, 0, 100, Qt::AlignRight);
    // Stays hidden until refreshMontage finds a running device that can measure impedance.
    m_impedanceButton->hide();
    m_impedanceButton->setCheckable(true);
    m_impedanceButton->setIconSize(QSize(24, 24));
    m_impedanceButton->setFlat(true);
    m_impedanceButton->setCursor(Qt::PointingHandCursor);
    m_impedanceButton->setToolTip(QCoreApplication::translate("Generic", "Start/stop impedance measurement"));
    connect(m_impedanceButton, &QPushButton::toggled, this, [this](bool on) {
        // The device is looked up at each toggle, because the current one can change during the
        // life of the view.
        CortexCore *core = this->model() ? this->model()->core() : nullptr;
        if (KorvantisDevice *device = core ? core->currentDevice() : nullptr)
            device->measureImpedance(on);
    });

    m_head = new HeadEEGWidget(this);
    setContent(m_head);

    if (CortexCore *core = model ? model->core() : nullptr) {
        // Queued connections copy their arguments through Qt's meta-type system, so the list types
        // are registered before the connections are made.
        qRegisterMetaType<QList<int>>("QList<int>");
        qRegisterMetaType<QList<double>>("QList<double>");
        m_connections << connect(core, &CortexCore::deviceStarted, this, [this] { refreshMontage(true); });
        m_connections << connect(core, &CortexCore::dataRecreated, this, [this] { refreshMontage(true); });
        // The engine still names the stopped device as current while it tells of the stop.
        m_connections << connect(core, &CortexCore::deviceStopped, this, [this] { refreshMontage(false); });
        m_connections << connect(core, &CortexCore::newSignalQuality, this, &HeadQualityWidget::showQuality,
                                 Qt::QueuedConnection);
        m_connections << connect(core, &CortexCore::newImpedances, this, &HeadQualityWidget::showImpedances,
                                 Qt::QueuedConnection);
        // Takes over the state of a device that was already running before this view existed.
        refreshMontage(true);
    }
    qualityIndicator()->hide();
}

// Rounds half up by adding 0.5 before the floor. 740 ohms become floor(7.9) / 10 = 0.7 and 12600
// become floor(13.1) = 13. The -1 for zero or less makes the map draw the electrode grey without a
// number.
double HeadQualityWidget::kiloOhms(double ohms)
{
    if (ohms <= 0)
        return -1;
    if (ohms < 1000)
        return std::floor(ohms / 100 + 0.5) / 10;
    return std::floor(ohms / 1000 + 0.5);
}

// Runs only when the model has a core: the constructor calls and connects it inside that check. An
// empty channel list keeps the present head shape and just removes the electrodes.
void HeadQualityWidget::refreshMontage(bool running)
{
    CortexCore *core = model()->core();
    const QStringList names = core->getCurrentMontageChannelNames();
    if (!names.isEmpty())
        m_head->setHeadView(names.size() == 6 ? HeadEEGWidget::Band : HeadEEGWidget::Classic1020);
    m_head->setChannels(names);
    KorvantisDevice *device = running ? core->currentDevice() : nullptr;
    const bool measures = device && device->canMeasureImpedance();
    if (!measures) {
        // A device that is gone measures nothing: the next one starts with the button off.
        const QSignalBlocker quiet(m_impedanceButton);
        m_impedanceButton->setChecked(false);
    }
    m_impedanceButton->setVisible(measures);
}

void HeadQualityWidget::showQuality(const QList<int> &quality)
{
    // valuesShown doubles as the mode flag: text is on only in impedance mode, so thresholds and
    // unit are reset just once, when the mode changes.
    if (m_head->valuesShown()) {
        m_head->setShowValues(false);
        m_head->setRange(0, 20, 90);
        m_head->setUnit(QString());
    }
    m_head->setValues(quality);
}

void HeadQualityWidget::showImpedances(const QList<double> &impedances)
{
    if (!m_head->valuesShown()) {
        m_head->setShowValues(true);
        // Descending thresholds turn the colours round: below 20 kilo-ohms is good, below 50
        // middle, from 50 on bad.
        m_head->setRange(50, 20, 0);
        m_head->setUnit(QStringLiteral("K"));
    }
    QList<double> values;
    for (double ohms : impedances)
        values << kiloOhms(ohms);
    m_head->setValues(values);
}
