/*
 * Declares a window that keeps one pointer for each data view and hands these out through const
 * getters, so other code can feed or query a view without searching the stack. The hash from view
 * to button ties the two halves together: whoever knows a view can reach the button that opens it.
 * The synchronised views are listed a second time under their common base type, so they can be
 * handled alike whatever their class.
 */
#pragma once
#include "desktop/views/Page.h"
#include <QHash>
#include <QList>

// Forward declarations are enough here because the header only names pointers to these classes.
// Code that calls into a view through a getter must include that view's own header.
class CortexCore;
class CustomRhythmsWidget;
class DeviceHeaderedWidget;
class DeviceSearchWidget;
class EEGRecordingWidget;
class GaugeViewer;
class HeadQualityWidget;
class MentalStateWidget;
class MenuButton;
class QHBoxLayout;
class QIcon;
class QPushButton;
class QStackedWidget;
class RhythmsViewer;
class SignalViewerWidget;
class SpectrumViewerWidget;

// The second data window: a row of page buttons above a stack showing one data view at a time.
// It wires the engine to the views and switches pages as devices start and stop.
class PageDevice : public Page
{
    Q_OBJECT
public:
    explicit PageDevice(KorvantisModel *model, QWidget *parent = nullptr);
    ~PageDevice() override;

    bool goBack() override;
    QPushButton *addPage(const QString &text, const QIcon &icon, QWidget *widget);
    void showPage(QWidget *widget);
    void setPageButtonsEnabled(bool enabled);
    void setCustomRhythmsItemsVisible(bool visible);
    void setMentalStatesButtonVisible(bool visible);
    void setSecondWindowButtonVisible(bool visible);

    QStackedWidget *stack() const { return m_stack; }
    QList<QPushButton *> pageButtons() const;
    // Yields null for a widget that has no entry in the hash, so a caller that is not sure of the
    // view must check the result.
    QPushButton *pageButton(QWidget *view) const { return m_pageButtons.value(view); }
    QPushButton *secondWindowButton() const { return m_secondWindowButton; }
    MenuButton *generatorMenu() const { return m_generatorMenu; }
    EEGRecordingWidget *recordingPanel() const { return m_recordingPanel; }
    SignalViewerWidget *signalView() const { return m_signalView; }
    SpectrumViewerWidget *spectrumView() const { return m_spectrumView; }
    RhythmsViewer *rhythmsView() const { return m_rhythmsView; }
    DeviceSearchWidget *deviceSearchView() const { return m_deviceSearchView; }
    GaugeViewer *meditationView() const { return m_meditationView; }
    GaugeViewer *concentrationView() const { return m_concentrationView; }
    CustomRhythmsWidget *customView() const { return m_customView; }
    HeadQualityWidget *qualityView() const { return m_qualityView; }
    MentalStateWidget *mentalStateView() const { return m_mentalStateView; }
    QPushButton *mentalStatesButton() const { return m_mentalStatesButton; }
    // Returns a copy of the list: adding or removing entries in it leaves the page's own list
    // alone, but the pointers still lead to the same live widgets.
    QList<DeviceHeaderedWidget *> synchronisedViews() const { return m_synchronisedViews; }

signals:
    void closing();

public slots:
    void applySpectrumSettings();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void connectEngine();
    QWidget *makeGeneratorEditor();
    void synchroniseViews();
    void addPageButtons();
    void addSecondWindowButton();

    // The pointers start as null, so a getter called before its member is assigned returns null
    // and not an undefined address.
    CortexCore *m_core = nullptr;
    QPushButton *m_currentPageButton = nullptr;
    QPushButton *m_secondWindowButton = nullptr;
    QStackedWidget *m_stack = nullptr;
    SignalViewerWidget *m_signalView = nullptr;
    SpectrumViewerWidget *m_spectrumView = nullptr;
    RhythmsViewer *m_rhythmsView = nullptr;
    DeviceSearchWidget *m_deviceSearchView = nullptr;
    GaugeViewer *m_meditationView = nullptr;
    GaugeViewer *m_concentrationView = nullptr;
    CustomRhythmsWidget *m_customView = nullptr;
    MentalStateWidget *m_mentalStateView = nullptr;
    MenuButton *m_generatorMenu = nullptr;
    QHBoxLayout *m_buttonBar = nullptr;
    EEGRecordingWidget *m_recordingPanel = nullptr;
    HeadQualityWidget *m_qualityView = nullptr;
    QPushButton *m_mentalStatesButton = nullptr;
    QList<DeviceHeaderedWidget *> m_synchronisedViews;
    // Keyed by the widget's address. Deleting a widget does not remove its entry, so an entry must
    // not outlive its view.
    QHash<QWidget *, QPushButton *> m_pageButtons;
};
