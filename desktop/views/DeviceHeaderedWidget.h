#pragma once
#include "toolkit/helpers/ConnectionHelper.h"
#include <QPointer>
#include <QStringList>
#include <QVector>
#include <QWidget>

class AbstractSettings;
class BatteryWidget;
class KorvantisModel;
class MenuButton;
class PropertyListControl;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SignalQualityWidget;

// The frame every data view of the device page derives from: a header with the title, the view's
// own widgets, the channel menu, the settings menu, pause and export buttons, the battery and the
// quality dots; the content below; a "collecting data" notice over everything. It keeps the
// channel list, the visible channels and the pause state and tells the view through the virtual
// operations. A header too wide for the view is split into extra rows above and below.
class DeviceHeaderedWidget : public QWidget
{
    Q_OBJECT
public:
    DeviceHeaderedWidget(KorvantisModel *model, QWidget *parent = nullptr);
    ~DeviceHeaderedWidget() override;

    KorvantisModel *model() const { return m_model; }
    QStringList channels() const { return m_channels; }
    QStringList visibleChannels() const { return m_visibleChannels; }
    bool isPaused() const { return m_paused; }
    bool isTwoRowMode() const { return m_twoRowMode; }
    bool isPausable() const { return m_pausable; }
    bool isExportable() const { return m_exportable; }
    bool isCollectingData() const;
    QPushButton *pauseButton() const { return m_pauseButton; }
    QPushButton *exportButton() const { return m_exportButton; }
    MenuButton *channelMenu() const { return m_channelMenu; }
    MenuButton *settingsMenu() const { return m_settingsMenu; }
    SignalQualityWidget *qualityIndicator() const { return m_quality; }
    QHBoxLayout *topRow() const { return m_topRow; }
    QHBoxLayout *middleRow() const { return m_middleRow; }
    QHBoxLayout *bottomRow() const { return m_bottomRow; }
    BatteryWidget *batteryIndicator() const { return m_battery; }
    // The header's height as laid out: the 32 px row, more once it wraps into extra rows. Views that
    // paint on themselves start below it.
    int headerHeight() const;
    static constexpr int HeaderHeight = 32;

    void addTitle(const QString &text, const QString &toolTip = QString());
    // A negative position makes the widget the main header widget, moved to the top row when narrow.
    void insertHeaderWidget(QWidget *widget, int position = -1, int stretch = 0,
                            Qt::Alignment alignment = Qt::Alignment());
    void setContent(QWidget *widget);
    void setCollectingData(bool on);
    void setPausable(bool on, const QString &pauseToolTip = QString(), const QString &continueToolTip = QString());
    void setExportable(bool on, const QString &toolTip = QString());
    void setChannelFilterEnabled(bool on);
    void setChannels(const QStringList &channels);
    void setVisibleChannels(const QStringList &channels);
    bool setChannelVisible(const QString &name, bool visible);
    void setPaused(bool paused);
    void addSettingsMenu(const QVector<QWidget *> &widgets, const QString &title = QString());

    static MenuButton *makeMenuButton(const QString &iconPath, const QString &toolTip);
    static PropertyListControl *makeCategoryEditor(AbstractSettings *settings, const QString &category,
                                                   QWidget *parent = nullptr);
    static PropertyListControl *makePropertyRow(QWidget *parent, AbstractSettings *settings, const QString &property,
                                                const QString &iconPath = QString(), const QString &toolTip = QString());
    static PropertyListControl *makeLabeledPropertyRow(QWidget *parent, AbstractSettings *settings,
                                                       const QString &property, const QString &label,
                                                       const QString &toolTip = QString());
    static QLabel *makeSectionLabel(const QString &text);

signals:
    void paused(bool paused);
    void channelsFiltered(QStringList channels);
    void channelsSet(QStringList channels);
    void onResized();
    void onShown();

protected:
    virtual void pauseData() {}
    virtual void resumeData() {}
    virtual void exportData() {}
    virtual void channelsSetEvent() {}
    virtual void channelsFilteredEvent() {}
    virtual void viewResizeEvent(QResizeEvent *event) {}
    virtual void viewShowEvent(QShowEvent *event) {}

    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

    // Connections a view makes through the frame; cut when the view goes.
    ConnectionHelper m_connections;

private:
    void togglePaused();
    void rebuildChannelMenu();
    void layoutHeader(QResizeEvent *event);
    void insertIntoMiddleRow(QWidget *widget);
    // Takes the widget out of whichever header row holds it, so it can move between rows.
    void detachFromRows(QWidget *widget);

    KorvantisModel *m_model = nullptr;
    QHBoxLayout *m_headerRow = nullptr;
    QGridLayout *m_frameGrid = nullptr;
    QVBoxLayout *m_headerColumn = nullptr;
    QHBoxLayout *m_topRow = nullptr;
    QHBoxLayout *m_middleRow = nullptr;
    QHBoxLayout *m_bottomRow = nullptr;
    QLabel *m_collectingNotice = nullptr;
    SignalQualityWidget *m_quality = nullptr;
    BatteryWidget *m_battery = nullptr;
    QPointer<QWidget> m_mainHeaderWidget;
    int m_mainHeaderStretch = 100;
    Qt::Alignment m_mainHeaderAlignment = Qt::AlignLeft;
    QStringList m_channels;
    QStringList m_visibleChannels;
    bool m_twoRowMode = false;
    bool m_pausable = false;
    bool m_exportable = false;
    bool m_channelFilter = false;
    bool m_paused = false;
    QString m_pauseText;
    QString m_continueText;
    QPushButton *m_pauseButton = nullptr;
    QPushButton *m_exportButton = nullptr;
    MenuButton *m_channelMenu = nullptr;
    MenuButton *m_settingsMenu = nullptr;
    QList<QPushButton *> m_channelToggles;
    ConnectionHelper m_channelConnections;
};
