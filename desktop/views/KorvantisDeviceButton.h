#pragma once
#include "devices/DeviceInfo.h"
#include "toolkit/helpers/ConnectionHelper.h"
#include <QWidget>

class BatteryWidget;
class KorvantisModel;
class QPushButton;

// One entry of the device list: the device's picture and name, the favourite star, the countdown
// of the favourite's automatic start with a way to abort it, and the battery while it runs. A
// click starts the device.
class KorvantisDeviceButton : public QWidget
{
    Q_OBJECT
public:
    // Works with the application model of the process (KorvantisModel::instance()).
    explicit KorvantisDeviceButton(const DeviceInfo &device, QWidget *parent = nullptr);
    ~KorvantisDeviceButton() override;

    QString deviceName() const { return m_deviceName; }
    QPushButton *mainButton() const { return m_mainButton; }
    QPushButton *star() const { return m_star; }
    QPushButton *statusLine() const { return m_status; }
    BatteryWidget *battery() const { return m_battery; }
    // The resource path of the picture shown for an advertised name.
    static QString picturePath(const QString &deviceName);

signals:
    void markedFavorite(QString serialNumber);
    void selected(QString serialNumber);

private:
    void startDevice();
    void showCountdown(int seconds);
    void showRunning();
    void showBattery(int level);

    KorvantisModel *m_model = nullptr;
    DeviceInfo m_device;
    QString m_deviceName;
    int m_channelCount = 0;
    ConnectionHelper m_connections;
    QWidget *m_row = nullptr;
    QWidget *m_side = nullptr;
    QPushButton *m_mainButton = nullptr;
    QPushButton *m_star = nullptr;
    QPushButton *m_status = nullptr;
    BatteryWidget *m_battery = nullptr;
};
