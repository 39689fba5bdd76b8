#pragma once
#include <QWidget>

class CortexCore;
class KorvantisModel;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

// Record, pause, continue and stop for the running device; it only mirrors the engine's recording
// state, whoever changed it. A start the engine refused and a record it stopped by itself (a full
// disk, a deleted folder) leave their reason beside the buttons until the next record starts.
class EEGRecordingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit EEGRecordingWidget(KorvantisModel *model, QWidget *parent = nullptr);

    void updateState();

    QPushButton *recordButton() const { return m_record; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *pauseButton() const { return m_pause; }
    QPushButton *continueButton() const { return m_continue; }
    QStackedWidget *recordStack() const { return m_recordStack; }
    QStackedWidget *pauseStack() const { return m_pauseStack; }
    QLabel *problemLabel() const { return m_problem; }

signals:
    void recordingChanged(bool recording);

private:
    static QPushButton *makeButton(const QString &text);
    void startRecording();

    KorvantisModel *m_model = nullptr;
    CortexCore *m_core = nullptr;
    QPushButton *m_record = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_pause = nullptr;
    QPushButton *m_continue = nullptr;
    QStackedWidget *m_recordStack = nullptr;
    QStackedWidget *m_pauseStack = nullptr;
    QLabel *m_problem = nullptr;
    QHBoxLayout *m_layout = nullptr;
};
