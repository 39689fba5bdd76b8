#pragma once
#include "desktop/views/DeviceHeaderedWidget.h"

#include <QList>
#include <QMap>

#include <memory>

class MentalStateActions;
class MentalStateBullet;
class MentalStateSettings;
class NScrollViewer;
class Portal;
class PropertyListControl;
class QProgressBar;
class QStackedLayout;
class QStackedWidget;

// The "Mental states" page: numbered state buttons that record a state from the running device,
// their delete buttons, the recognition button, the recording progress, the training phase, the
// recognised state above the history of the previous ones, and the recogniser's errors. A state
// recognised often enough in a row runs its action (MentalStateSettings, "MentalStateActions.xml"),
// whose editors the page shows while actions are on. The page follows the recogniser whether or not
// it is on screen.
class MentalStateWidget : public DeviceHeaderedWidget
{
    Q_OBJECT
public:
    static constexpr int HistoryLength = 9;

    MentalStateWidget(KorvantisModel *model, QWidget *parent = nullptr);
    ~MentalStateWidget() override;

    MentalStateSettings *settings() const { return m_settings.get(); }
    MentalStateActions *actions() const { return m_actions; }
    QPushButton *recognitionButton() const { return m_recognitionButton; }
    QStackedWidget *stateViews() const { return m_stateViews; }
    QWidget *stateView(int recognitionState) const { return m_stateViewMap.value(recognitionState); }
    QLabel *errorList() const { return m_errorList; }
    QList<MentalStateBullet *> stateBullets() const { return m_stateBullets; }
    QList<QPushButton *> deleteButtons() const { return m_deleteButtons; }
    QProgressBar *recordingBar() const { return m_recordingBar; }
    MentalStateBullet *resultBullet() const { return m_resultBullet; }
    // Oldest first.
    QList<MentalStateBullet *> history() const { return m_history; }
    QWidget *actionGrid() const { return m_actionGrid; }
    // The editors of each state's action, indexed by the action type.
    QList<QStackedLayout *> actionEditors() const { return m_actionEditors; }

private:
    void showRecognitionState(int state);
    void onStateRecognized(int state);
    void styleRecordingBar(int state);
    void refreshStateColumns();
    void clearHistory();

    QWidget *makeStateRow();
    QWidget *makeTrainingView();
    QWidget *makeRecordingView();
    QWidget *makeRecognitionView();
    QWidget *makeActionsBar();
    QWidget *makeActionGrid();
    PropertyListControl *makeEditor(const QString &property);

    Portal *m_portal = nullptr;
    NScrollViewer *m_scroller = nullptr;
    QStackedWidget *m_stateViews = nullptr;
    QPushButton *m_recognitionButton = nullptr;
    QMap<int, QWidget *> m_stateViewMap;
    QLabel *m_errorList = nullptr;
    std::unique_ptr<MentalStateSettings> m_settings;
    MentalStateActions *m_actions = nullptr;
    QList<MentalStateBullet *> m_stateBullets;
    QList<QPushButton *> m_deleteButtons;
    QProgressBar *m_recordingBar = nullptr;
    MentalStateBullet *m_resultBullet = nullptr;
    QVBoxLayout *m_historyColumn = nullptr;
    // The history belongs to the page, so a closed page leaves nothing behind.
    QList<MentalStateBullet *> m_history;
    int m_previousState = -1;
    QWidget *m_actionGrid = nullptr;
    QList<QStackedLayout *> m_actionEditors;
};
