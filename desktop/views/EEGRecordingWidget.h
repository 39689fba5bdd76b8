#pragma once
#include <QWidget>

class CortexCore;
class KorvantisModel;
class QHBoxLayout;
class QPushButton;
class QStackedWidget;

// Record, pause, continue and stop for the running device; it only mirrors the engine's recording
// state, whoever changed it.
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
    QHBoxLayout *m_layout = nullptr;
};
