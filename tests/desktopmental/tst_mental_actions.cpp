// The mental-state page driven through the recogniser's stateRecognized signal: the trigger
// rules, the result and its history, and the four actions for real (a UDP listener, the
// maker-services stand-in for HTTP, the media player), plus the action editors.
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QPointer>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include "../desktopviews/ViewsFixture.h"
#include "../stubs/MakerServicesStub.h"
#include "MentalFixture.h"
#include "classifier/Portal.h"
#include "common/TestSupport.h"
#include "desktop/properties/BasePropertyView.h"
#include "desktop/properties/PropertyListControl.h"
#include "desktop/views/MentalStateActions.h"
#include "desktop/views/MentalStateBullet.h"
#include "desktop/views/MentalStateTrigger.h"
#include "desktop/views/MentalStateWidget.h"
#include "toolkit/net/ServiceConfig.h"

using MentalFixture::UdpListener;

namespace {

// A relative name, so the file is looked up in the current folder. init() removes it before each
// test, which keeps one test's settings from reaching the next.
const QString SettingsFile = QStringLiteral("MentalStateActions.xml");

// The editing widget of the one-property editor of `property` on the page.
template <typename T>
T *editorOf(MentalStateWidget *page, const QString &property)
{
    // Editors that list several properties are passed over, so the match is the one holding
    // `property` alone. The result is null both when no such editor exists and when the first
    // match has no T inside its view; the search does not go on to later editors then.
    for (PropertyListControl *editor : page->findChildren<PropertyListControl *>()) {
        const BasePropertyListWidget::PropertyWidgetInfo info = editor->getWidgetInfo(property);
        if (info.view && editor->rowCount() == 1)
            return info.view->findChild<T *>();
    }
    return nullptr;
}

} // namespace

class MentalActionsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void seededFileOverridesDefaults();
    void triggerRules_data();
    void triggerRules();
    void bulletStyles_data();
    void bulletStyles();
    void countOutlivesThePage();
    void actionsOffStillShowResults();
    void historyOfNineNewestFirst();
    void udpPackets_data();
    void udpPackets();
    void socketBelongsToItsPage();
    void httpRequestPerTrigger();
    void httpRequestDoesNotWait();
    void builtInSounds_data();
    void builtInSounds();
    void customSound();
    void actionEditors();

private:
    MentalStateWidget *makePage();
    void recognise(const QList<int> &states);

    // Made once in initTestCase() and used by every page, so all pages alive at the same time hear
    // the same portal.
    KorvantisModel *m_model = nullptr;
    Portal *m_portal = nullptr;
    // Turns null by itself when a test deletes its page, so cleanup() can delete it again without
    // harm.
    QPointer<MentalStateWidget> m_page;
};

void MentalActionsTest::initTestCase()
{
    // The language is fixed to English here because actionEditors() compares visible texts and
    // expects to start from the English ones.
    m_model = ViewsFixture::makeModel();
    m_portal = m_model->portal();
    QVERIFY(m_portal);
    LanguageContext::setLanguage(QStringLiteral("en_US"));
}

void MentalActionsTest::init()
{
    // Runs before each test and before each data row. The trigger count is shared by the program:
    // a row such as 3 3 3 3 3 with three needed ends with two 3s already counted, and without the
    // clear the next row could trigger one recognition too early.
    QFile::remove(SettingsFile);
    MentalStateTrigger::shared().clear();
}

void MentalActionsTest::cleanup()
{
    // Runs after a failed test too, so the short time-out set by httpRequestDoesNotWait() never
    // leaks into another test. Deleting a null pointer does nothing, which covers tests that have
    // removed their page already.
    delete m_page;
    ServiceConfig::setRequestTimeoutMs(ServiceConfig::DefaultRequestTimeoutMs);
}

// The page has no parent and is not shown; tests that check visibility or positions call show()
// themselves. A second call overwrites m_page without deleting the old page, so callers that
// replace a page delete the first one before.
MentalStateWidget *MentalActionsTest::makePage()
{
    m_page = new MentalStateWidget(m_model);
    m_page->resize(600, 800);
    return m_page;
}

// Emits directly on the portal, without a recogniser run. Slots connected directly have finished
// when emit returns, so the result bullet and the history can be read at once, while packets,
// requests and deferred deletions still need the event loop.
void MentalActionsTest::recognise(const QList<int> &states)
{
    for (int state : states)
        emit m_portal->stateRecognized(state);
}

void MentalActionsTest::seededFileOverridesDefaults()
{
    // The data folder is the current folder, as at start-up.
    const QString dataFolder =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Tavlix");
    // Both sides complete the same bare name, one from the current folder and one from the data
    // folder. If they differed, the file seeded below would not be the one in the data folder.
    QCOMPARE(QDir::current().absoluteFilePath(SettingsFile), QDir(dataFolder).absoluteFilePath(SettingsFile));
    QFile file(SettingsFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Only three properties are seeded. The sound of state 3 is left out on purpose of the check
    // below: it must come back as its default, Notify3, beside the values read from the file.
    file.write("<?xml version=\"1.0\"?>\n<MentalStateSettings><MentalStatesActions>true</MentalStatesActions>"
               "<MentalState3ActionType>HTTPRequest</MentalState3ActionType>"
               "<MentalStateTriggerAmount>6</MentalStateTriggerAmount></MentalStateSettings>\n");
    // Closing flushes the buffered text to disk, and it has to happen before makePage(), since the
    // settings are compared right after the page is built.
    file.close();
    MentalStateWidget *page = makePage();
    QCOMPARE(page->settings()->getFilepath(), SettingsFile);
    QCOMPARE(page->settings()->parent(), nullptr);
    QCOMPARE(page->settings()->getMentalStatesActions(), true);
    QCOMPARE(page->settings()->getMentalState3ActionType(), MentalStateSettings::HTTPRequest);
    QCOMPARE(page->settings()->getMentalStateTriggerAmount(), 6);
    QCOMPARE(page->settings()->getMentalState3ActionSound(), MentalStateSettings::Notify3);
    // The page shows the seeded type's editor.
    QCOMPARE(page->actionEditors().at(2)->currentIndex(), int(MentalStateSettings::HTTPRequest));
}

void MentalActionsTest::triggerRules_data()
{
    // `recognitions` are emitted in order and `packets` are the messages expected in order, "s2"
    // being the action of state 2. `amount` is how many equal recognitions in a row make a
    // trigger.
    QTest::addColumn<int>("amount");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<QList<int>>("recognitions");
    QTest::addColumn<QList<QByteArray>>("packets");

    // The third 2 triggers and the count starts over, so the sixth 2 triggers again: two packets
    // from six recognitions.
    QTest::newRow("3 with repeats: 2 2 2, then 2 2 2 again")
        << 3 << true << QList<int>{2, 2, 2, 2, 2, 2} << QList<QByteArray>{"s2", "s2"};
    // The third 2 sends s2. The next four 2s send nothing, because the last trigger was state 2 as
    // well. Three 3s send s3, and only after that can three more 2s send s2 again.
    QTest::newRow("3 without repeats: 2s wait for another trigger")
        << 3 << false << QList<int>{2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 2, 2, 2} << QList<QByteArray>{"s2", "s3", "s2"};
    // The 3 breaks the row at two, and the 2 after it starts again at one, so no state ever
    // reaches three.
    QTest::newRow("3: 2 2 3 2 runs nothing") << 3 << true << QList<int>{2, 2, 3, 2} << QList<QByteArray>{};
    QTest::newRow("3: a broken row counts again from its end")
        << 3 << true << QList<int>{1, 1, 4, 4, 4} << QList<QByteArray>{"s4"};
    // The third 3 triggers; the two left over bring the new count only to two, so one packet is
    // expected and not three.
    QTest::newRow("3: a trigger starts the count anew")
        << 3 << true << QList<int>{3, 3, 3, 3, 3} << QList<QByteArray>{"s3"};
    QTest::newRow("1 with repeats: every recognition")
        << 1 << true << QList<int>{2, 2, 3, 3} << QList<QByteArray>{"s2", "s2", "s3", "s3"};
    // With one recognition enough, the repeat rule alone decides: the second 2 and the second 3
    // are dropped, and the last 2 passes since state 3 triggered in between.
    QTest::newRow("1 without repeats: only changes")
        << 1 << false << QList<int>{2, 2, 3, 3, 2} << QList<QByteArray>{"s2", "s3", "s2"};
    // sendPacketsTo() sets up states 1 to 4 only, so state 5 has nothing to send, yet the result
    // bullet must still show it.
    QTest::newRow("state 5 has no action") << 1 << true << QList<int>{5, 5} << QList<QByteArray>{};
}

void MentalActionsTest::triggerRules()
{
    QFETCH(int, amount);
    QFETCH(bool, repeat);
    QFETCH(QList<int>, recognitions);
    QFETCH(QList<QByteArray>, packets);

    UdpListener listener;
    QVERIFY(listener.isBound());
    MentalStateWidget *page = makePage();
    MentalFixture::sendPacketsTo(page->settings(), listener.port(), amount, repeat);
    recognise(recognitions);
    // Returns as soon as the expected number is there. For rows that expect nothing the count is
    // 0, which means no early return, so these listen for the full three seconds.
    QList<QByteArray> received = listener.receive(3000, packets.size());
    received += listener.receive(300); // none beyond those
    QCOMPARE(received, packets);
    // The result follows the last recognition whether or not it triggered: 2 2 3 2 sends nothing
    // and still shows 2.
    QCOMPARE(page->resultBullet()->state(), recognitions.last());
}

void MentalActionsTest::bulletStyles_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QString>("style");

    // The expected radius is half the bullet's size: 27px for the 54 pixel bullets and 10px for
    // the 20 pixel one.
    const QString big = QStringLiteral("border-radius: 27px; font-size: 32px; font-weight: bold; text-align: center;");
    const QString small = QStringLiteral("border-radius: 10px; font-size: 12px; font-weight: bold; text-align: center;");
    const struct {
        int state;
        const char *colour;
    } colours[] = {{1, "#cc3300"}, {2, "#33cc00"}, {3, "#2266aa"}, {4, "#cccc00"}, {5, "#ff00ff"},
                   {6, "#00ccff"}, {7, "#ff8800"}, {8, "#ff6688"}, {0, "#cccccc"}, {9, "#cccccc"}};
    // States 0 and 9 lie outside the coloured range 1 to 8 and are expected in the neutral grey.
    // The state number goes into the row's name, so a failing colour can be told from the output.
    for (const auto &row : colours) {
        const QString colour = QLatin1String(row.colour);
        QTest::addRow("state %d filled", row.state)
            << row.state << 54 << true << big + QStringLiteral("border: 2px solid ") + colour + QStringLiteral(";background: ") + colour;
    }
    // An unfilled bullet keeps the state's colour in its border only; the inside is white.
    QTest::newRow("empty bullet") << 3 << 20 << false
                                  << small + QStringLiteral("border: 2px solid #2266aa;background: white");
}

void MentalActionsTest::bulletStyles()
{
    QFETCH(int, state);
    QFETCH(int, size);
    QFETCH(bool, filled);
    QFETCH(QString, style);
    const MentalStateBullet bullet(state, size, filled, false);
    QCOMPARE(bullet.styleSheet(), style);
    QCOMPARE(bullet.text(), QString::number(state));
    QCOMPARE(bullet.size(), QSize(size, size));
}

// The count belongs to the program, not to a page: a page made later goes on with it.
void MentalActionsTest::countOutlivesThePage()
{
    UdpListener listener;
    MentalFixture::sendPacketsTo(makePage()->settings(), listener.port(), 3, true);
    // Two of the three recognitions needed go to the first page. The single one after the new page
    // is built completes the three; a count kept per page would stand at one there and send
    // nothing.
    recognise({2, 2});
    // The first page has to go before the next makePage(), or both would be listening when the
    // third recognition comes.
    delete m_page;
    MentalFixture::sendPacketsTo(makePage()->settings(), listener.port(), 3, true);
    recognise({2});
    QCOMPARE(listener.receive(3000, 1), QList<QByteArray>{"s2"});
}

void MentalActionsTest::actionsOffStillShowResults()
{
    UdpListener listener;
    MentalStateWidget *page = makePage();
    // sendPacketsTo() switches the actions on, so they are switched off after it. With one
    // recognition enough, the three below would otherwise send three packets.
    MentalFixture::sendPacketsTo(page->settings(), listener.port(), 1, true);
    page->settings()->setMentalStatesActions(false);
    recognise({2, 3, 3});
    QCOMPARE(listener.receive(300), QList<QByteArray>{});
    QVERIFY(!page->resultBullet()->isHidden());
    QCOMPARE(page->resultBullet()->state(), 3);
    // A state enters the history when the next one is recognised. After 2, 3, 3 the history holds
    // 2 and 3, and the last 3 is still in the result bullet; a repeated state gets an entry of its
    // own.
    QCOMPARE(page->history().size(), 2);

    // A disabled state runs nothing either, while the others do.
    page->settings()->setMentalStatesActions(true);
    // Asking for two packets makes receive() wait its full time for a second one, so a late s2
    // would be caught as well as the expected s1.
    page->settings()->setMentalState2ActionEnabled(false);
    recognise({2, 1});
    QCOMPARE(listener.receive(3000, 2), QList<QByteArray>{"s1"});
}

void MentalActionsTest::historyOfNineNewestFirst()
{
    MentalStateWidget *page = makePage();
    page->show();
    QCOMPARE(page->stateViews()->currentWidget(), page->stateView(Portal::NotRecognizing));
    QVERIFY(page->resultBullet()->isHidden());

    // The first recognition has no earlier result to push down, so it fills the result bullet
    // only.
    recognise({1});
    QVERIFY(page->history().isEmpty());
    const QList<int> states{2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4};
    QList<QPointer<MentalStateBullet>> first;
    // last() is the newest entry, so `first` collects the bullets in the order they were added: 1
    // after the 2 is recognised, then 2 after the 3, and so on. The QPointers show later which of
    // them were destroyed.
    for (int state : states) {
        recognise({state});
        first.append(page->history().last());
    }
    // Nine at most: the oldest two went; the newest holds the state before the last one.
    QCOMPARE(page->history().size(), MentalStateWidget::HistoryLength);
    // The dropped bullets may live a little longer than their place in the list, so their end is
    // awaited with the event loop running.
    QTRY_VERIFY_WITH_TIMEOUT(first.at(0).isNull() && first.at(1).isNull(), 30000);
    QList<int> shown;
    for (MentalStateBullet *bullet : page->history()) {
        shown.append(bullet->state());
        QVERIFY(bullet->isFilled());
        QVERIFY(bullet->isLight());
        QCOMPARE(bullet->size(), QSize(24, 24));
    }
    // With the opening 1, twelve states are recognised and eleven of them move into the history: 1
    // 2 3 4 1 2 3 4 1 2 3. Nine are kept, so the leading 1 and 2 are gone. The list runs from
    // oldest to newest.
    QCOMPARE(shown, (QList<int>{3, 4, 1, 2, 3, 4, 1, 2, 3}));
    QCOMPARE(page->resultBullet()->state(), 4);

    // Newest at the top, right under the result bullet.
    emit m_portal->recognitionStateChanged(Portal::Recognizing);
    QCoreApplication::processEvents();
    QTRY_VERIFY_WITH_TIMEOUT(page->history().last()->isVisible(), 30000);
    // Heights are taken relative to the window, so they compare correctly even for widgets with
    // different parents.
    const auto top = [](QWidget *widget) { return widget->mapTo(widget->window(), QPoint()).y(); };
    QVERIFY(top(page->resultBullet()) < top(page->history().last()));
    for (int i = 1; i < page->history().size(); ++i)
        QVERIFY(top(page->history().at(i)) < top(page->history().at(i - 1)));

    // Completed training takes them all away.
    QList<QPointer<MentalStateBullet>> remaining(page->history().cbegin(), page->history().cend());
    // The bullets were copied into QPointers first, because the history is empty as soon as the
    // signal returns and could not be asked for them any more.
    emit m_portal->trainingComplete();
    QVERIFY(page->history().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(remaining.cbegin(), remaining.cend(), [](const auto &b) { return b.isNull(); }),
                             2000);
    emit m_portal->recognitionStateChanged(Portal::NotRecognizing);
}

void MentalActionsTest::udpPackets_data()
{
    // "%1" in a text is replaced by the listener's port in udpPackets(); texts without it are used
    // as they stand. An empty `received` means that the address must be refused and nothing sent.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QByteArray>>("received");
    QTest::newRow("a/b") << "127.0.0.1:%1/a/b" << QList<QByteArray>{"a/b"};
    // An empty message is still a datagram, of zero bytes, so one empty entry is expected here.
    // Without the slash, as in a later row, there is no message at all and nothing goes out.
    QTest::newRow("empty message") << "127.0.0.1:%1/" << QList<QByteArray>{""};
    // Only the first slash divides address and message; later slashes and colons belong to the
    // message.
    QTest::newRow("colons in the message") << "127.0.0.1:%1/x:y/z" << QList<QByteArray>{"x:y/z"};
    QTest::newRow("UTF-8") << "127.0.0.1:%1/состояние" << QList<QByteArray>{QStringLiteral("состояние").toUtf8()};
    QTest::newRow("port not a number") << "127.0.0.1:x/a" << QList<QByteArray>{};
    QTest::newRow("no port") << "127.0.0.1" << QList<QByteArray>{};
    QTest::newRow("no slash") << "127.0.0.1:%1" << QList<QByteArray>{};
    QTest::newRow("port 0") << "127.0.0.1:0/a" << QList<QByteArray>{};
    QTest::newRow("port above 65535") << "127.0.0.1:70000/a" << QList<QByteArray>{};
    QTest::newRow("negative port") << "127.0.0.1:-1/a" << QList<QByteArray>{};
    QTest::newRow("a name is not resolved") << "localhost:%1/a" << QList<QByteArray>{};
    QTest::newRow("empty") << "" << QList<QByteArray>{};
}

void MentalActionsTest::udpPackets()
{
    QFETCH(QString, text);
    QFETCH(QList<QByteArray>, received);
    UdpListener listener;
    // 70000 taken as a 16-bit port would be 4464.
    UdpListener wrapped(quint16(70000 - 65536));
    // The second port is fixed at 4464, so every row needs it free on this machine. If it is
    // taken, the row stops here and does not pass without having checked it.
    QVERIFY(listener.isBound() && wrapped.isBound());

    MentalStateWidget *page = makePage();
    MentalFixture::sendPacketsTo(page->settings(), listener.port(), 1, true);
    // The text is filled in only when it has a place for the port, since arg() prints a warning
    // when there is none. sendPacketsTo() had stored "s1" for this state, so a new text that did
    // not take effect would show up as that message.
    page->settings()->setMentalState1ActionUDPPacket(text.contains(QLatin1String("%1")) ? text.arg(listener.port())
                                                                                         : text);
    recognise({1});
    // Rows that expect nothing listen for 300 ms only, which keeps the many refusal rows short.
    QCOMPARE(listener.receive(received.isEmpty() ? 300 : 3000, received.size()), received);
    QCOMPARE(wrapped.receive(50), QList<QByteArray>{});
}

void MentalActionsTest::socketBelongsToItsPage()
{
    UdpListener listener;
    QPointer<MentalStateWidget> first = makePage();
    MentalFixture::sendPacketsTo(first->settings(), listener.port(), 1, true);
    // Not held by m_page, so this test deletes it itself. It gets no setup of its own: the second
    // "s1" below shows that it works with the settings made through the first page.
    auto *second = new MentalStateWidget(m_model);
    recognise({1});
    // Both pages are listening: each sends once, through a socket of its own.
    QCOMPARE(listener.receive(3000, 2), (QList<QByteArray>{"s1", "s1"}));
    QVERIFY(first->actions()->udpSocket() && second->actions()->udpSocket());
    QVERIFY(first->actions()->udpSocket() != second->actions()->udpSocket());
    // The socket belongs to the actions object and that belongs to the page, so deleting the page
    // takes both along.
    QCOMPARE(first->actions()->udpSocket()->parent(), first->actions());
    QCOMPARE(first->actions()->parent(), first.data());

    // From here one page is left. Two packets are asked for, so the wait runs on to catch a second
    // one that must not come.
    delete first;
    recognise({2});
    QCOMPARE(listener.receive(3000, 2), QList<QByteArray>{"s2"});
    delete second;
    recognise({3});
    QCOMPARE(listener.receive(300), QList<QByteArray>{});
}

void MentalActionsTest::httpRequestPerTrigger()
{
    MakerServicesStub stub;
    QVERIFY(stub.isRunning());
    MentalStateWidget *page = makePage();
    // Used here for the amount and the switches. The port plays no part, as state 2 is changed to
    // a request next and no other state is recognised.
    MentalFixture::sendPacketsTo(page->settings(), 9, 2, true);
    page->settings()->setMentalState2ActionType(MentalStateSettings::HTTPRequest);
    page->settings()->setMentalState2ActionRequest(stub.baseAddress() + QStringLiteral("/s2?from=page"));
    // Two recognitions make a trigger and repeats are accepted, so six of them give three
    // requests.
    recognise({2, 2, 2, 2, 2, 2});
    QTRY_COMPARE_WITH_TIMEOUT(stub.requests(QStringLiteral("/s2")).size(), 3, 30000);
    // Time for a surplus request to arrive before the exact count is taken. The count over all
    // paths further down also rules out a request to another address.
    QTest::qWait(300);
    const QList<QJsonObject> requests = stub.requests(QStringLiteral("/s2"));
    QCOMPARE(requests.size(), 3);
    for (const QJsonObject &request : requests) {
        QCOMPARE(request.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
        QCOMPARE(request.value(QStringLiteral("query")).toString(), QStringLiteral("from=page"));
    }
    QCOMPARE(stub.requests().size(), 3);

    // An address without a host is not requested.
    page->settings()->setMentalState2ActionRequest(QStringLiteral("/s2"));
    // These two recognitions complete a trigger, so the unchanged total of three comes from the
    // address and not from a missing trigger.
    recognise({2, 2});
    QTest::qWait(300);
    QCOMPARE(stub.requests().size(), 3);
}

void MentalActionsTest::httpRequestDoesNotWait()
{
    MakerServicesStub stub;
    QVERIFY(stub.isRunning());
    QVERIFY(stub.setMode(QStringLiteral("/s2"), QStringLiteral("never")));
    ServiceConfig::setRequestTimeoutMs(3000);
    MentalStateWidget *page = makePage();
    MentalFixture::sendPacketsTo(page->settings(), 9, 1, true);
    page->settings()->setMentalState2ActionType(MentalStateSettings::HTTPRequest);
    page->settings()->setMentalState2ActionRequest(stub.baseAddress() + QStringLiteral("/s2"));

    // Recognitions every 100 ms, as the recogniser sends them: each handler returns at once, with
    // no event loop of its own inside the recogniser's signal.
    int nested = 0;
    int handled = 0;
    bool insideEmit = false;
    QTimer beat;
    // A timer fires only while an event loop runs. If a handler waited in a loop of its own, this
    // 10 ms beat would fire between the two flag changes and be counted as nested.
    connect(&beat, &QTimer::timeout, this, [&] {
        if (insideEmit)
            ++nested;
    });
    beat.start(10);
    QTimer recognitions;
    // The states alternate, starting with 3, so twenty recognitions hold ten 2s, each of which
    // asks for the address that gives no answer.
    connect(&recognitions, &QTimer::timeout, this, [&] {
        insideEmit = true;
        emit m_portal->stateRecognized(handled % 2 ? 2 : 3);
        insideEmit = false;
        ++handled;
    });
    recognitions.start(100);
    QTRY_VERIFY_WITH_TIMEOUT(handled >= 20, 30000);
    recognitions.stop();
    QCOMPARE(nested, 0);
    QTRY_VERIFY_WITH_TIMEOUT(stub.requests(QStringLiteral("/s2")).size() >= 6, 30000);
    // `handled` was raised after the last emit: with 20 handled, the last one was sent at 19, an
    // odd number, so it was a 2.
    QCOMPARE(page->resultBullet()->state(), handled % 2 ? 3 : 2);

    // The stand-in answers again: the next trigger reaches it as before.
    QVERIFY(stub.setMode(QStringLiteral("/s2"), QStringLiteral("fixture")));
    stub.clearRequests();
    // Longer than the 3000 ms time-out set above. The second clear drops requests that were still
    // on their way during the wait, so the next count starts from zero.
    QTest::qWait(3500); // every held request has been given up by now
    stub.clearRequests();
    recognise({2});
    QTRY_COMPARE_WITH_TIMEOUT(stub.requests(QStringLiteral("/s2")).size(), 1, 30000);

    // A request still held when its page goes is given up with the page: its time-out, past the
    // page's end, reaches nothing (the sanitizer build would see a freed page touched).
    QVERIFY(stub.setMode(QStringLiteral("/s2"), QStringLiteral("never")));
    stub.clearRequests();
    recognise({2});
    QTRY_COMPARE_WITH_TIMEOUT(stub.requests(QStringLiteral("/s2")).size(), 1, 30000);
    // The request must have arrived before the page goes, or nothing would be held at that moment.
    // The recognition after it must find no page to send a second one.
    delete m_page;
    emit m_portal->stateRecognized(2);
    QTest::qWait(3500);
    QCOMPARE(stub.requests(QStringLiteral("/s2")).size(), 1);
}

void MentalActionsTest::builtInSounds_data()
{
    QTest::addColumn<int>("sound");
    // The rows come from the enum itself, so a sound added to it is tested without a change here,
    // provided that its file exists under the same name.
    const QMetaEnum sounds = QMetaEnum::fromType<MentalStateSettings::MentalStateSound>();
    for (int i = 0; i < sounds.keyCount(); ++i)
        QTest::newRow(sounds.key(i)) << sounds.value(i);
}

void MentalActionsTest::builtInSounds()
{
    QFETCH(int, sound);
    MentalStateWidget *page = makePage();
    page->settings()->setMentalStatesActions(true);
    page->settings()->setMentalStateTriggerAmount(1);
    // State 2 at its defaults: a sound, Notify2.
    if (sound != MentalStateSettings::Notify2)
        page->settings()->setMentalState2ActionSound(MentalStateSettings::MentalStateSound(sound));
    recognise({2});
    QMediaPlayer *player = page->actions()->player();
    QVERIFY(player);
    const QString key = QLatin1String(QMetaEnum::fromType<MentalStateSettings::MentalStateSound>().valueToKey(sound));
    // The enum key doubles as the file name: Notify2 is played from qrc:/sounds/Notify2.mp3. QFile
    // wants the same resource written with a leading colon, as in the next check.
    QCOMPARE(player->media().request().url(), QUrl(QStringLiteral("qrc:/sounds/%1.mp3").arg(key)));
    QVERIFY(QFile::exists(QStringLiteral(":/sounds/%1.mp3").arg(key)));
    // The decoder reports the length while it plays; on a loaded machine the player may show 0
    // again by the time the end is seen, so the longest length reported counts.
    qint64 longest = player->duration();
    QObject scope; // ends the connection with this function
    QObject::connect(player, &QMediaPlayer::durationChanged, &scope,
                     [&longest](qint64 duration) { longest = std::max(longest, duration); });
    QTRY_COMPARE_WITH_TIMEOUT(player->mediaStatus(), QMediaPlayer::EndOfMedia, 30000);
    longest = std::max(longest, player->duration());
    // Zero would mean that no length was ever reported; three seconds is the upper limit for a
    // built-in sound. The value is printed when the check fails.
    QVERIFY2(longest > 0 && longest < 3000, qPrintable(QString::number(longest)));
    QCOMPARE(player->error(), QMediaPlayer::NoError);
}

void MentalActionsTest::customSound()
{
    MentalStateWidget *page = makePage();
    page->settings()->setMentalStatesActions(true);
    page->settings()->setMentalStateTriggerAmount(1);
    page->settings()->setMentalState4ActionType(MentalStateSettings::CustomSound);
    // 0.3 s of 440 Hz: gst-launch-1.0 audiotestsrc freq=440 num-buffers=3 samplesperbuffer=800 ! wavenc
    const QString wav = TestSupport::fixturePath(QStringLiteral("mental-tone.wav"));
    QVERIFY(QFile::exists(wav));
    page->settings()->setMentalState4ActionCustomSound(wav);
    recognise({4});
    QMediaPlayer *player = page->actions()->player();
    QVERIFY(player);
    QCOMPARE(player->media().request().url(), QUrl::fromLocalFile(wav));
    QTRY_COMPARE_WITH_TIMEOUT(player->mediaStatus(), QMediaPlayer::EndOfMedia, 30000);

    // A missing file is ignored; the next sound still plays.
    page->settings()->setMentalState4ActionCustomSound(QStringLiteral("/nowhere/missing.wav"));
    // Nothing is compared right after the missing file. What matters is that the same player then
    // takes the built-in sound, Notify4 by default for state 4, and plays it to its end.
    recognise({4});
    page->settings()->setMentalState4ActionType(MentalStateSettings::Sound);
    recognise({4});
    QCOMPARE(player->media().request().url(), QUrl(QStringLiteral("qrc:/sounds/Notify4.mp3")));
    QTRY_COMPARE_WITH_TIMEOUT(player->mediaStatus(), QMediaPlayer::EndOfMedia, 30000);
}

void MentalActionsTest::actionEditors()
{
    MentalStateWidget *page = makePage();
    page->show();
    // isVisible() is true only when the parents are shown too, so the visibility checks need the
    // page on the screen first.
    QVERIFY(QTest::qWaitForWindowExposed(page, 30000));
    QVERIFY(!page->actionGrid()->isVisible());
    QCOMPARE(page->recognitionButton()->text(), QStringLiteral(" Recognition"));

    // The switch in the actions bar shows the grid and writes the file.
    auto *toggle = editorOf<QCheckBox>(page, QStringLiteral("MentalStatesActions"));
    QVERIFY(toggle);
    // The click must change both the setting and the grid. The setter calls after it check the
    // other direction, where the grid follows a change made in code.
    toggle->click();
    QVERIFY(page->settings()->getMentalStatesActions());
    QVERIFY(page->actionGrid()->isVisible());
    page->settings()->setMentalStatesActions(false);
    QVERIFY(!page->actionGrid()->isVisible());
    page->settings()->setMentalStatesActions(true);
    QVERIFY(page->actionGrid()->isVisible());

    // Each row's stacked editor follows its type.
    const QList<QStackedLayout *> editors = page->actionEditors();
    QCOMPARE(editors.size(), 4);
    // Counts down so that the first step already is a change from the default 0, and so that state
    // 3 ends at Sound, which the file check below relies on. The editor of state 1 must not move
    // along.
    for (int type = 3; type >= 0; --type) {
        page->settings()->setMentalState3ActionType(MentalStateSettings::MentalStateActionType(type));
        QCOMPARE(editors.at(2)->currentIndex(), type);
        QCOMPARE(editors.at(0)->currentIndex(), 0);
    }
    auto *type = editorOf<QComboBox>(page, QStringLiteral("MentalState1ActionType"));
    QVERIFY(type);
    QCOMPARE(type->count(), 4);
    QCOMPARE(type->itemText(1), QStringLiteral("Audio file"));
    type->setCurrentIndex(3);
    QCOMPARE(page->settings()->getMentalState1ActionType(), MentalStateSettings::UDPPacket);
    QCOMPARE(editors.at(0)->currentIndex(), 3);

    auto *packet = editorOf<QLineEdit>(page, QStringLiteral("MentalState1ActionUDPPacket"));
    QVERIFY(packet);
    QCOMPARE(packet->placeholderText(), QStringLiteral("[host]:[port]/[msg]"));
    QVERIFY(packet->minimumWidth() >= 150);
    packet->setFocus();
    QTest::keyClicks(packet, QStringLiteral("127.0.0.1:9/x"));
    // Return commits the typed text; the setting is then awaited, as it need not change within the
    // key event.
    QTest::keyClick(packet, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(page->settings()->getMentalState1ActionUDPPacket(), QStringLiteral("127.0.0.1:9/x"), 30000);
    auto *sound = editorOf<QComboBox>(page, QStringLiteral("MentalState4ActionSound"));
    QVERIFY(sound);
    QCOMPARE(sound->itemText(7), QStringLiteral("Beep"));
    sound->setCurrentIndex(7);

    // What the editors wrote is in the file.
    const TestSupport::ProcessResult read = TestSupport::runReference("settings_xml.py", {SettingsFile});
    const QString text = QString::fromUtf8(read.out);
    QVERIFY2(text.startsWith(QLatin1String("MentalStateSettings\n")), qPrintable(text));
    for (const char *line : {"MentalStatesActions\ttrue", "MentalState1ActionType\tUDPPacket",
                             "MentalState1ActionUDPPacket\t127.0.0.1:9/x", "MentalState4ActionSound\tBeep",
                             "MentalState3ActionType\tSound"})
        QVERIFY2(text.contains(QLatin1String(line) + QLatin1Char('\n')), line);

    // Russian names of the kinds and sounds.
    LanguageContext::setLanguage(QStringLiteral("ru_RU"));
    // The old page goes before its replacement is made, and `type` and `sound` pointed into it, so
    // both are looked up again on the new page.
    delete m_page;
    page = makePage();
    type = editorOf<QComboBox>(page, QStringLiteral("MentalState1ActionType"));
    QCOMPARE(type->itemText(0), QStringLiteral("Звук"));
    QCOMPARE(type->itemText(2), QStringLiteral("HTTP-запрос"));
    sound = editorOf<QComboBox>(page, QStringLiteral("MentalState1ActionSound"));
    QCOMPARE(sound->itemText(4), QStringLiteral("Сигнал 5"));
    QCOMPARE(sound->itemText(6), QStringLiteral("Мелодия"));
    QCOMPARE(page->recognitionButton()->text(), QStringLiteral(" Распознавание"));
    QStringList texts;
    for (const QLabel *label : page->findChildren<QLabel *>())
        texts << label->text();
    QVERIFY(texts.contains(QStringLiteral("Ментальные состояния")));
    QVERIFY(texts.contains(QStringLiteral("Обучение классификатора")));
    QVERIFY(texts.contains(QStringLiteral("Кол-во повторов состояния для действия")));
    QVERIFY(texts.contains(QStringLiteral("Повтор того же действия")));
    QStringList buttons;
    for (const QPushButton *button : page->findChildren<QPushButton *>())
        buttons << button->text();
    QVERIFY(buttons.contains(QStringLiteral("Действия")));
    // The language is set for the whole program, so it is put back for whatever runs after this
    // test.
    LanguageContext::setLanguage(QStringLiteral("en_US"));
}

QTEST_MAIN(MentalActionsTest)
#include "tst_mental_actions.moc"
