/*
 * Checks the dialogs a model raises while it is built and when a new version is offered. Each test
 * sets the reply in m_answer first, because makeModel() can already ask something before it
 * returns. The texts shown are then read from m_dialogs as "title: text", and the effects from the
 * settings, the settings file or m_openedUrls. The _data functions fill the rows that the test of
 * the same name fetches.
 */
#include "ModelTest.h"
#include "RecordingEngineLink.h"

#include <QtTest>

#include "stubs/MakerServicesStub.h"
#include "app/model/KorvantisModel.h"
#include "app/rating/WindowsSystemInfo.h"
#include "app/settings/KorvantisSettings.h"
#include "toolkit/helpers/AppHelper.h"
#include "toolkit/net/ServiceConfig.h"

namespace {

// Builds one settings entry, so element("HPF", "1") gives <HPF>1</HPF>. The value is not escaped
// and must not contain < or &.
QByteArray element(const char *name, const QString &value)
{
    // The first operand has to be a QByteArray: two plain char pointers cannot be added.
    return QByteArray("<") + name + '>' + value.toUtf8() + "</" + name + '>';
}

} // namespace

void ModelTest::migration_data()
{
    // Taken from the program, so the expected texts and the "same version" row stay right when the
    // version number changes.
    const QString current = AppHelper::appVersion(true);
    QTest::addColumn<QByteArray>("elements");
    QTest::addColumn<QString>("answer");
    // The test runs in English (start-up chose it for the "C" locale): the texts are translated.
    QTest::addColumn<QString>("question"); // empty: no question
    QTest::addColumn<float>("hpf");
    QTest::addColumn<int>("meditationLowHistory");
    QTest::addColumn<QString>("concentrationChannels");
    QTest::addColumn<bool>("equipmentWarning");

    QTest::newRow("first start") << QByteArray() << "Ok" << "" << 2.0f << 1000 << "F3,F4,Fp1,Fp2" << true;
    // The question lists only values that differ from the recommended ones, as old -> new.
    // ShowEquipmentWarning also returns from false to true, but the question does not mention it.
    QTest::newRow("upgrade, accepted")
        << element("LastVersion", QStringLiteral("1.0.0")) + element("HPF", QStringLiteral("1"))
               + element("MeditationLowThresholdHistory", QStringLiteral("500"))
               + element("ShowEquipmentWarning", QStringLiteral("false"))
        << "Ok"
        << QStringLiteral("Recommended settings: Do you wish to apply settings recommended for version %1?\n\n"
                          "HPF = 1 -> 2\nLow threshold history = 500 -> 1000\n").arg(current)
        << 2.0f << 1000 << "F3,F4,Fp1,Fp2" << true;
    // Declining keeps HPF at 0.5. The current version is recorded all the same, as migration()
    // checks for each row.
    QTest::newRow("upgrade, declined")
        << element("LastVersion", QStringLiteral("1.0.0")) + element("HPF", QStringLiteral("0.5"))
        << "No" << QStringLiteral("Recommended settings: Do you wish to apply settings recommended for version %1?\n\n"
                                  "HPF = 0.5 -> 2\n").arg(current)
        << 0.5f << 1000 << "F3,F4,Fp1,Fp2" << true;
    // The stored pair F3,F4 is replaced by the four channels without a question.
    QTest::newRow("old two-channel concentration")
        << element("LastVersion", QStringLiteral("1.0.0")) + element("ConcentrationChannels", QStringLiteral("F3,F4"))
        << "Ok" << "" << 2.0f << 1000 << "F3,F4,Fp1,Fp2" << true;
    // This value begins with the old pair but has a third channel, so a comparison by prefix would
    // fail here.
    QTest::newRow("other channels stay")
        << element("LastVersion", QStringLiteral("1.0.0")) + element("ConcentrationChannels", QStringLiteral("F3,F4,T3"))
        << "Ok" << "" << 2.0f << 1000 << "F3,F4,T3" << true;
    // With the current version stored nothing is migrated: HPF 1, the pair F3,F4 and the false
    // flag, each changed in a row above, stay as they are.
    QTest::newRow("same version")
        << element("LastVersion", current) + element("HPF", QStringLiteral("1"))
               + element("ConcentrationChannels", QStringLiteral("F3,F4"))
               + element("ShowEquipmentWarning", QStringLiteral("false"))
        << "Ok" << "" << 1.0f << 1000 << "F3,F4" << false;
}

void ModelTest::migration()
{
    QFETCH(QByteArray, elements);
    QFETCH(QString, answer);
    QFETCH(QString, question);
    QFETCH(float, hpf);
    QFETCH(int, meditationLowHistory);
    QFETCH(QString, concentrationChannels);
    QFETCH(bool, equipmentWarning);

    m_answer = answer;
    const std::unique_ptr<KorvantisModel> model = makeModel(elements);
    // The whole list is compared, so an unexpected extra dialog fails the row too.
    QCOMPARE(m_dialogs, question.isEmpty() ? QStringList() : QStringList{question});
    KorvantisSettings *settings = model->settings();
    QCOMPARE(settings->getHPF(), hpf);
    QCOMPARE(settings->getMeditationLowThresholdHistory(), meditationLowHistory);
    QCOMPARE(settings->getConcentrationChannels(), concentrationChannels);
    QCOMPARE(settings->getShowEquipmentWarning(), equipmentWarning);
    QCOMPARE(settings->getLastVersion(), AppHelper::appVersion(true));

    // What was decided is in the file.
    KorvantisSettings saved(AppConfig::settingsFilePath(), nullptr);
    // A second settings object reads the same path while the model still exists, so the values
    // must have been written by now and not only when the model is destroyed.
    saved.reload();
    QCOMPARE(saved.getHPF(), hpf);
    QCOMPARE(saved.getLastVersion(), AppHelper::appVersion(true));
}

// Rows sit on both sides of the limits: 2000 and 920 pass, 1999 and 919 are reported.
void ModelTest::equipmentWarningText_data()
{
    QTest::addColumn<int>("cpuMark");
    QTest::addColumn<int>("gpuMark");
    QTest::addColumn<QString>("text");
    const QString cpu = QStringLiteral("The processor 'Slow CPU' has benchmark index - 1999\n"
                                       "The least recommended benchmark index for CPUs is 2000\n");
    const QString gpu = QStringLiteral("The graphics card 'Slow GPU' has benchmark index - 919\n"
                                       "The least recommended benchmark index for GPUs is 920\n");
    // Starts with a line break, which puts a blank line between the last device and the advice.
    const QString tail = QStringLiteral("\nUser experience on this equipment can be compromised.\n"
                                        "We suggest to upgrade your equipment or use another computer.\n\n");
    QTest::newRow("both good enough") << 2000 << 920 << "";
    QTest::newRow("processor weak") << 1999 << 920 << cpu + tail;
    QTest::newRow("graphics weak") << 2000 << 919 << gpu + tail;
    QTest::newRow("both weak") << 1999 << 919 << cpu + '\n' + gpu + tail;
    // A processor mark of -1 and a graphics mark of 0 stand for no rating and give no text,
    // although both are below the limits.
    QTest::newRow("not rated") << -1 << 0 << "";
    // The smallest marks that count as ratings. The text is that of "both weak" with 1999 and 919
    // exchanged for 1, while the limits 2000 and 920 stay.
    QTest::newRow("lowest marks") << 1 << 1 << QString(cpu + '\n' + gpu + tail).replace(QStringLiteral("1999"), QStringLiteral("1")).replace(QStringLiteral("919\n"), QStringLiteral("1\n"));
}

void ModelTest::equipmentWarningText()
{
    QFETCH(int, cpuMark);
    QFETCH(int, gpuMark);
    QFETCH(QString, text);
    QCOMPARE(KorvantisModel::equipmentWarningText(cpuMark, QStringLiteral("Slow CPU"), gpuMark, QStringLiteral("Slow GPU")),
             text);
}

void ModelTest::equipmentWarningDialog()
{
    // The benchmark tables are read from the source tree, so this test depends on their content.
    const QString tables = QStringLiteral(TAVLIX_SOURCE_DIR "/resources/benchmarks/");
    WindowsSystemInfo weak(QStringLiteral("Intel(R) Celeron(R) CPU N3050 @ 1.60GHz"), {},
                           tables + QStringLiteral("cpu.txt"), tables + QStringLiteral("gpu.txt"));
    // Makes sure the processor was found in the table: 560 is below 2000, so a warning is due.
    QCOMPARE(weak.cpuMark(), 560);
    // Has to be in place before makeModel(), which shows the warning while building the model.
    WindowsSystemInfo::setInstance(&weak);

    // Shown while the setting asks for it; "Do not show this message again" ticked and accepted clears it.
    m_answer = QStringLiteral("Ok");
    m_tickCheckBox = true;
    const std::unique_ptr<KorvantisModel> first = makeModel(element("LastVersion", AppHelper::appVersion(true)));
    QCOMPARE(m_dialogs.size(), 1);
    // The dialog shows a shortened name: "Intel(R) Celeron(R) CPU N3050 @ 1.60GHz" becomes "Intel
    // Celeron N3050".
    QVERIFY(m_dialogs.first().startsWith(QStringLiteral("Equipment insufficient: The processor 'Intel Celeron N3050'")));
    QVERIFY(!first->settings()->getShowEquipmentWarning());

    // Ticked but closed otherwise: asked again next time.
    m_dialogs.clear();
    m_answer = QStringLiteral("Cancel");
    // m_tickCheckBox is still true here, so only the answer differs from the first model.
    const std::unique_ptr<KorvantisModel> second = makeModel(element("LastVersion", AppHelper::appVersion(true)));
    QCOMPARE(m_dialogs.size(), 1);
    QVERIFY(second->settings()->getShowEquipmentWarning());
}

// A link is opened only after "Ok", and only if it is http or https with a host. The refused rows
// also answer "Ok", so it is the link that decides there.
void ModelTest::newVersionOffer_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("opened");
    QTest::newRow("accepted") << "https://example.org/Tavlix-2.0.exe" << "Ok" << true;
    QTest::newRow("accepted, plain http") << "http://127.0.0.1/dl/Tavlix.exe" << "Ok" << true;
    QTest::newRow("declined") << "https://example.org/Tavlix-2.0.exe" << "No" << false;
    QTest::newRow("local file refused") << "file:///etc/passwd" << "Ok" << false;
    QTest::newRow("script refused") << "javascript:alert(1)" << "Ok" << false;
    QTest::newRow("no host refused") << "http:///x" << "Ok" << false;
}

void ModelTest::newVersionOffer()
{
    QFETCH(QString, link);
    QFETCH(QString, answer);
    QFETCH(bool, opened);
    m_stub->setMode(QString::fromLatin1(ServiceConfig::VersionPath), QStringLiteral("empty"));
    const std::unique_ptr<KorvantisModel> model = makeModel();
    // Starts from false, so that the true expected below must come from showing the offer.
    model->settings()->setForcedVersionCheck(false);
    // Drops whatever was recorded while the model was built.
    m_dialogs.clear();

    VersionInfo info;
    info.version = QStringLiteral("2.0.0");
    info.link = link;
    model->showNewVersionDialog(info); // not valid: not offered
    QVERIFY(m_dialogs.isEmpty());

    info.valid = true;
    m_answer = answer;
    model->showNewVersionDialog(info);
    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_dialogs.first(),
             QStringLiteral("New version: We recommend to upgrade to version 2.0.0\nCurrent version %1 is outdated.\n\n"
                            "Would you like to upgrade now?").arg(AppHelper::appVersion(true)));
    // Set whatever the answer was, for declined and refused offers as well.
    QVERIFY(model->settings()->getForcedVersionCheck());
    QCOMPARE(m_openedUrls, opened ? QList<QUrl>{QUrl(link)} : QList<QUrl>());
    // The model stops being ready only when a link was really opened; a refused link leaves it
    // running like a "No".
    QCOMPARE(model->isReady(), !opened);

    // While an accepted offer ends the program no other is shown; otherwise the next one is.
    m_dialogs.clear();
    model->showNewVersionDialog(info);
    QCOMPARE(m_dialogs.size(), opened ? 0 : 1);
}
