/*
 * Drives the second data window through searching, starting, recording, filtering, plotting and
 * closing, with the real engine behind it. One model and one main window are made at the start and
 * serve all tests. Some tests open the page through the main window, others build a page or a
 * single widget on the stack, and several emit engine signals themselves to reach a state quickly.
 * cleanup() ends a record, closes the page and restores three settings but leaves a running device
 * alone, so a test can begin with one. The first tests rely on their place, before any device has
 * run.
 */
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextDocument>
#include <QtTest>

#include "../desktopviews/ViewsFixture.h"
#include "SecondWindowFixture.h"
#include "common/TestSupport.h"
#include "desktop/views/DataFiltersWidget.h"
#include "app/windows/BaseKorvantisMainWindow.h"
#include "desktop/kit/MenuButton.h"
#include "desktop/properties/BasePropertyView.h"
#include "desktop/properties/PropertyListControl.h"
#include "desktop/views/CustomRhythmsWidget.h"
#include "desktop/views/DeviceSearchWidget.h"
#include "desktop/views/EEGRecordingWidget.h"
#include "desktop/views/GaugeViewer.h"
#include "desktop/views/HeadQualityWidget.h"
#include "desktop/views/KorvantisDeviceButton.h"
#include "desktop/views/MentalStateWidget.h"
#include "desktop/views/PageDevice.h"
#include "desktop/views/RhythmsViewer.h"
#include "desktop/views/SignalGraphic.h"
#include "desktop/views/SignalViewerWidget.h"
#include "desktop/views/SpectrumViewerWidget.h"
#include "devices/ble/backend/BleBackend.h"
#include "devices/ble/sim/SimulatedDeviceKinds.h"
#include "devices/virtual/GeneratorVirtualDevice.h"
#include "devices/virtual/VirtualDevicesSettings.h"
#include "toolkit/helpers/TextHelper.h"

// The second data window on the real model and main window, with the signal generator as device.
class PageDeviceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    // Qt Test runs the slots in the order of declaration. This one has to stay ahead of those that
    // start a device, because it needs an engine without spectrum frequencies.
    void fewFrequenciesChangeNoView();
    void ctrlF1OpensSearchPage();
    void generatorFoundStartedAndShown();
    void recordingFromThePanel();
    void recordingFollowsTheEngine();
    void panelSaysWhyThereIsNoRecord();
    void filtersApplyOnlyOnApply();
    void generatorMenuFollowsDevices();
    void reopenedPageOffersTheRunningGenerator();
    void sineShowsInSpectrumAndRhythms();
    void sineTraceHeightFollowsTheFilters();
    void gaugeAndCustomPagesUpdate();
    void simulatedHeadsetHidesTheGeneratorMenu();
    void deviceStartedInPlaceOfAnotherShowsItsEntry();
    void silentHeadsetLeavesTheNoticeTenSeconds();
    void connectingNoticeEndsAfterTenSeconds();
    void newSearchEmptiesTheList();
    void lengthTexts_data();
    void lengthTexts();
    void historyAndGoBack();
    void viewsPauseAndFilterChannelsTogether();
    void nameFilter();
    void deviceStopDisablesButtons();
    void closingDeletesThePage();

private:
    // Gives null when the second window is not a PageDevice, so tests check the result before they
    // use it.
    PageDevice *openPage();
    // Reports failure through QVERIFY, which records it and returns from this helper alone.
    void startGenerator(PageDevice *page);
    KorvantisDeviceButton *searchFor(PageDevice *page, const QString &name);

    // Both are made once in initTestCase and stay for the whole run, so whatever a test changes in
    // the model is still there for the next one unless it is put back.
    KorvantisModel *m_model = nullptr;
    BaseKorvantisMainWindow *m_window = nullptr;
    // Settings some tests change, as the tests start from them.
    double m_visualYScale = 0;
    // Read once after the set-up and written back by cleanup() after each test.
    QString m_customAlgorithms;
    GeneratorSignal::GeneratorType m_signalType = GeneratorSignal::GeneratorType::Sine;
};

// The generator's sine in microvolts: a signal of good quality, so the indexes take it.
static constexpr float SineAmplitude = 50.0f;
// This name and the next have to match the simulated devices' names, since searchFor compares the
// whole name.
static const QString HeadsetName = QStringLiteral("Korvantis-8 (5A1E)");
static const QString SilentHeadsetName = QStringLiteral("Korvantis-8 (5A1F)");

// The simulated devices are prepared first and the model is made after them. The remembered
// settings are read last, so that they include what the set-up itself changed.
void PageDeviceTest::initTestCase()
{
    // Simulated headsets in range instead of the radio, as the program takes them: one that streams
    // and one that never answers.
    registerSimulatedDeviceKinds();
    // Set before the backend is reset and the model is built, so that both already find the
    // simulation chosen.
    qputenv(BleBackend::SimulationVariable, TestSupport::fixturePath(QStringLiteral("simulation/page_headsets.json")).toUtf8());
    BleBackend::reset();
    m_model = SecondWindowFixture::makeModelWithGenerator();
    // Added to the fixture's 10 Hz sine at 250 Hz. The same constant goes to the reference
    // calculation of the trace height, so the two can't drift apart.
    m_model->settings()->virtualDevicesSettings()->setGeneratorAmplitude(SineAmplitude);
    m_window = SecondWindowFixture::showMainWindow(m_model);
    m_visualYScale = m_model->settings()->getVisualYScale();
    m_customAlgorithms = m_model->settings()->getCustomAlgorithms();
    m_signalType = m_model->settings()->virtualDevicesSettings()->getSignalType();
}

// Runs after each test, whether it passed or failed. The running device is left on purpose for the
// next search to stop.
void PageDeviceTest::cleanup()
{
    // An open record would otherwise go on into the next test, whose panel would then start in the
    // recording state.
    if (m_model->core()->isRecording())
        m_model->core()->stopRecord();
    if (QWidget *page = m_window->secondWindow())
        page->close();
    // The page deletes itself on close, which needs a turn of the event loop. Waiting for it makes
    // sure that the next openPage() gets a new page.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->secondWindow(), 30000);
    // Also after a failure, so that it does not spread to the next test.
    m_model->settings()->setVisualYScale(m_visualYScale);
    m_model->settings()->setCustomAlgorithms(m_customAlgorithms);
    m_model->settings()->virtualDevicesSettings()->setSignalType(m_signalType);
}

PageDevice *PageDeviceTest::openPage()
{
    return SecondWindowFixture::openPage(m_window);
}

KorvantisDeviceButton *PageDeviceTest::searchFor(PageDevice *page, const QString &name)
{
    return SecondWindowFixture::searchFor(m_model, page, name);
}

void PageDeviceTest::startGenerator(PageDevice *page)
{
    QVERIFY(SecondWindowFixture::startGenerator(m_model, page));
}

void PageDeviceTest::fewFrequenciesChangeNoView()
{
    // No device has run in this process yet: the engine offers fewer than two spectrum frequencies.
    QVERIFY(m_model->core()->getCurrentSpectrumFrequencies().size() < 2);
    // Built directly and not shown: the test needs the page's reaction to the engine, not the
    // window.
    PageDevice page(m_model);
    const QStringList names = {"A", "B"};
    for (DeviceHeaderedWidget *view : page.synchronisedViews())
        view->setChannels(names);
    // These values are set by hand so that any overwriting by the page can be noticed afterwards.
    page.spectrumView()->setFrequencyStep(0.25f);
    page.signalView()->setSampleRate(100.0f);
    page.signalView()->setTimeScale(50.0f);
    page.signalView()->setAmplitudeScale(20.0f);
    SignalGraphic *graphic = page.signalView()->graphic();
    // The two factors follow from the rate and scales just set, so comparing them later covers all
    // three settings.
    const float perSample = graphic->pixelsPerSample();
    const float perMicrovolt = graphic->pixelsPerMicrovolt();
    page.applySpectrumSettings();
    // The direct call and the engine's signal are both tried; processEvents then runs whatever the
    // signal has queued.
    emit m_model->core()->montageChanged();
    QCoreApplication::processEvents();
    for (DeviceHeaderedWidget *view : page.synchronisedViews())
        QCOMPARE(view->channels(), names);
    // With fewer than two frequencies no step can be taken as the distance between neighbours, so
    // the old step has to stay.
    QCOMPARE(page.spectrumView()->frequencyStep(), 0.25f);
    QCOMPARE(graphic->pixelsPerSample(), perSample);
    QCOMPARE(graphic->pixelsPerMicrovolt(), perMicrovolt);
}

void PageDeviceTest::ctrlF1OpensSearchPage()
{
    // The language is set before the page is built, and the page is closed and opened again for
    // the second language.
    LanguageContext::setLanguage(QStringLiteral("ru_RU"));
    PageDevice *page = openPage();
    QVERIFY(page);
    QVERIFY(page->isVisible());
    QVERIFY(page->testAttribute(Qt::WA_DeleteOnClose));
    const QList<QPushButton *> buttons = page->pageButtons();
    const QStringList russian = {"Поиск устройств", "Качество сигнала", "Сигналы", "Спектр", "Ритмы",
                                 "Медитация", "Концентрация", "Настраиваемые алгоритмы", "Ментальные состояния"};
    QCOMPARE(buttons.size(), russian.size());
    // The mental-state page is built, but its button is hidden in this window.
    QCOMPARE(buttons.last(), page->mentalStatesButton());
    QVERIFY(buttons.last()->isHidden());
    // Buttons and stacked views share their index, so the last of the nine buttons belongs to view
    // 8. Tests below use this to go from a button's number to its page.
    QCOMPARE(page->stack()->indexOf(page->mentalStateView()), 8);
    for (int i = 0; i < buttons.size(); ++i) {
        QCOMPARE(buttons[i]->toolTip(), russian[i]);
        // Without a device just the search page can be reached.
        QCOMPARE(buttons[i]->isEnabled(), i == 0);
        QCOMPARE(buttons[i]->objectName(), QStringLiteral("devicePageButton"));
    }
    // The second window doesn't offer a button for opening another one.
    QVERIFY(!page->secondWindowButton()->isVisible());
    QCOMPARE(page->stack()->currentWidget(), static_cast<QWidget *>(page->deviceSearchView()));
    QVERIFY(buttons[0]->isChecked());
    QVERIFY(page->deviceSearchView()->animation()->isValid());
    QCOMPARE(page->deviceSearchView()->statusLabel()->text(), QStringLiteral("Начать поиск"));
    ViewsFixture::saveScreenshot(page, QStringLiteral("page-search-ru"));
    page->close();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->secondWindow(), 30000);

    LanguageContext::setLanguage(QStringLiteral("en_US"));
    page = openPage();
    QVERIFY(page);
    const QStringList english = {"Device search", "Signal quality", "Signals", "Spectrum", "Rhythms",
                                 "Meditation", "Concentration", "Custom algorithms", "Mental states"};
    const QList<QPushButton *> englishButtons = page->pageButtons();
    QCOMPARE(englishButtons.size(), english.size());
    for (int i = 0; i < englishButtons.size(); ++i)
        QCOMPARE(englishButtons[i]->toolTip(), english[i]);
}

void PageDeviceTest::generatorFoundStartedAndShown()
{
    LanguageContext::setLanguage(QStringLiteral("en_US"));
    PageDevice *page = openPage();
    QVERIFY(page);
    DeviceSearchWidget *search = page->deviceSearchView();
    search->searchButton()->click();
    // The search starts asynchronously, so the test waits for the engine before it looks at the
    // page's text and animation.
    QTRY_VERIFY_WITH_TIMEOUT(m_model->core()->isSearchingDevices(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(search->statusLabel()->text(), QStringLiteral("Searching for devices..."), 30000);
    QCOMPARE(search->animation()->state(), QMovie::Running);
    // A click during a search starts nothing new.
    QSignalSpy searches(m_model->core(), &CortexCore::deviceSearchStarted);
    search->searchButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!search->entries().isEmpty(), 30000);
    // The spy was made after the first search had begun, so a single signal here would mean that
    // the second click started another one.
    QCOMPARE(searches.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->core()->isSearchingDevices(), 30000);
    // Counting instead of stopping at the first match catches a device that is listed twice.
    int generators = 0;
    for (KorvantisDeviceButton *entry : search->entries())
        generators += entry->deviceName() == GeneratorVirtualDevice::deviceName;
    QCOMPARE(generators, 1);

    KorvantisDeviceButton *generator = nullptr;
    for (KorvantisDeviceButton *entry : search->entries())
        if (entry->deviceName() == GeneratorVirtualDevice::deviceName)
            generator = entry;
    // The notice covers the view from the start's first step until data flow.
    bool noticeWhileStarting = false;
    // The notice is looked at inside the signal because the start may be over by the time the
    // click returns. The lambda refers to local variables, so the connection is cut once the
    // device runs.
    const QMetaObject::Connection starting = connect(m_model->core(), &CortexCore::deviceStarting, this,
        [&] { noticeWhileStarting = search->connectingNotice()->isVisible(); });
    generator->mainButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_model->core()->isDeviceStarted(), 30000);
    disconnect(starting);
    QVERIFY(noticeWhileStarting);
    QTRY_COMPARE_WITH_TIMEOUT(page->stack()->currentWidget(), static_cast<QWidget *>(page->qualityView()), 30000);
    QVERIFY(!search->connectingNotice()->isVisible());
    for (QPushButton *button : page->pageButtons())
        QVERIFY(button->isEnabled());
    QVERIFY(!page->recordingPanel()->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(!page->generatorMenu()->isHidden(), 30000);
    // The search page is no longer the current one, so isVisible() would be false for its button.
    // isVisibleTo() asks whether the button would show if that page did.
    QVERIFY(search->stopButton()->isVisibleTo(search));
    QVERIFY(!search->nameFilter()->isEnabled());
    // Six is the generator's number of channels; the record and the spectrum are checked against
    // the same number.
    QCOMPARE(page->qualityView()->channels().size(), 6);
    // The running device's entry stays whatever the filter says.
    search->applyNameFilter(QStringLiteral("zzz"));
    QVERIFY(!generator->isHidden());
    search->applyNameFilter(QString());

    for (int i = 0; i < page->pageButtons().size(); ++i) {
        page->pageButtons()[i]->click();
        // Gives each page time to receive and draw some live data before its picture is taken.
        QTest::qWait(700);
        ViewsFixture::saveScreenshot(page, QStringLiteral("page-%1").arg(i + 1));
    }

    // The stop button starts a new search, which stops the device.
    QSignalSpy newSearch(m_model->core(), &CortexCore::deviceSearchStarted);
    search->stopButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(newSearch.count(), 1, 30000);
    // Once the device has stopped, the page returns to the search view by itself, which the next
    // check waits for.
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->core()->isDeviceStarted(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(page->stack()->currentWidget(), static_cast<QWidget *>(search), 30000);
}

void PageDeviceTest::recordingFromThePanel()
{
    PageDevice *page = openPage();
    startGenerator(page);
    EEGRecordingWidget *panel = page->recordingPanel();
    // Taken before the click, to tell this record's files from those that earlier runs left in the
    // data folder.
    const QDateTime before = QDateTime::currentDateTime();
    panel->recordButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(panel->recordStack()->currentWidget(), static_cast<QWidget *>(panel->stopButton()), 30000);
    // isHidden() is true for a widget hidden explicitly, so this checks that the panel itself has
    // brought out the pause buttons.
    QVERIFY(!panel->pauseStack()->isHidden());
    // The time shown counts up ("mm:ss" compares as text); a loaded machine may show a second late.
    QTRY_VERIFY_WITH_TIMEOUT(panel->stopButton()->text() >= QStringLiteral("00:02"), 30000);
    // Each click is followed by a wait for the other button, because the panel changes when the
    // engine's state does.
    panel->pauseButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(panel->pauseStack()->currentWidget(), static_cast<QWidget *>(panel->continueButton()), 30000);
    panel->continueButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(panel->pauseStack()->currentWidget(), static_cast<QWidget *>(panel->pauseButton()), 30000);
    // The pause's label lies at about 2 s of the record; the file keeps whole seconds only, so the
    // record goes on until the fourth is written and the label lies inside what a reader shows.
    QTRY_VERIFY_WITH_TIMEOUT(panel->stopButton()->text() >= QStringLiteral("00:04"), 30000);
    panel->stopButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(panel->recordStack()->currentWidget(), static_cast<QWidget *>(panel->recordButton()), 30000);
    // The text is cleared with the end of the record, so the next one doesn't begin with the old
    // length.
    QCOMPARE(panel->stopButton()->text(), QString());
    QVERIFY(panel->pauseStack()->isHidden());

    // Files named after the start time, with milliseconds.
    const QRegularExpression stamp(QStringLiteral("^\\d{4}\\.\\d{2}\\.\\d{2}-\\d{2}\\.\\d{2}\\.\\d{2}\\.\\d{3}"));
    // A file counts when its name begins with the time stamp and it was modified no earlier than a
    // second before the start. That second allows for file times coarser than the clock.
    QStringList written;
    for (const QFileInfo &file : QDir(m_model->dataFolder()).entryInfoList(QDir::Files))
        if (file.lastModified() >= before.addSecs(-1) && stamp.match(file.fileName()).hasMatch())
            written << file.fileName();
    QVERIFY2(!written.isEmpty(), qPrintable(QDir(m_model->dataFolder()).entryList().join(',')));
    // Compares down to the hour; the minutes and seconds of the name may already differ from the
    // time taken before the click.
    QVERIFY(written.first().startsWith(before.toString(QStringLiteral("yyyy.MM.dd-hh."))));

    QString edf;
    for (const QString &name : written)
        if (name.endsWith(QLatin1String(".edf")))
            edf = QDir(m_model->dataFolder()).filePath(name);
    QVERIFY2(!edf.isEmpty(), qPrintable(written.join(',')));
    // An independent reader opens the file, so an error made alike in the program's writing and
    // reading can't hide. It prints a JSON array, of which the first object belongs to this file.
    const auto result = TestSupport::runReference("edf_mne_read.py", {edf});
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const QJsonObject read = QJsonDocument::fromJson(result.out).array().at(0).toObject();
    QCOMPARE(read.value("ch_names").toArray().size(), 6);
    // The generator runs at 250 Hz, so the file has to state this rate; it is also the divisor
    // that turns samples into seconds below.
    QCOMPARE(read.value("sfreq").toDouble(), 250.0);
    // Two seconds and more before the pause, two after it (whole data records of the writer).
    const double seconds = read.value("n_times").toInt() / 250.0;
    // For example, 750 samples are 3 seconds and pass, while 250 samples are one second and fail.
    QVERIFY2(seconds >= 2.0, qPrintable(QString::number(seconds)));
    // One annotation beginning with PAUSED is enough; others may stand beside it.
    bool pausedLabel = false;
    for (const QJsonValue &annotation : read.value("annotations").toArray())
        pausedLabel |= annotation.toObject().value("description").toString().startsWith(QLatin1String("PAUSED"));
    QVERIFY2(pausedLabel, QJsonDocument(read.value("annotations").toArray()).toJson().constData());
}

void PageDeviceTest::filtersApplyOnlyOnApply()
{
    PageDevice page(m_model);
    // getFilters writes into its four arguments in the order low-pass, high-pass, then the two
    // band-stop values.
    float lpf = 0, hpf = 0, bsf = 0, bsf2 = 0;
    m_model->core()->getFilters(lpf, hpf, bsf, bsf2);
    const float before = lpf;
    // The test types 30, so it would prove nothing if the engine already filtered at 30.
    QVERIFY(before != 30.0f);
    // Typed into the panel's low-pass editor, which stores the setting at once.
    auto *box = qobject_cast<QDoubleSpinBox *>(page.signalView()->filters()->editor(1)->getWidgetInfo(0).view->getEditor());
    QVERIFY(box);
    // Selecting all makes the typed digits replace the old number; otherwise they would be
    // inserted into it.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("30"));
    QTRY_COMPARE_WITH_TIMEOUT(m_model->settings()->getLPF(), 30.0f, 30000);
    // Gives a queued reaction to the changed setting the chance to run, so that the unchanged
    // filter in the next check means something.
    QCoreApplication::processEvents();
    m_model->core()->getFilters(lpf, hpf, bsf, bsf2);
    QCOMPARE(lpf, before);
    page.signalView()->filters()->applyButton()->click();
    // The lambda is called anew on each poll and asks the engine again, as the filter may take
    // effect some time after the click.
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        m_model->core()->getFilters(lpf, hpf, bsf, bsf2);
        return lpf == 30.0f;
    }(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(ViewsFixture::settingsFileText().contains(QStringLiteral("<LPF>30</LPF>")), 30000);
    // Puts back both the setting and the engine's filter. sineTraceHeightFollowsTheFilters expects
    // a low-pass of 40 and would fail with 30 left over.
    m_model->settings()->setLPF(before);
    page.signalView()->filters()->applyButton()->click();
}

void PageDeviceTest::generatorMenuFollowsDevices()
{
    PageDevice *page = openPage();
    startGenerator(page);
    QTRY_VERIFY_WITH_TIMEOUT(!page->generatorMenu()->isHidden(), 30000);
    // Another device hides it; stopping leaves it as it is.
    DeviceInfo other;
    // A made-up device: the signal alone is emitted, so the generator goes on running while the
    // page believes that another device has started.
    other.name = QStringLiteral("Tavlix-6 A1");
    emit m_model->core()->deviceStartedInfo(other);
    QTRY_VERIFY_WITH_TIMEOUT(page->generatorMenu()->isHidden(), 30000);
    DeviceInfo generator;
    generator.name = GeneratorVirtualDevice::deviceName;
    emit m_model->core()->deviceStartedInfo(generator);
    QTRY_VERIFY_WITH_TIMEOUT(!page->generatorMenu()->isHidden(), 30000);
    emit m_model->core()->deviceStopped();
    // Nothing is expected to change, so there is no condition to wait for; one turn of the event
    // loop lets a queued reaction show itself.
    QCoreApplication::processEvents();
    QVERIFY(!page->generatorMenu()->isHidden());
}

void PageDeviceTest::reopenedPageOffersTheRunningGenerator()
{
    PageDevice *page = openPage();
    startGenerator(page);
    QTRY_VERIFY_WITH_TIMEOUT(!page->generatorMenu()->isHidden(), 30000);
    // Closing the page doesn't stop the device, so the new page finds it running.
    page->close();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->secondWindow(), 30000);
    PageDevice *reopened = openPage();
    QVERIFY(m_model->core()->isDeviceStarted());
    // No start signal comes for the new page. It has to learn from the engine, while it is being
    // built, which device is running.
    QVERIFY(!reopened->generatorMenu()->isHidden());
    QVERIFY(reopened->generatorMenu()->menuPanel()->findChild<PropertyListControl *>());
}

void PageDeviceTest::recordingFollowsTheEngine()
{
    PageDevice *page = openPage();
    startGenerator(page);
    EEGRecordingWidget *panel = page->recordingPanel();
    // The record starts in the engine, not by a click, so the panel can learn of it from the
    // engine alone.
    m_model->core()->startRecord(QString(), true);
    QTRY_COMPARE_WITH_TIMEOUT(panel->recordStack()->currentWidget(), static_cast<QWidget *>(panel->stopButton()), 30000);
    // A second has to be recorded before the pause, or the length shown below could be zero and
    // prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(panel->stopButton()->text() >= QStringLiteral("00:01"), 30000);
    m_model->core()->pauseRecord();
    // The window opened again during the pause, when no new length comes: its panel shows the
    // length so far at once.
    EEGRecordingWidget reopened(m_model);
    // No event is processed between building the panel and this check, so the text has to be set
    // during construction.
    QCOMPARE(reopened.stopButton()->text(), TextHelper::TimeToText(m_model->core()->currentRecordDuration(), false));
    QVERIFY(reopened.stopButton()->text() >= QStringLiteral("00:01"));
    m_model->core()->stopRecord();
    QTRY_COMPARE_WITH_TIMEOUT(panel->recordStack()->currentWidget(), static_cast<QWidget *>(panel->recordButton()), 30000);
}

// A refused start and a record the engine stopped by itself leave their reason beside the
// buttons, in the engine's words, until the next record starts.
void PageDeviceTest::panelSaysWhyThereIsNoRecord()
{
    PageDevice *page = openPage();
    startGenerator(page);
    EEGRecordingWidget *panel = page->recordingPanel();
    QVERIFY(panel->problemLabel()->isHidden());
    QTemporaryDir dir;
    // A folder that bears the name of the file to be written makes the start fail, without any
    // need for special permissions.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("blocked.edf")));
    m_model->core()->startRecord(dir.filePath(QStringLiteral("blocked")), true);
    // Called directly so that the panel takes in the refused start before the checks that follow
    // at once.
    panel->updateState();
    QVERIFY(!panel->problemLabel()->isHidden());
    // Just the beginning is compared, because the message goes on with a path that differs in each
    // run.
    QVERIFY2(panel->problemLabel()->text().startsWith(QStringLiteral("Record was not started: cannot write ")),
             qPrintable(panel->problemLabel()->text()));

    // This folder doesn't exist yet. The record starts all the same, which also clears the reason
    // left by the refused start.
    const QString folder = dir.filePath(QStringLiteral("gone"));
    m_model->core()->startRecord(folder + QStringLiteral("/rec"), true);
    QTRY_COMPARE_WITH_TIMEOUT(panel->recordStack()->currentWidget(), static_cast<QWidget *>(panel->stopButton()), 30000);
    QVERIFY(panel->problemLabel()->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(panel->stopButton()->text() >= QStringLiteral("00:01"), 30000);
    // The folder is removed from under a record that is already being written, so that the engine
    // ends it by itself.
    QVERIFY(QDir(folder).removeRecursively());
    QTRY_COMPARE_WITH_TIMEOUT(panel->recordStack()->currentWidget(), static_cast<QWidget *>(panel->recordButton()), 30000);
    // The panel's return to the record button and the reason are waited for separately, so neither
    // has to come first.
    QTRY_VERIFY_WITH_TIMEOUT(!panel->problemLabel()->isHidden(), 30000);
    QVERIFY2(panel->problemLabel()->text().startsWith(QStringLiteral("Record stopped: the record's folder %1 was removed").arg(folder)),
             qPrintable(panel->problemLabel()->text()));

    m_model->core()->startRecord(QString(), true);
    QTRY_VERIFY_WITH_TIMEOUT(panel->problemLabel()->isHidden(), 30000);
    m_model->core()->stopRecord();
    QTRY_COMPARE_WITH_TIMEOUT(panel->recordStack()->currentWidget(), static_cast<QWidget *>(panel->recordButton()), 30000);
    // A record that was stopped on request leaves no reason behind.
    QVERIFY(panel->problemLabel()->isHidden());
}

void PageDeviceTest::lengthTexts_data()
{
    QTest::addColumn<float>("seconds");
    QTest::addColumn<QString>("text");
    // 3725.4 s are one hour (3600), two minutes (120) and 5.4 s, of which the fraction is dropped.
    // The hours appear in this row alone; the shorter lengths have two parts.
    QTest::newRow("over an hour") << 3725.4f << "01:02:05";
    QTest::newRow("under a minute") << 59.0f << "00:59";
    QTest::newRow("zero") << 0.0f << "00:00";
}

void PageDeviceTest::lengthTexts()
{
    QFETCH(float, seconds);
    QFETCH(QString, text);
    EEGRecordingWidget panel(m_model);
    // The signal stands in for a running record. The stop button takes the text even though it
    // isn't the button on show.
    emit m_model->core()->recordDurationChanged(seconds);
    QTRY_COMPARE_WITH_TIMEOUT(panel.stopButton()->text(), text, 30000);
}

void PageDeviceTest::historyAndGoBack()
{
    // Without a running device the page starts on the search page; a new search stops the device.
    if (m_model->core()->isDeviceStarted())
        m_model->startDeviceSearch();
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->core()->isDeviceStarted(), 30000);
    PageDevice page(m_model);
    QList<QPushButton *> buttons = page.pageButtons();
    // Without a device the page leaves all buttons but the first disabled, and a disabled button
    // ignores click().
    for (QPushButton *button : buttons)
        button->setEnabled(true);
    // The stack made its first view (the search page, index 0) current, and construction showed it.
    QCOMPARE(page.history(), QList<int>({0}));
    // One action and the state expected right after it. The history holds the pages that were
    // left, not the current one.
    struct Step {
        int click; // page button to click, or -1 for goBack
        QList<int> history;
        int current;
        bool wentBack;
    };
    // A click appends the page being left unless it is already the last entry. From {0} on page 0
    // the first click on 2 adds nothing, the second adds 2 and the third nothing again; the click
    // on 3 leaves {0, 2}. Going back takes the last entry and shows it: first page 2, then page 0.
    const QList<Step> steps = {
        {2, {0}, 2, false},
        {2, {0, 2}, 2, false},
        {2, {0, 2}, 2, false},
        {3, {0, 2}, 3, false},
        {-1, {0}, 2, true},
        {-1, {}, 0, true},
    };
    for (const Step &step : steps) {
        if (step.click >= 0) {
            buttons[step.click]->click();
        } else {
            // Going back reports whether there was an entry to return to.
            QCOMPARE(page.goBack(), step.wentBack);
        }
        QCOMPARE(page.history(), step.history);
        QCOMPARE(page.stack()->currentIndex(), step.current);
        // The button has to follow the page when goBack changes it too, where no click has checked
        // it.
        QVERIFY(buttons[step.current]->isChecked());
    }
    // With an empty history the call returns false and the page stays.
    QVERIFY(!page.goBack());
    QCOMPARE(page.stack()->currentIndex(), 0);
    QVERIFY(page.history().isEmpty());
}

void PageDeviceTest::viewsPauseAndFilterChannelsTogether()
{
    PageDevice page(m_model);
    const QStringList names = {"O1", "T3", "Fp1"};
    for (DeviceHeaderedWidget *view : page.synchronisedViews())
        view->setChannels(names);
    const QList<DeviceHeaderedWidget *> inOrder{page.rhythmsView(), page.signalView(), page.spectrumView(),
                                                page.mentalStateView(), page.qualityView()};
    // The order is compared as well as the members.
    QCOMPARE(page.synchronisedViews(), inOrder);
    // A view announces its pause as its pause button does.
    emit page.signalView()->paused(true);
    // The quality and mental-state views have no pause; every other synchronised view follows.
    for (DeviceHeaderedWidget *view : page.synchronisedViews())
        QCOMPARE(view->isPaused(), view->isPausable());
    // The pause is ended from another view than the one that began it, so the views have to follow
    // whichever of them speaks.
    emit page.spectrumView()->paused(false);
    for (DeviceHeaderedWidget *view : page.synchronisedViews())
        QVERIFY(!view->isPaused());
    // T3 is left out in one view and has to disappear from all five, with the order of the rest
    // kept.
    page.qualityView()->setVisibleChannels({"O1", "Fp1"});
    for (DeviceHeaderedWidget *view : page.synchronisedViews())
        QCOMPARE(view->visibleChannels(), QStringList({"O1", "Fp1"}));
}

void PageDeviceTest::nameFilter()
{
    DeviceSearchWidget view(m_model);
    // A new view lists devices that the engine already knows, so the checks count from this
    // number.
    const int found = view.entries().size();
    for (const char *name : {"Abc", "xAB", "Tavlix-6", "Mind"}) {
        DeviceInfo info;
        info.name = QString::fromLatin1(name);
        view.addDevice(info);
    }
    // A device whose name is already listed gets no second entry: five calls add four entries.
    DeviceInfo twice;
    twice.name = QStringLiteral("Abc");
    view.addDevice(twice);
    QCOMPARE(view.entries().size(), found + 4);

    // The filter ignores case and matches anywhere in the name: "ab" finds Abc at the start and
    // xAB further in, but neither Tavlix-6 nor Mind.
    view.nameFilter()->setText(QStringLiteral("ab"));
    QStringList shown;
    for (KorvantisDeviceButton *entry : view.entries())
        if (!entry->isHidden())
            shown << entry->deviceName();
    // The running device's entry stays visible under any filter, and an earlier test may have left
    // a device running.
    if (m_model->core()->isDeviceStarted())
        shown.removeAll(m_model->core()->getCurrentDevice().name);
    QCOMPARE(shown, QStringList({"Abc", "xAB"}));
    view.nameFilter()->clear();
    for (KorvantisDeviceButton *entry : view.entries())
        QVERIFY(!entry->isHidden());
}

void PageDeviceTest::deviceStopDisablesButtons()
{
    PageDevice *page = openPage();
    startGenerator(page);
    // Moves away from the page shown after the start, so that the later change to the search page
    // can be told from no change.
    page->pageButtons()[2]->click();
    emit m_model->core()->deviceStopped();
    // At once: buttons off and panel hidden; the page changes only after the event loop turns.
    for (int i = 1; i < page->pageButtons().size(); ++i)
        QVERIFY(!page->pageButtons()[i]->isEnabled());
    QVERIFY(page->recordingPanel()->isHidden());
    // No event has been processed since the signal, so the old page still has to be there.
    QCOMPARE(page->stack()->currentIndex(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(page->stack()->currentWidget(), static_cast<QWidget *>(page->deviceSearchView()), 30000);
    // The engine's device has been running all along; this signal just brings the page back into
    // the started state for the second half.
    emit m_model->core()->deviceStarted();
    QTRY_COMPARE_WITH_TIMEOUT(page->stack()->currentWidget(), static_cast<QWidget *>(page->qualityView()), 30000);
    QVERIFY(page->pageButtons()[1]->isEnabled());
    QVERIFY(!page->recordingPanel()->isHidden());

    // A lost device turns the buttons off at once too, and leaves the page where it is.
    page->pageButtons()[3]->click();
    emit m_model->core()->deviceLost(m_model->core()->getCurrentDevice());
    for (int i = 1; i < page->pageButtons().size(); ++i)
        QVERIFY(!page->pageButtons()[i]->isEnabled());
    QVERIFY(page->recordingPanel()->isHidden());
    // Lets queued work run first: after a stop it would change the page now, after a loss it must
    // not.
    QCoreApplication::processEvents();
    QCOMPARE(page->stack()->currentIndex(), 3);
}

void PageDeviceTest::closingDeletesThePage()
{
    // The pointer turns null when the page is destroyed, so it can be asked afterwards without
    // touching freed memory.
    QPointer<PageDevice> first = openPage();
    QVERIFY(first);
    first->close();
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 30000);
    QVERIFY(!m_window->secondWindow());
    // Engine signals after the close reach nothing of the old page.
    emit m_model->core()->deviceStopped();
    // A connection that outlived the page would show itself here or in the event loop's next turn.
    emit m_model->core()->deviceStarting();
    QCoreApplication::processEvents();
    PageDevice *second = openPage();
    QVERIFY(second);
    QVERIFY(second != first.data());
    // Goes through a whole start, so that the new page is shown to be connected and not just
    // created.
    startGenerator(second);
    QVERIFY(second->pageButtons()[3]->isEnabled());
}

// Rows whose tallest bar is the bin of 10 Hz.
static int rowsPeakingAt10Hz(SpectrumViewerWidget *view)
{
    // The distance between two bins in Hz, which turns a bin's index into its frequency.
    const float step = view->frequencyStep();
    int rows = 0;
    for (const QVector<float> &row : view->spectra()) {
        // Rows without enough bins, and a step not yet known, count as no peak, so a caller who
        // polls simply waits on.
        if (row.size() < 3 || step <= 0)
            continue;
        // The search begins at bin 1 because bin 0 is the constant part of the signal. The result
        // is still counted from bin 0.
        const int peak = int(std::max_element(row.begin() + 1, row.end()) - row.begin());
        // The peak may lie half a bin away from 10 Hz. With a step of 0.5 Hz, bin 20 is exact and
        // passes, while bin 21 is 10.5 Hz and doesn't.
        rows += qAbs(peak * step - 10.0f) <= step / 2;
    }
    return rows;
}

void PageDeviceTest::sineShowsInSpectrumAndRhythms()
{
    PageDevice *page = openPage();
    startGenerator(page);
    page->pageButtons()[3]->click();
    // Polls until each of the six channels has its peak there; early spectra can still lack data.
    QTRY_COMPARE_WITH_TIMEOUT(rowsPeakingAt10Hz(page->spectrumView()), 6, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!page->rhythmsView()->rhythms().isEmpty(), 30000);
    for (const auto &rhythms : page->rhythmsView()->rhythms()) {
        const float alpha = rhythms.value(QStringLiteral("alpha"));
        // The sine's frequency lies in the alpha band, so each other rhythm has to be smaller in
        // every channel.
        for (const QString &key : RhythmsViewer::rhythmKeys())
            QVERIFY2(key == QLatin1String("alpha") || rhythms.value(key) < alpha, qPrintable(key));
    }
    ViewsFixture::saveScreenshot(page, QStringLiteral("spectrum-sine"));

    // The generator menu edits these settings; the running generator takes them at once.
    auto *editor = page->generatorMenu()->menuPanel()->findChild<PropertyListControl *>();
    QVERIFY(editor);
    // These settings aren't offered while the generator runs.
    for (const char *hidden : {"GeneratorSamplingRate", "GeneratorChannelNames", "EDFPath"})
        QVERIFY2(editor->getWidgetInfo(QString::fromLatin1(hidden)).view->isHidden(), hidden);
    auto *type = qobject_cast<QComboBox *>(editor->getWidgetInfo(QStringLiteral("SignalType")).view->getEditor());
    QVERIFY(type);
    QVERIFY(!type->isHidden());
    // The entry is found by its enum value, so the test depends neither on the order nor on the
    // language of the list.
    type->setCurrentIndex(type->findData(int(GeneratorSignal::GeneratorType::Random)));
    VirtualDevicesSettings *generator = m_model->settings()->virtualDevicesSettings();
    QCOMPARE(generator->getSignalType(), GeneratorSignal::GeneratorType::Random);
    // Random data can peak at 10 Hz by chance, so up to two of the six rows are allowed. cleanup()
    // sets the sine again for the tests that follow.
    QTRY_VERIFY_WITH_TIMEOUT(rowsPeakingAt10Hz(page->spectrumView()) <= 2, 30000);
    ViewsFixture::saveScreenshot(page, QStringLiteral("spectrum-random"));
}

// The rows between the highest and the lowest pixel of a trace row (its band around the baseline)
// in the columns [from, to); the pixels of an antialiased line count from half coverage.
static int traceHeight(const QImage &trace, float baseline, float rowHeight, int from, int to)
{
    // The starting values lie outside the image on opposite sides, so the first pixel found sets
    // both.
    int top = trace.height();
    int bottom = -1;
    // The band is half a row to each side of the baseline, cut to the image. A baseline of 100
    // with a row height of 60 gives the rows 70 to 129, which keeps the neighbouring traces out.
    const int first = qMax(0, int(baseline - rowHeight / 2));
    const int last = qMin(trace.height(), int(baseline + rowHeight / 2));
    for (int y = first; y < last; ++y) {
        for (int x = qMax(0, from); x < qMin(to, trace.width()); ++x) {
            if (qAlpha(trace.pixel(x, y)) >= 128) {
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    // A band without a trace gives -1. Otherwise the result is the distance between the two
    // pixels: from 80 to 120 it is 40.
    return bottom < 0 ? -1 : bottom - top;
}

void PageDeviceTest::sineTraceHeightFollowsTheFilters()
{
    // At 5 uV/mm the sine fills most of a row.
    m_model->settings()->setVisualYScale(5.0);
    PageDevice *page = openPage();
    startGenerator(page);
    page->pageButtons()[2]->click();
    CortexCore *core = m_model->core();
    float lpf = 0, hpf = 0, bsf = 0, bsf2 = 0;
    core->getFilters(lpf, hpf, bsf, bsf2);
    // A precondition, with the values in the order high-pass, low-pass, band-stops. It fails when
    // an earlier test has left other filters behind.
    QCOMPARE(QVector<float>({hpf, lpf, bsf, bsf2}), QVector<float>({2.0f, 40.0f, 50.0f, 0.0f}));
    const double scale = m_model->settings()->getVisualYScale();
    // The expected height is calculated outside the program from the sampling rate, the sine, the
    // filters, the screen's resolution and the scale. The resolution is passed with ten digits
    // because the usual six would round it.
    const auto reference = TestSupport::runReference(
        "trace_height.py", {"250", "10", QString::number(double(SineAmplitude)), QString::number(double(hpf)),
                            QString::number(core->getHPFOrder()), QString::number(double(lpf)),
                            QString::number(core->getLPFOrder()), QString::number(double(bsf)),
                            QString::number(double(bsf2)), QString::number(double(CortexCore::NotchBandwidthHz)),
                            QString::number(ViewsFixture::screenDpi(), 'g', 10), QString::number(scale)});
    QVERIFY2(reference.exitCode == 0, reference.err.constData());
    const double expected = QJsonDocument::fromJson(reference.out).object().value("pixels").toDouble();
    // A trace this tall makes the two pixels of tolerance below a small part of the height.
    QVERIFY2(expected > 50, qPrintable(QString::number(expected)));

    // The high-pass filter's answer to the start has died away after a few seconds of data (counted,
    // however long a loaded machine takes to deliver them); the last second drawn behind the cursor
    // is measured.
    qint64 samples = 0;
    const QMetaObject::Connection counting =
        connect(core, &CortexCore::newDataByChannel, this, [&samples](const ChannelDataVector &block) {
            // A block holds one vector per channel, so the first one's length is the number of
            // samples in time; adding up all channels would count each moment six times.
            samples += block.isEmpty() ? 0 : block.first().size();
        });
    // 4 * 250 samples are four seconds of signal.
    QTRY_VERIFY_WITH_TIMEOUT(samples >= 4 * 250, 120000);
    disconnect(counting);
    SignalGraphic *graphic = page->signalView()->graphic();
    // The width of one second on the screen. It holds ten periods of the sine, so the columns
    // measured contain both peaks and troughs.
    const int second = int(250 * graphic->pixelsPerSample());
    QVector<int> heights;
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        const int cursor = int(graphic->cursor());
        // After the cursor has jumped back to the left edge there is less than a second behind it,
        // so the test waits until it has moved on. The two extra pixels keep the range inside the
        // image.
        if (cursor < second + 2)
            return false;
        const QImage trace = graphic->traceImage();
        // The lambda may run several times, and each run starts with an empty list.
        heights.clear();
        for (float baseline : graphic->baselines())
            heights << traceHeight(trace, baseline, graphic->rowHeight(), cursor - second, cursor - 1);
        return true;
    }(), 15000);
    ViewsFixture::saveScreenshot(page, QStringLiteral("signals-sine"));
    QCOMPARE(heights.size(), 6);
    // An empty band comes back as -1 and fails here too, as the expected height is above 50.
    for (int height : qAsConst(heights))
        QVERIFY2(qAbs(height - expected) <= 2.0,
                 qPrintable(QStringLiteral("%1 px drawn, %2 px expected").arg(height).arg(expected)));
}

// The number after the name in the custom page's value table.
static double customValue(CustomRhythmsWidget *view, const QString &name)
{
    // The label holds an HTML table. Turned into plain text and split at white space, it becomes a
    // flat list in which a name is followed by its value.
    QTextDocument document;
    document.setHtml(view->valueLabel()->text());
    const QStringList cells = document.toPlainText().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const int at = cells.indexOf(name);
    // Gives -1 while the table lacks the name or the number after it, so that the callers' checks
    // for a positive value go on waiting.
    return at >= 0 && at + 1 < cells.size() ? cells.at(at + 1).toDouble() : -1;
}

void PageDeviceTest::gaugeAndCustomPagesUpdate()
{
    KorvantisSettings *settings = m_model->settings();
    // One JSON object per line, set before the page is opened. Both look at the same electrode, so
    // their values can be compared directly.
    settings->setCustomAlgorithms(QStringLiteral(
        "{\"name\":\"AlphaO1\",\"type\":\"Rhythm\",\"frequencyLow\":8,\"frequencyHigh\":12,\"color\":\"#b7d107\","
        "\"channels\":\"O1\",\"mode\":\"Average\"}\n"
        "{\"name\":\"BetaO1\",\"type\":\"Rhythm\",\"frequencyLow\":18,\"frequencyHigh\":25,\"color\":\"#a11cdf\","
        "\"channels\":\"O1\",\"mode\":\"Average\"}"));
    PageDevice *page = openPage();
    // A fresh page's gauges hold empty histories of a fixed length; every result shifts them.
    const QVector<float> empty = page->meditationView()->rawHistory();
    // Compared with a list of the full length, so this checks both the length and the zeros.
    QCOMPARE(empty, QVector<float>(GaugeViewer::HistoryLength, 0.0f));
    startGenerator(page);
    for (GaugeViewer *gauge : {page->meditationView(), page->concentrationView()}) {
        page->pageButton(gauge)->click();
        // A change in either history shows that a result has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(gauge->rawHistory() != empty || gauge->topHistory() != empty, 30000);
        // The number on the gauge is the newest smoothed value, not the raw one.
        QCOMPARE(gauge->shownValue(), gauge->smoothedHistory().last());
        ViewsFixture::saveScreenshot(page, gauge == page->meditationView() ? QStringLiteral("gauge-meditation")
                                                                           : QStringLiteral("gauge-concentration"));
    }
    // The meditation index follows the alpha band of O1 and O2, where the whole sine lies.
    QTRY_VERIFY_WITH_TIMEOUT(page->meditationView()->rawHistory().last() > 90, 30000);
    // Waited for separately, because the smoothed value can lag behind the raw one.
    QTRY_VERIFY_WITH_TIMEOUT(page->meditationView()->shownValue() > 90, 30000);
    CustomRhythmsWidget *custom = page->customView();
    page->pageButton(custom)->click();
    // The 10 Hz sine puts O1's power in its alpha band, none in beta.
    QTRY_VERIFY_WITH_TIMEOUT(customValue(custom, QStringLiteral("AlphaO1")) > 0, 30000);
    // A factor of ten leaves room for the little power that spreads from the sine into other
    // bands.
    QTRY_VERIFY_WITH_TIMEOUT(customValue(custom, QStringLiteral("AlphaO1")) > 10 * customValue(custom, QStringLiteral("BetaO1")),
                             15000);
    ViewsFixture::saveScreenshot(page, QStringLiteral("custom-values"));
}

void PageDeviceTest::simulatedHeadsetHidesTheGeneratorMenu()
{
    PageDevice *page = openPage();
    startGenerator(page);
    QTRY_VERIFY_WITH_TIMEOUT(!page->generatorMenu()->isHidden(), 30000);
    // The new search also stops the generator that was just started.
    KorvantisDeviceButton *headset = searchFor(page, HeadsetName);
    QVERIFY(headset);
    // Its start runs the event loop until the headset streams, so the click comes from the loop.
    QTimer::singleShot(0, headset->mainButton(), &QPushButton::click);
    // The name is checked along with the state, since a running device alone could still be the
    // old one.
    QTRY_VERIFY_WITH_TIMEOUT(m_model->core()->isDeviceStarted() && m_model->core()->getCurrentDevice().name == HeadsetName,
                             30000);
    QTRY_VERIFY_WITH_TIMEOUT(page->generatorMenu()->isHidden(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(page->stack()->currentWidget(), static_cast<QWidget *>(page->qualityView()), 30000);
    ViewsFixture::saveScreenshot(page, QStringLiteral("quality-headset"));
    m_model->startDeviceSearch();
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->core()->isDeviceStarted(), 30000);
    QCoreApplication::processEvents();
    // The stop must not bring the menu back: it follows the device started last, which was the
    // headset.
    QVERIFY(page->generatorMenu()->isHidden());
}

// The API starts a found device while another runs: the list then shows the new one alone.
void PageDeviceTest::deviceStartedInPlaceOfAnotherShowsItsEntry()
{
    PageDevice *page = openPage();
    // The headset's entry is kept and watched through both starts, so no new search may come in
    // between, as that would delete it.
    KorvantisDeviceButton *headset = searchFor(page, HeadsetName);
    QVERIFY(headset);
    KorvantisDeviceButton *generator = nullptr;
    for (KorvantisDeviceButton *entry : page->deviceSearchView()->entries())
        if (entry->deviceName() == GeneratorVirtualDevice::deviceName)
            generator = entry;
    QVERIFY(generator);
    generator->mainButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_model->core()->isDeviceStarted(), 30000);
    // While a device runs, the list hides the entries of the others without deleting them, which
    // is what lets the headset's come back below.
    QTRY_VERIFY_WITH_TIMEOUT(headset->isHidden() && !generator->isHidden(), 30000);

    DeviceInfo headsetInfo;
    // Starting takes the engine's own description of the device, so it is looked up among the
    // devices found and not made up from the name.
    for (const DeviceInfo &found : m_model->core()->getFoundDevices())
        if (found.name == HeadsetName)
            headsetInfo = found;
    QCOMPARE(headsetInfo.name, HeadsetName);
    // Goes past the list, which therefore has to learn of the change from the engine.
    m_model->startDevice(headsetInfo, {}, -1);
    QTRY_VERIFY_WITH_TIMEOUT(m_model->core()->isDeviceStarted() && m_model->core()->getCurrentDevice().name == HeadsetName,
                             30000);
    QTRY_VERIFY_WITH_TIMEOUT(!headset->isHidden() && generator->isHidden(), 30000);
    m_model->startDeviceSearch();
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->core()->isDeviceStarted(), 30000);
}

void PageDeviceTest::silentHeadsetLeavesTheNoticeTenSeconds()
{
    PageDevice *page = openPage();
    KorvantisDeviceButton *silent = searchFor(page, SilentHeadsetName);
    QVERIFY(silent);
    QLabel *notice = page->deviceSearchView()->connectingNotice();
    // The start waits for the headset's answer inside the click, running the event loop meanwhile:
    // the notice is looked at from timers inside that loop, and a new search ends the start.
    struct Seen {
        // The starting values are the failing ones: if a look doesn't take place, early and
        // afterNine stay false and afterEleven stays true.
        bool early = false;
        bool afterNine = false;
        bool afterEleven = true;
        bool done = false;
    };
    // Shared with the timers, which may still be pending when the test returns early after a
    // failure.
    auto seen = std::make_shared<Seen>();
    // The looks are timed from the click itself, however late a loaded machine runs it.
    QTimer::singleShot(0, silent->mainButton(), [this, seen, notice, button = silent->mainButton()] {
        // The notice is the timer's context object, so the look is dropped if the label is deleted
        // first.
        QTimer::singleShot(500, notice, [seen, notice] { seen->early = notice->isVisible(); });
        // Precise timers: a coarse one may fire 5 % early, as the notice's own 10-second timer may.
        QTimer::singleShot(9000, Qt::PreciseTimer, notice, [seen, notice] { seen->afterNine = notice->isVisible(); });
        // The looks at nine and eleven seconds enclose the ten-second limit with a second to spare
        // on either side.
        QTimer::singleShot(11000, Qt::PreciseTimer, notice, [this, seen, notice] {
            seen->afterEleven = notice->isVisible();
            m_model->startDeviceSearch();
            // Set after the search has been asked for, so the test doesn't check the results
            // before the start is being ended.
            seen->done = true;
        });
        // Comes after the timers have been set, because the click doesn't return until the start
        // is over.
        button->click();
    });
    // The search deletes the entry, so the test watches it through a pointer that turns null.
    const QPointer<KorvantisDeviceButton> entry(silent);
    QTRY_VERIFY_WITH_TIMEOUT(seen->done, 30000);
    // The new search deleted the entry while its click was still starting the headset.
    QTRY_VERIFY_WITH_TIMEOUT(entry.isNull(), 30000);
    QVERIFY(seen->early);
    QVERIFY(seen->afterNine);
    QVERIFY(!seen->afterEleven);
    QVERIFY(!m_model->core()->isDeviceStarted());
}

void PageDeviceTest::newSearchEmptiesTheList()
{
    // A view of its own, without a page around it. The made-up device is known to this list but
    // not to the engine, so a new search can't find it again.
    DeviceSearchWidget view(m_model);
    DeviceInfo madeUp;
    madeUp.name = QStringLiteral("Abc");
    view.addDevice(madeUp);
    // What the list holds when the search's first result reaches it.
    QStringList atFirstResult;
    bool first = true;
    // The connection is queued, so the lambda runs after the engine has returned from the signal
    // and the view, connected earlier, has had its turn with the first device.
    connect(m_model->core(), &CortexCore::deviceFound, &view, [&] {
        if (!first)
            return;
        first = false;
        for (KorvantisDeviceButton *entry : view.entries())
            atFirstResult << entry->deviceName();
    }, Qt::QueuedConnection);
    m_model->startDeviceSearch();
    QTRY_VERIFY_WITH_TIMEOUT(!first, 30000);
    // Just the first device is listed: the old entries were removed before it was added, not at
    // the end of the search.
    QCOMPARE(atFirstResult.size(), 1);
    QVERIFY(!atFirstResult.contains(QStringLiteral("Abc")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->core()->isSearchingDevices(), 30000);
    QStringList listed;
    for (KorvantisDeviceButton *entry : view.entries())
        listed << entry->deviceName();
    QVERIFY(!listed.contains(QStringLiteral("Abc")));
    QVERIFY(listed.contains(GeneratorVirtualDevice::deviceName));
    QVERIFY(listed.contains(HeadsetName));
    // removeDuplicates returns how many it took out, so zero means that each name is listed once.
    QCOMPARE(listed.removeDuplicates(), 0);
}

void PageDeviceTest::connectingNoticeEndsAfterTenSeconds()
{
    DeviceSearchWidget view(m_model);
    view.resize(600, 400);
    view.show();
    // A device that starts connecting and never delivers data.
    QElapsedTimer shown;
    // Started before the signal, so the time measured can't come out shorter than the time the
    // notice was shown.
    shown.start();
    emit m_model->core()->deviceStarting();
    // No event is processed in between, so the notice has to appear within the signal itself.
    QVERIFY(view.connectingNotice()->isVisible());
    // However late a loaded machine lets the timer fire, never early (a coarse timer's 5 % aside).
    QTRY_VERIFY_WITH_TIMEOUT(!view.connectingNotice()->isVisible(), 60000);
    // Ten seconds less the 5 % of a coarse timer are 9500 ms.
    QVERIFY2(shown.elapsed() >= 9500, qPrintable(QString::number(shown.elapsed())));
    // Data ends it at once.
    emit m_model->core()->deviceStarting();
    QVERIFY(view.connectingNotice()->isVisible());
    emit m_model->core()->deviceStarted();
    // This too is checked without a turn of the event loop. The ten-second timer has just been
    // started again, so it can't be what hides the notice.
    QVERIFY(!view.connectingNotice()->isVisible());
}

// Widgets and screenshots need a full GUI application, so this main creates one.
QTEST_MAIN(PageDeviceTest)
#include "tst_page_device.moc"
