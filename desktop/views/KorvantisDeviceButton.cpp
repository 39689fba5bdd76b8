/*
 * Builds one clickable row for a found device and keeps it in step with the application model and
 * the engine. Model signals drive the star and the countdown, engine signals the running
 * background and the battery. The row recognises itself by device name alone: favourite, running
 * device and battery reports are all matched against m_deviceName. A click goes to startDevice,
 * which passes the start on to the engine and then reports the selection.
 */
#include "desktop/views/KorvantisDeviceButton.h"

#include "app/model/KorvantisModel.h"
#include "core/engine/CortexCore.h"
#include "desktop/kit/UIHelper.h"
#include "desktop/views/BatteryWidget.h"
#include "desktop/views/SharedIcons.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Looks texts up in the class's own translation context, so strings passed through here must be
// filed under that context name.
QString text(const char *source)
{
    return QCoreApplication::translate("KorvantisDeviceButton", source);
}

} // namespace

// The first match wins, so the order matters: a name with both "Gran" and "8R" gets the Grannelbow
// picture. FL2-EEG has to begin the name, the other parts may stand anywhere, and case is ignored.
// A name that matches nothing gets the 8W picture.
QString KorvantisDeviceButton::picturePath(const QString &name)
{
    auto has = [&name](const char *part) { return name.contains(QLatin1String(part), Qt::CaseInsensitive); };
    if (name.startsWith(QLatin1String("FL2-EEG"), Qt::CaseInsensitive))
        return QStringLiteral(":/Images/KorvantisDevices/Fendrolic.png");
    if (has("EDFVirtualDevice"))
        return QStringLiteral(":/Images/KorvantisDevices/EDFDevice.png");
    if (has("GeneratorDevice"))
        return QStringLiteral(":/Images/KorvantisDevices/GeneratorDevice.png");
    if (has("Gran"))
        return QStringLiteral(":/Images/KorvantisDevices/Grannelbow.png");
    if (has("8R"))
        return QStringLiteral(":/Images/KorvantisDevices/Korvantis-8R.png");
    if (has("6T") || has("6R") || has("Tavlix-6") || has("Tav-lix6"))
        return QStringLiteral(":/Images/KorvantisDevices/Korvantis-6T.png");
    if (has("4R"))
        return QStringLiteral(":/Images/KorvantisDevices/Korvantis-4R.png");
    return QStringLiteral(":/Images/KorvantisDevices/Korvantis-8W.png");
}

KorvantisDeviceButton::KorvantisDeviceButton(const DeviceInfo &device, QWidget *parent)
    : QWidget(parent), m_model(KorvantisModel::instance()), m_device(device), m_deviceName(device.name)
{
    KorvantisModel *model = m_model;
    m_status = new QPushButton();
    m_status->setObjectName(QStringLiteral("countdown"));
    m_status->setFlat(true);
    m_status->setStyleSheet(QStringLiteral("color: #159; padding: 0; margin-left: 38px; margin: 0; padding: 0;"));
    m_status->setContentsMargins(0, 0, 0, 0);
    m_status->hide();
    // The countdown line is itself the button that aborts the automatic start.
    connect(m_status, &QPushButton::clicked, model, &KorvantisModel::manualCancelFavoriteDeviceAutoStart);

    setMinimumHeight(42);
    // Kept for startDevice, which passes it to the engine with the device.
    m_channelCount = device.preferredChannelCount;

    m_mainButton = new QPushButton(sharedIcon(picturePath(m_deviceName)), m_deviceName);
    m_mainButton->setIconSize(QSize(32, 32));
    m_mainButton->setFlat(true);
    m_mainButton->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: light; padding: 0; margin: 0;"));
    m_mainButton->setObjectName(m_deviceName);
    m_mainButton->setContentsMargins(0, 0, 0, 0);

    m_star = new QPushButton();
    m_star->setObjectName(QStringLiteral("favoriteStar"));
    m_star->setFlat(true);
    m_star->setCheckable(true);
    m_star->setIconSize(QSize(24, 24));
    m_star->setStyleSheet(QStringLiteral("QPushButton, QPushButton:checked { background: transparent; border: 0; }"));
    m_star->setIcon(sharedIcon(QStringLiteral(":/Images/star-outline.svg")));
    m_star->setToolTip(QStringLiteral("<b>") + text("Отметить устройство как \"любимое\"") + QStringLiteral("</b><br/><br/><em>")
                       + text("Любимые устройства автоматически запускаются при старте программы") + QStringLiteral("</em>"));
    // The icon hangs on toggled, which also fires when the model changes the star through
    // setChecked, so it is right whoever made the change.
    connect(m_star, &QPushButton::toggled, this, [this](bool checked) {
        m_star->setIcon(sharedIcon(checked ? QStringLiteral(":/Images/star.svg") : QStringLiteral(":/Images/star-outline.svg")));
    });

    // Every row hears of the new favourite and compares it with its own name, so the star of the
    // former favourite goes out by itself.
    m_connections << connect(model, &KorvantisModel::favoriteDeviceChanged, this,
                             [this](const QString &name) { m_star->setChecked(name == m_deviceName); });
    m_connections << connect(model, &KorvantisModel::favoriteDeviceTimeout, this, &KorvantisDeviceButton::showCountdown);
    // Comes after the toggled connection, so that a row which is already the favourite gets the
    // filled star at once.
    m_star->setChecked(model->favoriteDevice() == m_deviceName);
    // Uses clicked and not toggled, because clicked does not fire on setChecked. Otherwise a
    // change coming from the model would be written back to it, and a row losing its star would
    // clear the new favourite. Removing the star by hand stores an empty name.
    connect(m_star, &QPushButton::clicked, this,
            [this](bool checked) { m_model->setFavoriteDevice(checked ? m_deviceName : QString()); });

    m_row = new QWidget();
    m_row->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QGridLayout(m_row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_side = new QWidget();
    m_side->setMinimumHeight(48);
    auto *sideBox = new QHBoxLayout(m_side);
    sideBox->setContentsMargins(0, 0, 0, 0);
    sideBox->setSpacing(0);
    sideBox->addWidget(m_star);
    grid->addWidget(m_mainButton, 0, 0, Qt::AlignLeft);
    grid->addWidget(m_side, 0, 1, Qt::AlignLeft);
    // The second column takes the spare width, which keeps the star and the battery directly
    // beside the name.
    grid->setColumnStretch(1, 100);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_row);
    outer->addWidget(m_status, 0, Qt::AlignLeft);
    setContentsMargins(0, 0, 0, 1);

    if (CortexCore *core = model->core()) {
        m_connections << connect(core, &CortexCore::deviceStarted, this, &KorvantisDeviceButton::showRunning,
                                 Qt::QueuedConnection);
        m_connections << connect(core, &CortexCore::deviceBatteryLevelUpdated, this,
                                 &KorvantisDeviceButton::showBattery, Qt::QueuedConnection);
    }
    // The device may already be running when the list is built, so the background is set without
    // waiting for a signal.
    showRunning();
    connect(m_mainButton, &QPushButton::clicked, this, &KorvantisDeviceButton::startDevice);
    setCursor(Qt::PointingHandCursor);
}

KorvantisDeviceButton::~KorvantisDeviceButton()
{
    m_connections.clear();
}

void KorvantisDeviceButton::startDevice()
{
    // Choosing another device by hand calls off the favourite's pending automatic start. A click
    // on the favourite itself leaves the countdown alone here.
    if (m_model->favoriteDevice() != m_deviceName)
        m_model->manualCancelFavoriteDeviceAutoStart();
    // A Bluetooth start runs the event loop until the device answers; a new search meanwhile
    // deletes this entry, which must not be touched after the start then.
    const QPointer<KorvantisDeviceButton> alive(this);
    const QString name = m_deviceName;
    // With AutoConnection the call runs at once when the engine lives in this thread and is queued
    // when it lives in another; in that case selected is emitted before the start has happened.
    // The method is found by name at run time, so its name and argument types must match the
    // engine's declaration exactly. The montage list is passed empty.
    if (CortexCore *core = m_model->core())
        QMetaObject::invokeMethod(core, "startDevice", Qt::AutoConnection, Q_ARG(DeviceInfo, m_device),
                                  Q_ARG(QList<MontageChannel>, QList<MontageChannel>()), Q_ARG(int, m_channelCount));
    if (alive)
        emit selected(name);
}

// The signal reaches every row, but only the favourite shows the line. The count includes zero, so
// one is added for display: 4 reads as 5 and 0 as 1. A negative number hides the line, as does the
// loss of favourite status at the next tick.
void KorvantisDeviceButton::showCountdown(int seconds)
{
    const bool shown = m_model->favoriteDevice() == m_deviceName && seconds >= 0;
    if (shown)
        m_status->setText(text("Подключение через") + QStringLiteral(" ") + QString::number(seconds + 1)
                          + text("c") + QStringLiteral(". ") + text("Нажмите, чтобы прервать."));
    m_status->setVisible(shown);
}

// Sets the background in both cases, so a row that is no longer the current device loses its grey
// when this runs again.
void KorvantisDeviceButton::showRunning()
{
    UIHelper::ChangeBackground(m_row, m_model->currentDeviceName() == m_deviceName ? QColor(QStringLiteral("#BBB"))
                                                                                    : QColor(Qt::transparent));
}

// Reports carry no device name, so they are taken as those of the current device and the other
// rows ignore them.
void KorvantisDeviceButton::showBattery(int level)
{
    if (m_model->currentDeviceName() != m_deviceName)
        return;
    // The battery is created at the first report and then reused; until then battery() returns
    // null.
    if (!m_battery) {
        m_battery = new BatteryWidget(nullptr, m_side);
        m_side->layout()->addWidget(m_battery);
    }
    // A negative level means no reading: the widget is hidden and keeps its former value.
    m_battery->setVisible(level >= 0);
    if (level >= 0)
        m_battery->setValue(level);
}
