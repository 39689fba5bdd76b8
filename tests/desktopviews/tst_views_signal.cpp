/*
 * Drives the signal display with known samples and input events, then checks the pixels it paints
 * and the values it reports. Most tests build a shown graphic of fixed rate and scales, queue
 * samples with addData, force a synchronous repaint, and search the grabbed picture for exact
 * colours, so the repaint has to come before the grab or cursor reading. Expected positions come
 * partly from an external reference script run at the current screen dpi, partly from the
 * graphic's own pixel factors. The later tests wrap the graphic in its viewer widget and follow
 * wheel, key and filter input into the settings of one model shared by the whole run.
 */
#include "ViewsFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QWheelEvent>

#include "app/windows/BaseKorvantisMainWindow.h"
#include "common/TestSupport.h"
#include "desktop/views/DataFiltersWidget.h"
#include "desktop/views/SignalGraphic.h"
#include "desktop/views/SignalViewerWidget.h"
#include "desktop/properties/PropertyListControl.h"

#include <QAbstractSpinBox>
#include <QPushButton>

namespace {

// Indexed by channel first, then by sample: constantBlock(2, 10, 1) is two channels holding ten
// samples each.
ChannelDataVector constantBlock(int channels, int samples, float value)
{
    return ChannelDataVector(channels, QVector<float>(samples, value));
}

// The rows of a grabbed column where the colour is found.
QList<int> rowsOfColor(const QImage &image, int x, const QColor &color)
{
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        if (QColor(image.pixel(x, y)) == color)
            rows << y;
    }
    return rows;
}

// Matches the exact colour only, so a blended edge pixel does not count. That is why the graphics
// under test have antialiasing turned off.
bool columnHasColor(const QImage &image, int x, const QColor &color)
{
    return !rowsOfColor(image, x, color).isEmpty();
}

// The event's button state holds what is down after the event, so a release carries NoButton while
// a press or move still carries the left button. sendEvent delivers synchronously, which lets the
// event live on the stack.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &point)
{
    QMouseEvent event(type, point, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Only the angle delta is filled and the pixel delta stays null. Qt counts in eighths of a degree,
// so 120 is one notch of a common mouse wheel.
void sendWheel(QWidget *widget, int delta, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent event(QPointF(10, 10), widget->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

// Qt Test runs the slots in the order they are declared, between initTestCase and cleanupTestCase.
// Settings written by one test stay in the shared model for the next, so tests that start from a
// particular scale set it first.
class SignalViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void amplitudeAndBaseline();
    void secondLinesAndLabels();
    void lastTimeLabelWhole();
    void wideBlockDrawsNewestFromLeft();
    void seventhChannelTakesFirstColour();
    void changesRestartAtLeftEdge();
    void dragMeasures();
    void annotationMarker();
    void annotationAfterPendingSamples();
    void wheelStepsScales();
    void arrowKeysOnlyWhileVisible();
    void wrongChannelCountDropped();
    void hiddenViewKeepsOneWidth();
    void filterPanel();

private:
    // A shown graphic of one channel at 250 Hz, 30 mm/s, 10 uV/mm, antialiasing off.
    std::unique_ptr<SignalGraphic> makeGraphic(const QStringList &channels, const QSize &size);
    QJsonObject geometry(int width, int height);

    BaseKorvantisMainWindow *m_window = nullptr;
    KorvantisModel *m_model = nullptr;
};

void SignalViewTest::initTestCase()
{
    // The model must exist before the window that is built on it, and gets the window back
    // afterwards. The arrow key test later emits the window's keyPressed signal to reach the view.
    m_model = ViewsFixture::makeModel();
    m_window = new BaseKorvantisMainWindow(m_model);
    m_model->setWindow(m_window);
    LanguageContext::setLanguage(QStringLiteral("en_US"));
}

void SignalViewTest::cleanupTestCase()
{
    delete m_window;
}

// Runs the script with dpi, width and height and parses its standard output as one JSON object.
// Output that does not parse gives an empty object, whose numbers read as 0 and whose arrays are
// empty, so callers that loop over an array check its size first or index into it.
QJsonObject SignalViewTest::geometry(int width, int height)
{
    const TestSupport::ProcessResult result = TestSupport::runReference(
        QStringLiteral("signal_view_geometry.py"),
        {QString::number(ViewsFixture::screenDpi()), QString::number(width), QString::number(height)});
    return QJsonDocument::fromJson(result.out).object();
}

// Returns null if the window is not exposed within 30 seconds, since QVERIFY can't be used in a
// function that returns a value; callers verify the pointer instead. At 100 dpi these settings
// give 30 mm/s × 3.937 px/mm / 250 Hz, about 0.472 px per sample, the figure behind the examples
// below.
std::unique_ptr<SignalGraphic> SignalViewTest::makeGraphic(const QStringList &channels, const QSize &size)
{
    auto graphic = std::make_unique<SignalGraphic>();
    graphic->resize(size);
    graphic->show();
    if (!QTest::qWaitForWindowExposed(graphic.get(), 30000))
        return nullptr;
    graphic->setAntialiasing(false);
    graphic->setSampleRate(250);
    graphic->setTimeScale(30);
    graphic->setAmplitudeScale(10);
    graphic->setChannels(channels);
    return graphic;
}

void SignalViewTest::amplitudeAndBaseline()
{
    const QJsonObject expected = geometry(600, 300);
    auto graphic = makeGraphic({QStringLiteral("Fz")}, QSize(600, 300));
    QVERIFY(graphic);
    QCOMPARE(graphic->baselines(), QVector<float>{float(expected.value("oneRowBaseline").toDouble())});
    // Sixty samples reach about x = 28 at 100 dpi, so column 15, read below, lies inside the drawn
    // trace and right of the row tick.
    graphic->addData(constantBlock(1, 60, 100.0f));
    graphic->repaint();
    const QImage picture = graphic->grab().toImage();
    ViewsFixture::saveScreenshot(graphic.get(), QStringLiteral("signal_100uV"));
    // Positive values are drawn downwards, so the offset is added. The sum is truncated once:
    // fractions of .6 and .4 make a whole pixel that truncating each part would lose.
    const int below = int(expected.value("oneRowBaseline").toDouble() + expected.value("offset100uV").toDouble());
    // After the first step the trace runs flat 1 cm below the baseline (39 px at 100 dpi).
    QCOMPARE(rowsOfColor(picture, 15, SignalGraphic::channelColor(0)), QList<int>{below});
}

void SignalViewTest::secondLinesAndLabels()
{
    const QJsonObject expected = geometry(1181, 300);
    auto graphic = makeGraphic({QStringLiteral("Fz")}, QSize(1181, 300));
    QVERIFY(graphic);
    const QImage picture = graphic->grab().toImage();
    const QJsonArray lines = expected.value("secondLines").toArray();
    // Without this check an empty list from the script would let the loop below pass without
    // looking at a single line.
    QVERIFY(lines.size() >= 9);
    for (int k = 0; k < lines.size(); ++k)
        QVERIFY2(columnHasColor(picture, int(lines.at(k).toDouble()), QColor(0xb9b9b9)), qPrintable(QString::number(k)));
    // No second line between them.
    QVERIFY(!columnHasColor(picture, int(lines.at(0).toDouble()) + 30, QColor(0xb9b9b9)));

    // The arguments are the view width, the distance between second lines and the label width; the
    // first line stands one such distance from the left edge, so its x serves as the spacing. With
    // 200, 20 and 30, a label needs two gaps: counted from the first line, labels fit at 20, 60,
    // 100 and 140, while one at 180 would end at 213.
    const auto labels = SignalGraphic::secondLabels(1181, float(lines.at(0).toDouble()), 30);
    // Every line gets its label, but for one too near the right edge for the whole label.
    int fitting = 0;
    for (const QJsonValue &line : lines)
        fitting += line.toDouble() + 3 + 30 <= 1181;
    QCOMPARE(labels.size(), fitting);
    for (int k = 0; k < labels.size(); ++k) {
        // The left edge itself has no label, so index 0 is second 1 and reads 00:01.
        QCOMPARE(labels.at(k).second, QStringLiteral("00:%1").arg(k + 1, 2, 10, QLatin1Char('0')));
        QCOMPARE(int(labels.at(k).first), int(lines.at(k).toDouble()));
    }
    // Labels closer than their width skip a line.
    QCOMPARE(SignalGraphic::secondLabels(200, 20, 30).size(), 4);
    // A label drawn 3 px right of its line must end inside the view.
    QCOMPARE(SignalGraphic::secondLabels(133, 100, 30).size(), 1);
    // The label would end at 100 + 3 + 30 = 133, one pixel past this width, while the width of 133
    // above just holds it.
    QCOMPARE(SignalGraphic::secondLabels(132, 100, 30).size(), 0);
}

// The view ends 18 px right of its second second-line: that line's label would be cut, so it is
// left out, and no text shows there.
void SignalViewTest::lastTimeLabelWhole()
{
    const QJsonArray lines = geometry(1181, 300).value("secondLines").toArray();
    const int second = int(lines.at(1).toDouble());
    // A whole label needs 3 + 30 px right of its line, so 18 px leaves room for the line but not
    // for its text.
    const int width = second + 18;
    auto graphic = makeGraphic({QStringLiteral("Fz")}, QSize(width, 200));
    QVERIFY(graphic);
    const QImage picture = graphic->grab().toImage();
    ViewsFixture::saveScreenshot(graphic.get(), QStringLiteral("signal_last_label"));
    // Counts dark pixels in the bottom 20 rows. The limit 0x99 is darker than the second lines'
    // grey 0xb9, so the lines themselves are not taken for text.
    const auto textPixels = [&](int from, int to) {
        int count = 0;
        for (int y = picture.height() - 20; y < picture.height(); ++y)
            for (int x = from; x < to; ++x)
                count += qGray(picture.pixel(x, y)) < 0x99;
        return count;
    };
    // The first label is the control: finding its text shows that the pixel count works, so the
    // zero at the second line means a missing label.
    const int first = int(lines.at(0).toDouble());
    QVERIFY(textPixels(first + 3, first + 33) > 10);
    QCOMPARE(textPixels(second + 2, width), 0);
}

void SignalViewTest::wideBlockDrawsNewestFromLeft()
{
    const QJsonObject expected = geometry(600, 300);
    auto graphic = makeGraphic({QStringLiteral("Fz")}, QSize(600, 300));
    QVERIFY(graphic);
    const int fit = expected.value("samplesPerWidth").toInt();
    QCOMPARE(graphic->samplesPerWidth(), fit);
    // Moves the sweep about 24 px off the left edge first (at 100 dpi), so the wide block has to
    // restart it rather than happen to begin at 0.
    graphic->addData(constantBlock(1, 50, 5.0f));
    graphic->repaint();
    // Older samples at +200 uV are dropped; the newest width (at 0 uV) starts at the left edge.
    QVector<float> samples(fit + 300, 200.0f);
    // The 300 oldest samples keep 200 µV, which would show 2 cm below the baseline if any of them
    // were drawn.
    std::fill(samples.begin() + 300, samples.end(), 0.0f);
    graphic->addData({samples});
    graphic->repaint();
    const QImage picture = graphic->grab().toImage();
    // At 0 µV the trace lies on the baseline, so each probed column must hold the channel colour
    // in exactly this one row.
    const int baseline = int(expected.value("oneRowBaseline").toDouble());
    ViewsFixture::saveScreenshot(graphic.get(), QStringLiteral("signal_wide_block"));
    // (The row tick covers the first 0.25 cm.)
    for (int x : {12, 100, 300, 500})
        QVERIFY2(rowsOfColor(picture, x, SignalGraphic::channelColor(0)) == QList<int>{baseline},
                 qPrintable(QStringLiteral("x %1: %2 rows, cursor %3").arg(x).arg(rowsOfColor(picture, x, SignalGraphic::channelColor(0)).size()).arg(graphic->cursor())));
}

void SignalViewTest::seventhChannelTakesFirstColour()
{
    // Colours repeat after six channels: index 6 wraps to index 0, while index 5 still differs
    // from it.
    QCOMPARE(SignalGraphic::channelColor(6), SignalGraphic::channelColor(0));
    QVERIFY(SignalGraphic::channelColor(5) != SignalGraphic::channelColor(0));
    const QStringList names{"A", "B", "C", "D", "E", "F", "G"};
    auto graphic = makeGraphic(names, QSize(400, 450));
    QVERIFY(graphic);
    graphic->addData(constantBlock(7, 40, 0.0f));
    graphic->repaint();
    const QImage picture = graphic->grab().toImage();
    const QList<int> firstColour = rowsOfColor(picture, 10, SignalGraphic::channelColor(0));
    const QVector<float> baselines = graphic->baselines();
    // The list must match exactly, so the five channels between must not use the first colour in
    // this column. Forty samples reach about x = 19 at 100 dpi, which covers column 10.
    QCOMPARE(firstColour, (QList<int>{int(baselines.at(0)), int(baselines.at(6))}));
    ViewsFixture::saveScreenshot(graphic.get(), QStringLiteral("signal_seven_channels"));
}

void SignalViewTest::changesRestartAtLeftEdge()
{
    auto graphic = makeGraphic({QStringLiteral("A"), QStringLiteral("B")}, QSize(400, 200));
    QVERIFY(graphic);
    // Blocks keep two channels even after setVisibleChannels has left only B showing, because the
    // block follows the channel list and not the visible subset.
    auto feed = [&graphic] {
        graphic->addData(constantBlock(2, 100, 10.0f));
        graphic->repaint();
        return graphic->cursor() > 0 && graphic->traceImage() != QImage();
    };
    // Empty means that every pixel is fully transparent. It reads the picture on show, which while
    // paused is the frozen one.
    auto emptyTrace = [&graphic] {
        const QImage &trace = graphic->shownTraceImage();
        for (int y = 0; y < trace.height(); ++y)
            for (int x = 0; x < trace.width(); ++x)
                if (qAlpha(trace.pixel(x, y)) != 0)
                    return false;
        return true;
    };
    // The second, paused pass repeats the same scale and rate values, and setChannels passes the
    // names already in use, yet a restart is expected each time. Only resize alternates its width,
    // 400 to 380 and back, so that the size really changes in both passes.
    const std::function<void()> changes[] = {
        [&] { graphic->setAmplitudeScale(20); },
        [&] { graphic->setTimeScale(25); },
        [&] { graphic->setSampleRate(500); },
        [&] { graphic->setChannels({QStringLiteral("A"), QStringLiteral("B")}); },
        [&] { graphic->setVisibleChannels({QStringLiteral("B")}); },
        [&] { graphic->resize(graphic->width() == 380 ? 400 : 380, 220); },
    };
    // Also while paused: the frozen picture goes with the layout it was drawn for.
    for (const bool paused : {false, true}) {
        for (const auto &change : changes) {
            // Feeding happens unpaused, so each change starts with the sweep away from the edge
            // and a trace on show; the check before change() confirms that there is something to
            // clear.
            QVERIFY(feed());
            graphic->setPaused(paused);
            QVERIFY(!emptyTrace());
            change();
            QCOMPARE(graphic->cursor(), 0.0f);
            QVERIFY(emptyTrace());
            graphic->setPaused(false);
        }
    }
}

void SignalViewTest::dragMeasures()
{
    auto graphic = makeGraphic({QStringLiteral("A")}, QSize(400, 300));
    QVERIFY(graphic);
    // 10 pixels per microvolt.
    graphic->setAmplitudeScale(graphic->pixelsPerCentimetre() / 100.0f);
    // The scale is in µV per mm: pixelsPerCentimetre / 10 pixels per mm, divided by
    // pixelsPerCentimetre / 100 µV per mm, leaves 10 at any dpi. The 30 px drag below therefore
    // reads 3 µV.
    QCOMPARE(graphic->pixelsPerMicrovolt(), 10.0f);
    sendMouse(graphic.get(), QEvent::MouseButtonPress, QPoint(100, 100));
    sendMouse(graphic.get(), QEvent::MouseMove, QPoint(100, 130));
    graphic->addData(constantBlock(1, 5, 0));
    graphic->repaint();
    QCOMPARE(graphic->measurementText(), QStringLiteral("3 µV"));
    // Releasing the button must not clear the reading; it is still there after more samples and
    // another paint.
    sendMouse(graphic.get(), QEvent::MouseButtonRelease, QPoint(100, 130));
    graphic->addData(constantBlock(1, 5, 0));
    graphic->repaint();
    QCOMPARE(graphic->measurementText(), QStringLiteral("3 µV"));

    // A horizontal drag adds the milliseconds: 118 px at 30 mm/s is about one second.
    sendMouse(graphic.get(), QEvent::MouseButtonPress, QPoint(100, 100));
    sendMouse(graphic.get(), QEvent::MouseMove, QPoint(130, 100));
    graphic->addData(constantBlock(1, 5, 0));
    graphic->repaint();
    // The distance is cut to whole samples before it becomes time. At 100 dpi, 30 / 0.472 gives 63
    // samples, and 63 × 1000 / 250 is 252 ms. The vertical distance is 0, so no µV part appears.
    const int ms = int(int(30 / graphic->pixelsPerSample()) * 1000 / 250.0f);
    QCOMPARE(graphic->measurementText(), QStringLiteral("%1 ms").arg(ms));

    // Still the same drag, now only 2 px from the press point in both directions: a distance this
    // small shows no reading, and the earlier one disappears.
    sendMouse(graphic.get(), QEvent::MouseMove, QPoint(102, 102));
    graphic->addData(constantBlock(1, 5, 0));
    graphic->repaint();
    QVERIFY(graphic->measurementText().isEmpty());
}

void SignalViewTest::annotationMarker()
{
    auto graphic = makeGraphic({QStringLiteral("A")}, QSize(600, 300));
    QVERIFY(graphic);
    graphic->addData(constantBlock(1, 500, 0));
    graphic->repaint();
    // Read before the annotation is added, since the marker is expected 2 px left of where the
    // sweep stands now.
    const int cursor = int(graphic->cursor());
    graphic->drawAnnotation(QStringLiteral("Eyes closed"));
    graphic->repaint();
    const QImage picture = graphic->grab().toImage();
    ViewsFixture::saveScreenshot(graphic.get(), QStringLiteral("signal_annotation"));
    const QColor red(0xcc3300);
    QVERIFY(columnHasColor(picture, cursor - 2, red));
    // The line must span nearly the whole height of 300 rows; a few rows may be covered by
    // something else.
    QCOMPARE(rowsOfColor(picture, cursor - 2, red).size() >= 290, true);
    for (int x = cursor + 1; x < picture.width(); ++x)
        QVERIFY(!columnHasColor(picture, x, red));
}

// An annotation that comes while samples wait for a paint (a hidden page, or between two paints)
// is marked where the samples before it end, not where the sweep stood when it came; one whose
// moment fell off with samples older than one width is not drawn at all.
void SignalViewTest::annotationAfterPendingSamples()
{
    const QColor red(0xcc3300);
    // Keeps only columns that are red over almost their full height, so short red marks such as
    // text are not mistaken for a marker line.
    auto redColumns = [&](const QImage &picture) {
        QList<int> columns;
        for (int x = 0; x < picture.width(); ++x) {
            if (rowsOfColor(picture, x, red).size() >= 290)
                columns << x;
        }
        return columns;
    };
    {
        auto graphic = makeGraphic({QStringLiteral("A")}, QSize(600, 300));
        QVERIFY(graphic);
        graphic->addData(constantBlock(1, 100, 0));
        graphic->repaint();
        const float start = graphic->cursor();
        const float perSample = graphic->pixelsPerSample();
        // 200 samples wait, the annotation comes, 100 more wait; then one paint draws them all.
        graphic->addData(constantBlock(1, 200, 0));
        graphic->drawAnnotation(QStringLiteral("late"));
        graphic->addData(constantBlock(1, 100, 0));
        graphic->repaint();
        const QImage picture = graphic->grab().toImage();
        // The sweep start plus the 200 samples queued before the annotation, less the marker's 2
        // px. At 100 dpi that is 47.2 + 94.5 - 2, so column 139; the 100 samples queued after it
        // must not shift it. One pixel of rounding is allowed either way.
        const int expected = int(start + 200 * perSample - 2);
        const QList<int> columns = redColumns(picture);
        QVERIFY2(!columns.isEmpty(), "no marker");
        QVERIFY2(qAbs(columns.first() - expected) <= 1 && qAbs(columns.last() - expected) <= 1,
                 qPrintable(QStringLiteral("marker at %1..%2, expected %3 (sweep started at %4, ends at %5)")
                                .arg(columns.first()).arg(columns.last()).arg(expected).arg(start)
                                .arg(graphic->cursor())));
    }
    {
        auto graphic = makeGraphic({QStringLiteral("A")}, QSize(600, 300));
        QVERIFY(graphic);
        const int fit = graphic->samplesPerWidth();
        const float perSample = graphic->pixelsPerSample();
        // In all 50 + fit + 40 samples wait, so the newest fit samples begin at number 90. The
        // first mark, at 50, lies before that and is lost; the second, at 50 + fit, lands fit - 40
        // samples into the picture.
        graphic->addData(constantBlock(1, 50, 0));
        graphic->drawAnnotation(QStringLiteral("dropped"));
        graphic->addData(constantBlock(1, fit, 0));
        graphic->drawAnnotation(QStringLiteral("kept"));
        graphic->addData(constantBlock(1, 40, 0));
        graphic->repaint();
        const QImage picture = graphic->grab().toImage();
        // The width holds the newest `fit` samples from the left edge: the kept mark stands 40
        // samples before the end of them; the dropped one is nowhere.
        const int expected = int((fit - 40) * perSample - 2);
        // First and last red column must both be near the expected place, which also rules out a
        // second marker anywhere else.
        const QList<int> columns = redColumns(picture);
        QVERIFY2(!columns.isEmpty(), "no marker");
        QVERIFY2(qAbs(columns.first() - expected) <= 1 && qAbs(columns.last() - expected) <= 1,
                 qPrintable(QStringLiteral("marker at %1..%2, expected %3").arg(columns.first())
                                .arg(columns.last()).arg(expected)));
    }
}

void SignalViewTest::wheelStepsScales()
{
    KorvantisSettings *settings = m_model->settings();
    // Set before the view is built, so it starts from known values and not from what an earlier
    // test left behind.
    settings->setVisualYScale(10);
    settings->setVisualXSeconds(25);
    SignalViewerWidget view(m_model);
    struct Case {
        int delta;
        Qt::KeyboardModifiers modifiers;
        double y;
        double x;
    };
    // The rows build on each other, each starting from the scales the previous one left. Ctrl
    // steps the amplitude scale (10, 20, 10, 5), Alt steps the time scale (25, 50, 25), and a
    // plain wheel changes neither.
    const Case cases[] = {
        {120, Qt::ControlModifier, 20, 25},
        {-120, Qt::ControlModifier, 10, 25},
        {-120, Qt::ControlModifier, 5, 25},
        {120, Qt::AltModifier, 5, 50},
        {-120, Qt::AltModifier, 5, 25},
        {120, Qt::NoModifier, 5, 25},
    };
    for (const Case &c : cases) {
        sendWheel(view.graphic(), c.delta, c.modifiers);
        QCOMPARE(settings->getVisualYScale(), c.y);
        QCOMPARE(settings->getVisualXSeconds(), c.x);
    }
    // The file is written some time after the setting changes, so it is polled. The last amplitude
    // scale is 5 µV/mm, or 50 µV per cm, which is the divisor in the check that follows.
    QTRY_VERIFY_WITH_TIMEOUT(ViewsFixture::settingsFileText().contains(QStringLiteral("<VisualYScale>5</VisualYScale>")), 30000);
    // The graphic follows the setting (queued).
    QTRY_COMPARE_WITH_TIMEOUT(view.graphic()->pixelsPerMicrovolt(), view.graphic()->pixelsPerCentimetre() / 50.0f, 30000);
}

void SignalViewTest::arrowKeysOnlyWhileVisible()
{
    KorvantisSettings *settings = m_model->settings();
    settings->setVisualYScale(10);
    SignalViewerWidget view(m_model);
    bool decline = false;
    // The last argument is passed by reference and read right after the emit, so the view has to
    // be connected directly; a queued slot would answer too late. True means that the view took
    // the key.
    emit m_window->keyPressed(Qt::Key_Up, true, false, decline);
    QVERIFY(!decline);
    QCOMPARE(settings->getVisualYScale(), 10.0);

    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, 30000));
    // Key_Up moves to the next smaller scale, 10 to 5, whereas a positive Ctrl wheel step moves to
    // the next larger one.
    emit m_window->keyPressed(Qt::Key_Up, true, false, decline);
    QVERIFY(decline);
    QCOMPARE(settings->getVisualYScale(), 5.0);
    emit m_window->keyPressed(Qt::Key_Down, true, false, decline);
    QCOMPARE(settings->getVisualYScale(), 10.0);
    // The second argument is false here, and the key is neither taken nor acted on. The test does
    // not reset decline after it was seen true, so a slot has to write the false itself.
    emit m_window->keyPressed(Qt::Key_Up, false, false, decline);
    QVERIFY(!decline);
    QCOMPARE(settings->getVisualYScale(), 10.0);
}

void SignalViewTest::wrongChannelCountDropped()
{
    SignalViewerWidget view(m_model);
    view.setChannels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    view.waitForData();
    QVERIFY(view.isCollectingData());
    // Two channels where three are set: the block ends the waiting state although none of its
    // samples are queued.
    view.addData(constantBlock(2, 10, 1));
    QVERIFY(!view.isCollectingData());
    QCOMPARE(view.graphic()->pendingCounts(), (QVector<int>{0, 0, 0}));
    // The view was never shown, so nothing paints and the accepted sample stays countable in each
    // channel's queue.
    view.addData(constantBlock(3, 1, 1));
    QCOMPARE(view.graphic()->pendingCounts(), (QVector<int>{1, 1, 1}));
}

void SignalViewTest::hiddenViewKeepsOneWidth()
{
    SignalViewerWidget view(m_model);
    QStringList names;
    for (int i = 0; i < 16; ++i)
        names << QStringLiteral("C%1").arg(i);
    view.setChannels(names);
    view.setSampleRate(250);
    view.setTimeScale(30);
    view.resize(1200, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, 30000));
    view.hide();
    // Read after the view has been shown, when the layout has given the graphic its real width;
    // the limit depends on that width.
    const int fit = view.graphic()->samplesPerWidth();
    QVERIFY(fit > 1000);
    // Ten minutes of 16 channels at 250 Hz in blocks of 10, never painted.
    const ChannelDataVector block = constantBlock(16, 10, 3);
    // 25 blocks a second for 600 seconds is 15,000 blocks, or 150,000 samples per channel, of
    // which just one width may stay queued.
    for (int i = 0; i < 10 * 60 * 25; ++i)
        view.addData(block);
    for (int count : view.graphic()->pendingCounts())
        QCOMPARE(count, fit);
}

void SignalViewTest::filterPanel()
{
    KorvantisSettings *settings = m_model->settings();
    SignalViewerWidget view(m_model);
    QSignalSpy applied(&view, &SignalViewerWidget::applyFilters);
    QPushButton *apply = view.filters()->applyButton();
    // Clicking twice without editing anything must still emit twice, so applying does not depend
    // on a changed filter.
    apply->click();
    apply->click();
    QCOMPARE(applied.count(), 2);

    PropertyListControl *hpf = view.filters()->editor(0);
    auto *spin = hpf->findChild<QAbstractSpinBox *>();
    QVERIFY(spin);
    spin->setFocus();
    // Selecting the old text makes the typed digits replace it rather than join it; Enter then
    // commits the value.
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("3.5"));
    QTest::keyClick(spin, Qt::Key_Enter);
    // 3.5 is exact in binary, so the float compares cleanly. The setting and its file entry may
    // both arrive later through the event loop, hence the polling.
    QTRY_COMPARE_WITH_TIMEOUT(settings->getHPF(), 3.5f, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(ViewsFixture::settingsFileText().contains(QStringLiteral("<HPF>3.5</HPF>")), 30000);
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because a Q_OBJECT class defined in a .cpp file has no header from which it would be built.
QTEST_MAIN(SignalViewTest)
#include "tst_views_signal.moc"
