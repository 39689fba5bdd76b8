/*
 * Renders the views with made-up data, saves a picture of each and checks chosen pixels or
 * positions where the look matters. Most pictures go through one helper that shows, grabs, checks
 * and saves a widget; tests about backgrounds and see-through parts read the window back from the
 * screen instead, often on a white page. A made-up device with eight channels runs from before the
 * first test until after the last, so that views take their channels from it. The model and its
 * settings are shared by all tests.
 */
#include "ViewsFixture.h"

#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSet>

#include <cmath>

#include "desktop/kit/GaugeWidget.h"
#include "desktop/properties/BasePropertyView.h"
#include "desktop/properties/PropertyListControl.h"
#include "desktop/kit/MenuButton.h"
#include "desktop/kit/NScrollViewer.h"
#include "desktop/kit/UIHelper.h"
#include "desktop/views/CustomRhythmsWidget.h"
#include "desktop/views/DeviceSearchWidget.h"
#include "desktop/views/DataFiltersWidget.h"
#include "desktop/views/GaugeViewer.h"
#include "desktop/views/HeadQualityWidget.h"
#include "desktop/views/KorvantisDeviceButton.h"
#include "desktop/views/RecordLabelsWidget.h"
#include "desktop/views/RhythmsViewer.h"
#include "desktop/views/SignalQualityWidget.h"
#include "desktop/views/SignalViewerWidget.h"
#include "desktop/views/SpectrumViewerWidget.h"

// Every view at known data on a real X display (run by CTest under xvfb-run): the pictures are kept
// as test output for a person to look at. Each must be the widget's size and show something.
namespace {

// The position in this list is the channel's number everywhere below: it selects the sine, the
// spectrum peak and the entry in lists of quality or impedance values.
const QStringList EightChannels{"Fp1", "Fp2", "C3", "C4", "P3", "P4", "O1", "O2"};
constexpr float Rate = 250;

// Channel c: a sine of (4 + 3c) Hz and 20 + 5c uV from sample `first` on.
ChannelDataVector sines(int channels, int first, int count)
{
    ChannelDataVector block(channels, QVector<float>(count));
    // The time runs on from `first`, so blocks made one after another join without a jump. Sample
    // 0 of a block with first = 10 continues sample 9 of the block before.
    for (int c = 0; c < channels; ++c)
        for (int s = 0; s < count; ++s)
            block[c][s] = float((20 + 5 * c) * std::sin(2 * M_PI * (4 + 3 * c) * (first + s) / Rate));
    return block;
}

// The window's pixels as the X server holds them (a widget's own grab() paints into a fresh pixmap
// and misses what the window's backing store shows).
QImage screenPixels(QWidget *window)
{
    // Paints at once and lets pending events run, so that the window is up to date before it is
    // read back. The window must already be exposed.
    window->repaint();
    QCoreApplication::processEvents();
    return QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
}

// A white top-level window holding the widget, as the device page holds its views.
std::unique_ptr<QWidget> whitePage(QWidget *content, const QSize &size)
{
    // Content that has become the page's child is deleted with it, so the tests pass a widget made
    // with new and not one on the stack. The page has to stay alive for as long as the content is
    // used.
    auto page = std::make_unique<QWidget>();
    UIHelper::ChangeBackground(page.get(), Qt::white);
    UIHelper::InsertToWidget(page.get(), content, 0, Qt::Alignment());
    page->resize(size);
    page->show();
    return page;
}

// A spectrum per channel with a peak at that channel's frequency over a falling floor.
QVector<QVector<float>> peakedSpectra(int channels, float step, int bins)
{
    QVector<QVector<float>> spectra(channels, QVector<float>(bins));
    for (int c = 0; c < channels; ++c)
        for (int b = 0; b < bins; ++b) {
            const float f = b * step;
            // Channel 1, for example, peaks at 4 + 3 = 7 Hz with 30 / 8 + 40 = 43.75. With a step
            // of 0.25 that is bin 28.
            spectra[c][b] = 30.0f / (1.0f + f) + 40.0f * std::exp(-std::pow(f - float(4 + 3 * c), 2.0f));
        }
    return spectra;
}

} // namespace

class ScreenshotsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void signalView();
    void spectrumView();
    void headMaps();
    void rhythmsAndGauges();
    void customView();
    void deviceEntryAndDots();
    void recordLabelsAndFilters();
    void headerShowsBetweenTheDots();
    void checkedChannelTogglesStayLight();
    void deviceListIsTransparent();
    void emptyGaugeShowsItsTrack();
    void filterFieldsLineUp();
    void rhythmLabelsKeepTheMargin();

private:
    // Shows the widget at the size, lets it paint, saves the grab and checks it.
    void keep(QWidget *widget, const QString &name, const QSize &size = QSize());

    KorvantisModel *m_model = nullptr;
};

void ScreenshotsTest::initTestCase()
{
    // Reading the window back relies on an X server. If this check fails, Qt Test runs none of the
    // tests below.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The pointer off every view, so no hover box shows.
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
    // The style sheet comes before any view is made, so the pictures show the views as the program
    // styles them.
    ViewsFixture::applyProgramStyleSheet();
    m_model = ViewsFixture::makeModel();
    LanguageContext::setLanguage(QStringLiteral("en_US"));
    // Left running for all tests and stopped in cleanupTestCase().
    ViewsFixture::startMadeUpDevice(m_model->core(), EightChannels);
}

void ScreenshotsTest::cleanupTestCase()
{
    m_model->core()->stopDevice();
}

void ScreenshotsTest::keep(QWidget *widget, const QString &name, const QSize &size)
{
    // Without a size, as by default, the widget keeps the one it has or takes its own when shown.
    if (size.isValid())
        widget->resize(size);
    widget->show();
    // A failed check in here returns from this helper only: the test counts as failed, but its
    // remaining lines still run.
    QVERIFY(QTest::qWaitForWindowExposed(widget, 30000));
    QCoreApplication::processEvents();
    const QImage picture = widget->grab().toImage();
    // The grab is in device pixels, so the widget's size is scaled by the screen's ratio before
    // the comparison.
    QCOMPARE(picture.size(), widget->size() * widget->devicePixelRatioF());
    QSet<QRgb> colours;
    // Every third pixel in both directions is enough to tell a drawn view from a blank one, which
    // would have only a colour or two.
    for (int y = 0; y < picture.height(); y += 3)
        for (int x = 0; x < picture.width(); x += 3)
            colours.insert(picture.pixel(x, y));
    QVERIFY2(colours.size() > 3, qPrintable(name));
    const QString path = ViewsFixture::screenshotPath(name);
    QVERIFY(picture.save(path));
    // Reading the file back shows that a whole picture was written, not only that save() reported
    // success.
    QCOMPARE(QImage(path).size(), picture.size());
}

void ScreenshotsTest::signalView()
{
    SignalViewerWidget view(m_model);
    view.setChannels(EightChannels);
    view.setSampleRate(Rate);
    view.setTimeScale(30);
    view.setAmplitudeScale(10);
    view.resize(1000, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, 30000));
    // Four seconds in blocks of 10 samples, painted as they come.
    for (int first = 0; first < 4 * int(Rate); first += 10) {
        view.addData(sines(EightChannels.size(), first, 10));
        QCoreApplication::processEvents();
    }
    keep(&view, QStringLiteral("xvfb_signal_view"));
}

void ScreenshotsTest::spectrumView()
{
    SpectrumViewerWidget view(m_model);
    view.setChannels(EightChannels.mid(0, 4));
    view.setSampleRate(Rate);
    view.setFrequencyStep(0.25f);
    // The channels, the step and the spectra have to agree: four channels with peaks at 4, 7, 10
    // and 13 Hz, and 500 bins of 0.25 Hz that reach 124.75 Hz, just below half the sample rate.
    view.setSpectra(peakedSpectra(4, 0.25f, 500));
    keep(&view, QStringLiteral("xvfb_spectrum_view"), QSize(1280, 700));
}

void ScreenshotsTest::headMaps()
{
    CortexCore *core = m_model->core();
    HeadQualityWidget quality(m_model);
    // The values lie on both sides of 20 and 90, and the last one, -1, stands for an unknown
    // quality, so the picture holds every colour of the head map.
    emit core->newSignalQuality({10, 19, 20, 50, 89, 90, 100, -1});
    QCoreApplication::processEvents();
    keep(&quality, QStringLiteral("xvfb_head_quality"), QSize(320, 360));

    HeadQualityWidget impedance(m_model);
    // The first view is still alive and hears this signal too, which changes its mode. Its picture
    // was saved before, so the order of the steps matters.
    emit core->newImpedances({0, 456, 12345, 19499, 19500, 49499, 49500, 80000});
    QCoreApplication::processEvents();
    keep(&impedance, QStringLiteral("xvfb_head_impedance"), QSize(320, 360));
}

void ScreenshotsTest::rhythmsAndGauges()
{
    RhythmsViewer rhythms(m_model);
    rhythms.setChannels(EightChannels.mid(0, 3));
    // The third channel has no gamma, so its last column is drawn for a missing value.
    rhythms.setRhythms({{{"delta", 33.9f}, {"theta", 20}, {"alpha", 60}, {"beta", 12.5f}, {"gamma", 4}},
                        {{"delta", 10}, {"theta", 45}, {"alpha", 25}, {"beta", 30}, {"gamma", 8}},
                        {{"delta", 70}, {"theta", 5}, {"alpha", 15}, {"beta", 9}}});
    keep(&rhythms, QStringLiteral("xvfb_rhythms"), QSize(700, 360));

    for (bool meditation : {true, false}) {
        GaugeViewer gauge(m_model, meditation);
        for (int i = 0; i < 120; ++i) {
            CortexDataResult result;
            // The level swings between 20 and 80. Adding 20 for the top and taking off 10 for the
            // low keeps all curves between 0 and 100.
            const float level = float(50 + 30 * std::sin(i / 10.0));
            RhythmNormSample sample{level + 5, level - 10, level + 20, level, 0};
            // Only the index the gauge was made for is filled in, together with its flag; without
            // the flag the sample would be ignored.
            if (meditation) {
                result.hasMeditation = true;
                result.meditation = sample;
            } else {
                result.hasConcentration = true;
                result.concentration = sample;
            }
            gauge.takeResult(result);
        }
        keep(&gauge, meditation ? QStringLiteral("xvfb_gauge_meditation") : QStringLiteral("xvfb_gauge_concentration"),
             QSize(500, 360));
    }
}

void ScreenshotsTest::customView()
{
    // These formulas stay in the shared settings after this test.
    m_model->settings()->setCustomAlgorithms(QStringLiteral(
        "{\"name\":\"attention\",\"type\":\"Math\",\"color\":\"#a11cdf\",\"func\":\"3\"}\n"
        "{\"name\":\"calm\",\"type\":\"Math\",\"color\":\"#5b2\",\"func\":\"1.25\"}"));
    QCoreApplication::processEvents();
    // Made before the data block is added, so that the new values reach a view that is already
    // listening.
    CustomRhythmsWidget view(m_model);
    m_model->core()->addDataChannelWise(sines(EightChannels.size(), 0, 25));
    QCoreApplication::processEvents();
    keep(&view, QStringLiteral("xvfb_custom_view"), QSize(500, 300));
}

void ScreenshotsTest::deviceEntryAndDots()
{
    DeviceInfo info;
    info.name = QStringLiteral("Korvantis-8 (5A1E)");
    KorvantisDeviceButton entry(info);
    keep(&entry, QStringLiteral("xvfb_device_entry"), entry.sizeHint());

    SignalQualityWidget dots(m_model);
    emit m_model->core()->newSignalQuality({10, 19, 20, 50, 89, 90, 100, -1});
    QCoreApplication::processEvents();
    // No size is given, so the indicator is pictured at its own.
    keep(&dots, QStringLiteral("xvfb_quality_dots"));
}

void ScreenshotsTest::recordLabelsAndFilters()
{
    RecordLabelsWidget labels(m_model);
    keep(&labels, QStringLiteral("xvfb_record_labels"), labels.sizeHint());
    DataFiltersWidget filters(m_model->settings());
    keep(&filters, QStringLiteral("xvfb_filter_panel"), filters.sizeHint());
}

// On an X display the quality dots sit on the header: between and around them the header's white.
void ScreenshotsTest::headerShowsBetweenTheDots()
{
    auto *frame = new DeviceHeaderedWidget(m_model);
    frame->addTitle(QStringLiteral("Title"));
    const auto page = whitePage(frame, QSize(600, 120));
    QVERIFY(QTest::qWaitForWindowExposed(page.get(), 30000));
    SignalQualityWidget *dots = frame->qualityIndicator();
    // The width of eight dots and the seven gaps between them. The wait lets the indicator take up
    // the eight channels and the header lay itself out, since the positions below depend on both.
    QTRY_COMPARE(dots->width(), 8 * SignalQualityWidget::DotSize + 7 * SignalQualityWidget::Spacing);
    emit m_model->core()->newSignalQuality({10, 19, 20, 50, 89, 90, 100, -1});
    QCoreApplication::processEvents();
    const QImage picture = screenPixels(page.get());
    QVERIFY(picture.save(ViewsFixture::screenshotPath(QStringLiteral("xvfb_header_dots"))));
    const QPoint origin = dots->mapTo(page.get(), QPoint());
    for (int i = 0; i < 8; ++i) {
        // Dot i starts after i dots and i gaps, so the second one begins at DotSize + Spacing.
        const int left = i * (SignalQualityWidget::DotSize + SignalQualityWidget::Spacing);
        // These points lie one pixel inside three corners of the dot's square. The dot itself
        // leaves the corners free, so any other colour there would be a background painted by the
        // indicator.
        for (const QPoint corner : {QPoint(left + 1, 1), QPoint(left + SignalQualityWidget::DotSize - 2, 1),
                                    QPoint(left + 1, SignalQualityWidget::DotSize - 2)})
            QCOMPARE(QColor(picture.pixel(origin + corner)), QColor(Qt::white));
        // And the dot itself in its colour.
        QVERIFY(QColor(picture.pixel(origin + QPoint(left + 4, SignalQualityWidget::DotSize / 2))) != QColor(Qt::white));
    }
}

// The channel menu on screen: a checked toggle shows its eye on the menu's own light background.
void ScreenshotsTest::checkedChannelTogglesStayLight()
{
    DeviceHeaderedWidget frame(m_model);
    frame.setChannelFilterEnabled(true);
    frame.setChannels(EightChannels);
    // Six of the eight toggles are checked and two are not, so both states appear in the picture.
    frame.setVisibleChannels(EightChannels.mid(0, 6));
    frame.resize(600, 200);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame, 30000));
    QMenu *menu = frame.channelMenu()->menu();
    // The message on failure tells a menu that stayed open without being drawn from one that kept
    // closing.
    QVERIFY2(ViewsFixture::popUpShown(menu, frame.mapToGlobal(QPoint(0, 32))),
             menu->isVisible() ? "the menu is open but was never shown" : "the menu closed each time");
    const QImage picture = screenPixels(menu);
    QVERIFY(picture.save(ViewsFixture::screenshotPath(QStringLiteral("xvfb_channel_menu"))));
    int checked = 0;
    for (const QString &name : EightChannels) {
        auto *toggle = menu->findChild<QPushButton *>(name);
        QVERIFY(toggle);
        checked += toggle->isChecked();
        const QPoint topLeft = toggle->mapTo(menu, QPoint());
        for (const QPoint corner : {QPoint(1, 1), QPoint(toggle->width() - 2, 1), QPoint(1, toggle->height() - 2),
                                    QPoint(toggle->width() - 2, toggle->height() - 2)})
            QVERIFY2(qGray(picture.pixel(topLeft + corner)) > 160, qPrintable(name));
    }
    // Counting the checked toggles makes sure that the light corners were really measured on
    // checked ones.
    QCOMPARE(checked, 6);
    menu->hide();
}

// The device list is drawn on the page: no grey box, no frame around it.
void ScreenshotsTest::deviceListIsTransparent()
{
    auto *search = new DeviceSearchWidget(m_model);
    const auto page = whitePage(search, QSize(800, 400));
    QVERIFY(QTest::qWaitForWindowExposed(page.get(), 30000));
    const QImage picture = screenPixels(page.get());
    QVERIFY(picture.save(ViewsFixture::screenshotPath(QStringLiteral("xvfb_device_search"))));
    auto *list = search->findChild<NScrollViewer *>();
    QVERIFY(list);
    // The list's rectangle in the page's coordinates, since the picture is that of the page.
    const QRect area(list->mapTo(page.get(), QPoint()), list->size());
    // A collapsed list would put all the points close together and prove little.
    QVERIFY(area.height() > 100);
    // The points on the edges would meet a frame, the one in the centre a filled box.
    for (const QPoint p : {area.topLeft(), area.center(), QPoint(area.left(), area.center().y()),
                           QPoint(area.right(), area.center().y()), QPoint(area.center().x(), area.bottom())})
        QCOMPARE(QColor(picture.pixel(p)), QColor(Qt::white));
}

// At 0 % the gauge is an empty grey ring on the white view: its track shows, its middle is white.
void ScreenshotsTest::emptyGaugeShowsItsTrack()
{
    // No result is fed in, so the gauge stays at 0.
    auto *view = new GaugeViewer(m_model, true);
    const auto page = whitePage(view, QSize(500, 400));
    QVERIFY(QTest::qWaitForWindowExposed(page.get(), 30000));
    auto *gauge = view->findChild<GaugeWidget *>();
    QVERIFY(gauge);
    const QImage picture = screenPixels(page.get());
    QVERIFY(picture.save(ViewsFixture::screenshotPath(QStringLiteral("xvfb_gauge_empty"))));
    const int side = qMin(gauge->width(), gauge->height());
    // The points below are fractions of the side, and on a tiny gauge they would fall too close to
    // the edges of ring and disc.
    QVERIFY(side > 40);
    const QPoint centre = gauge->mapTo(page.get(), QPoint(gauge->width() / 2, gauge->height() / 2));
    // Halfway between the disc (radius side / 4) and the rim (radius side / 2), straight up.
    const QColor track(picture.pixel(centre - QPoint(0, side * 3 / 8)));
    // The track must differ from the white page and still be light, so a dark ring fails as well.
    QVERIFY2(track != QColor(Qt::white) && qGray(track.rgb()) > 128, qPrintable(track.name()));
    // With a side of 200 this is 25 px left and 25 px up, about 35 px from the centre and so well
    // inside the disc.
    const QColor middle(picture.pixel(centre - QPoint(side / 8, side / 8)));
    QCOMPARE(middle, QColor(Qt::white));
}

// The three cut-off fields of the filter panel start at one x.
void ScreenshotsTest::filterFieldsLineUp()
{
    DataFiltersWidget filters(m_model->settings());
    filters.resize(filters.sizeHint());
    filters.show();
    QVERIFY(QTest::qWaitForWindowExposed(&filters, 30000));
    QList<int> lefts;
    for (int i = 0; i < 3; ++i) {
        const BasePropertyListWidget::PropertyWidgetInfo info = filters.editor(i)->getWidgetInfo(0);
        // Both pointers are checked before the next line uses them.
        QVERIFY(info.view && info.view->getEditor());
        // The positions are mapped into the panel, because x values relative to different parents
        // could not be compared.
        lefts << info.view->getEditor()->mapTo(&filters, QPoint()).x();
    }
    QVERIFY2(lefts.at(0) == lefts.at(1) && lefts.at(1) == lefts.at(2), qPrintable(QStringLiteral("%1 %2 %3")
                                                                                   .arg(lefts.at(0))
                                                                                   .arg(lefts.at(1))
                                                                                   .arg(lefts.at(2))));
    QVERIFY(screenPixels(&filters).save(ViewsFixture::screenshotPath(QStringLiteral("xvfb_filter_fields"))));
}

// The rows' channel names are drawn the kit's margin away from the view's left edge.
void ScreenshotsTest::rhythmLabelsKeepTheMargin()
{
    RhythmsViewer rhythms(m_model);
    rhythms.setChannels({QStringLiteral("O1"), QStringLiteral("O2")});
    rhythms.setRhythms({{{"delta", 30}, {"theta", 20}, {"alpha", 60}, {"beta", 10}, {"gamma", 5}},
                        {{"delta", 10}, {"theta", 45}, {"alpha", 25}, {"beta", 30}, {"gamma", 8}}});
    keep(&rhythms, QStringLiteral("xvfb_rhythms_labels"), QSize(500, 300));
    const QImage picture = rhythms.grab().toImage();
    // The rows lie between the header and the line of rhythm symbols at the foot.
    const int top = rhythms.headerHeight() * picture.height() / rhythms.height();
    // Leaves out two text lines at the foot, so the symbols there can't be taken for a channel
    // name.
    const int bottom = picture.height() - 2 * rhythms.fontMetrics().height();
    int leftmost = picture.width();
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < leftmost; ++x)
            if (qGray(picture.pixel(x, y)) < 128)
                leftmost = x;
    // Something dark has to appear in the left quarter, which is where the names stand. Without
    // this check a view that drew no names would pass the margin check below.
    QVERIFY2(leftmost < picture.width() / 4, "the channel names are drawn");
    // The margin is scaled to picture pixels in the same way as the header's height above.
    QVERIFY2(leftmost >= UIHelper::Margin * picture.width() / rhythms.width(),
             qPrintable(QStringLiteral("a name's first pixel at x = %1").arg(leftmost)));
}

QTEST_MAIN(ScreenshotsTest)
#include "tst_views_screenshots.moc"
