/*
 * Shows what the recogniser is doing and turns its recognitions into actions. Portal signals drive
 * the page: a state change picks one of four stacked views, recording progress fills a bar, and a
 * recognised state goes to the result bullet, the history and, while actions are on, the shared
 * trigger that decides whether the action runs. Clicks go the other way, as calls on the portal,
 * and the page redraws when the portal reports back. The settings object is shared by the editors
 * and the trigger check, so it is created before them and must outlive them.
 */
#include "desktop/views/MentalStateWidget.h"

#include "app/model/KorvantisModel.h"
#include "classifier/Portal.h"
#include "desktop/kit/NScrollViewer.h"
#include "desktop/properties/BasePropertyView.h"
#include "desktop/properties/PropertyListControl.h"
#include "desktop/views/MentalStateActions.h"
#include "desktop/views/MentalStateBullet.h"
#include "desktop/views/MentalStateSettings.h"
#include "desktop/views/MentalStateTrigger.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int StateBulletSize = 54;
constexpr int HistoryBulletSize = 24;
constexpr int EditorBulletSize = 20;

const QString BarFrameStyle = QStringLiteral("QProgressBar { border-radius: 10px; border: 2px solid #999; }");

} // namespace

MentalStateWidget::MentalStateWidget(KorvantisModel *model, QWidget *parent)
    : DeviceHeaderedWidget(model, parent), m_portal(model->portal())
{
    // Created before any view, because makeEditor() hands this object to the editors.
    m_settings = std::make_unique<MentalStateSettings>(QStringLiteral("MentalStateActions.xml"));
    m_settings->reload();

    // The lambda has no context object, so destroying the page would not cut the connection by
    // itself. Such connections go into m_connections, which the destructor clears.
    m_connections << connect(m_portal, &Portal::recognitionStateChanged,
                             [this](Portal::RecognitionState state) { showRecognitionState(state); });

    m_recognitionButton = new QPushButton(QStringLiteral(" ") + tr("Распознавание"));
    m_recognitionButton->setCheckable(true);
    m_recognitionButton->setIcon(QIcon(QStringLiteral(":/Images/bci-record.svg")));
    m_recognitionButton->setIconSize(QSize(67, 40));
    m_recognitionButton->setCursor(Qt::PointingHandCursor);
    m_recognitionButton->setFlat(true);
    // Without a border of its own a checked flat button is drawn black on a real display.
    m_recognitionButton->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; padding-left: 8px; border: none; }"));
    m_recognitionButton->setEnabled(m_portal->canBeTrained());
    // toggled also fires when showRecognitionState() calls setChecked(), so the icon follows the
    // recogniser as well as the mouse.
    connect(m_recognitionButton, &QPushButton::toggled, this, [this](bool checked) {
        m_recognitionButton->setIcon(QIcon(checked ? QStringLiteral(":/Images/bci-recognize.svg")
                                                   : QStringLiteral(":/Images/bci-record.svg")));
    });
    m_connections << connect(m_portal, &Portal::canTrainChanged, [this](bool can) { m_recognitionButton->setEnabled(can); });
    // clicked fires for the user but not for setChecked(), so a state change reported by the
    // portal cannot start or stop recognition again. The portal is asked for its state because the
    // click has already flipped the button's own check mark.
    connect(m_recognitionButton, &QPushButton::clicked, this, [this] {
        if (m_portal->isRecognizing())
            m_portal->stopRecognition();
        else
            m_portal->startRecognition();
    });

    m_errorList = new QLabel();

    QWidget *stateRow = makeStateRow();
    QWidget *trainingView = makeTrainingView();
    QWidget *recordingView = makeRecordingView();
    QWidget *recognitionView = makeRecognitionView();

    m_actions = new MentalStateActions(this);
    m_connections << connect(m_portal, &Portal::stateRecognized, [this](int state) { onStateRecognized(state); });

    // Views are looked up by recogniser state and shown by pointer, so their order in the stack
    // need not match the enum values.
    m_stateViewMap.insert(Portal::NotRecognizing, stateRow);
    m_stateViewMap.insert(Portal::Recording, recordingView);
    m_stateViewMap.insert(Portal::Training, trainingView);
    m_stateViewMap.insert(Portal::Recognizing, recognitionView);
    m_stateViews = new QStackedWidget(this);
    for (QWidget *view : {stateRow, recordingView, trainingView, recognitionView})
        m_stateViews->addWidget(view);

    QWidget *actionsBar = makeActionsBar();
    m_actionGrid = makeActionGrid();

    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_recognitionButton, 0, Qt::AlignLeft);
    column->addWidget(m_stateViews, 0, Qt::AlignLeft);
    column->addWidget(m_errorList, 100, Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(actionsBar);
    column->addWidget(m_actionGrid);
    m_scroller = new NScrollViewer(Qt::Vertical);
    m_scroller->setTransparentBackground();
    m_scroller->add(content);
    setContent(m_scroller);

    // The page is brought up to date each time it is shown: recorded states, current view,
    // recognition button and action grid are read afresh instead of relying on the signals
    // received so far.
    m_connections << connect(this, &DeviceHeaderedWidget::onShown, [this] {
        refreshStateColumns();
        showRecognitionState(m_portal->recognitionState());
        m_recognitionButton->setEnabled(m_portal->canBeTrained());
        m_actionGrid->setVisible(m_settings->getMentalStatesActions());
    });
    m_actionGrid->setVisible(m_settings->getMentalStatesActions());
    m_connections << connect(m_settings.get(), &MentalStateSettings::changedMentalStatesActions,
                             [this](bool on) { m_actionGrid->setVisible(on); });
    m_connections << connect(m_portal, &Portal::trainingComplete, [this] { clearHistory(); });

    addSettingsMenu({});
    addTitle(QCoreApplication::translate("Generic", "Mental states"));
    // The signal reports changes only, so a page opened in the middle of a recording or
    // recognition has to ask for the current state once. This comes last because it uses the
    // stack, the button and the error label.
    showRecognitionState(m_portal->recognitionState());
}

MentalStateWidget::~MentalStateWidget()
{
    // Nothing of the recogniser reaches the page while it goes, and the editors go before the
    // settings they edit.
    m_connections.clear();
    // Members are destroyed before the QWidget base deletes its children. Left to that, m_settings
    // would go while the editors inside the scroller still pointed to it.
    delete m_scroller;
}

QWidget *MentalStateWidget::makeStateRow()
{
    auto *row = new QWidget(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // States count from 1 and the lists from 0: state 3 sits at index 2 of both m_stateBullets and
    // m_deleteButtons. refreshStateColumns() relies on this and on both lists growing together.
    for (int state = 1; state <= m_portal->maxStates(); ++state) {
        auto *cell = new QWidget();
        cell->setMaximumWidth(100);
        auto *cellLayout = new QVBoxLayout(cell);
        auto *bullet = new MentalStateBullet(state, StateBulletSize, false, false);
        auto *erase = new QPushButton(this);
        erase->setIcon(QIcon(QStringLiteral(":/Images/delete.svg")));
        erase->setFlat(true);
        erase->setCursor(Qt::PointingHandCursor);
        cellLayout->addWidget(bullet, 0, Qt::AlignHCenter | Qt::AlignTop);
        cellLayout->addWidget(erase, 100, Qt::AlignHCenter | Qt::AlignTop);
        // The state is captured by value, as the loop variable is gone by the time of the click.
        connect(bullet, &QPushButton::clicked, this, [this, state] { m_portal->startStateRecording(state); });
        connect(erase, &QPushButton::clicked, this, [this, state] { m_portal->eraseStateRecording(state); });
        layout->addWidget(cell);
        m_stateBullets.append(bullet);
        m_deleteButtons.append(erase);
    }
    layout->addStretch(0);
    // Sets the first look of the bullets; recordsChanged repeats it after later changes. It has to
    // follow the loop, which fills the lists.
    refreshStateColumns();
    m_connections << connect(m_portal, &Portal::recordsChanged, [this] { refreshStateColumns(); });
    return row;
}

QWidget *MentalStateWidget::makeTrainingView()
{
    auto *view = new QWidget();
    auto *layout = new QVBoxLayout(view);
    layout->addWidget(new QLabel(tr("Training classifier")), 0, Qt::AlignHCenter);
    auto *busy = new QProgressBar();
    // An empty range turns the bar into a moving busy indicator, as no progress figure is shown
    // for training.
    busy->setRange(0, 0);
    busy->setStyleSheet(BarFrameStyle);
    layout->addWidget(busy);
    return view;
}

QWidget *MentalStateWidget::makeRecordingView()
{
    auto *view = new QWidget();
    auto *layout = new QVBoxLayout(view);
    m_recordingBar = new QProgressBar();
    m_recordingBar->setFixedHeight(30);
    m_recordingBar->setContentsMargins(10, 10, 10, 10);
    m_recordingBar->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_recordingBar);
    // The start signal colours, labels and zeroes the bar; progress then goes in unscaled, as the
    // bar keeps its default range of 0 to 100.
    m_connections << connect(m_portal, &Portal::stateRecordingStarted, [this](int state) { styleRecordingBar(state); });
    m_connections << connect(m_portal, &Portal::recordProgress, [this](int percent) { m_recordingBar->setValue(percent); });
    return view;
}

QWidget *MentalStateWidget::makeRecognitionView()
{
    auto *view = new QWidget();
    view->setContentsMargins(8, 0, 0, 0);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 10);
    // State 0 is a placeholder that stays hidden until onStateRecognized() sets the first real
    // state.
    m_resultBullet = new MentalStateBullet(0, StateBulletSize, true, false);
    m_resultBullet->hide();
    layout->addWidget(m_resultBullet, 0, Qt::AlignLeft);
    // Bottom to top: the newest history bullet stands right under the result.
    m_historyColumn = new QVBoxLayout();
    m_historyColumn->setDirection(QBoxLayout::BottomToTop);
    // Half the difference in size centres the small bullets under the large one: (54 - 24) / 2 =
    // 15 pixels.
    m_historyColumn->setContentsMargins((StateBulletSize - HistoryBulletSize) / 2, 0, 0, 0);
    layout->addLayout(m_historyColumn);
    return view;
}

QWidget *MentalStateWidget::makeActionsBar()
{
    auto *bar = new QWidget();
    auto *layout = new QHBoxLayout(bar);
    layout->setSpacing(0);
    layout->addWidget(makeEditor(QStringLiteral("MentalStatesActions")));
    // A flat button serves as the label because it shows an icon and a text together; no click
    // handler is attached.
    auto *label = new QPushButton(QIcon(QStringLiteral(":/Images/flash-on.svg")), tr("Actions"));
    label->setFlat(true);
    label->setStyleSheet(QStringLiteral("background: transparent; padding: 0"));
    label->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label, 100, Qt::AlignLeft);
    return bar;
}

QWidget *MentalStateWidget::makeActionGrid()
{
    auto *grid = new QWidget();
    auto *layout = new QGridLayout(grid);
    const int states = m_portal->maxStates();
    for (int state = 1; state <= states; ++state) {
        // The state number is also the grid row, so row 0 stays empty. Columns hold the bullet,
        // the arrow, the on/off editor, the type editor and the stack of value editors.
        layout->addWidget(new MentalStateBullet(state, EditorBulletSize, true, false), state, 0);
        layout->addWidget(new QLabel(QStringLiteral("→")), state, 1);
        const QString typeProperty = MentalStateSettings::actionProperty(state, QStringLiteral("Type"));
        layout->addWidget(makeEditor(MentalStateSettings::actionProperty(state, QStringLiteral("Enabled"))), state, 2);
        layout->addWidget(makeEditor(typeProperty), state, 3);
        // In the order of the action types, so the type is the index.
        auto *editors = new QStackedLayout();
        editors->setContentsMargins(0, 0, 0, 0);
        const struct {
            const char *field;
            bool wide; // a text to type: room for an address
        } editorFields[] = {{"Sound", false}, {"CustomSound", false}, {"Request", true}, {"UDPPacket", true}};
        for (const auto &entry : editorFields) {
            PropertyListControl *editor =
                makeEditor(MentalStateSettings::actionProperty(state, QLatin1String(entry.field)));
            // Both the view and its input widget may be null, in which case the editor keeps its
            // natural width.
            if (entry.wide)
                if (BasePropertyView *view = editor->getWidgetInfo(0).view)
                    if (QWidget *input = view->getEditor())
                        input->setMinimumWidth(150);
            editors->addWidget(editor);
        }
        // The stored type picks the visible editor at once: UDPPacket is 3 and shows the fourth
        // one. The order of editorFields must therefore follow MentalStateActionType.
        editors->setCurrentIndex(m_settings->getValue(typeProperty).toInt());
        // The signal carries the name of whichever property changed, so each row compares it with
        // its own type property and ignores the rest.
        m_connections << connect(m_settings.get(), &AbstractSettings::propertyChanged,
                                 [this, editors, typeProperty](const QString &name) {
                                     if (name == typeProperty)
                                         editors->setCurrentIndex(m_settings->getValue(name).toInt());
                                 });
        layout->addLayout(editors, state, 4);
        m_actionEditors.append(editors);
    }
    layout->setColumnStretch(4, 100);
    auto *main = new PropertyListControl(m_settings.get(), QStringLiteral("Main"), PropertyListControl::OneCategory);
    // The shared trigger options go below the last state: with 4 states they take row 5, across
    // all 5 columns.
    layout->addWidget(main, states + 1, 0, 1, 5);
    return grid;
}

PropertyListControl *MentalStateWidget::makeEditor(const QString &property)
{
    // The parent given here is temporary: adding the editor to a layout moves it into the
    // scroller's content, with which it is deleted.
    auto *editor = new PropertyListControl(m_settings.get(), property, PropertyListControl::OneProperty, this);
    editor->showDefaultButtons(false);
    editor->showHeaders(false);
    editor->setMinimumSize(0, 0);
    return editor;
}

void MentalStateWidget::showRecognitionState(int state)
{
    // A state without a view leaves the current one in place.
    if (QWidget *view = m_stateViewMap.value(state))
        m_stateViews->setCurrentWidget(view);
    m_recognitionButton->setChecked(state != Portal::NotRecognizing);
    // The button is hidden while recording or training and stays visible during recognition, where
    // it is the way to stop.
    m_recognitionButton->setVisible(state == Portal::NotRecognizing || state == Portal::Recognizing);
    QString items;
    for (const QString &error : m_portal->recordErrors() + m_portal->trainingErrors())
        items += QStringLiteral("<li>") + error + QStringLiteral("</li>");
    if (!items.isEmpty())
        items = QStringLiteral("<ul style=\"margin: 0; padding: 0; color: #333\">") + items + QStringLiteral("</ul>");
    // Set even when there are no errors, so that an empty text removes the earlier list.
    m_errorList->setText(items);
}

void MentalStateWidget::styleRecordingBar(int state)
{
    // The chunk takes the colour of the state, so the style is rebuilt for each recording. Its
    // radius follows the inner edge of the frame: a 10px radius less the 2px border leaves 8px.
    m_recordingBar->setStyleSheet(BarFrameStyle + QStringLiteral(" QProgressBar::chunk { border-radius: 8px; "
                                                                 "background-color: ")
                                  + MentalStateBullet::stateColor(state).name() + QStringLiteral("; }"));
    m_recordingBar->setTextVisible(true);
    m_recordingBar->setFormat(tr("Recording state") + QLatin1Char(' ') + QString::number(state));
    // Drops the progress left by the previous recording.
    m_recordingBar->setValue(0);
}

void MentalStateWidget::refreshStateColumns()
{
    const QList<int> recorded = m_portal->recordedStates();
    for (int i = 0; i < m_stateBullets.size(); ++i) {
        // A recorded state gets a filled bullet and a delete button; without a recording the
        // bullet is white and the button hidden.
        const bool has = recorded.contains(i + 1);
        m_stateBullets.at(i)->setFilled(has);
        m_deleteButtons.at(i)->setVisible(has);
    }
}

void MentalStateWidget::onStateRecognized(int state)
{
    m_resultBullet->setState(state);
    m_resultBullet->show();
    // The history receives the state being replaced, not the new one. Recognising 2, 2, 3 on a new
    // page leaves 3 as the result and 2, 2 in the history; the first adds nothing, because
    // m_previousState starts at -1.
    if (m_previousState > 0) {
        // Making room before adding keeps the list at HistoryLength: with 9 bullets the oldest
        // goes and the new one is the ninth again.
        if (m_history.size() >= HistoryLength) {
            MentalStateBullet *oldest = m_history.takeFirst();
            // deleteLater() waits for the event loop, so the bullet is detached first to leave the
            // column at once.
            oldest->setParent(nullptr);
            oldest->deleteLater();
        }
        auto *bullet = new MentalStateBullet(m_previousState, HistoryBulletSize, true, true);
        m_historyColumn->addWidget(bullet, 0, Qt::AlignLeft);
        m_history.append(bullet);
    }
    m_previousState = state;

    // Checked before the trigger is asked, so recognitions made while actions are off do not count
    // towards a streak.
    if (!m_settings->getMentalStatesActions())
        return;
    if (MentalStateTrigger::shared().recognise(state, m_settings->getMentalStateTriggerAmount(),
                                               m_settings->getMentalStateAcceptRepeat()))
        m_actions->run(m_settings.get(), state);
}

void MentalStateWidget::clearHistory()
{
    // The bullets are deleted once the event loop runs again, but the list is emptied now, so
    // history() does not return bullets about to go.
    for (MentalStateBullet *bullet : qAsConst(m_history))
        bullet->deleteLater();
    m_history.clear();
}
