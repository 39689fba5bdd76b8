/*
 * Gives the user record, stop, pause and continue buttons and shows why a recording was refused or
 * ended. A click sends a command to the engine, and the engine's queued signals lead back to
 * updateState, which reads the recording state afresh and chooses the visible button in two
 * stacks. The elapsed time is written straight onto the stop button as it changes.
 */
#include "desktop/views/EEGRecordingWidget.h"

#include "app/model/KorvantisModel.h"
#include "core/engine/CortexCore.h"
#include "desktop/views/SharedIcons.h"
#include "toolkit/helpers/FileUtilities.h"
#include "toolkit/helpers/TextHelper.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

EEGRecordingWidget::EEGRecordingWidget(KorvantisModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_core(model ? model->core() : nullptr)
{
    setContentsMargins(0, 0, 0, 0);
    setMinimumWidth(100);

    m_record = makeButton(tr("Запись"));
    m_record->setIcon(sharedIcon(QStringLiteral(":/Images/record.svg")));
    m_record->setToolTip(QStringLiteral("<b>") + tr("Нажмите для начала записи EDF и KVD файла")
                         + QStringLiteral("</b><br/><br/>") + tr("Файлы сохраняются в папку")
                         + QStringLiteral("<br/>") + (model ? model->dataFolder() : QString()));
    m_stop = makeButton(QString());
    m_stop->setIcon(sharedIcon(QStringLiteral(":/Images/stop.svg")));
    m_pause = makeButton(QString());
    m_pause->setToolTip(tr("Приостановить запись"));
    m_pause->setIcon(sharedIcon(QStringLiteral(":/Images/pause-circle-red.svg")));
    m_continue = makeButton(QString());
    m_continue->setToolTip(tr("Продолжить запись"));
    m_continue->setIcon(sharedIcon(QStringLiteral(":/Images/play-circle-red.svg")));

    // Without a core the buttons stay unconnected, so startRecording, reached from the record
    // button, can use m_core and m_model without a check.
    if (m_core) {
        CortexCore *core = m_core;
        connect(m_record, &QPushButton::clicked, this, [this] { startRecording(); });
        connect(m_stop, &QPushButton::clicked, this, [core] { core->stopRecord(); });
        connect(m_pause, &QPushButton::clicked, this, [core] { core->pauseRecord(); });
        connect(m_continue, &QPushButton::clicked, this, [core] { core->continueRecord(QStringLiteral("PAUSED")); });
    }

    m_recordStack = new QStackedWidget(this);
    m_recordStack->setFixedHeight(32);
    m_recordStack->setContentsMargins(0, 0, 0, 0);
    // makeButton creates its buttons without a parent; the stacks take ownership of them here.
    m_recordStack->addWidget(m_record);
    m_recordStack->addWidget(m_stop);
    m_pauseStack = new QStackedWidget(this);
    m_pauseStack->setFixedSize(32, 32);
    m_pauseStack->setContentsMargins(0, 0, 0, 0);
    m_pauseStack->addWidget(m_pause);
    m_pauseStack->addWidget(m_continue);
    m_pauseStack->hide();
    // The reason in the engine's own words (the API gives the same); the whole of it in the
    // tooltip when the header has no room for it.
    m_problem = new QLabel(this);
    m_problem->setStyleSheet(QStringLiteral("color: #fd533d;"));
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_problem->setMinimumWidth(0);
    // The horizontal hint is ignored, so a long reason cannot widen the header.
    m_problem->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_problem->hide();

    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_pauseStack, 1);
    m_layout->addWidget(m_recordStack, 1);
    // Label and trailing stretch share the spare width about evenly, 400 to 400; with the label
    // hidden the stretch takes its part and keeps the buttons at the left.
    m_layout->addWidget(m_problem, 400);
    m_layout->addStretch(400);

    if (m_core) {
        connect(m_core, &CortexCore::recordPaused, this, &EEGRecordingWidget::updateState, Qt::QueuedConnection);
        connect(m_core, &CortexCore::recordContinued, this, &EEGRecordingWidget::updateState, Qt::QueuedConnection);
        connect(m_core, &CortexCore::isRecordingChanged, this, &EEGRecordingWidget::updateState, Qt::QueuedConnection);
        // The path comes with this signal alone, so the tooltip is set here and not in
        // updateState.
        connect(m_core, &CortexCore::recordStarted, this, [this](const QString &path) {
            m_stop->setToolTip(tr("Нажмите, что остановить запись файла:") + QStringLiteral("<br/>") + path);
            updateState();
        }, Qt::QueuedConnection);
        connect(m_core, &CortexCore::recordDurationChanged, this, [this](float seconds) {
            m_stop->setText(TextHelper::TimeToText(seconds, false));
        }, Qt::QueuedConnection);
    }
    // Sets the first state without waiting for a signal. It works without a core too: record
    // button, no pause button, no reason.
    updateState();
}

QPushButton *EEGRecordingWidget::makeButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setFlat(true);
    button->setIconSize(QSize(24, 24));
    button->setFixedHeight(32);
    button->setContentsMargins(0, 0, 0, 0);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("text-align: left; padding: 0; margin: 0;"));
    return button;
}

void EEGRecordingWidget::startRecording()
{
    // The folder is asked for at each start. An empty one gets no slash, which leaves the path as
    // just the name made from the current time.
    QString folder = m_model->dataFolder();
    if (!folder.isEmpty())
        folder = FileUtilities::FolderSlash(folder);
    m_core->startRecord(folder + TextHelper::DateTimeFileString(QDateTime::currentDateTime(), true), true);
    // A refused start changes no recording state: no signal brings its reason.
    updateState();
}

// Can be called at any time after construction and repeatedly, since it derives everything from
// the engine. A null core counts as not recording.
void EEGRecordingWidget::updateState()
{
    const bool recording = m_core && m_core->isRecording();
    const bool paused = m_core && m_core->isRecordPaused();
    m_pauseStack->setVisible(recording);
    if (recording) {
        // A panel made while a record runs (the window opened again, maybe during a pause, when no
        // new length comes) shows the length so far at once.
        m_stop->setText(TextHelper::TimeToText(m_core->currentRecordDuration(), false));
        m_recordStack->setCurrentWidget(m_stop);
        m_pauseStack->setCurrentWidget(paused ? m_continue : m_pause);
    } else {
        m_recordStack->setCurrentWidget(m_record);
        m_stop->setText(QString());
    }
    QString problem;
    // A refused start takes precedence over the reason the last record stopped. If recordProblem
    // gives "disk full", the label reads "Record was not started: disk full"; while recording it
    // is empty and hidden.
    if (m_core && !recording) {
        const QString refused = m_core->recordProblem();
        problem = refused.isEmpty() ? m_core->recordStopReason() : QStringLiteral("Record was not started: ") + refused;
    }
    m_problem->setText(problem);
    m_problem->setToolTip(problem);
    m_problem->setVisible(!problem.isEmpty());
    m_layout->update();
    // Sent on each call, even when the value has not changed, so receivers must accept repeats.
    // The first one goes out inside the constructor, before a creator can connect.
    emit recordingChanged(recording);
}
