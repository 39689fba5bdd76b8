/*
 * Feeds known values to the panels for signal quality, impedance, rhythms, gauges and user-defined
 * formulas, and checks what they draw or write. Values arrive through setters, through signals
 * emitted on the core, or as data of a made-up device; after a signal the event loop has to run
 * before the view is asked. Expected results are worked out in the test itself, except for the
 * electrode positions, which a Python script supplies. All tests share one model, so settings, a
 * running device and the interface language would carry over, and the tests that start a device
 * stop it at their end.
 */
#include "ViewsFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextEdit>

#include "common/TestSupport.h"
#include "core/algorithms/CustomMathAlgorithm.h"
#include "desktop/kit/UIHelper.h"
#include "desktop/views/CustomRhythmsWidget.h"
#include "desktop/views/GaugeViewer.h"
#include "desktop/views/HeadEEGWidget.h"
#include "desktop/views/HeadQualityWidget.h"
#include "desktop/views/RhythmsViewer.h"
#include "desktop/views/SignalQualityWidget.h"
#include "stubs/MakerServicesStub.h"
#include "toolkit/net/ServiceConfig.h"

class PanelsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void electrodesAtReferencePositions();
    void colourRules();
    void impedanceAndQualityModes();
    void bandViewForSixChannels();
    void rhythmBars();
    void gaugeHistories();
    void customValueTable();
    void customValueTableShowsSwitchedOffFormula();
    void customEditorStoresSetting();
    void customNamesFromTheServiceShowAsText();

private:
    KorvantisModel *m_model = nullptr;
};

void PanelsTest::initTestCase()
{
    m_model = ViewsFixture::makeModel();
    LanguageContext::setLanguage(QStringLiteral("en_US"));
}

void PanelsTest::electrodesAtReferencePositions()
{
    // Names and values are paired by index, so Fp1 has 19 and F3 has -1. Both lists must keep the
    // same length and order.
    const QStringList names{"Fp1", "Fp2", "F7", "F3", "T3", "C4", "P4", "T6", "O1", "O2", "Aux", "Cz"};
    const QList<int> quality{19, 20, 90, -1, 55, 100, 0, 89, 91, 10, 50, 95};
    HeadEEGWidget head;
    head.resize(150, 150);
    head.setChannels(names);
    head.setValues(quality);
    const QImage picture = head.grab().toImage();
    ViewsFixture::saveScreenshot(&head, QStringLiteral("head_quality"));

    const TestSupport::ProcessResult result =
        TestSupport::runReference(QStringLiteral("head_map_positions.py"), QStringList{"classic", "150"} + names);
    const QStringList lines = QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The script answers with one line for each name, holding the name, x and y. Without this
    // check a missing line would leave an electrode untested.
    QCOMPARE(lines.size(), names.size());
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '));
        const int index = names.indexOf(parts.at(0));
        // The expected colour comes from the widget's own rule, so this test is about places only;
        // the rule itself is checked in colourRules().
        const QColor expected = head.colorOf(quality.at(index));
        // Above the name written on the electrode (radius 14 at s = 75).
        const QPoint probe(qRound(parts.at(1).toDouble()), qRound(parts.at(2).toDouble()) - 10);
        QVERIFY2(QColor(picture.pixel(probe)) == expected, qPrintable(line));
    }

    // A name in neither map is not drawn.
    head.setChannels(names + QStringList{"Xx"});
    head.setValues(quality + QList<int>{19});
    // Comparing the whole picture shows both that nothing was added for the unknown name and that
    // the other twelve electrodes kept their places.
    QCOMPARE(head.grab().toImage(), picture);
}

void PanelsTest::colourRules()
{
    HeadEEGWidget head;
    head.setRange(0, 20, 90);
    const QColor red(0xfd533d), yellow(0xfbc125), green(0x8bcb25), gray(0x999999);
    struct Case {
        double value;
        QColor colour;
    };
    // Each limit belongs to the better colour: 19 is red but 20 yellow, 89 is yellow but 90 green.
    // A negative value means that none is known and gives gray.
    for (const Case &c : {Case{19, red}, Case{20, yellow}, Case{89, yellow}, Case{90, green}, Case{-1, gray}})
        QCOMPARE(head.colorOf(c.value), c.colour);

    // With the limits falling instead of rising, a lower value is better, as impedance needs it.
    // Below 20 is green, 20 to below 50 yellow, and 50 or more red.
    head.setRange(50, 20, 0);
    struct Impedance {
        double ohms;
        double kiloOhms;
        QString text;
        QColor colour;
    };
    // The rows sit on both sides of each rounding step. Colour follows the rounded figure, the
    // same one that is written: 19499 ohms become 19 and stay green, 19500 become 20 and turn
    // yellow. Zero and negative ohms become -1, which is gray.
    const Impedance impedances[] = {
        {0, -1, QString(), gray},           {456, 0.5, "0.5K", green},      {12345, 12, "12K", green},
        {19499, 19, "19K", green},          {19500, 20, "20K", yellow},     {49499, 49, "49K", yellow},
        {49500, 50, "50K", red},            {-3, -1, QString(), gray},
    };
    for (const Impedance &c : impedances) {
        const double k = HeadQualityWidget::kiloOhms(c.ohms);
        QCOMPARE(k, c.kiloOhms);
        QCOMPARE(head.colorOf(k), c.colour);
        // A negative result stands for no value, so there is no text to compare.
        if (k >= 0)
            QCOMPARE(HeadEEGWidget::valueText(k, QStringLiteral("K")), c.text);
    }
}

void PanelsTest::impedanceAndQualityModes()
{
    HeadQualityWidget view(m_model);
    CortexCore *core = m_model->core();
    QVERIFY(view.qualityIndicator()->isHidden());
    // The view has no switch for its mode here: whichever signal came last decides. Impedances
    // show numbers with the unit K, converted from ohms (456 to 0.5, 12345 to 12), and quality
    // values take both numbers and unit away again.
    emit core->newImpedances({456.0, 12345.0});
    QCoreApplication::processEvents();
    QVERIFY(view.headMap()->valuesShown());
    QCOMPARE(view.headMap()->unit(), QStringLiteral("K"));
    QCOMPARE(view.headMap()->values(), (QList<double>{0.5, 12}));
    emit core->newSignalQuality({19, 95});
    QCoreApplication::processEvents();
    QVERIFY(!view.headMap()->valuesShown());
    QCOMPARE(view.headMap()->unit(), QString());
    QCOMPARE(view.headMap()->values(), (QList<double>{19, 95}));
    // A second change back to impedances makes sure that the earlier quality values did not fix
    // the mode for good.
    emit core->newImpedances({50000.0});
    QCoreApplication::processEvents();
    QVERIFY(view.headMap()->valuesShown());
}

void PanelsTest::bandViewForSixChannels()
{
    CortexCore *core = m_model->core();
    HeadQualityWidget view(m_model);
    const QStringList band{"T3", "T4", "O1", "O2", "Fp1", "Fp2"};
    // The device starts after the view was made, so the view has to take over the channels by
    // itself. These six select the band picture.
    ViewsFixture::startMadeUpDevice(core, band);
    QCOMPARE(view.headMap()->headView(), HeadEEGWidget::Band);
    QCOMPARE(view.headMap()->channels(), band);
    // A made-up device measures no impedance.
    QVERIFY(view.impedanceButton()->isHidden());
    view.resize(300, 332);
    ViewsFixture::saveScreenshot(&view, QStringLiteral("head_band"));
    // The same view must leave the band picture when a device with other channels follows.
    ViewsFixture::startMadeUpDevice(core, {"Fp1", "Fp2", "C3", "C4", "P3", "P4", "O1", "O2"});
    QCOMPARE(view.headMap()->headView(), HeadEEGWidget::Classic1020);
    core->stopDevice();
}

void PanelsTest::rhythmBars()
{
    RhythmsViewer view(m_model);
    view.setChannels({QStringLiteral("O1")});
    view.resize(700, 332);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, 30000));
    QVERIFY(view.isCollectingData());
    // Only four of the five rhythms are given. The missing one counts as 0, which is the last
    // entry of the expected percentages below; the others are cut to whole numbers, 33.9 to 33 and
    // 12.5 to 12.
    QMap<QString, float> values{{"delta", 33.9f}, {"theta", 100.0f}, {"alpha", 50.0f}, {"beta", 12.5f}};
    view.setRhythms({values});
    QVERIFY(!view.isCollectingData());
    const QImage picture = view.grab().toImage();
    ViewsFixture::saveScreenshot(&view, QStringLiteral("rhythms"));

    // The layout is worked out again here from the font, since the text sizes differ between
    // machines. Any change to the margins or the foot line in the view has to be made in these
    // figures too.
    const QFontMetrics metrics(view.font());
    // The names' column: the widest name and the kit's margin before it.
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("O1")) + UIHelper::Margin;
    // The integer division can leave a few pixels free at the right. With a label width of 30,
    // (500 - 30 - 2) / 5 gives 93, and the columns end at 32 + 465 = 497.
    const int columnWidth = (500 - labelWidth - 2) / 5;
    const int rowHeight = 300 - (metrics.height() + 4);
    const int bottom = RhythmsViewer::HeaderHeight + rowHeight;
    const QStringList colours{"#657", "#28D", "#7C2", "#C21", "#EB0"};
    const QList<int> percents{33, 100, 50, 12, 0};
    for (int k = 0; k < 5; ++k) {
        const int x = labelWidth + 2 + k * columnWidth + 2;
        // The full bar is rowHeight - 1 pixels high. For a row of 281 pixels, 33 % gives 33 * 280
        // / 100 = 92 after cutting.
        const int h = percents.at(k) * (rowHeight - 1) / 100;
        const QColor colour(colours.at(k));
        if (h > 0)
            QVERIFY2(QColor(picture.pixel(x, bottom - h)) == colour, qPrintable(QString::number(k)));
        // The pixel at the bar's top has its colour and the one above it has not, which fixes the
        // height to the pixel. For an empty bar only this second check applies.
        QVERIFY2(QColor(picture.pixel(x, bottom - h - 1)) != colour, qPrintable(QString::number(k)));
    }
    // Columns end at x = 500.
    const int lastColumnEnd = labelWidth + 2 + 5 * columnWidth;
    QVERIFY(lastColumnEnd <= 500);
    // The colour looked for is that of the 100 % bar, which would certainly reach this height if
    // the columns ran on past 500.
    for (int x = 500; x < picture.width(); ++x)
        QVERIFY(QColor(picture.pixel(x, bottom - 5)) != QColor(colours.at(1)));

    // 33.9 % is drawn as 33 % (bar and label "33%"): the picture of 33.0, not that of 34.0.
    auto drawn = [&view, &values](float delta) {
        // Works on a copy, so each call differs from the base values in delta alone and the order
        // of the calls doesn't matter.
        QMap<QString, float> changed = values;
        changed[QStringLiteral("delta")] = delta;
        view.setRhythms({changed});
        return view.grab().toImage();
    };
    QCOMPARE(drawn(33.9f), drawn(33.0f));
    QVERIFY(drawn(33.9f) != drawn(34.0f));

    // An empty visible list draws nothing.
    view.setVisibleChannels({QStringLiteral("unknown")});
    QVERIFY(view.visibleChannels().isEmpty());
    // Nothing is compared here; the call only makes the view paint itself without a row.
    view.grab();
}

void PanelsTest::gaugeHistories()
{
    GaugeViewer view(m_model, true);
    // The history has its full length of 100 from the start, filled with zeros, so it slides along
    // instead of growing.
    QCOMPARE(view.rawHistory(), QVector<float>(100, 0.0f));
    QVector<float> fed;
    for (int i = 0; i < 150; ++i) {
        CortexDataResult result;
        result.hasMeditation = true;
        // The values differ for each field, so a mix-up would show. After 150 samples the numbers
        // 50 to 149 are left: the raw history starts at 50, the low one at 50 / 2 = 25, the top
        // one ends at 149 * 2 = 298, and the level shown is 149 % 100 = 49.
        result.meditation = {float(i), float(i) / 2, float(i) * 2, float(i % 100), 0};
        fed << float(i);
        view.takeResult(result);
    }
    QCOMPARE(view.rawHistory(), fed.mid(50));
    QCOMPARE(view.lowHistory().first(), 25.0f);
    QCOMPARE(view.topHistory().last(), 298.0f);
    QCOMPARE(view.shownValue(), 49.0f);

    // Stale samples and the other index change nothing.
    CortexDataResult stale;
    // The value is filled in but its flag hasMeditation stays false, and only the flag makes a
    // sample count. The concentration sample has its flag, yet this gauge was made for meditation.
    stale.meditation.value = 7;
    stale.hasConcentration = true;
    stale.concentration.level = 99;
    view.takeResult(stale);
    QCOMPARE(view.rawHistory(), fed.mid(50));
    QCOMPARE(view.shownValue(), 49.0f);

    // Through the engine's signal, queued.
    CortexDataResult fresh;
    fresh.hasMeditation = true;
    fresh.meditation.level = 12;
    emit m_model->core()->newCortexDataResult(fresh);
    QCOMPARE(view.shownValue(), 49.0f);
    QCoreApplication::processEvents();
    QCOMPARE(view.shownValue(), 12.0f);
}

void PanelsTest::customValueTable()
{
    KorvantisSettings *settings = m_model->settings();
    // One JSON object stands on each line. The four cover a hidden entry, which gets no row, a
    // plain one, one with markup in its name and style text in its colour, and one with a short
    // colour.
    const QString lines = QStringLiteral(
        "{\"name\":\"alpha2\",\"type\":\"Rhythm\",\"frequencyLow\":7,\"frequencyHigh\":10,\"color\":\"#b7d107\","
        "\"channels\":\"O1,O2\",\"mode\":\"Average\",\"hidden\":true}\n"
        "{\"name\":\"attention\",\"type\":\"Math\",\"color\":\"#a11cdf\",\"func\":\"3\"}\n"
        "{\"name\":\"<b>x</b>\",\"type\":\"Math\",\"color\":\"red;background:url(http://a)\",\"func\":\"2\"}\n"
        "{\"name\":\"calm\",\"type\":\"Math\",\"color\":\"#5b2\",\"func\":\"1\"}");
    settings->setCustomAlgorithms(lines);
    QCoreApplication::processEvents();
    CustomRhythmsWidget view(m_model);
    ViewsFixture::startMadeUpDevice(m_model->core(), {"O1", "O2"});
    QCoreApplication::processEvents();
    const QString html = view.valueLabel()->text();
    QTextDocument document;
    document.setHtml(html);
    // Reading the HTML back as plain text gives what a user sees, so an escaped name comes out as
    // <b>x</b>. Splitting at white space yields name and value in turn, which works because none
    // of these names contains a space.
    const QStringList cells = document.toPlainText().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QMap<QString, double> values = m_model->core()->customValues();
    // The expected numbers come from the core at the same moment and not from the formulas, so the
    // check is about the table's text and its two decimals.
    auto number = [&values](const char *name) { return QString::number(values.value(QString::fromUtf8(name)), 'f', 2); };
    // The user's lines first, in their order (the model may append its own algorithms after them).
    QCOMPARE(cells.mid(0, 6),
             (QStringList{"Attention", number("attention"), "<b>x</b>", number("<b>x</b>"), "calm", number("calm")}));
    QVERIFY(!cells.contains(QStringLiteral("alpha2")));
    QVERIFY(html.contains(QStringLiteral("color: #a11cdf")));
    // The short form #5b2 is written out as #55bb22, while the colour with extra style text must
    // not reach the HTML at all.
    QVERIFY(html.contains(QStringLiteral("color: #55bb22")));
    QVERIFY(!html.contains(QStringLiteral("url(")));
    m_model->core()->stopDevice();
}

// Formulas switched off (a script error, a runaway loop) say so and why in their rows, in the
// interface's language; the others show their values. The reasons the view cannot provoke here
// come through the same translation.
void PanelsTest::customValueTableShowsSwitchedOffFormula()
{
    struct Case {
        const char *language;
        const char *broken;  // the start of the failing formula's row
        const char *runaway; // ... and of the looping one's, past its time
        const char *memory;  // a memory hog's reason
    };
    const Case cases[] = {
        {"en_US", "broken 0.00 Switched off: script error: TypeError", "ms (all formulas together may take 20 ms per step)",
         "out of memory (the program's memory grew by more than 64 MiB)"},
        {"ru_RU", "broken 0.00 Отключена: ошибка сценария: TypeError", "мс (все формулы вместе могут занимать 20 мс за шаг)",
         "не хватило памяти (память программы выросла больше чем на 64 МиБ)"},
    };
    KorvantisSettings *settings = m_model->settings();
    CortexCore *core = m_model->core();
    for (const Case &c : cases) {
        LanguageContext::setLanguage(QString::fromLatin1(c.language));
        // Both passes set the very same formulas. Emptying the setting in between makes the second
        // text a change again and not a repetition of the value already stored.
        settings->setCustomAlgorithms(QString());
        QCoreApplication::processEvents();
        settings->setCustomAlgorithms(QStringLiteral(
            "{\"name\":\"broken\",\"type\":\"Math\",\"color\":\"#123\",\"func\":\"null.x\"}\n"
            "{\"name\":\"loop\",\"type\":\"Math\",\"color\":\"#123\",\"func\":\"while (true) {}\"}\n"
            "{\"name\":\"fine\",\"type\":\"Math\",\"color\":\"#123\",\"func\":\"2\"}"));
        QCoreApplication::processEvents();
        CustomRhythmsWidget view(m_model);
        ViewsFixture::startMadeUpDevice(core, {"O1", "O2"});
        // Enough blocks for the first spectrum windows, whatever their length, and for the loop
        // to overrun the steps it takes to be switched off.
        const auto off = [&](const char *name) {
            for (const auto &algorithm : core->getCustomAlgoritms()) {
                const auto *formula = qobject_cast<const CustomMathAlgorithm *>(algorithm.get());
                if (formula && formula->name() == QLatin1String(name))
                    return formula->switchedOff().isOff();
            }
            return false;
        };
        // Stops as soon as the loop is switched off and the good formula has its value. The limit
        // of 3000 blocks of 25 samples keeps a failure from running on for ever; the checks below
        // then report it.
        for (int block = 0; block < 3000 && !(off("loop") && core->customValues().value(QStringLiteral("fine")) == 2.0); ++block)
            core->addDataChannelWise(ChannelDataVector(2, QVector<float>(25, float(block % 7))));
        QCoreApplication::processEvents();
        QTextDocument document;
        document.setHtml(view.valueLabel()->text());
        // simplified() turns the breaks between table cells into single spaces, which the expected
        // row texts rely on.
        const QString text = document.toPlainText().simplified();
        const QString switchedOff = c.language == QByteArray("en_US") ? QStringLiteral("Switched off: ") : QStringLiteral("Отключена: ");
        QVERIFY2(text.startsWith(QString::fromUtf8(c.broken)), qPrintable(text));
        // The time limit is searched from the loop's own row onwards, so the same words in an
        // earlier row can't satisfy the check.
        const int loop = text.indexOf(QStringLiteral(" loop 0.00 ") + switchedOff);
        QVERIFY2(loop > 0 && text.indexOf(QString::fromUtf8(c.runaway), loop) > loop, qPrintable(text));
        // Exactly two rows may carry the notice: the broken formula and the loop. The third has to
        // keep its value 2.00 beside them.
        QVERIFY2(text.contains(QStringLiteral(" fine 2.00")) && text.count(switchedOff) == 2, qPrintable(text));
        // This reason is built by hand because no formula here uses up memory; only its translated
        // text is checked.
        FormulaStop memory;
        memory.kind = FormulaStop::OutOfMemory;
        memory.memoryMiB = 64;
        QCOMPARE(memory.translatedText(), QString::fromUtf8(c.memory));
        core->stopDevice();
    }
    // Language and formulas outlive this test in shared state, so both are put back for the tests
    // after it.
    LanguageContext::setLanguage(QStringLiteral("en_US"));
    settings->setCustomAlgorithms(QString());
}

void PanelsTest::customEditorStoresSetting()
{
    KorvantisSettings *settings = m_model->settings();
    settings->setCustomAlgorithms(QString());
    {
        CustomRhythmsWidget view(m_model);
        QVERIFY(view.editor()->isHidden());
        QVERIFY(!view.toggleButton()->isChecked());
        view.editor()->setFocus();
        // The key events go straight to the editor, so typing works although it is hidden. Each
        // change is stored at once, while the settings file follows later and has to be waited
        // for.
        QTest::keyClicks(view.editor(), QStringLiteral("{}"));
        QCOMPARE(settings->getCustomAlgorithms(), QStringLiteral("{}"));
        QTRY_VERIFY_WITH_TIMEOUT(ViewsFixture::settingsFileText().contains(QStringLiteral("<CustomAlgorithms>{}</CustomAlgorithms>")), 30000);

        // A change from elsewhere shows without being written back.
        QSignalSpy changed(settings, &KorvantisSettings::changedCustomAlgorithms);
        settings->setCustomAlgorithms(QStringLiteral("{\"name\":\"a\"}"));
        QCOMPARE(view.editor()->toPlainText(), QStringLiteral("{\"name\":\"a\"}"));
        QCOMPARE(changed.count(), 1);
    }
    // The setting is no longer empty, so a new view opens with its editor shown. The first view
    // was made with an empty setting and started closed.
    CustomRhythmsWidget expanded(m_model);
    QVERIFY(!expanded.editor()->isHidden());
    QVERIFY(expanded.toggleButton()->isChecked());
    // The checked toggle stays see-through, its text readable (no dark pressed panel).
    expanded.resize(500, 300);
    const QImage picture = expanded.grab().toImage();
    QPushButton *toggle = expanded.toggleButton();
    // The point lies 3 px from the toggle's right edge at half its height, so it meets background
    // and not text.
    const QPoint probe = toggle->mapTo(&expanded, QPoint(toggle->width() - 3, toggle->height() / 2));
    QCOMPARE(QColor(picture.pixel(probe)), expanded.palette().window().color());
    expanded.setItemsVisible(false);
    QVERIFY(expanded.toggleButton()->isHidden());
}

// The maker's service (its stand-in here) sends a definition whose name holds markup and whose
// colour is no colour: the label shows the name as text and no style from it.
void PanelsTest::customNamesFromTheServiceShowAsText()
{
    MakerServicesStub stub;
    QVERIFY(stub.isRunning());
    ServiceConfig::setBaseAddress(ServiceConfig::Service::Update, stub.baseAddress());
    const QString name = QStringLiteral("<i>zen</i><img src=x>");
    const QByteArray lines = "{\"name\":\"<i>zen</i><img src=x>\",\"type\":\"Math\",\"color\":\"blue;font-size:40px\","
                             "\"func\":\"2\"}\n";
    QVERIFY(stub.setMode(QString::fromLatin1(ServiceConfig::AlgorithmsPath), QStringLiteral("body"),
                         {{QStringLiteral("body"), QString::fromLatin1(lines)}}));
    CustomRhythmsWidget view(m_model);
    m_model->fetchCustomAlgorithms();
    // The answer arrives through the event loop, so the test waits for the setting to hold it. The
    // view was made before the fetch and has to take up the new definition by itself.
    QTRY_VERIFY_WITH_TIMEOUT(m_model->settings()->getCustomAlgorithms().contains(QStringLiteral("zen")), 30000);
    ServiceConfig::setBaseAddress(ServiceConfig::Service::Update, QString());
    // Proves that the definition came by way of the stub and was not left in the settings from
    // before.
    QVERIFY(!stub.requests(QString::fromLatin1(ServiceConfig::AlgorithmsPath)).isEmpty());

    ViewsFixture::startMadeUpDevice(m_model->core(), {"O1", "O2"});
    QTRY_VERIFY_WITH_TIMEOUT(view.valueLabel()->text().contains(QStringLiteral("zen")), 30000);
    const QString html = view.valueLabel()->text();
    QTextDocument document;
    document.setHtml(html);
    // The whole name, tags included, must be readable as text. The two checks after it make sure
    // that no image tag and no style from the colour got into the HTML.
    QVERIFY2(document.toPlainText().contains(name), qPrintable(html));
    QVERIFY(!html.contains(QStringLiteral("<img")));
    QVERIFY(!html.contains(QStringLiteral("font-size")));
    m_model->core()->stopDevice();
}

QTEST_MAIN(PanelsTest)
#include "tst_views_panels.moc"
