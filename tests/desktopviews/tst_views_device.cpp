/*
 * Checks the device entry button, battery bar, quality dots and record label panel against one
 * application model that initTestCase makes and the tests share. Device states are mostly played
 * by hand: a test starts a made-up device or emits a core or model signal, lets events run, then
 * reads sizes, texts and pixels from the widget. Favourites and running devices outlive a test
 * function, so the tests reset what they depend on before or after use. The last test goes
 * furthest, from key codes through the label model into a recorded file that an outside script
 * reads back.
 */
#include "ViewsFixture.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "common/TestSupport.h"
#include "desktop/views/BatteryWidget.h"
#include "desktop/views/KorvantisDeviceButton.h"
#include "desktop/views/RecordLabelsWidget.h"
#include "desktop/views/SignalQualityWidget.h"
#include "desktop/views/SpectrumViewerWidget.h"
#include "records/RecordLabelsModel.h"
#include "toolkit/platform/GlobalKeyboard.h"

namespace {

// Names C0, C1 and so on. The length of the list sets the channel count, because startMadeUpDevice
// sizes its data block by it.
QStringList numbered(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("C%1").arg(i);
    return names;
}

// Only the name is filled in; the other fields keep their defaults.
DeviceInfo deviceNamed(const QString &name)
{
    DeviceInfo info;
    info.name = name;
    return info;
}

} // namespace

class DeviceEntryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictureRules_data();
    void pictureRules();
    void countdownAndStar();
    void clickCancelsCountdownFirst();
    void batteryBar();
    void qualityDots();
    void qualityDotsOpenedWhileRunning();
    void recordLabelHotKey();

private:
    // Shared by all tests: a favourite or a running device left behind is seen by the next one.
    KorvantisModel *m_model = nullptr;
};

// The language is fixed because the countdown test compares the English status text word for word.
void DeviceEntryTest::initTestCase()
{
    m_model = ViewsFixture::makeModel();
    LanguageContext::setLanguage(QStringLiteral("en_US"));
}

// Qt Test runs pictureRules once for each row here. The rows pin three rules: case does not
// matter, the key text may stand in the middle of the name, and a name with both "4R" and "8R"
// gets the 8R picture.
void DeviceEntryTest::pictureRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("picture");
    QTest::newRow("fl2") << "fl2-eeg 0042" << "Fendrolic.png";
    QTest::newRow("edf") << "my edfvirtualdevice" << "EDFDevice.png";
    QTest::newRow("generator") << "GeneratorDevice" << "GeneratorDevice.png";
    QTest::newRow("gran") << "GRANNY" << "Grannelbow.png";
    QTest::newRow("8R before 4R") << "Korvantis 4R-8R" << "Korvantis-8R.png";
    QTest::newRow("6T") << "X-6t" << "Korvantis-6T.png";
    QTest::newRow("Tavlix-6 mixed case") << "tAvLiX-6 band" << "Korvantis-6T.png";
    QTest::newRow("Tav-lix6 mixed case") << "TAV-LIX6" << "Korvantis-6T.png";
    QTest::newRow("4R") << "Korvantis-4r" << "Korvantis-4R.png";
    QTest::newRow("other") << "Something" << "Korvantis-8W.png";
}

// Loading the image as well catches a path that is spelt as expected but has no picture in the
// resources.
void DeviceEntryTest::pictureRules()
{
    QFETCH(QString, name);
    QFETCH(QString, picture);
    const QString path = KorvantisDeviceButton::picturePath(name);
    QCOMPARE(path, QStringLiteral(":/Images/KorvantisDevices/") + picture);
    QVERIFY(!QImage(path).isNull());
}

// Follows a favourite from the star to the model and the settings file, and back. The file is
// polled for up to 30 seconds, since the saved text need not be there when the click returns.
void DeviceEntryTest::countdownAndStar()
{
    // The star must start unchecked, whatever an earlier run of the shared model left as
    // favourite.
    m_model->setFavoriteDevice(QString());
    QCoreApplication::processEvents();
    KorvantisDeviceButton entry(deviceNamed(QStringLiteral("Tavlix-6 A1")));
    QVERIFY(!entry.star()->isChecked());
    entry.star()->click();
    QCoreApplication::processEvents();
    QCOMPARE(m_model->favoriteDevice(), QStringLiteral("Tavlix-6 A1"));
    QTRY_VERIFY_WITH_TIMEOUT(ViewsFixture::settingsFileText().contains(QStringLiteral("<FavoriteDevice>Tavlix-6 A1</FavoriteDevice>")), 30000);

    // A running countdown of 4 seconds shows 5; a click on it aborts the start.
    QVERIFY(QMetaObject::invokeMethod(m_model, "favoriteDeviceTriggerAutoStart",
                                      Q_ARG(DeviceInfo, deviceNamed(QStringLiteral("Tavlix-6 A1")))));
    // Emitting the tick by hand gives the entry a known number without waiting for a real
    // countdown.
    emit m_model->favoriteDeviceTimeout(4);
    QVERIFY(!entry.statusLine()->isHidden());
    QCOMPARE(entry.statusLine()->text(), QStringLiteral("Connection in 5s. Press to abort"));
    entry.statusLine()->click();
    // -1 means that no countdown runs.
    QCOMPARE(m_model->favoriteCountdown(), -1);
    QVERIFY(entry.statusLine()->isHidden());

    entry.star()->click();
    QCoreApplication::processEvents();
    QCOMPARE(m_model->favoriteDevice(), QString());
    // Waiting for the name to leave the file proves that clearing the favourite is saved too.
    QTRY_VERIFY_WITH_TIMEOUT(!ViewsFixture::settingsFileText().contains(QStringLiteral("Tavlix-6 A1")), 30000);
}

// Connecting to another device while the favourite counts down must cancel the countdown before
// the start, so that the two starts cannot meet. Both signals write into one list, which keeps
// their order.
void DeviceEntryTest::clickCancelsCountdownFirst()
{
    m_model->setFavoriteDevice(QStringLiteral("Favourite"));
    QCoreApplication::processEvents();
    QVERIFY(QMetaObject::invokeMethod(m_model, "favoriteDeviceTriggerAutoStart",
                                      Q_ARG(DeviceInfo, deviceNamed(QStringLiteral("Favourite")))));
    KorvantisDeviceButton other(deviceNamed(QStringLiteral("Other 8R")));
    QStringList order;
    // Ticks of a running countdown carry zero or more; only a negative value counts as the cancel.
    QMetaObject::Connection a = connect(m_model, &KorvantisModel::favoriteDeviceTimeout, this, [&order](int s) {
        if (s < 0)
            order << QStringLiteral("cancel");
    });
    QMetaObject::Connection b = connect(m_model->core(), &CortexCore::deviceStarting, this,
                                        [&order] { order << QStringLiteral("start"); });
    QSignalSpy selected(&other, &KorvantisDeviceButton::selected);
    other.mainButton()->click();
    // The lambdas hold a reference to the local list while their context object, the test, lives
    // on, so they must be disconnected before this function ends. Only signals that arrive during
    // the click are counted.
    disconnect(a);
    disconnect(b);
    // Only the first two entries are compared; later ones are allowed.
    QCOMPARE(order.mid(0, 2), (QStringList{QStringLiteral("cancel"), QStringLiteral("start")}));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).toString(), QStringLiteral("Other 8R"));
    m_model->core()->stopDevice();
    m_model->setFavoriteDevice(QString());
}

// Levels above 100 are held at 100, so 130 gives the same 21 px as 100. An empty battery still
// shows 2 px.
void DeviceEntryTest::batteryBar()
{
    BatteryWidget battery(nullptr);
    QCOMPARE(battery.size(), QSize(32, 16));
    struct Case {
        int level;
        int shown;
        int width;
    };
    // A bar from x 5 that is 2 px wide covers x 5 and 6, so the pixel at x 6 has the charge colour
    // even at level 0.
    for (const Case &c : {Case{0, 0, 2}, Case{50, 50, 10}, Case{100, 100, 21}, Case{130, 100, 21}}) {
        battery.setValue(c.level);
        QCOMPARE(battery.value(), c.shown);
        QCOMPARE(battery.chargeWidth(), c.width);
        const QImage picture = battery.grab().toImage();
        // The charge bar starts at x 5 and ends where its width says (row 4 is clear of the text).
        QCOMPARE(QColor(picture.pixel(6, 8)), QColor(0x00ccff));
    }
    // A negative level must draw nothing. Rendering without the window background flag onto a
    // transparent image leaves only what the widget paints itself, so the result must equal the
    // blank image.
    battery.setValue(-1);
    QImage blank(battery.size(), QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    QImage picture(battery.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    battery.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    QCOMPARE(picture, blank);
}

void DeviceEntryTest::qualityDots()
{
    CortexCore *core = m_model->core();
    core->stopDevice();
    QCoreApplication::processEvents();
    SignalQualityWidget dots(m_model);
    QCOMPARE(dots.size(), QSize(0, 0));
    ViewsFixture::startMadeUpDevice(core, numbered(8));
    // Eight dots of 22 px with 1 px between them: 8 * 23 - 1 = 183. The last dot has no gap after
    // it.
    QCOMPARE(dots.size(), QSize(183, 22));
    ViewsFixture::startMadeUpDevice(core, numbered(1));
    QCOMPARE(dots.size(), QSize(22, 22));

    ViewsFixture::startMadeUpDevice(core, numbered(6));
    // The values sit on both sides of each limit: 19 is still red and 20 yellow, 89 still yellow
    // and 90 green. -1 is grey.
    emit core->newSignalQuality({19, 20, 89, 90, 100, -1});
    QCoreApplication::processEvents();
    const QImage picture = dots.grab().toImage();
    ViewsFixture::saveScreenshot(&dots, QStringLiteral("quality_dots"));
    const QList<QColor> colours{QColor(0xfd533d), QColor(0xfbc125), QColor(0xfbc125),
                                QColor(0x8bcb25), QColor(0x8bcb25), QColor(0x999999)};
    // Samples each dot 4 px from its left edge at mid-height; dots repeat every 23 px.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(QColor(picture.pixel(i * 23 + 4, 11)), colours.at(i));

    // Many channels: the row may narrow to sixteen dots' width, with smaller dots, so that a view's
    // header does not widen the window past the screen; every dot is still drawn.
    ViewsFixture::startMadeUpDevice(core, numbered(64));
    QCOMPARE(dots.size(), QSize(64 * 23 - 1, 22));
    QCOMPARE(dots.minimumWidth(), 16 * 23 - 1);
    dots.resize(dots.minimumWidth(), 22);
    QList<int> good;
    for (int i = 0; i < 64; ++i)
        good << 100;
    emit core->newSignalQuality(good);
    QCoreApplication::processEvents();
    const QImage narrow = dots.grab().toImage();
    // The missing last gap is added back before dividing: (367 + 1) / 64 = 5.75 px for each dot.
    // Dot 31 is then sampled at 178.25 + 2.375, which is x 180.
    const double step = (dots.width() + 1) / 64.0;
    for (int i : {0, 31, 63})
        QCOMPARE(QColor(narrow.pixel(int(i * step + (step - 1) / 2), 11)), QColor(0x8bcb25));
    // At full size the 64 dots need 1471 px, so this holds only if the header uses their smaller
    // minimum width.
    SpectrumViewerWidget view(m_model);
    QVERIFY2(view.minimumSizeHint().width() < 1024, qPrintable(QString::number(view.minimumSizeHint().width())));

    // (A made-up device has no device object to stop: say it stopped, as a real one does.)
    core->stopDevice();
    emit core->deviceStopped();
    QCoreApplication::processEvents();
    QCOMPARE(dots.size(), QSize(0, 0));
    QVERIFY(dots.quality().isEmpty());
}

// The second window is usually opened while a device runs: its dots and every view header's show
// the running channels at once and follow the next quality values.
void DeviceEntryTest::qualityDotsOpenedWhileRunning()
{
    CortexCore *core = m_model->core();
    ViewsFixture::startMadeUpDevice(core, numbered(3));
    // Both widgets are made after the start signal has gone out, so they have to fetch the
    // channels from the core themselves.
    SignalQualityWidget dots(m_model);
    SpectrumViewerWidget view(m_model);
    SignalQualityWidget *header = view.qualityIndicator();
    for (SignalQualityWidget *shown : {&dots, header}) {
        QCOMPARE(shown->size(), QSize(3 * 22 + 2, 22));
        QCOMPARE(shown->quality(), core->getSignalQuality());
    }

    // A renaming reaches the dots at once.
    QVERIFY(core->setMontageChannelNames({QStringLiteral("F3"), QStringLiteral("C3"), QStringLiteral("P3")}));
    QCoreApplication::processEvents();
    for (SignalQualityWidget *shown : {&dots, header})
        QCOMPARE(shown->channelNames(), (QStringList{"F3", "C3", "P3"}));

    emit core->newSignalQuality({95, 10, -1});
    QCoreApplication::processEvents();
    const QList<QColor> colours{QColor(0x8bcb25), QColor(0xfd533d), QColor(0x999999)};
    for (SignalQualityWidget *shown : {&dots, header}) {
        QCOMPARE(shown->quality(), (QList<int>{95, 10, -1}));
        const QImage picture = shown->grab().toImage();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(QColor(picture.pixel(i * 23 + 4, 11)), colours.at(i));
    }
    core->stopDevice();
    emit core->deviceStopped();
    QCoreApplication::processEvents();
}

// Takes label 0 through its whole path: key and text set, hot key pressed during a recording,
// annotation emitted and found in the file.
void DeviceEntryTest::recordLabelHotKey()
{
    CortexCore *core = m_model->core();
    RecordLabelsModel *labels = m_model->recordLabels();
    RecordLabelsWidget panel(m_model);
    auto *hint = panel.findChild<QLabel *>(QStringLiteral("recordOnlyHint"));
    auto *button = panel.findChild<QPushButton *>(QStringLiteral("labelButton0"));
    auto *keys = panel.findChild<QComboBox *>(QStringLiteral("labelKey0"));
    // Stops here if an object name has changed, before the pointers are used.
    QVERIFY(hint && button && keys);
    QVERIFY(!hint->isHidden());
    QVERIFY(!button->isEnabled());
    QCOMPARE(panel.findChildren<QPushButton *>().size(), 10);

    // The key is chosen in the panel but the text is set in the model, so both directions are
    // exercised.
    keys->setCurrentIndex(RecordLabelsWidget::keyNames().indexOf(QStringLiteral("F5")));
    QCOMPARE(labels->labels().at(0).key, int(Qt::Key_F5));
    labels->setLabel(0, QStringLiteral("Blink"));

    QTemporaryDir folder;
    ViewsFixture::startMadeUpDevice(core, {QStringLiteral("O1"), QStringLiteral("O2")});
    core->startRecord(folder.filePath(QStringLiteral("labels")));
    QVERIFY(core->isRecording());
    QVERIFY(hint->isHidden());
    QVERIFY(button->isEnabled());
    const ChannelDataVector second(2, QVector<float>(250, 5.0f));
    core->addDataChannelWise(second);

    // F5 alone adds nothing; Ctrl+F5 adds the label once.
    QSignalSpy annotations(core, &CortexCore::newAnnotation);
    // Windows virtual-key codes, handed straight to the key handler, so no real key press or
    // keyboard focus is needed.
    const uint32_t control = 0x11;
    const uint32_t f5 = 0x74;
    GlobalKeyboard::processKey(f5, true);
    GlobalKeyboard::processKey(f5, false);
    QCOMPARE(annotations.count(), 0);
    GlobalKeyboard::processKey(control, true);
    GlobalKeyboard::processKey(f5, true);
    GlobalKeyboard::processKey(f5, false);
    // Control has to be released, or it would still count as held for later keys.
    GlobalKeyboard::processKey(control, false);
    QCOMPARE(annotations.count(), 1);
    QCOMPARE(annotations.first().at(0).toString(), QStringLiteral("Blink"));

    // Labels stored elsewhere (the API) show in the panel and answer their own keys.
    m_model->settings()->setValue(QStringLiteral("RecordLabels"), QStringLiteral("Jaw;Key_J"));
    auto *text = panel.findChild<QLineEdit *>(QStringLiteral("labelText0"));
    QVERIFY(text);
    // Once the text has changed, the key has to match too: the stored pair replaces both "Blink"
    // and F5.
    QTRY_COMPARE(text->text(), QStringLiteral("Jaw"));
    QCOMPARE(keys->currentText(), QStringLiteral("J"));
    const uint32_t j = 0x4A;
    GlobalKeyboard::processKey(control, true);
    GlobalKeyboard::processKey(j, true);
    GlobalKeyboard::processKey(j, false);
    GlobalKeyboard::processKey(control, false);
    QCOMPARE(annotations.count(), 2);
    QCOMPARE(annotations.last().at(0).toString(), QStringLiteral("Jaw"));

    // More data follows the two labels, so neither stands at the very end of the recording.
    for (int i = 0; i < 3; ++i)
        core->addDataChannelWise(second);
    const QStringList paths = core->stopRecord();
    QVERIFY(!paths.isEmpty());
    QVERIFY(!hint->isHidden());
    QVERIFY(!button->isEnabled());

    const TestSupport::ProcessResult read = TestSupport::runReference(QStringLiteral("edf_mne_read.py"), {paths.first()});
    const QJsonArray files = QJsonDocument::fromJson(read.out).array();
    // Output that is not JSON parses to an empty array and fails here.
    QCOMPARE(files.size(), 1);
    QStringList descriptions;
    for (const QJsonValue &annotation : files.at(0).toObject().value("annotations").toArray())
        descriptions << annotation.toObject().value("description").toString();
    // Each label must be in the file exactly once; other annotations do not matter.
    QCOMPARE(descriptions.count(QStringLiteral("Blink")), 1);
    QCOMPARE(descriptions.count(QStringLiteral("Jaw")), 1);
    core->stopDevice();
}

QTEST_MAIN(DeviceEntryTest)
#include "tst_views_device.moc"
