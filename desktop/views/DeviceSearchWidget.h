/*
 * Declares a device list that is updated through its public methods, mostly from engine signals,
 * and that gives access to its child widgets, which stay null when the constructor gets no engine
 * core.
 */
#pragma once
#include "devices/DeviceInfo.h"
#include "toolkit/helpers/ConnectionHelper.h"
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class KorvantisDeviceButton;
class KorvantisModel;
class NScrollViewer;
class QLabel;
class QLineEdit;
class QMovie;
class QPushButton;

// Searches for devices, lists them one entry per name with a name filter, offers to stop the running
// device and covers itself with a notice while a device is being started.
class DeviceSearchWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceSearchWidget(KorvantisModel *model, QWidget *parent = nullptr);
    ~DeviceSearchWidget() override;

    void listFoundDevices();
    void addDevice(const DeviceInfo &info);
    void updateSearchState(bool clear);
    void applyNameFilter(const QString &text);

    // Returns a copy of the list, which does not follow later additions or a clear.
    QList<KorvantisDeviceButton *> entries() const { return m_entries; }
    QPushButton *searchButton() const { return m_searchButton; }
    QPushButton *stopButton() const { return m_stopButton; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *noDevicesLabel() const { return m_noDevices; }
    QLabel *connectingNotice() const { return m_connecting; }
    QLineEdit *nameFilter() const { return m_nameFilter; }
    QMovie *animation() const { return m_animation; }

private:
    QString runningDeviceName() const;

    // Runs parallel to m_entries: both are appended and cleared together.
    QStringList m_listedNames;
    KorvantisModel *m_model = nullptr;
    QLabel *m_noDevices = nullptr;
    QList<KorvantisDeviceButton *> m_entries;
    QLabel *m_connecting = nullptr;
    // Limits how long the connecting notice stays up when no deviceStarted arrives.
    QTimer m_connectTimer;
    QLineEdit *m_nameFilter = nullptr;
    ConnectionHelper m_connections;
    // Kept so that devices found later are filtered by the same text.
    QString m_filterText;
    // Set near the end of the constructor; until then applyNameFilter touches no entries.
    bool m_ready = false;

    NScrollViewer *m_list = nullptr;
    QPushButton *m_searchButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QLabel *m_status = nullptr;
    QMovie *m_animation = nullptr;
};
