#include <QDir>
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
#include <QtTest>

#include "../desktopviews/ViewsFixture.h"
#include "SecondWindowFixture.h"
#include "common/TestSupport.h"
#include "desktop/views/DataFiltersWidget.h"
#include "app/windows/BaseKorvantisMainWindow.h"
#include "desktop/kit/MenuButton.h"
#include "desktop/views/DeviceSearchWidget.h"
#include "desktop/views/EEGRecordingWidget.h"
#include "desktop/views/HeadQualityWidget.h"
#include "desktop/views/KorvantisDeviceButton.h"
#include "desktop/views/MentalStateWidget.h"
#include "desktop/views/PageDevice.h"
#include "desktop/views/RhythmsViewer.h"
#include "desktop/views/SignalViewerWidget.h"
#include "desktop/views/SpectrumViewerWidget.h"
#include "devices/virtual/VirtualDevicesSettings.h"

// The second data window on the real model and main window, with the signal generator as device.
class PageDeviceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void ctrlF1OpensSearchPage();
    void generatorFoundStartedAndShown();
    void recordingFromThePanel();
    void recordingFollowsTheEngine();
    void filtersApplyOnlyOnApply();
    void generatorMenuFollowsDevices();
    void sineShowsInSpectrumAndRhythms();
    void connectingNoticeEndsAfterTenSeconds();
    void lengthTexts_data();
    void lengthTexts();
    void historyAndGoBack();
    void viewsPauseAndFilterChannelsTogether();
    void nameFilter();
    void deviceStopDisablesButtons();
    void closingDeletesThePage();

private:
    PageDevice *openPage();
    void startGenerator(PageDevice *page);

    KorvantisModel *m_model = nullptr;
    BaseKorvantisMainWindow *m_window = nullptr;
};

void PageDeviceTest::initTestCase()
{
    m_model = SecondWindowFixture::makeModelWithGenerator();
    m_window = SecondWindowFixture::showMainWindow(m_model);
}

void PageDeviceTest::cleanup()
{
    if (m_model->core()->isRecording())
        m_model->core()->stopRecord();
    if (QWidget *page = m_window->secondWindow())
        page->close();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->secondWindow(), 5000);
}

PageDevice *PageDeviceTest::openPage()
{
    return SecondWindowFixture::openPage(m_window);
}

void PageDeviceTest::startGenerator(PageDevice *page)
{
    QVERIFY(SecondWindowFixture::startGenerator(m_model, page));
}

void PageDeviceTest::ctrlF1OpensSearchPage()
{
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
    QCOMPARE(page->stack()->indexOf(page->mentalStateView()), 8);
    for (int i = 0; i < buttons.size(); ++i) {
        QCOMPARE(buttons[i]->toolTip(), russian[i]);
        QCOMPARE(buttons[i]->isEnabled(), i == 0);
        QCOMPARE(buttons[i]->objectName(), QStringLiteral("devicePageButton"));
    }
    QVERIFY(!page->secondWindowButton()->isVisible());
    QCOMPARE(page->stack()->currentWidget(), static_cast<QWidget *>(page->deviceSearchView()));
    QVERIFY(buttons[0]->isChecked());
    QVERIFY(page->deviceSearchView()->animation()->isValid());
    QCOMPARE(page->deviceSearchView()->statusLabel()->text(), QStringLiteral("Начать поиск"));
    ViewsFixture::saveScreenshot(page, QStringLiteral("page-search-ru"));
    page->close();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->secondWindow(), 5000);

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
    QTRY_VERIFY_WITH_TIMEOUT(m_model->core()->isSearchingDevices(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(search->statusLabel()->text(), QStringLiteral("Searching for devices..."), 5000);
    QCOMPARE(search->animation()->state(), QMovie::Running);
    // A click during a search starts nothing new.
    QSignalSpy searches(m_model->core(), &CortexCore::deviceSearchStarted);
    search->searchButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!search->entries().isEmpty(), 15000);
    QCOMPARE(searches.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->core()->isSearchingDevices(), 30000);
    int generators = 0;
    for (KorvantisDeviceButton *entry : search->entries())
        generators += entry->deviceName() == QLatin1String("GeneratorDevice");
    QCOMPARE(generators, 1);

    KorvantisDeviceButton *generator = nullptr;
    for (KorvantisDeviceButton *entry : search->entries())
        if (entry->deviceName() == QLatin1String("GeneratorDevice"))
            generator = entry;
    QSignalSpy starting(m_model->core(), &CortexCore::deviceStarting);
    generator->mainButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(starting.count() > 0 || m_model->core()->isDeviceStarted(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(m_model->core()->isDeviceStarted(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(page->stack()->currentWidget(), static_cast<QWidget *>(page->qualityView()), 5000);
    QVERIFY(!search->connectingNotice()->isVisible());
    for (QPushButton *button : page->pageButtons())
        QVERIFY(button->isEnabled());
    QVERIFY(!page->recordingPanel()->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(!page->generatorMenu()->isHidden(), 5000);
    QVERIFY(search->stopButton()->isVisibleTo(search));
    QVERIFY(!search->nameFilter()->isEnabled());
    QCOMPARE(page->qualityView()->channels().size(), 6);
    // The running device's entry stays whatever the filter says.
    search->applyNameFilter(QStringLiteral("zzz"));
    QVERIFY(!generator->isHidden());
    search->applyNameFilter(QString());

    for (int i = 0; i < page->pageButtons().size(); ++i) {
        page->pageButtons()[i]->click();
        QTest::qWait(700);
        ViewsFixture::saveScreenshot(page, QStringLiteral("page-%1").arg(i + 1));
    }
}

void PageDeviceTest::recordingFromThePanel()
{
    PageDevice *page = openPage();
    startGenerator(page);
    EEGRecordingWidget *panel = page->recordingPanel();
    const QDateTime before = QDateTime::currentDateTime();
    panel->recordButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(panel->recordStack()->currentWidget(), static_cast<QWidget *>(panel->stopButton()), 5000);
    QVERIFY(!panel->pauseStack()->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(panel->stopButton()->text(), QStringLiteral("00:01"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(panel->stopButton()->text(), QStringLiteral("00:02"), 5000);
    panel->pauseButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(panel->pauseStack()->currentWidget(), static_cast<QWidget *>(panel->continueButton()), 5000);
    panel->continueButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(panel->pauseStack()->currentWidget(), static_cast<QWidget *>(panel->pauseButton()), 5000);
    QTest::qWait(1000);
    panel->stopButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(panel->recordStack()->currentWidget(), static_cast<QWidget *>(panel->recordButton()), 5000);
    QCOMPARE(panel->stopButton()->text(), QString());
    QVERIFY(panel->pauseStack()->isHidden());

    // Files named after the start time, with milliseconds.
    const QRegularExpression stamp(QStringLiteral("^\\d{4}\\.\\d{2}\\.\\d{2}-\\d{2}\\.\\d{2}\\.\\d{2}\\.\\d{3}"));
    QStringList written;
    for (const QFileInfo &file : QDir(m_model->dataFolder()).entryInfoList(QDir::Files))
        if (file.lastModified() >= before.addSecs(-1) && stamp.match(file.fileName()).hasMatch())
            written << file.fileName();
    QVERIFY2(!written.isEmpty(), qPrintable(QDir(m_model->dataFolder()).entryList().join(',')));
    QVERIFY(written.first().startsWith(before.toString(QStringLiteral("yyyy.MM.dd-hh."))));

    QString edf;
    for (const QString &name : written)
        if (name.endsWith(QLatin1String(".edf")))
            edf = QDir(m_model->dataFolder()).filePath(name);
    QVERIFY2(!edf.isEmpty(), qPrintable(written.join(',')));
    const auto result = TestSupport::runReference("edf_mne_read.py", {edf});
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const QJsonObject read = QJsonDocument::fromJson(result.out).array().at(0).toObject();
    QCOMPARE(read.value("ch_names").toArray().size(), 6);
    QCOMPARE(read.value("sfreq").toDouble(), 250.0);
    // Two seconds and more before the pause, one after it (whole data records of the writer).
    const double seconds = read.value("n_times").toInt() / 250.0;
    QVERIFY2(seconds >= 2.0 && seconds <= 6.0, qPrintable(QString::number(seconds)));
    bool pausedLabel = false;
    for (const QJsonValue &annotation : read.value("annotations").toArray())
        pausedLabel |= annotation.toObject().value("description").toString().startsWith(QLatin1String("PAUSED"));
    QVERIFY(pausedLabel);
}

void PageDeviceTest::filtersApplyOnlyOnApply()
{
    PageDevice page(m_model);
    float lpf = 0, hpf = 0, bsf = 0, bsf2 = 0;
    m_model->core()->getFilters(lpf, hpf, bsf, bsf2);
    const float before = lpf;
    QVERIFY(before != 30.0f);
    m_model->settings()->setLPF(30.0f);
    QCoreApplication::processEvents();
    m_model->core()->getFilters(lpf, hpf, bsf, bsf2);
    QCOMPARE(lpf, before);
    page.signalView()->filters()->applyButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        m_model->core()->getFilters(lpf, hpf, bsf, bsf2);
        return lpf == 30.0f;
    }(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(ViewsFixture::settingsFileText().contains(QStringLiteral("<LPF>30</LPF>")), 5000);
    m_model->settings()->setLPF(before);
    page.signalView()->filters()->applyButton()->click();
}

void PageDeviceTest::generatorMenuFollowsDevices()
{
    PageDevice *page = openPage();
    startGenerator(page);
    QTRY_VERIFY_WITH_TIMEOUT(!page->generatorMenu()->isHidden(), 5000);
    // Another device hides it; stopping leaves it as it is.
    DeviceInfo other;
    other.name = QStringLiteral("Tavlix-6 A1");
    emit m_model->core()->deviceStartedInfo(other);
    QTRY_VERIFY_WITH_TIMEOUT(page->generatorMenu()->isHidden(), 2000);
    DeviceInfo generator;
    generator.name = QStringLiteral("GeneratorDevice");
    emit m_model->core()->deviceStartedInfo(generator);
    QTRY_VERIFY_WITH_TIMEOUT(!page->generatorMenu()->isHidden(), 2000);
    emit m_model->core()->deviceStopped();
    QCoreApplication::processEvents();
    QVERIFY(!page->generatorMenu()->isHidden());
}

void PageDeviceTest::recordingFollowsTheEngine()
{
    PageDevice *page = openPage();
    startGenerator(page);
    EEGRecordingWidget *panel = page->recordingPanel();
    m_model->core()->startRecord(QString(), true);
    QTRY_COMPARE_WITH_TIMEOUT(panel->recordStack()->currentWidget(), static_cast<QWidget *>(panel->stopButton()), 5000);
    m_model->core()->stopRecord();
    QTRY_COMPARE_WITH_TIMEOUT(panel->recordStack()->currentWidget(), static_cast<QWidget *>(panel->recordButton()), 5000);
}

void PageDeviceTest::lengthTexts_data()
{
    QTest::addColumn<float>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("over an hour") << 3725.4f << "01:02:05";
    QTest::newRow("under a minute") << 59.0f << "00:59";
    QTest::newRow("zero") << 0.0f << "00:00";
}

void PageDeviceTest::lengthTexts()
{
    QFETCH(float, seconds);
    QFETCH(QString, text);
    EEGRecordingWidget panel(m_model);
    emit m_model->core()->recordDurationChanged(seconds);
    QTRY_COMPARE_WITH_TIMEOUT(panel.stopButton()->text(), text, 2000);
}

void PageDeviceTest::historyAndGoBack()
{
    // Without a running device the page starts on the search page; a new search stops the device.
    if (m_model->core()->isDeviceStarted())
        m_model->startDeviceSearch();
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->core()->isDeviceStarted(), 5000);
    PageDevice page(m_model);
    QList<QPushButton *> buttons = page.pageButtons();
    for (QPushButton *button : buttons)
        button->setEnabled(true);
    // The stack made its first view (the search page, index 0) current, and construction showed it.
    QCOMPARE(page.history(), QList<int>({0}));
    struct Step {
        int click; // page button to click, or -1 for goBack
        QList<int> history;
        int current;
        bool wentBack;
    };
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
            QCOMPARE(page.goBack(), step.wentBack);
        }
        QCOMPARE(page.history(), step.history);
        QCOMPARE(page.stack()->currentIndex(), step.current);
        QVERIFY(buttons[step.current]->isChecked());
    }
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
    QCOMPARE(page.synchronisedViews(), inOrder);
    // A view announces its pause as its pause button does.
    emit page.signalView()->paused(true);
    // The quality and mental-state views have no pause; every other synchronised view follows.
    for (DeviceHeaderedWidget *view : page.synchronisedViews())
        QCOMPARE(view->isPaused(), view->isPausable());
    emit page.spectrumView()->paused(false);
    for (DeviceHeaderedWidget *view : page.synchronisedViews())
        QVERIFY(!view->isPaused());
    page.qualityView()->setVisibleChannels({"O1", "Fp1"});
    for (DeviceHeaderedWidget *view : page.synchronisedViews())
        QCOMPARE(view->visibleChannels(), QStringList({"O1", "Fp1"}));
}

void PageDeviceTest::nameFilter()
{
    DeviceSearchWidget view(m_model);
    const int found = view.entries().size();
    for (const char *name : {"Abc", "xAB", "Tavlix-6", "Mind"}) {
        DeviceInfo info;
        info.name = QString::fromLatin1(name);
        view.addDevice(info);
    }
    DeviceInfo twice;
    twice.name = QStringLiteral("Abc");
    view.addDevice(twice);
    QCOMPARE(view.entries().size(), found + 4);

    view.nameFilter()->setText(QStringLiteral("ab"));
    QStringList shown;
    for (KorvantisDeviceButton *entry : view.entries())
        if (!entry->isHidden())
            shown << entry->deviceName();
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
    page->pageButtons()[2]->click();
    emit m_model->core()->deviceStopped();
    // At once: buttons off and panel hidden; the page changes only after the event loop turns.
    for (int i = 1; i < page->pageButtons().size(); ++i)
        QVERIFY(!page->pageButtons()[i]->isEnabled());
    QVERIFY(page->recordingPanel()->isHidden());
    QCOMPARE(page->stack()->currentIndex(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(page->stack()->currentWidget(), static_cast<QWidget *>(page->deviceSearchView()), 2000);
    emit m_model->core()->deviceStarted();
    QTRY_COMPARE_WITH_TIMEOUT(page->stack()->currentWidget(), static_cast<QWidget *>(page->qualityView()), 2000);
    QVERIFY(page->pageButtons()[1]->isEnabled());
}

void PageDeviceTest::closingDeletesThePage()
{
    QPointer<PageDevice> first = openPage();
    QVERIFY(first);
    first->close();
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 5000);
    QVERIFY(!m_window->secondWindow());
    // Engine signals after the close reach nothing of the old page.
    emit m_model->core()->deviceStopped();
    emit m_model->core()->deviceStarting();
    QCoreApplication::processEvents();
    PageDevice *second = openPage();
    QVERIFY(second);
    QVERIFY(second != first.data());
    startGenerator(second);
    QVERIFY(second->pageButtons()[3]->isEnabled());
}

// Rows whose tallest bar is the bin of 10 Hz.
static int rowsPeakingAt10Hz(SpectrumViewerWidget *view)
{
    const float step = view->frequencyStep();
    int rows = 0;
    for (const QVector<float> &row : view->spectra()) {
        if (row.size() < 3 || step <= 0)
            continue;
        const int peak = int(std::max_element(row.begin() + 1, row.end()) - row.begin());
        rows += qAbs(peak * step - 10.0f) <= step / 2;
    }
    return rows;
}

void PageDeviceTest::sineShowsInSpectrumAndRhythms()
{
    PageDevice *page = openPage();
    startGenerator(page);
    page->pageButtons()[3]->click();
    QTRY_COMPARE_WITH_TIMEOUT(rowsPeakingAt10Hz(page->spectrumView()), 6, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!page->rhythmsView()->rhythms().isEmpty(), 15000);
    for (const auto &rhythms : page->rhythmsView()->rhythms()) {
        const float alpha = rhythms.value(QStringLiteral("alpha"));
        for (const QString &key : RhythmsViewer::rhythmKeys())
            QVERIFY2(key == QLatin1String("alpha") || rhythms.value(key) < alpha, qPrintable(key));
    }
    ViewsFixture::saveScreenshot(page, QStringLiteral("spectrum-sine"));

    // The generator menu edits these settings; the running generator takes them at once.
    VirtualDevicesSettings *generator = m_model->settings()->virtualDevicesSettings();
    generator->setSignalType(GeneratorSignal::GeneratorType::Random);
    QTRY_VERIFY_WITH_TIMEOUT(rowsPeakingAt10Hz(page->spectrumView()) <= 2, 15000);
    ViewsFixture::saveScreenshot(page, QStringLiteral("spectrum-random"));
    generator->setSignalType(GeneratorSignal::GeneratorType::Sine);
}

void PageDeviceTest::connectingNoticeEndsAfterTenSeconds()
{
    DeviceSearchWidget view(m_model);
    view.resize(600, 400);
    view.show();
    // A device that starts connecting and never delivers data.
    emit m_model->core()->deviceStarting();
    QVERIFY(view.connectingNotice()->isVisible());
    QTest::qWait(9000);
    QVERIFY(view.connectingNotice()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!view.connectingNotice()->isVisible(), 3000);
    // Data ends it at once.
    emit m_model->core()->deviceStarting();
    QVERIFY(view.connectingNotice()->isVisible());
    emit m_model->core()->deviceStarted();
    QVERIFY(!view.connectingNotice()->isVisible());
}

QTEST_MAIN(PageDeviceTest)
#include "tst_page_device.moc"
