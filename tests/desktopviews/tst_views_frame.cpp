/*
 * Drives the frame shared by the device views and checks its rules for visible channels, pausing,
 * exporting, the notice shown while data is collected, the header's layout by width and its texts
 * in two languages. Each test builds its own view on one shared model, acts through the setters or
 * by clicking the real buttons, and compares the view's state with signal spies and with the call
 * counts of a small subclass. The interface language is global state: it is set to English before
 * the first test, and the one test that switches it ends on English again.
 */
#include "ViewsFixture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "desktop/kit/MenuButton.h"
#include "desktop/views/DeviceHeaderedWidget.h"
#include "desktop/views/SignalQualityWidget.h"

// A bare view on the frame that counts the frame's calls.
class CountingView : public DeviceHeaderedWidget
{
public:
    using DeviceHeaderedWidget::DeviceHeaderedWidget;
    // Calls to each protected hook, kept beside the signal spies so that a test can see both sides
    // of a change. A repeated call that changes nothing must leave them alone: setting the same
    // channel list twice keeps channelSets at 1.
    int pauses = 0;
    int resumes = 0;
    int exports = 0;
    int channelSets = 0;
    int filters = 0;

protected:
    // The overrides only count and don't call the base class, so the tests see when the frame
    // calls its hooks, not what a real view does in them.
    void pauseData() override { ++pauses; }
    void resumeData() override { ++resumes; }
    void exportData() override { ++exports; }
    void channelsSetEvent() override { ++channelSets; }
    void channelsFilteredEvent() override { ++filters; }
};

class FrameTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void channelMenuChoosesVisibleChannels();
    void visibleChannelRules();
    void pausingOnlyWhenPausable();
    void collectingNoticeDisablesButtons();
    void narrowHeaderUsesExtraRows();
    void channelFilterOffHidesMenu();
    void textsInBothLanguages();

private:
    static QPushButton *menuButtonNamed(MenuButton *menu, const QString &name);
    static QPushButton *exclusiveButton(MenuButton *menu, const QString &name);
    KorvantisModel *m_model = nullptr;
};

void FrameTest::initTestCase()
{
    m_model = ViewsFixture::makeModel();
    // Several tests compare tooltips with literal English text, so the language has to be fixed
    // before any view is made.
    LanguageContext::setLanguage(QStringLiteral("en_US"));
}

QPushButton *FrameTest::menuButtonNamed(MenuButton *menu, const QString &name)
{
    // The search goes by object name, which for a channel's toggle is the channel's name. The
    // result is null when the panel has no such button.
    return menu->menuPanel()->findChild<QPushButton *>(name);
}

// Finds the button that shows one channel alone. It carries the channel's name as its text, while
// the toggle of the same channel carries it as object name, so the two lookups give different
// buttons for "T3". The first match is returned, or null when no text matches.
QPushButton *FrameTest::exclusiveButton(MenuButton *menu, const QString &name)
{
    for (QPushButton *button : menu->menuPanel()->findChildren<QPushButton *>()) {
        if (button->text() == name)
            return button;
    }
    return nullptr;
}

void FrameTest::channelMenuChoosesVisibleChannels()
{
    CountingView view(m_model);
    view.setChannelFilterEnabled(true);
    QSignalSpy filtered(&view, &DeviceHeaderedWidget::channelsFiltered);
    QSignalSpy set(&view, &DeviceHeaderedWidget::channelsSet);
    const QStringList channels{QStringLiteral("O1"), QStringLiteral("O2"), QStringLiteral("T3")};
    view.setChannels(channels);
    // A new channel list starts with every channel visible and in the given order.
    QCOMPARE(view.visibleChannels(), channels);
    QCOMPARE(set.count(), 1);
    QCOMPARE(view.channelSets, 1);

    MenuButton *menu = view.channelMenu();
    QVERIFY(menu);
    QPushButton *o2 = menuButtonNamed(menu, QStringLiteral("O2"));
    QVERIFY(o2 && o2->isChecked());
    o2->click();
    QCOMPARE(view.visibleChannels(), (QStringList{QStringLiteral("O1"), QStringLiteral("T3")}));
    QVERIFY(!o2->isChecked());

    // From O1 and T3 this leaves T3 alone, and the toggle of O1 must follow although it was not
    // clicked itself.
    exclusiveButton(menu, QStringLiteral("T3"))->click();
    QCOMPARE(view.visibleChannels(), QStringList{QStringLiteral("T3")});
    QVERIFY(!menuButtonNamed(menu, QStringLiteral("O1"))->isChecked());

    // The last visible channel stays on.
    QPushButton *t3 = menuButtonNamed(menu, QStringLiteral("T3"));
    // The refused click must leave the button checked, the list unchanged and the signal silent.
    // The count is taken just before it because the spy has been listening since before the
    // earlier clicks.
    const int filtersBefore = filtered.count();
    t3->click();
    QVERIFY(t3->isChecked());
    QCOMPARE(view.visibleChannels(), QStringList{QStringLiteral("T3")});
    QCOMPARE(filtered.count(), filtersBefore);

    // Hidden channels come back at their original places, not at the end: the result equals the
    // full list O1, O2, T3.
    menu->menuPanel()->findChild<QPushButton *>(QStringLiteral("allChannelsVisible"))->click();
    QCOMPARE(view.visibleChannels(), channels);

    // The same list again changes nothing and emits nothing.
    set.clear();
    filtered.clear();
    view.setChannels(channels);
    QCOMPARE(set.count(), 0);
    QCOMPARE(filtered.count(), 0);
    QCOMPARE(view.channelSets, 1);
}

void FrameTest::visibleChannelRules()
{
    CountingView view(m_model);
    view.setChannels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // The visible list keeps its own order, which need not be that of the channels: showing A
    // after C gives C, A and not A, C.
    view.setVisibleChannels({QStringLiteral("C")});
    // A shown channel goes to the end; unknown names are dropped.
    QVERIFY(view.setChannelVisible(QStringLiteral("A"), true));
    QCOMPARE(view.visibleChannels(), (QStringList{QStringLiteral("C"), QStringLiteral("A")}));
    // Both calls have nothing to do, one because A is already visible and the other because X is
    // no channel, and both report false.
    QVERIFY(!view.setChannelVisible(QStringLiteral("A"), true));
    QVERIFY(!view.setChannelVisible(QStringLiteral("X"), true));
    view.setVisibleChannels({QStringLiteral("X"), QStringLiteral("B")});
    QCOMPARE(view.visibleChannels(), QStringList{QStringLiteral("B")});
    // The last one cannot be hidden through setChannelVisible...
    QVERIFY(view.setChannelVisible(QStringLiteral("B"), false));
    QCOMPARE(view.visibleChannels(), QStringList{QStringLiteral("B")});
    // ...but an all-unknown list empties the visible list.
    view.setVisibleChannels({QStringLiteral("X")});
    QVERIFY(view.visibleChannels().isEmpty());
}

void FrameTest::pausingOnlyWhenPausable()
{
    CountingView view(m_model);
    QSignalSpy paused(&view, &DeviceHeaderedWidget::paused);
    // Until the view is made pausable the request is dropped entirely: no state change and no
    // signal.
    view.setPaused(true);
    QVERIFY(!view.isPaused());
    QCOMPARE(paused.count(), 0);

    view.setPausable(true);
    QPushButton *button = view.pauseButton();
    QVERIFY(button);
    QCOMPARE(button->toolTip(), QStringLiteral("Pause visual data"));
    view.setPaused(true);
    // The second identical call must be without effect, so the signal and the hook are each
    // counted once below.
    view.setPaused(true);
    QVERIFY(view.isPaused());
    QCOMPARE(paused.count(), 1);
    QCOMPARE(view.pauses, 1);
    QCOMPARE(button->toolTip(), QStringLiteral("Continue visual data"));
    button->click();
    QVERIFY(!view.isPaused());
    QCOMPARE(view.resumes, 1);
    // The signal carries the new state, so the last emission, caused by the click, holds false.
    QCOMPARE(paused.takeLast().at(0).toBool(), false);

    view.setPausable(false);
    // The view is not shown in this test, so isVisible() would be false for the button either way.
    // isHidden() reads the button's own state, whatever that of its parent.
    QVERIFY(button->isHidden());

    // Each given text stands on its own; a missing one falls back to the generic text.
    CountingView own(m_model);
    // Only the text for pausing is given. While paused the tooltip therefore comes from the
    // generic text, and after resuming the given one returns.
    own.setPausable(true, QStringLiteral("Hold"));
    own.setPaused(true);
    QCOMPARE(own.pauseButton()->toolTip(), QStringLiteral("Continue visual data"));
    own.setPaused(false);
    QCOMPARE(own.pauseButton()->toolTip(), QStringLiteral("Hold"));
}

void FrameTest::collectingNoticeDisablesButtons()
{
    CountingView view(m_model);
    view.setPausable(true);
    view.setExportable(true);
    view.setCollectingData(true);
    QVERIFY(view.isCollectingData());
    QVERIFY(!view.pauseButton()->isEnabled());
    QVERIFY(!view.exportButton()->isEnabled());
    view.setCollectingData(false);
    QVERIFY(!view.isCollectingData());
    QVERIFY(view.pauseButton()->isEnabled());
    QVERIFY(view.exportButton()->isEnabled());
    // A disabled button ignores click(), so the count of 1 also shows that the button works again
    // after the notice.
    view.exportButton()->click();
    QCOMPARE(view.exports, 1);
}

void FrameTest::narrowHeaderUsesExtraRows()
{
    CountingView view(m_model);
    auto *wide = new QLabel(QStringLiteral("A rather long main header widget text"));
    view.insertHeaderWidget(wide, -1, 100, Qt::AlignLeft);
    view.addTitle(QStringLiteral("Title"));
    view.resize(1000, 300);
    view.show();
    // Qt holds back resize events until a widget is shown, so the layout can be judged only from
    // here on.
    QVERIFY(QTest::qWaitForWindowExposed(&view, 30000));
    QVERIFY(!view.isTwoRowMode());
    // indexOf() gives -1 for a widget that is not in the layout, so these checks ask which row
    // holds it.
    QVERIFY(view.middleRow()->indexOf(wide) >= 0);
    QVERIFY(view.middleRow()->indexOf(view.qualityIndicator()) >= 0);

    view.resize(120, 300);
    // At 120 px the long label and the quality indicator no longer share a row: the label moves to
    // the top row and the indicator to the bottom one. The change may need some passes of the
    // event loop, hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(view.isTwoRowMode(), 30000);
    QVERIFY(view.topRow()->indexOf(wide) >= 0);
    QVERIFY(view.bottomRow()->indexOf(view.qualityIndicator()) >= 0);
    QCOMPARE(view.middleRow()->spacing(), 0);

    view.resize(1000, 300);
    QTRY_VERIFY_WITH_TIMEOUT(!view.isTwoRowMode(), 30000);
    QVERIFY(view.middleRow()->indexOf(wide) >= 0);
    QVERIFY(view.middleRow()->indexOf(view.qualityIndicator()) >= 0);
    // Going back must undo everything, including the spacing of the middle row, which goes from 2
    // to 0 in two-row mode and to 2 again.
    QCOMPARE(view.middleRow()->spacing(), 2);
}

void FrameTest::channelFilterOffHidesMenu()
{
    CountingView view(m_model);
    view.setChannelFilterEnabled(true);
    view.setChannels({QStringLiteral("A")});
    QVERIFY(!view.channelMenu()->isHidden());
    view.setChannelFilterEnabled(false);
    // Switching the filter off keeps the menu object and only hides it, so the pointer can still
    // be asked.
    QVERIFY(view.channelMenu()->isHidden());
}

void FrameTest::textsInBothLanguages()
{
    struct Case {
        const char *language;
        const char *collecting;
        const char *pause;
        const char *menu;
    };
    const Case cases[] = {
        {"ru_RU", "Ведётся сбор данных, подождите, пожалуйста", "Приостановить отображение данных онлайн",
         "Выбор отображаемых каналов"},
        {"en_US", "Collecting data, please wait", "Pause visual data", "Select visible channels"},
    };
    for (const Case &c : cases) {
        // The language is set before the view is made, so this covers the texts a new view starts
        // with, not a switch under an open one. The codes are plain ASCII, while the expected
        // texts hold Cyrillic and have to be read as UTF-8.
        LanguageContext::setLanguage(QString::fromLatin1(c.language));
        CountingView view(m_model);
        view.setCollectingData(true);
        view.setPausable(true);
        view.setChannelFilterEnabled(true);
        view.setChannels({QStringLiteral("A")});
        QLabel *notice = nullptr;
        for (QLabel *label : view.findChildren<QLabel *>()) {
            // The notice is recognised by its style sheet, so a changed colour there must be
            // changed here too. Otherwise no label matches and the check for null below fails.
            if (label->styleSheet() == QLatin1String("color: #666"))
                notice = label;
        }
        QVERIFY(notice);
        QCOMPARE(notice->text(), QString::fromUtf8(c.collecting));
        QCOMPARE(view.pauseButton()->toolTip(), QString::fromUtf8(c.pause));
        QCOMPARE(view.channelMenu()->toolTip(), QString::fromUtf8(c.menu));
    }
}

QTEST_MAIN(FrameTest)
#include "tst_views_frame.moc"
