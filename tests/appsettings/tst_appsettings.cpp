#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

#include "common/TestSupport.h"
#include "app/settings/KorvantisSettings.h"
#include "app/settings/PostProcessingSettings.h"
#include "devices/virtual/VirtualDevicesSettings.h"
#include "toolkit/settings/AbstractMetaDescription.h"
#include "toolkit/settings/AbstractMetaDescriptor.h"

// The application's settings classes: every property's default, metadata and limits, the
// setters' clamping and signals, and the two files they keep.
class AppSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void metadata_data();
    void metadata();
    void everyPropertyListed();
    void numberLimits_data();
    void numberLimits();
    void setterEmitsAndSavesOnlyChanges();
    void resetStoresDefault();
    void freshFolderGivesDefaultsAndGoldenFile();
    void reloadClampsValuesFromFile();
    void virtualDevicesFileBesideSettings();

private:
    QTemporaryDir m_dir;
};

namespace {

const char *const Advanced = "AdvancedSettings:true";

std::unique_ptr<WVSettings> makeSettings(const QString &kind)
{
    if (kind == QLatin1String("PostProcessing"))
        return std::make_unique<PostProcessingSettings>();
    return std::make_unique<KorvantisSettings>(QString(), nullptr);
}

AbstractMetaDescription *describe(WVSettings &settings, const QString &name)
{
    return settings.metaDescriptor()->propertyByName(name);
}

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

void AppSettingsTest::metadata_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("bound");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("suffix");

    const auto row = [](const char *name, const char *value, const char *category, const char *bound,
                        bool visible = true, bool readOnly = false, const char *suffix = "") {
        QTest::newRow(name) << name << value << category << bound << visible << readOnly << suffix;
    };
    row("Language", "ru_RU", "1.Common", "");
    row("StartWithWindows", "false", "1.Common", "");
    row("StartDeviceSearchOnStartup", "true", "1.Common", "ServiceAppMode:false");
    row("AdvancedSettings", "false", "1.Common", "");
    row("HPF", "2", "2.DataProcessing", Advanced, true, false, "Hz");
    row("LPF", "40", "2.DataProcessing", Advanced, true, false, "Hz");
    row("BSF", "50", "2.DataProcessing", Advanced, true, false, "Hz");
    row("BSF2", "0", "2.DataProcessing", Advanced, true, false, "Hz");
    row("HPFOrder", "4", "2.DataProcessing", Advanced);
    row("LPFOrder", "4", "2.DataProcessing", Advanced);
    row("FullScreen", "false", "3.UI", Advanced);
    row("VisualYScale", "10", "3.UI", Advanced, true, false, "mkV/mm");
    row("VisualXSeconds", "30", "3.UI", Advanced, true, false, "mm/s");
    row("VisualYOfflineScaleMKVPerMM", "0.1", "3.UI", Advanced, true, false, "mkV/mm");
    row("VisualXOfflineMMPerSecond", "50", "3.UI", Advanced, true, false, "mm/s");
    row("VisualAntialiasing", "true", "3.UI", Advanced);
    row("VisualRawGraphicMode", "false", "3.UI", Advanced);
    row("FavoriteDevice", "", "", "", false);
    row("CheckForNewVersion", "true", "1.Common", "");
    row("ForcedVersionCheck", "true", "1.Common", Advanced);
    row("DeviceDebug", "false", "6.VirtualDevices", Advanced);
    row("RecordRawEDFAlongside", "false", "2.DataProcessing", Advanced);
    row("ServiceAppMode", "false", "1.Common", "");
    row("MeditationChannels", "O1,O2", "4.Meditation", Advanced);
    row("MeditationLowThreshold", "0", "4.Meditation", Advanced, true, true, "%");
    row("MeditationLowThresholdHistory", "1000", "4.Meditation", Advanced);
    row("MeditationTopThreshold", "100", "4.Meditation", Advanced, true, true, "%");
    row("MeditationTopThresholdHistory", "100", "4.Meditation", Advanced);
    row("MeditationSmoothing", "16", "4.Meditation", Advanced);
    row("MeditationLimitTo100", "true", "4.Meditation", Advanced);
    row("ConcentrationChannels", "F3,F4,Fp1,Fp2", "5.Concentration", Advanced);
    row("ConcentrationLowThreshold", "0", "5.Concentration", Advanced, true, true, "%");
    row("ConcentrationLowThresholdHistory", "1000", "5.Concentration", Advanced);
    row("ConcentrationTopThreshold", "100", "5.Concentration", Advanced, true, true, "%");
    row("ConcentrationTopThresholdHistory", "100", "5.Concentration", Advanced);
    row("ConcentrationSmoothing", "16", "5.Concentration", Advanced);
    row("ConcentrationLimitTo100", "true", "5.Concentration", Advanced);
    row("LastVersion", "", "", "", false);
    row("SpectrumWindowSizeSeconds", "4", "2.DataProcessing", Advanced, true, false, "s");
    row("SpectrumWindowOverlapSeconds", "0.2", "2.DataProcessing", Advanced, true, false, "s");
    row("SpectrumVisualAmplitude", "50", "", "", false, false, "uV");
    row("SpectrumVisualRange", "60", "", "", false, false, "Hz");
    row("SpectrumVisualAutoAmplitude", "false", "", "", false);
    row("SpectrumVisualSquared", "false", "", "", false);
    row("SpectrumHammingWindowPercent", "50", "2.DataProcessing", Advanced, true, false, "%");
    row("SynaptiqonServer", "", "1.Common", Advanced);
    row("CustomAlgorithms", "", "", Advanced, false);
    row("RecordSpectrumsFile", "false", "2.DataProcessing", Advanced);
    row("Hashed", "", "", "", false);
    row("UserGuid", "", "", "", false);
    row("ShowEquipmentWarning", "true", "", "", false);
    row("RecordLabels", "", "", "", false);
    row("ApiListenOnAllInterfaces", "false", "1.Common", Advanced);
}

void AppSettingsTest::metadata()
{
    QFETCH(QString, name);
    QFETCH(QString, defaultText);
    QFETCH(QString, category);
    QFETCH(QString, bound);
    QFETCH(bool, visible);
    QFETCH(bool, readOnly);
    QFETCH(QString, suffix);

    KorvantisSettings settings(QString(), nullptr);
    AbstractMetaDescription *description = describe(settings, name);
    QVERIFY(description);
    QVERIFY(description->editable);
    QCOMPARE(description->getValueText(), defaultText);
    QCOMPARE(description->category, category);
    const QString declaredBound = description->visibleBoundProperty.isEmpty()
                                      ? QString()
                                      : description->visibleBoundProperty + ':' + description->visibleBoundCondition;
    QCOMPARE(declaredBound, bound);
    QCOMPARE(description->visible, visible);
    QCOMPARE(description->readOnly, readOnly);
    QCOMPARE(description->suffix, suffix);
}

void AppSettingsTest::everyPropertyListed()
{
    KorvantisSettings settings(QString(), nullptr);
    QStringList listed;
    AbstractMetaDescriptor *descriptor = settings.metaDescriptor();
    for (int i = 0; i < descriptor->count(); ++i)
        listed << descriptor->at(i)->name;
    // As many as the metadata table has rows, in declaration order.
    QCOMPARE(listed.size(), 53);
    QCOMPARE(listed.first(), QStringLiteral("Language"));
    QCOMPARE(listed.last(), QStringLiteral("ApiListenOnAllInterfaces"));
    // The language's editor shows no default; the filters carry their help text.
    QVERIFY(!describe(settings, QStringLiteral("Language"))->showDefault);
    QCOMPARE(describe(settings, QStringLiteral("HPF"))->options.value(QStringLiteral("Description")),
             QStringLiteral("High pass filter"));
    QCOMPARE(describe(settings, QStringLiteral("BSF2"))->options.value(QStringLiteral("Suggestions")),
             QStringLiteral("0, 25, 50, 60, 100"));
    QCOMPARE(describe(settings, QStringLiteral("CustomAlgorithms"))->specialType, QStringLiteral("Multiline"));
}

void AppSettingsTest::numberLimits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("defaultValue");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("step");

    const auto row = [](const char *kind, const char *name, double value, double minimum, double maximum,
                        double step) {
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(kind, name)))
            << kind << name << value << minimum << maximum << step;
    };
    row("Korvantis", "HPF", 2, 0, 100, 0.1);
    row("Korvantis", "LPF", 40, 0, 100, 0.1);
    row("Korvantis", "BSF", 50, 0, 100, 0.1);
    row("Korvantis", "BSF2", 0, 0, 100, 0.1);
    row("Korvantis", "HPFOrder", 4, 1, 8, 1);
    row("Korvantis", "LPFOrder", 4, 1, 8, 1);
    row("Korvantis", "VisualYScale", 10, 0.1, 10000, 10);
    row("Korvantis", "VisualXSeconds", 30, 10, 1000, 5);
    row("Korvantis", "VisualYOfflineScaleMKVPerMM", 0.1, 0.01, 10, 0.01);
    row("Korvantis", "VisualXOfflineMMPerSecond", 50, 10, 1000, 10);
    row("Korvantis", "MeditationLowThreshold", 0, 0, 100, 0.1);
    row("Korvantis", "MeditationLowThresholdHistory", 1000, 10, 10000, 1);
    row("Korvantis", "MeditationTopThreshold", 100, 0, 100, 0.1);
    row("Korvantis", "MeditationTopThresholdHistory", 100, 10, 10000, 1);
    row("Korvantis", "MeditationSmoothing", 16, 1, 100, 1);
    row("Korvantis", "ConcentrationLowThreshold", 0, 0, 100, 0.1);
    row("Korvantis", "ConcentrationLowThresholdHistory", 1000, 10, 10000, 1);
    row("Korvantis", "ConcentrationTopThreshold", 100, 0, 100, 0.1);
    row("Korvantis", "ConcentrationTopThresholdHistory", 100, 10, 10000, 1);
    row("Korvantis", "ConcentrationSmoothing", 16, 1, 100, 1);
    row("Korvantis", "SpectrumWindowSizeSeconds", 4, 1, 100, 0.1);
    row("Korvantis", "SpectrumWindowOverlapSeconds", 0.2, 0.1, 1, 0.1);
    row("Korvantis", "SpectrumVisualAmplitude", 50, 0, 1000, 5);
    row("Korvantis", "SpectrumVisualRange", 60, 1, 250, 1);
    row("Korvantis", "SpectrumHammingWindowPercent", 50, 0, 50, 1);
    row("PostProcessing", "HPF", 0, 0, 200, 0.1);
    row("PostProcessing", "LPF", 0, 0, 200, 0.1);
    row("PostProcessing", "BSF", 0, 0, 200, 0.1);
    row("PostProcessing", "Scale", 1, -100, 200, 0.1);
}

void AppSettingsTest::numberLimits()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(double, defaultValue);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, step);

    const std::unique_ptr<WVSettings> settings = makeSettings(kind);
    const QByteArray property = name.toLatin1();
    const auto value = [&] { return settings->property(property).toDouble(); };
    // Stored in single precision where the property is a float.
    const auto near = [](double actual, double expected) { return std::abs(actual - expected) <= 1e-6 * std::max(1.0, std::abs(expected)); };

    AbstractMetaDescription *description = describe(*settings, name);
    QVERIFY(description);
    QVERIFY(near(value(), defaultValue));
    QVERIFY(near(description->minimum, minimum));
    QVERIFY(near(description->maximum, maximum));
    QVERIFY(near(description->step, step));

    QVERIFY(settings->setProperty(property, maximum * 2 + 1000));
    QVERIFY2(near(value(), maximum), qPrintable(QString::number(value())));
    QVERIFY(settings->setProperty(property, minimum - 1000));
    QVERIFY2(near(value(), minimum), qPrintable(QString::number(value())));
    const bool integer = description->typeName == QLatin1String("int");
    const double inside = integer ? std::floor((minimum + maximum) / 2) : (minimum + maximum) / 2;
    QVERIFY(settings->setProperty(property, inside));
    QVERIFY(near(value(), inside));
    if (!integer) {
        QVERIFY(settings->setProperty(property, std::nan("")));
        QVERIFY(near(value(), minimum));
    }
    QMetaObject::invokeMethod(settings.get(), qPrintable(QStringLiteral("reset") + name));
    QVERIFY(near(value(), defaultValue));
}

void AppSettingsTest::setterEmitsAndSavesOnlyChanges()
{
    const QString path = m_dir.filePath(QStringLiteral("changes/Settings.xml"));
    KorvantisSettings settings(path, nullptr);
    QSignalSpy changed(&settings, &KorvantisSettings::changedHPF);
    QSignalSpy property(&settings, &KorvantisSettings::propertyChanged);
    QSignalSpy saved(&settings, &WVSettings::saved);

    settings.setHPF(2); // the default: no change
    QCOMPARE(changed.count(), 0);
    QCOMPARE(saved.count(), 0);
    QVERIFY(!QFile::exists(path));

    settings.setHPF(150);
    QCOMPARE(settings.getHPF(), 100.0f);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toFloat(), 100.0f);
    QCOMPARE(property.last().first().toString(), QStringLiteral("HPF"));
    QCOMPARE(saved.count(), 1);

    settings.setHPF(120); // clamps to the stored 100
    settings.setMeditationChannels(QStringLiteral("F3,F4,Fp1,Fp2"));
    settings.setMeditationChannels(QStringLiteral("F3,F4,Fp1,Fp2"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(saved.count(), 2);

    QSignalSpy language(&settings, &BaseKorvantisSettings::changedLanguage);
    settings.setLanguage(BaseKorvantisSettings::en_US);
    settings.setLanguage(BaseKorvantisSettings::en_US);
    QCOMPARE(language.count(), 1);
    QVERIFY(readFile(path).contains(QStringLiteral("<Language>en_US</Language>")));
}

void AppSettingsTest::resetStoresDefault()
{
    KorvantisSettings settings(QString(), nullptr);
    settings.setLPF(30);
    QSignalSpy changed(&settings, &KorvantisSettings::changedLPF);
    settings.resetLPF();
    QCOMPARE(settings.getLPF(), 40.0f);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toFloat(), 40.0f);
    settings.resetLPF();
    QCOMPARE(changed.count(), 1);
}

void AppSettingsTest::freshFolderGivesDefaultsAndGoldenFile()
{
    const QString folder = m_dir.filePath(QStringLiteral("fresh"));
    const QString path = folder + QStringLiteral("/Settings.xml");
    KorvantisSettings settings(path, nullptr);
    QVERIFY(settings.reload());
    QCOMPARE(settings.getHPF(), 2.0f);
    QCOMPARE(settings.getLanguage(), BaseKorvantisSettings::ru_RU);
    QVERIFY(!QFile::exists(path));

    settings.setMeditationSmoothing(20);
    settings.virtualDevicesSettings()->setGeneratorChannelNames(QStringLiteral("O1,O2"));
    const TestSupport::ProcessResult result = TestSupport::runReference(
        QStringLiteral("app_settings_order.py"),
        {path, folder + QStringLiteral("/VirtualDevices.xml"), QStringLiteral("MeditationSmoothing=20"),
         QStringLiteral("Language=ru_RU"), QStringLiteral("HPF=2"), QStringLiteral("VisualYOfflineScaleMKVPerMM=0.1"),
         QStringLiteral("StartDeviceSearchOnStartup=true"), QStringLiteral("FavoriteDevice="),
         QStringLiteral("ConcentrationChannels=F3,F4,Fp1,Fp2"), QStringLiteral("SignalType=Random"),
         QStringLiteral("GeneratorChannelNames=O1,O2")});
    QVERIFY2(result.exitCode == 0, result.out.constData());
}

void AppSettingsTest::reloadClampsValuesFromFile()
{
    const QString path = m_dir.filePath(QStringLiteral("clamp/Settings.xml"));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("clamp"))));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?>\n<KorvantisSettings><Language>en_US</Language><HPF>150</HPF>"
               "<HPFOrder>0</HPFOrder><Unknown>1</Unknown><MeditationChannels>T3,T4</MeditationChannels>"
               "</KorvantisSettings>\n");
    file.close();

    KorvantisSettings settings(path, nullptr);
    QSignalSpy changed(&settings, &KorvantisSettings::changedHPF);
    QSignalSpy saved(&settings, &WVSettings::saved);
    QVERIFY(settings.reload());
    QCOMPARE(settings.getLanguage(), BaseKorvantisSettings::en_US);
    QCOMPARE(settings.getHPF(), 100.0f);
    QCOMPARE(settings.getHPFOrder(), 1);
    QCOMPARE(settings.getMeditationChannels(), QStringLiteral("T3,T4"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(saved.count(), 0); // a reload never writes
}

void AppSettingsTest::virtualDevicesFileBesideSettings()
{
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const QString folder = m_dir.filePath(QStringLiteral("beside"));
    QVERIFY(QDir().mkpath(folder));
    QFile seeded(folder + QStringLiteral("/VirtualDevices.xml"));
    QVERIFY(seeded.open(QIODevice::WriteOnly));
    seeded.write("<VirtualDevicesSettings><IsEnabled>true</IsEnabled><GeneratorSamplingRate>250</GeneratorSamplingRate>"
                 "</VirtualDevicesSettings>");
    seeded.close();

    KorvantisSettings settings(folder + QStringLiteral("/Settings.xml"), nullptr);
    VirtualDevicesSettings *virtualDevices = settings.virtualDevicesSettings();
    QVERIFY(virtualDevices);
    QCOMPARE(virtualDevices->parent(), &settings);
    // Read at construction, before the application settings are loaded.
    QVERIFY(virtualDevices->getIsEnabled());
    QCOMPARE(virtualDevices->getGeneratorSamplingRate(), 250);
    virtualDevices->setGeneratorSamplingRate(500);
    QVERIFY(readFile(seeded.fileName()).contains(QStringLiteral("500")));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("VirtualDevices.xml"))));

    // Without a settings file neither object has one.
    KorvantisSettings detached(QString(), nullptr);
    detached.virtualDevicesSettings()->setGeneratorSamplingRate(300);
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("VirtualDevices.xml"))));
    QVERIFY(QDir::setCurrent(previous));
}

QTEST_GUILESS_MAIN(AppSettingsTest)
#include "tst_appsettings.moc"
