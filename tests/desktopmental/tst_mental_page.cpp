// The mental-state page in the second window, with the real recogniser and the signal generator
// on a virtual display: states recorded by clicking their bullets, one deleted, training and
// recognition, the recogniser's errors, screenshots of each state of the page, and a close and
// reopen of the window while recognition runs.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QtTest>

#include "../desktoppage/SecondWindowFixture.h"
#include "../desktopviews/ViewsFixture.h"
#include "MentalFixture.h"
#include "classifier/Portal.h"
#include "common/TestSupport.h"
#include "desktop/views/MentalStateBullet.h"
#include "desktop/views/MentalStateTrigger.h"
#include "desktop/views/MentalStateWidget.h"
#include "devices/virtual/VirtualDevicesSettings.h"
#include "records/EDFWriter.h"

namespace {

// The order counts: the names read back from a recorded file are compared with this list as a
// whole, and its length sets the channel count of the silent recording in the last test.
const QStringList GeneratorChannels{"O1", "T3", "Fp1", "Fp2", "T4", "O2"};

// The colour inside a bullet, above its number.
QString bulletColor(const QImage &image, QWidget *view, MentalStateBullet *bullet)
{
    // A fifth of the way down lies inside the circle but above the digits: in a 20 pixel bullet
    // this is the point 10, 4. The image is in device pixels, hence the scaling by its ratio.
    const QPoint inside = bullet->mapTo(view, QPoint(bullet->width() / 2, bullet->height() / 5));
    return image.pixelColor(inside * image.devicePixelRatio()).name();
}

int pixelsOf(const QImage &image, const QColor &color)
{
    // Counts exact matches only, so blended pixels at edges are left out and the number is a lower
    // bound of the coloured area.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).rgb() == color.rgb();
    return count;
}

QImage screenshot(QWidget *view, const QString &name)
{
    // Pending events are handled first, so that layout changes and new texts are in the picture.
    QCoreApplication::processEvents();
    const QImage image = view->grab().toImage();
    image.save(ViewsFixture::screenshotPath(name));
    return image;
}

} // namespace

// The tests build on each other and run in the order declared. The states recorded in one are
// deleted, trained and recognised in the next ones, and the recognition started by
// trainingAndRecognition() is still running when closeAndReopenDuringRecognition() begins and is
// stopped there. The last two tests add a bad recording of state 4 to the good states 1 and 3 and
// erase it again. Nothing is reset in between, so a test run alone lacks what the earlier ones
// leave behind.
class MentalPageTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void builtWithItsButtonHidden();
    void recordingStatesFromTheGenerator();
    void deletingLeavesStatesOneAndThree();
    void trainingAndRecognition();
    void closeAndReopenDuringRecognition();
    void recordingTooShortIsAnError();
    void failedTrainingShowsWhy();

private:
    // Null while no page is open; the page pointer clears itself when a closed page is destroyed,
    // so the view is asked for anew each time and not stored.
    MentalStateWidget *view() const { return m_page ? m_page->mentalStateView() : nullptr; }
    // The number is joined straight to the folder, which therefore has to end in a slash: state 2
    // is kept as 2.edf.
    QString stateFile(int state) const { return m_portal->recordsFolder() + QStringLiteral("%1.edf").arg(state); }
    void recordState(int state);

    KorvantisModel *m_model = nullptr;
    Portal *m_portal = nullptr;
    BaseKorvantisMainWindow *m_window = nullptr;
    QPointer<PageDevice> m_page;
};

void MentalPageTest::initTestCase()
{
    // The tests need real windows that get exposed and grabbed, so a run on another platform
    // plugin ends here.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_model = SecondWindowFixture::makeModelWithGenerator();
    m_portal = m_model->portal();
    m_window = SecondWindowFixture::showMainWindow(m_model);
    LanguageContext::setLanguage(QStringLiteral("en_US"));
    MentalStateTrigger::shared().clear();
}

void MentalPageTest::cleanupTestCase()
{
    // Recognition goes on without a page, so it is stopped here in case a failed test left it
    // running. The page may be gone by then, hence the check before closing it.
    m_portal->stopRecognition();
    if (m_page)
        m_page->close();
}

void MentalPageTest::builtWithItsButtonHidden()
{
    m_page = SecondWindowFixture::openPage(m_window);
    QVERIFY(m_page);
    QVERIFY(view());
    // The page's button is hidden, so the view is opened through showPage() below and not by a
    // click.
    QVERIFY(m_page->mentalStatesButton()->isHidden());
    QCOMPARE(m_page->pageButton(view()), m_page->mentalStatesButton());
    QCOMPARE(m_page->synchronisedViews().indexOf(view()), 3);
    QCOMPARE(m_page->stack()->indexOf(view()), 8);
    // Nothing recorded yet: empty bullets, no delete buttons, recognition off, the hint shown.
    for (int i = 0; i < 4; ++i) {
        QVERIFY(!view()->stateBullets().at(i)->isFilled());
        QVERIFY(view()->deleteButtons().at(i)->isHidden());
    }
    QVERIFY(!view()->recognitionButton()->isEnabled());
    QVERIFY(view()->errorList()->text().contains(QLatin1String("<li>Press on a state circle to start recording</li>")));

    QVERIFY(SecondWindowFixture::startGenerator(m_model, m_page));
    m_page->showPage(view());
    QVERIFY(QTest::qWaitForWindowExposed(m_page, 30000));
    QVERIFY(view()->isVisible());
    QCOMPARE(view()->stateViews()->currentWidget(), view()->stateView(Portal::NotRecognizing));
    QVERIFY(view()->recognitionButton()->isVisible());
    screenshot(view(), QStringLiteral("mental-empty"));
}

// Clicks the state's bullet and waits for the recording to end and its file to appear.
void MentalPageTest::recordState(int state)
{
    // An old file is removed first, so that a file found later can only come from this recording.
    // States count from 1 and the bullets from 0.
    QFile::remove(stateFile(state));
    QTest::mouseClick(view()->stateBullets().at(state - 1), Qt::LeftButton);
    QCOMPARE(m_portal->recognitionState(), Portal::Recording);
    QCOMPARE(view()->stateViews()->currentWidget(), view()->stateView(Portal::Recording));
    QVERIFY(view()->recognitionButton()->isHidden());
    // Returns with the recording still going on, once the bar has reached 30, so that the caller
    // can look at the recording view. Waiting for the file is left to the caller.
    QTRY_VERIFY_WITH_TIMEOUT(view()->recordingBar()->value() >= 30, 30000);
}

void MentalPageTest::recordingStatesFromTheGenerator()
{
    recordState(1);
    QProgressBar *bar = view()->recordingBar();
    QCOMPARE(bar->format(), QStringLiteral("Recording state 1"));
    QVERIFY(bar->isTextVisible());
    QVERIFY(bar->styleSheet().contains(QLatin1String("background-color: #cc3300;")));
    // Makes sure that the picture below is taken while the recording runs.
    QVERIFY(bar->value() < 100);
    const QImage recording = screenshot(view(), QStringLiteral("mental-recording-1"));
    // The filled part of the bar in the state's colour, as wide as the progress.
    const int chunk = pixelsOf(recording, QColor(0xcc3300));
    // The coloured area must be at least as wide as the progress over ten rows of pixels: a bar
    // 400 wide at 30 percent needs more than 120 * 10 = 1200 pixels.
    QVERIFY2(chunk > bar->width() * bar->value() / 100 * 10, qPrintable(QString::number(chunk)));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(stateFile(1)), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(view()->stateViews()->currentWidget(), view()->stateView(Portal::NotRecognizing), 30000);
    QVERIFY(view()->stateBullets().at(0)->isFilled());
    // One recorded state is not enough for recognition; the button becomes usable after the
    // second.
    QVERIFY(!view()->recognitionButton()->isEnabled());

    // The second state from noise, with the texts in Russian.
    m_model->settings()->virtualDevicesSettings()->setSignalType(GeneratorSignal::GeneratorType::Random);
    // Signal and language are both changed before the click, so the whole recording is noise and
    // the bar's text is made in Russian.
    LanguageContext::setLanguage(QStringLiteral("ru_RU"));
    recordState(2);
    QCOMPARE(view()->recordingBar()->format(), QStringLiteral("Запись состояния 2"));
    QVERIFY(view()->recordingBar()->styleSheet().contains(QLatin1String("background-color: #33cc00;")));
    LanguageContext::setLanguage(QStringLiteral("en_US"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(stateFile(2)), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_portal->recognitionState(), Portal::NotRecognizing, 30000);
    // Back to the sine, the signal state 1 was recorded from; the recognition test later expects
    // mostly state 1 for that reason.
    m_model->settings()->virtualDevicesSettings()->setSignalType(GeneratorSignal::GeneratorType::Sine);
    QCOMPARE(m_portal->recordedStates(), (QList<int>{1, 2}));
    QVERIFY(view()->recognitionButton()->isEnabled());
    QCOMPARE(view()->errorList()->text(), QString());

    // MNE reads the generator's six channels, 10 s of them.
    const TestSupport::ProcessResult read = TestSupport::runReference("edf_mne_read.py", {stateFile(2)});
    QCOMPARE(read.exitCode, 0);
    const QJsonObject file = QJsonDocument::fromJson(read.out).array().at(0).toObject();
    QStringList names;
    for (const QJsonValue &name : file.value(QStringLiteral("ch_names")).toArray())
        names << name.toString();
    QCOMPARE(names, GeneratorChannels);
    // Samples divided by the rate give the length: 2500 samples at 250 Hz are 10 s. Half a second
    // either way is allowed.
    const double seconds = file.value(QStringLiteral("n_times")).toDouble() / file.value(QStringLiteral("sfreq")).toDouble();
    QVERIFY2(qAbs(seconds - 10.0) <= 0.5, qPrintable(QString::number(seconds)));
}

void MentalPageTest::deletingLeavesStatesOneAndThree()
{
    // A copy of state 2 as state 3, found at the next check of the recordings.
    QVERIFY(QFile::copy(stateFile(2), stateFile(3)));
    // Button 1 belongs to state 2. The click also leads to a new check of the recordings, which is
    // how the copied state 3 is found along with the removal of state 2.
    QTest::mouseClick(view()->deleteButtons().at(1), Qt::LeftButton);
    QVERIFY(!QFile::exists(stateFile(2)));
    QCOMPARE(m_portal->recordedStates(), (QList<int>{1, 3}));
    const QList<bool> filled{true, false, true, false};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(view()->stateBullets().at(i)->isFilled(), filled.at(i));
        QCOMPARE(view()->deleteButtons().at(i)->isVisible(), filled.at(i));
    }
    const QImage image = screenshot(view(), QStringLiteral("mental-states-1-and-3"));
    const QStringList colors{"#cc3300", "#ffffff", "#2266aa", "#ffffff"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(bulletColor(image, view(), view()->stateBullets().at(i)), colors.at(i));
}

void MentalPageTest::trainingAndRecognition()
{
    // The page as it is the moment training starts.
    QImage training;
    bool trainingViewShown = false;
    bool buttonHidden = false;
    bool busyShown = false;
    QRect buttonArea;
    QRect busyArea;
    // Connected after the page made its own connections, and slots run in the order of connection,
    // so the page has already switched its view when this one looks. Results are kept in variables
    // because a failed QVERIFY in here would leave only the lambda.
    QMetaObject::Connection grab =
        connect(m_portal, &Portal::recognitionStateChanged, this, [&](Portal::RecognitionState state) {
            if (state != Portal::Training || !training.isNull())
                return;
            trainingViewShown = view()->stateViews()->currentWidget() == view()->stateView(Portal::Training);
            buttonHidden = view()->recognitionButton()->isHidden();
            const auto *busy = view()->stateView(Portal::Training)->findChild<QProgressBar *>();
            // A progress bar whose maximum equals its minimum of 0 shows a busy indicator and no
            // percentage.
            busyShown = busy && busy->isVisible() && busy->maximum() == 0;
            QPushButton *button = view()->recognitionButton();
            buttonArea = QRect(button->mapTo(view(), QPoint(0, 0)), button->size());
            if (busy)
                busyArea = QRect(busy->mapTo(view(), QPoint(0, 0)), busy->size());
            training = view()->grab().toImage();
            training.save(ViewsFixture::screenshotPath(QStringLiteral("mental-training")));
        });
    QSignalSpy recognised(m_portal, &Portal::stateRecognized);
    QSignalSpy finished(m_portal, &Portal::trainingFinished);
    QTest::mouseClick(view()->recognitionButton(), Qt::LeftButton);
    // The picture is taken during the click, as the checks right after it demand. The lambda
    // refers to local variables, so it is cut off once it has done its work.
    disconnect(grab);
    QVERIFY(!training.isNull());
    QVERIFY(trainingViewShown);
    QVERIFY(buttonHidden);
    QVERIFY(busyShown);
    // In the picture: the busy bar's middle is drawn, the hidden button's place shows only the page.
    QVERIFY(training.pixelColor(busyArea.center()) != QColor(Qt::white));
    // The corner pixel of the button's place serves as the page's colour, and every other pixel
    // there has to equal it; one remaining pixel of an icon or a border would fail.
    const QColor page = training.pixelColor(buttonArea.topLeft());
    bool buttonPlaceEmpty = true;
    for (int y = buttonArea.top(); y <= buttonArea.bottom(); ++y)
        for (int x = buttonArea.left(); x <= buttonArea.right(); ++x)
            buttonPlaceEmpty = buttonPlaceEmpty && training.pixelColor(x, y) == page;
    QVERIFY(buttonPlaceEmpty);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 60000);
    QVERIFY2(finished.first().first().toBool(), qPrintable(m_portal->trainingErrors().join(' ')));
    QCOMPARE(m_portal->recognitionState(), Portal::Recognizing);
    QVERIFY(view()->recognitionButton()->isChecked());
    QVERIFY(view()->recognitionButton()->isVisible());

    // Live recognitions of the 10 Hz sine: state 1's waveform.
    QTRY_VERIFY_WITH_TIMEOUT(recognised.count() >= 6, 30000);
    int ones = 0;
    for (const QList<QVariant> &signal : recognised)
        ones += signal.at(0).toInt() == 1;
    // More than half must be state 1: of six recognitions at least four, since 3 * 2 is not
    // greater than 6. Single misses are allowed with a live signal.
    QVERIFY2(ones * 2 > recognised.count(), qPrintable(QStringLiteral("%1 of %2").arg(ones).arg(recognised.count())));
    MentalStateBullet *result = view()->resultBullet();
    QVERIFY(result->isVisible());
    QCOMPARE(result->state(), m_portal->lastState());
    QVERIFY(view()->history().size() >= 4);

    // Events run only before the grab. The bullets' states are read after it with no events in
    // between, so they belong to this picture.
    const QImage image = screenshot(view(), QStringLiteral("mental-recognizing"));
    // The checked recognition button keeps the page's white around its icon.
    QPushButton *button = view()->recognitionButton();
    QCOMPARE(image.pixelColor(button->mapTo(view(), QPoint(button->width() - 3, 3))).name(), QStringLiteral("#ffffff"));
    QCOMPARE(bulletColor(image, view(), result), MentalStateBullet::stateColor(result->state()).name());
    // The newest history bullet stands at the top, right under the result.
    const QList<MentalStateBullet *> history = view()->history();
    QVERIFY(result->y() < history.last()->y());
    for (int i = 1; i < history.size(); ++i)
        QVERIFY(history.at(i)->y() < history.at(i - 1)->y());
    // History bullets are filled with a lighter shade of the state's colour than the result
    // bullet.
    QCOMPARE(bulletColor(image, view(), history.last()),
             MentalStateBullet::stateColor(history.last()->state()).lighter(200).name());
}

void MentalPageTest::closeAndReopenDuringRecognition()
{
    MentalFixture::UdpListener listener;
    QVERIFY(listener.isBound());
    MentalFixture::sendPacketsTo(view()->settings(), listener.port(), 1, true);
    QList<QByteArray> before;
    // Each try first collects packets for 100 ms and then looks at the total. receive() hands over
    // what it has and starts empty again, so the batches are added up.
    QTRY_VERIFY_WITH_TIMEOUT((before += listener.receive(100), before.size() >= 2), 30000);

    // Closed: the page goes, recognition goes on, no action runs.
    m_page->close();
    // The page is destroyed some time after close(), so its end is awaited before counting
    // recognitions without a page.
    QTRY_VERIFY_WITH_TIMEOUT(m_page.isNull(), 30000);
    QVERIFY(m_portal->isRecognizing());
    QSignalSpy recognised(m_portal, &Portal::stateRecognized);
    QTRY_VERIFY_WITH_TIMEOUT(recognised.count() >= 3, 30000);
    // At least three recognitions have passed, each enough for an action, so silence here means
    // that no page was left to act.
    QCOMPARE(listener.receive(300), QList<QByteArray>{});

    // Reopened: a new page with an empty history, one action per recognition.
    m_page = SecondWindowFixture::openPage(m_window);
    QVERIFY(m_page);
    QVERIFY(view()->history().isEmpty());
    // Nothing is set on the new page: the actions are still on from the settings made before the
    // close.
    QVERIFY(view()->settings()->getMentalStatesActions());
    // Counting starts over here, as the packets and the history of the new page are compared with
    // this spy one by one.
    recognised.clear();
    QList<QByteArray> packets;
    QTRY_VERIFY_WITH_TIMEOUT((packets += listener.receive(100), recognised.count() >= 5), 30000);
    QTest::mouseClick(view()->recognitionButton(), Qt::LeftButton);
    QCOMPARE(m_portal->recognitionState(), Portal::NotRecognizing);
    QVERIFY(!view()->recognitionButton()->isChecked());
    // Recognition has been stopped first, so the number of recognitions stands still while the
    // last packets come in.
    packets += listener.receive(1000);
    QCOMPARE(packets.size(), recognised.count());
    for (int i = 0; i < packets.size(); ++i)
        QCOMPARE(packets.at(i), QByteArray("s") + QByteArray::number(recognised.at(i).at(0).toInt()));
    // The latest recognition is in the result bullet and not yet in the history: five recognitions
    // leave four entries. The sum holds for up to ten recognitions, since the history keeps nine.
    QCOMPARE(view()->history().size(), recognised.count() - 1);
    m_page->showPage(view());
}

void MentalPageTest::recordingTooShortIsAnError()
{
    // Five seconds of the generator's six channels at 250 Hz.
    const TestSupport::ProcessResult made = TestSupport::runReference("make_edf.py", {stateFile(4), "250", "1", "5", "6"});
    QCOMPARE(made.exitCode, 0);
    QVERIFY(view()->recognitionButton()->isEnabled());
    m_portal->checkRecords();
    // One recording that is too short blocks recognition, although states 1 and 3 alone would do.
    // Erasing it below brings the button back, which the next test needs.
    QVERIFY(!view()->recognitionButton()->isEnabled());
    const QString list = view()->errorList()->text();
    QCOMPARE(list, QStringLiteral("<ul style=\"margin: 0; padding: 0; color: #333\">"
                                  "<li>Duration should be at least 10 seconds: '4.edf' -> 5s</li></ul>"));
    QVERIFY(QTest::qWaitForWindowExposed(m_page, 30000));
    screenshot(view(), QStringLiteral("mental-error"));
    QVERIFY(m_portal->eraseStateRecording(4));
    QVERIFY(view()->recognitionButton()->isEnabled());
    QCOMPARE(view()->errorList()->text(), QString());
}

void MentalPageTest::failedTrainingShowsWhy()
{
    // State 4 recorded with the device silent: 12 s of zeros on the generator's six channels.
    {
        // The writer has a block of its own and is closed before the check, so the file is
        // complete when it is read.
        EDFWriter writer(stateFile(4), GeneratorChannels.size(), 250, {});
        // 12 * 250 = 3000 samples for each channel. Twelve seconds is above the ten required, so
        // the check of the recordings accepts the file and only the training can find that it
        // holds no signal.
        writer.writeData(ChannelDataVector(GeneratorChannels.size(), QVector<float>(12 * 250, 0.0f)));
        QVERIFY(writer.close());
    }
    QVERIFY(m_portal->checkRecords());
    // Set up before the click, so the end of training cannot be missed however soon it comes.
    QSignalSpy finished(m_portal, &Portal::trainingFinished);
    QTest::mouseClick(view()->recognitionButton(), Qt::LeftButton);
    QVERIFY(finished.wait(60000));
    QVERIFY(!finished[0][0].toBool());
    QCOMPARE(m_portal->recognitionState(), Portal::NotRecognizing);
    QCOMPARE(view()->errorList()->text(),
             QStringLiteral("<ul style=\"margin: 0; padding: 0; color: #333\"><li>Training failed (code 1): state 4 "
                            "holds a stretch without any signal on channel O1; check that the device sends data and "
                            "record that state again with the headset on</li></ul>"));
    screenshot(view(), QStringLiteral("mental-training-failed"));
    QVERIFY(m_portal->eraseStateRecording(4));
}

QTEST_MAIN(MentalPageTest)
#include "tst_mental_page.moc"
