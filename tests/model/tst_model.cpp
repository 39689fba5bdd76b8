#include "ModelTest.h"
#include "RecordingEngineLink.h"
#include "classifier/Portal.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include "stubs/MakerServicesStub.h"
#include "app/model/KorvantisModel.h"
#include "app/rating/WindowsSystemInfo.h"
#include "app/settings/KorvantisSettings.h"
#include "app/version/KorvantisVersionChecker.h"
#include "core/engine/CortexCore.h"
#include "devices/virtual/VirtualDevicesSettings.h"
#include "toolkit/helpers/AppHelper.h"
#include "toolkit/helpers/DialogSeam.h"
#include "toolkit/net/ServiceConfig.h"
#include "toolkit/net/VersionChecker.h"
#include "toolkit/settings/LanguageContext.h"

namespace {

const QString Algorithms = QString::fromLatin1(ServiceConfig::AlgorithmsPath);

// Builds the expected line with the link's own format function, so the number style agrees. The
// parameters low and top are the lengths of the threshold histories and land behind history; the
// thresholds themselves are the fixed 0.0 and 100.0 near the front. The leading 0 is the index of
// meditation, while concentration below uses 1.
QString meditation(const QString &channels, int history, int low, int top, int smoothing, bool limit)
{
    return RecordingEngineLink::format("startMetaIndexMetering",
                                       {0, channels, 0.0, 100.0, 0.0, 45.0, 5.0, 80.0, history, low, top, smoothing, limit});
}

QString concentration(const QString &channels, int history, int low, int top, int smoothing, bool limit)
{
    return RecordingEngineLink::format("startMetaIndexMetering",
                                       {1, channels, 0.0, 100.0, 0.0, 45.0, 5.0, 80.0, history, low, top, smoothing, limit});
}

QString coefsFixture()
{
    QFile file(QStringLiteral(TAVLIX_SOURCE_DIR "/tests/stubs/fixtures/coefs.txt"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

const QString DefaultSpectrum = QStringLiteral("startSpectrumCalculation(4,0.2,50)");
const QString DefaultMeditation = meditation(QStringLiteral("O1,O2"), 2000, 1000, 100, 16, true);
const QString DefaultConcentration = concentration(QStringLiteral("F3,F4,Fp1,Fp2"), 2000, 1000, 100, 16, true);
const QStringList DefaultFilters{QStringLiteral("setHPFOrder(4,false)"), QStringLiteral("setLPFOrder(4,false)"),
                                 QStringLiteral("setFilters(40,2,50,0)")};

} // namespace

// The header just forward-declares MakerServicesStub and WindowsSystemInfo, and a unique_ptr can
// delete them only where they are complete, so constructor and destructor are defined here.
ModelTest::ModelTest() = default;
ModelTest::~ModelTest() = default;

void ModelTest::initTestCase()
{
    m_stub = std::make_unique<MakerServicesStub>();
    QVERIFY(m_stub->isRunning());
    ServiceConfig::setBaseAddress(ServiceConfig::Service::Update, m_stub->baseAddress());
    ServiceConfig::setBaseAddress(ServiceConfig::Service::Repository, m_stub->baseAddress());
    m_config = std::make_unique<AppConfig>();
    m_config->prepareDataFolder();

    // A machine that needs no warning, unless a case says otherwise.
    m_goodMachine = std::make_unique<WindowsSystemInfo>(QString(), QList<GraphicsAdapter>());
    WindowsSystemInfo::setInstance(m_goodMachine.get());
    // The model gets its link from this factory, which is the moment to see whether instance() is
    // already set; constructionCallsInOrder checks the noted value.
    EngineLink::setFactory([](CortexCore *core) {
        RecordingEngineLink::instanceNullAtEngine() = KorvantisModel::instance() == nullptr;
        return std::make_unique<RecordingEngineLink>(core);
    });
    // Takes the place of a user at a dialog: notes "title: text", ticks the check box if the case
    // wants it, then clicks m_answer. The casts are unchecked, so a dialog that comes through here
    // must be a QMessageBox.
    DialogSeam::setAnswerer([this](QDialog *dialog) {
        m_dialogs << dialog->windowTitle() + QStringLiteral(": ") + static_cast<QMessageBox *>(dialog)->text();
        if (m_tickCheckBox && static_cast<QMessageBox *>(dialog)->checkBox())
            static_cast<QMessageBox *>(dialog)->checkBox()->setChecked(true);
        return DialogSeam::clickButton(dialog, m_answer);
    });
    // Links go to the openUrl slot instead of a browser. Qt calls the slot by its name, so it must
    // remain an invokable slot with a QUrl parameter.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
}

// Qt Test calls this before each case and each data row. The running device is a static that
// outlives the models, so it has to be reset by hand.
void ModelTest::init()
{
    m_stub->reset();
    m_stub->clearRequests();
    m_dialogs.clear();
    m_answer = QStringLiteral("No");
    m_tickCheckBox = false;
    m_openedUrls.clear();
    RecordingEngineLink::runningDevice() = DeviceInfo();
}

// Runs after a failed case too, so a machine description installed by one case does not reach the
// next.
void ModelTest::cleanup()
{
    WindowsSystemInfo::setInstance(m_goodMachine.get());
}

void ModelTest::openUrl(const QUrl &url)
{
    m_openedUrls << url;
}

// Removes both settings files, so a model starts from defaults plus the given XML elements and not
// from settings an earlier case saved. The call list is cleared before the constructor runs, so
// afterwards it holds the constructor's own calls; a case that wants later calls alone must clear
// it again.
std::unique_ptr<KorvantisModel> ModelTest::makeModel(const QByteArray &settingsElements)
{
    const QString settingsPath = AppConfig::settingsFilePath();
    QFile::remove(settingsPath);
    QFile::remove(BaseKorvantisSettings::virtualDevicesPath(settingsPath));
    if (!settingsElements.isEmpty()) {
        QFile file(settingsPath);
        if (file.open(QIODevice::WriteOnly))
            file.write("<?xml version=\"1.0\"?>\n<KorvantisSettings>" + settingsElements + "</KorvantisSettings>\n");
    }
    RecordingEngineLink::calls().clear();
    return std::make_unique<KorvantisModel>(m_config->dataPath(), m_config->port());
}

// The pattern is tied to the start and the opening bracket, so "startDevice" does not match
// "startDeviceSearch()". The name goes into the pattern unescaped and must be a plain identifier.
QStringList ModelTest::callsNamed(const QString &name) const
{
    return RecordingEngineLink::calls().filter(QRegularExpression(QStringLiteral("^") + name + QStringLiteral("\\(")));
}

void ModelTest::constructionCallsInOrder()
{
    // With an empty reply the built-in lines remain, and they define the eleven algorithms
    // expected below.
    m_stub->setMode(Algorithms, QStringLiteral("empty"));
    const std::unique_ptr<KorvantisModel> model = makeModel();
    // The link is made while instance() is still null, so code that runs during its construction
    // cannot count on it; after the constructor it points to this model.
    QVERIFY(RecordingEngineLink::instanceNullAtEngine());
    QCOMPARE(KorvantisModel::instance(), model.get());

    // The list is compared as a whole, so it fixes the order: the data folder first, then
    // recording, filters, spectrum, indexes and algorithms, and the search last, when the settings
    // have already reached the engine.
    QStringList expected{QStringLiteral("setDataFolder(") + m_config->dataPath() + ')', QStringLiteral("enableRecordKVD(true)"),
                         QStringLiteral("setVirtualDeviceSettings(true)")};
    expected << DefaultFilters
             << QStringLiteral("enableRecordRawEDF(false)") << QStringLiteral("enableRecordSpectrum(false)")
             << DefaultSpectrum << DefaultMeditation << DefaultConcentration
             << QStringLiteral("clearCustomBCIAlgorithms()");
    for (const char *name : {"alpha2", "Расслабление", "betaHigh", "Theta", "Восприимчивость", "Внимание", "smr1",
                             "beta1", "theta1", "attention", "smr"})
        expected << QStringLiteral("addCustomBCIAlgorithm(") + QString::fromUtf8(name) + ')';
    expected << QStringLiteral("startDeviceSearch()");
    QCOMPARE(RecordingEngineLink::calls(), expected);

    QCOMPARE(model->settings()->getCustomAlgorithms(), KorvantisModel::builtInAlgorithmLines());
    QCOMPARE(model->settings()->getLastVersion(), AppHelper::appVersion(true));
    QVERIFY(model->settings()->getShowEquipmentWarning());
    QVERIFY(model->isReady());
    QVERIFY(model->recordLabels());
    QVERIFY(model->userManager());
    QCOMPARE(model->dataFolder(), m_config->dataPath());
    // The recogniser keeps its state recordings in "MentalStates/" of the data folder.
    QVERIFY(model->portal());
    QCOMPARE(model->portal()->recordsFolder(), QDir(m_config->dataPath()).filePath(QStringLiteral("MentalStates/")));
    QVERIFY(QDir(model->portal()->recordsFolder()).exists());
    QCOMPARE(model->httpPort(), 4336);
    QVERIFY(m_dialogs.isEmpty());
    // Manual messages run through the API server as WebSocket messages do.
    const QJsonObject reply = QJsonDocument::fromJson(model->processManualMessage(QStringLiteral("getdevices")).toUtf8()).object();
    QCOMPARE(reply.value(QStringLiteral("command")).toString(), QStringLiteral("getdevices"));
    // The default true makes a missing "result" fail the check as well.
    QCOMPARE(reply.value(QStringLiteral("result")).toBool(true), false);
}

// A row sets one property by name and lists the engine calls that must follow; an empty list means
// that the change alone must not reach the engine.
void ModelTest::settingChangesReachEngine_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("window size") << "SpectrumWindowSizeSeconds" << QVariant(8.0)
                                 << QStringList{QStringLiteral("startSpectrumCalculation(8,0.2,50)")};
    QTest::newRow("overlap") << "SpectrumWindowOverlapSeconds" << QVariant(0.5)
                             << QStringList{QStringLiteral("startSpectrumCalculation(4,0.5,50)")};
    // 75 is cut to 50, which is the default already, so nothing changes and no call follows.
    QTest::newRow("hamming clamped") << "SpectrumHammingWindowPercent" << QVariant(75.0) << QStringList();
    QTest::newRow("hamming") << "SpectrumHammingWindowPercent" << QVariant(25.0)
                             << QStringList{QStringLiteral("startSpectrumCalculation(4,0.2,25)")};
    QTest::newRow("meditation channels") << "MeditationChannels" << QVariant(QStringLiteral("T3,T4"))
                                         << QStringList{meditation(QStringLiteral("T3,T4"), 2000, 1000, 100, 16, true)};
    // The history length is twice the longer of the two threshold histories: 2 * max(20, 100) =
    // 200 here, 2 * max(1000, 100) = 2000 by default, and 2 * 3000 = 6000 in the next row.
    QTest::newRow("meditation low history") << "MeditationLowThresholdHistory" << QVariant(20)
                                            << QStringList{meditation(QStringLiteral("O1,O2"), 200, 20, 100, 16, true)};
    QTest::newRow("meditation top history") << "MeditationTopThresholdHistory" << QVariant(3000)
                                            << QStringList{meditation(QStringLiteral("O1,O2"), 6000, 1000, 3000, 16, true)};
    // Smoothing has a lower limit: 0 is raised to 1.
    QTest::newRow("meditation smoothing") << "MeditationSmoothing" << QVariant(0)
                                          << QStringList{meditation(QStringLiteral("O1,O2"), 2000, 1000, 100, 1, true)};
    QTest::newRow("meditation limit") << "MeditationLimitTo100" << QVariant(false)
                                      << QStringList{meditation(QStringLiteral("O1,O2"), 2000, 1000, 100, 16, false)};
    QTest::newRow("concentration channels") << "ConcentrationChannels" << QVariant(QStringLiteral("F3"))
                                            << QStringList{concentration(QStringLiteral("F3"), 2000, 1000, 100, 16, true)};
    // Two rules meet here: 5 is raised to 10, and the length follows the longer top history, 2 *
    // 100 = 200.
    QTest::newRow("concentration low history") << "ConcentrationLowThresholdHistory" << QVariant(5)
                                               << QStringList{concentration(QStringLiteral("F3,F4,Fp1,Fp2"), 200, 10, 100, 16, true)};
    QTest::newRow("concentration top history") << "ConcentrationTopThresholdHistory" << QVariant(4000)
                                               << QStringList{concentration(QStringLiteral("F3,F4,Fp1,Fp2"), 8000, 1000, 4000, 16, true)};
    QTest::newRow("concentration smoothing") << "ConcentrationSmoothing" << QVariant(40)
                                             << QStringList{concentration(QStringLiteral("F3,F4,Fp1,Fp2"), 2000, 1000, 100, 40, true)};
    QTest::newRow("concentration limit") << "ConcentrationLimitTo100" << QVariant(false)
                                         << QStringList{concentration(QStringLiteral("F3,F4,Fp1,Fp2"), 2000, 1000, 100, 16, false)};
    QTest::newRow("raw EDF") << "RecordRawEDFAlongside" << QVariant(true) << QStringList{QStringLiteral("enableRecordRawEDF(true)")};
    QTest::newRow("spectrum file") << "RecordSpectrumsFile" << QVariant(true)
                                   << QStringList{QStringLiteral("enableRecordSpectrum(true)")};
    // The filters reach the engine only when a search starts.
    QTest::newRow("HPF") << "HPF" << QVariant(1.0) << QStringList();
    QTest::newRow("LPF order") << "LPFOrder" << QVariant(6) << QStringList();
    // Written by the model from the engine; connected to nothing.
    QTest::newRow("threshold") << "MeditationLowThreshold" << QVariant(12.0) << QStringList();
}

void ModelTest::settingChangesReachEngine()
{
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QFETCH(QStringList, calls);
    const std::unique_ptr<KorvantisModel> model = makeModel();
    RecordingEngineLink::calls().clear();
    QVERIFY(model->settings()->setValue(property, value));
    // Lets queued connections deliver, so that a late or doubled call would be in the list too.
    QCoreApplication::processEvents();
    QCOMPARE(RecordingEngineLink::calls(), calls);
}

void ModelTest::deviceStartAppliesSettings()
{
    const std::unique_ptr<KorvantisModel> model = makeModel();
    model->settings()->setMeditationChannels(QStringLiteral("O1"));
    RecordingEngineLink::calls().clear();
    QSignalSpy timeout(model.get(), &KorvantisModel::favoriteDeviceTimeout);
    // Emitting the core's signal takes the place of a real device start. The list is read right
    // after it without running the event loop, so the model's handler must act within the emit.
    emit model->core()->deviceStarted();
    QCOMPARE(RecordingEngineLink::calls(),
             (QStringList{DefaultSpectrum, meditation(QStringLiteral("O1"), 2000, 1000, 100, 16, true), DefaultConcentration}));
    // The countdown's cancel follows, queued, and is always announced.
    QCOMPARE(timeout.count(), 0);
    // 30000 ms is a limit, not a fixed wait: the macro runs the event loop and goes on once the
    // count is reached.
    QTRY_COMPARE_WITH_TIMEOUT(timeout.count(), 1, 30000);
    QCOMPARE(timeout.first().first().toInt(), -1);
}

// The indexes take their channels by name: after a renaming the same names may mean other
// channels, or none (the index then reads -1), so the channel settings are applied again.
void ModelTest::renamingReappliesIndexChannels()
{
    const std::unique_ptr<KorvantisModel> model = makeModel();
    model->settings()->setMeditationChannels(QStringLiteral("T3"));
    RecordingEngineLink::calls().clear();
    // Just the two indexes are applied again; the spectrum line that a device start brings must
    // not appear.
    emit model->core()->montageChanged();
    QCOMPARE(RecordingEngineLink::calls(),
             (QStringList{meditation(QStringLiteral("T3"), 2000, 1000, 100, 16, true), DefaultConcentration}));
}

void ModelTest::searchStartAppliesFilters()
{
    const std::unique_ptr<KorvantisModel> model = makeModel();
    model->settings()->setHPF(1.5f);
    model->settings()->setHPFOrder(2);
    model->settings()->setBSF2(60);
    RecordingEngineLink::calls().clear();
    // A device is put into the list first, so that the later check for an empty list proves that a
    // new search clears it.
    DeviceInfo found;
    found.name = QStringLiteral("A");
    emit model->core()->deviceFound(found);
    QTRY_COMPARE_WITH_TIMEOUT(model->foundDevices().size(), 1, 30000);
    emit model->core()->deviceSearchStarted();
    QTRY_COMPARE(RecordingEngineLink::calls(), (QStringList{QStringLiteral("setHPFOrder(2,false)"), QStringLiteral("setLPFOrder(4,false)"),
                                                            QStringLiteral("setFilters(40,1.5,50,60)")}));
    QVERIFY(model->foundDevices().isEmpty());
    // The link passes these calls on, so the values can also be read back from the core itself.
    float lpf = 0, hpf = 0, bsf = 0, bsf2 = 0;
    model->core()->getFilters(lpf, hpf, bsf, bsf2);
    QCOMPARE(hpf, 1.5f);
    QCOMPARE(bsf2, 60.0f);
    QCOMPARE(model->core()->getHPFOrder(), 2);
}

void ModelTest::searchAtStartupFollowsSettings_data()
{
    QTest::addColumn<QByteArray>("elements");
    QTest::addColumn<int>("searches");
    QTest::newRow("defaults") << QByteArray() << 1;
    QTest::newRow("service mode") << QByteArray("<ServiceAppMode>true</ServiceAppMode>") << 0;
    QTest::newRow("switched off") << QByteArray("<StartDeviceSearchOnStartup>false</StartDeviceSearchOnStartup>") << 0;
}

void ModelTest::searchAtStartupFollowsSettings()
{
    QFETCH(QByteArray, elements);
    QFETCH(int, searches);
    const std::unique_ptr<KorvantisModel> model = makeModel(elements);
    QCOMPARE(callsNamed(QStringLiteral("startDeviceSearch")).size(), searches);
    // Debugging devices follow their setting into the virtual devices' settings.
    QVERIFY(!model->settings()->virtualDevicesSettings()->getIsEnabled());
    model->settings()->setDeviceDebug(true);
    QVERIFY(model->settings()->virtualDevicesSettings()->getIsEnabled());
}

void ModelTest::controlAlgorithmsFromBuiltInLines()
{
    m_stub->setMode(Algorithms, QStringLiteral("empty"));
    const std::unique_ptr<KorvantisModel> model = makeModel();
    // The two indexes come first, followed by four of the eleven built-in algorithms; the other
    // seven are not offered.
    QCOMPARE(model->proportionalAlgorithms(),
             (QStringList{QStringLiteral("meditation"), QStringLiteral("concentration"), QStringLiteral("Восприимчивость"),
                          QStringLiteral("Внимание"), QStringLiteral("attention"), QStringLiteral("smr")}));
    QVERIFY(model->discreteAlgorithms().isEmpty());
    const QMap<QString, QString> colors = model->customAlgorithmColors();
    QCOMPARE(colors.size(), 6);
    QCOMPARE(colors.value(QStringLiteral("meditation")), QStringLiteral("#3C0"));
    QCOMPARE(colors.value(QStringLiteral("concentration")), QStringLiteral("#C30"));
    QCOMPARE(colors.value(QStringLiteral("Внимание")), QStringLiteral("#a11cdf"));
    QCOMPARE(colors.value(QStringLiteral("smr")), QStringLiteral("#d2810d"));

    QStringList order;
    // Both handlers write into one list, which shows the order between the two signals; two
    // separate spies would give just their counts. The types must be announced before the lists,
    // whose sizes 6 and 0 are noted.
    connect(model.get(), &KorvantisModel::changedControlTypes, this, [&order] { order << QStringLiteral("types"); });
    connect(model.get(), &KorvantisModel::changedCustomAlgorithms, this,
            [&order](const QStringList &proportional, const QStringList &discrete) {
                order << QStringLiteral("lists %1 %2").arg(proportional.size()).arg(discrete.size());
            });
    model->loadCustomAlgorithms();
    QCOMPARE(order, (QStringList{QStringLiteral("types"), QStringLiteral("lists 6 0")}));
}

void ModelTest::fetchedDefinitionsReplaceLines()
{
    const std::unique_ptr<KorvantisModel> model = makeModel();
    QCOMPARE(model->settings()->getCustomAlgorithms(), coefsFixture());
    QCOMPARE(m_stub->requests(Algorithms).size(), 1);
    // Five names: this set lacks "Восприимчивость", so the rebuild from the built-in lines below
    // brings the list back to six.
    QCOMPARE(model->proportionalAlgorithms(),
             (QStringList{QStringLiteral("meditation"), QStringLiteral("concentration"), QStringLiteral("Внимание"),
                          QStringLiteral("attention"), QStringLiteral("smr")}));

    // The same reply again changes nothing and rebuilds nothing.
    QSignalSpy changed(model->settings(), &KorvantisSettings::changedCustomAlgorithms);
    QSignalSpy rebuilt(model.get(), &KorvantisModel::changedControlTypes);
    model->fetchCustomAlgorithms();
    QCoreApplication::processEvents();
    QCOMPARE(m_stub->requests(Algorithms).size(), 2);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(rebuilt.count(), 0);

    // A changed setting is rebuilt through the queued connection.
    model->settings()->setCustomAlgorithms(KorvantisModel::builtInAlgorithmLines());
    QCOMPARE(rebuilt.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(rebuilt.count(), 1, 30000);
    QCOMPARE(model->proportionalAlgorithms().size(), 6);
}

void ModelTest::fetchIgnoresOtherReplies_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QJsonObject>("options");
    QTest::newRow("error page") << "body" << QJsonObject{{QStringLiteral("body"), QStringLiteral("<html>oops</html>")}};
    QTest::newRow("empty") << "empty" << QJsonObject();
    // Valid JSON behind a leading blank is refused, so the first character of the reply matters.
    QTest::newRow("leading blank") << "body" << QJsonObject{{QStringLiteral("body"), QStringLiteral(" {\"name\":\"x\"}")}};
    // The body begins with a brace as JSON should, but with status 500 it must be refused all the
    // same.
    QTest::newRow("error status") << "body"
                                  << QJsonObject{{QStringLiteral("body"), QStringLiteral("{\"error\":1}")}, {QStringLiteral("status"), 500}};
    QTest::newRow("junk") << "junk" << QJsonObject();
}

void ModelTest::fetchIgnoresOtherReplies()
{
    QFETCH(QString, mode);
    QFETCH(QJsonObject, options);
    m_stub->setMode(Algorithms, mode, options);
    const std::unique_ptr<KorvantisModel> model = makeModel();
    // One request proves that the reply was really asked for and then ignored, rather than not
    // fetched.
    QCOMPARE(m_stub->requests(Algorithms).size(), 1);
    QCOMPARE(model->settings()->getCustomAlgorithms(), KorvantisModel::builtInAlgorithmLines());
}

void ModelTest::overlappingFetchIsSkipped()
{
    // The fetch in the constructor must leave the built-in lines, or the final comparison with the
    // fixture would hold without the slow fetch.
    m_stub->setMode(Algorithms, QStringLiteral("empty"));
    const std::unique_ptr<KorvantisModel> model = makeModel();
    m_stub->clearRequests();
    // The reply is held back, so that the timer below fires while the outer fetch is still
    // waiting.
    m_stub->setMode(Algorithms, QStringLiteral("slow"), {{QStringLiteral("chunks"), 2}, {QStringLiteral("delay"), 0.3}});
    // A tick that comes while a fetch waits for its reply starts no second one.
    bool innerReturned = false;
    QTimer::singleShot(100, model.get(), [&] {
        model->fetchCustomAlgorithms();
        innerReturned = true;
    });
    // The fetch runs the event loop until its reply is there, and the timer's call happens inside
    // that wait. innerReturned shows that the timer did fire in time; without it the count of one
    // request would prove nothing.
    model->fetchCustomAlgorithms();
    QVERIFY(innerReturned);
    QCOMPARE(m_stub->requests(Algorithms).size(), 1);
    QCOMPARE(model->settings()->getCustomAlgorithms(), coefsFixture());
}

void ModelTest::recordStartLogsSettings()
{
    const std::unique_ptr<KorvantisModel> model = makeModel();
    // Without a user GUID no GUID item is logged; the second half sets one and expects it as the
    // last item.
    model->settings()->setUserGuid(QString());
    RecordingEngineLink::calls().clear();
    emit model->core()->recordStarted(QStringLiteral("record.edf"));
    QStringList names;
    // "addLogItem(" has 11 characters, so mid(11) starts at the name, which ends at the first
    // comma: "addLogItem(OS,x)" gives "OS".
    for (const QString &call : callsNamed(QStringLiteral("addLogItem")))
        names << call.mid(11).section(',', 0, 0);
    const QStringList expected{QStringLiteral("MeditationChannels"), QStringLiteral("MeditationTopThresholdHistory"),
                               QStringLiteral("MeditationLowThresholdHistory"), QStringLiteral("MeditationSmoothing"),
                               QStringLiteral("ConcentrationChannels"), QStringLiteral("ConcentrationTopThresholdHistory"),
                               QStringLiteral("ConcentrationLowThresholdHistory"), QStringLiteral("ConcentrationSmoothing"),
                               QStringLiteral("OS"), QStringLiteral("Version")};
    QCOMPARE(names, expected);
    QVERIFY(RecordingEngineLink::calls().contains(QStringLiteral("addLogItem(OS,") + AppHelper::OS() + ')'));
    QVERIFY(RecordingEngineLink::calls().contains(QStringLiteral("addLogItem(MeditationTopThresholdHistory,100)")));

    model->settings()->setUserGuid(QStringLiteral("g-7"));
    RecordingEngineLink::calls().clear();
    emit model->core()->recordStarted(QStringLiteral("record.edf"));
    QCOMPARE(RecordingEngineLink::calls().last(), QStringLiteral("addLogItem(GUID,g-7)"));
}

void ModelTest::thresholdsFollowEveryHundredthResult()
{
    const std::unique_ptr<KorvantisModel> model = makeModel();
    CortexDataResult fresh;
    fresh.hasRhythms = true;
    fresh.hasMeditation = true;
    fresh.meditation.value = 40.0f;
    fresh.meditation.lowThreshold = 12.5f;
    fresh.meditation.topThreshold = 140.0f; // clamped to the setting's 100
    fresh.hasConcentration = true;
    // A value of 0 still counts as a value, so the concentration thresholds must be saved too.
    fresh.concentration.value = 0.0f;
    fresh.concentration.lowThreshold = 3.0f;
    fresh.concentration.topThreshold = 55.0f;
    // Results without rhythms are not counted: after 99 fresh and 5 stale ones the threshold is
    // still 0, and the next fresh one is the hundredth.
    CortexDataResult stale = fresh;
    stale.hasRhythms = false;

    for (int i = 0; i < 99; ++i)
        emit model->core()->newCortexDataResult(fresh);
    for (int i = 0; i < 5; ++i)
        emit model->core()->newCortexDataResult(stale);
    QCOMPARE(model->settings()->getMeditationLowThreshold(), 0.0f);
    emit model->core()->newCortexDataResult(fresh);
    QCOMPARE(model->settings()->getMeditationLowThreshold(), 12.5f);
    QCOMPARE(model->settings()->getMeditationTopThreshold(), 100.0f);
    QCOMPARE(model->settings()->getConcentrationLowThreshold(), 3.0f);
    QCOMPARE(model->settings()->getConcentrationTopThreshold(), 55.0f);

    // The count starts again: the next 99 change nothing.
    fresh.meditation.lowThreshold = 20.0f;
    for (int i = 0; i < 99; ++i)
        emit model->core()->newCortexDataResult(fresh);
    QCOMPARE(model->settings()->getMeditationLowThreshold(), 12.5f);
    emit model->core()->newCortexDataResult(fresh);
    QCOMPARE(model->settings()->getMeditationLowThreshold(), 20.0f);

    // An index without a value (none yet, or no channel left to meter) keeps the saved thresholds.
    CortexDataResult unmetered = fresh;
    // A default sample replaces the values while hasMeditation stays as it was, true, so the model
    // has to look at the sample itself, not just at the flag.
    unmetered.meditation = RhythmNormSample();
    for (int i = 0; i < 100; ++i)
        emit model->core()->newCortexDataResult(unmetered);
    QCOMPARE(model->settings()->getMeditationLowThreshold(), 20.0f);
    QCOMPARE(model->settings()->getMeditationTopThreshold(), 100.0f);
    QCOMPARE(model->settings()->getConcentrationLowThreshold(), 3.0f);
}

void ModelTest::versionCheckAtStartAndEvery600s()
{
    const QString versionPath = QString::fromLatin1(ServiceConfig::VersionPath);
    const std::unique_ptr<KorvantisModel> model = makeModel();
    QSignalSpy found(model->versionChecker(), &KorvantisVersionChecker::foundNewVersion);
    // The period is read through a static function, not from this model, yet it follows the
    // model's setting: 600 seconds with the check on, 0 with it off.
    QCOMPARE(VersionChecker::CheckPeriodSeconds(), 600);
    QTRY_VERIFY_WITH_TIMEOUT(!m_stub->requests(versionPath).isEmpty(), 30000);
    const QUrlQuery query(m_stub->requests(versionPath).first().value(QStringLiteral("query")).toString());
    QCOMPARE(query.queryItemValue(QStringLiteral("version")), AppHelper::appVersion(true));
    // The stand-in offers 1.3.0: the offer reaches the model, which asks; the answer here is no.
    QTRY_COMPARE_WITH_TIMEOUT(found.count(), 1, 30000);
    // The dialog is answered with "No", the default from init, so no link may be opened.
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs.size(), 1, 30000);
    QVERIFY(m_dialogs.first().contains(QStringLiteral("1.3.0")));
    QVERIFY(m_openedUrls.isEmpty());

    model->settings()->setCheckForNewVersion(false);
    QCOMPARE(VersionChecker::CheckPeriodSeconds(), 0);
    model->settings()->setCheckForNewVersion(true);
    QCOMPARE(VersionChecker::CheckPeriodSeconds(), 600);
}

void ModelTest::startDeviceFromAnotherThread()
{
    const std::unique_ptr<KorvantisModel> model = makeModel();
    RecordingEngineLink::calls().clear();
    QThread *startedOn = nullptr;
    // The direct connection runs the lambda on whichever thread emits the signal. A queued one
    // would run it on the core's thread in either case, and the check of startedOn would prove
    // nothing.
    connect(model->core(), &CortexCore::deviceStarting, model->core(), [&] { startedOn = QThread::currentThread(); },
            Qt::DirectConnection);
    DeviceInfo device;
    device.name = QStringLiteral("Headset-7");
    // The lambda holds references to locals of this function, so the wait below must come before
    // they go out of scope; it also ends the writing to the call list before the list is read.
    QFuture<void> call = QtConcurrent::run([&] { model->startDevice(device, {}, 8); });
    call.waitForFinished();
    QCOMPARE(RecordingEngineLink::calls(), QStringList{QStringLiteral("startDevice(Headset-7,0,8)")});
    // The engine starts it on its own thread, once that thread's loop runs.
    QTRY_VERIFY_WITH_TIMEOUT(startedOn != nullptr, 30000);
    QCOMPARE(startedOn, QThread::currentThread());
}

void ModelTest::englishSystemSelectsEnglish()
{
    // An English system overrides a saved Russian; a Russian system leaves a saved English alone.
    LanguageContext::setLanguage(QStringLiteral("en_US"));
    {
        const std::unique_ptr<KorvantisModel> model = makeModel("<Language>ru_RU</Language>");
        QCOMPARE(model->settings()->getLanguage(), BaseKorvantisSettings::en_US);
    }
    LanguageContext::setLanguage(QStringLiteral("ru_RU"));
    const std::unique_ptr<KorvantisModel> model = makeModel("<Language>en_US</Language>");
    QCOMPARE(model->settings()->getLanguage(), BaseKorvantisSettings::en_US);
}

// The model's dialogs are widgets, so the cases need the QApplication that QTEST_MAIN creates when
// the widgets module is in use.
QTEST_MAIN(ModelTest)
