/*
 * Checks how the spectrum view draws, hovers, pauses and exports, with made-up spectra handed
 * straight to it. A test grabs the widget, which makes it paint, and then reads pixels, layout
 * values or the hover texts; bar heights and the exported workbook are judged with the help of
 * reference scripts run as separate processes. All tests share one model, and init puts back the
 * settings they change. Hooks installed in initTestCase answer dialogs and catch opened URLs,
 * taking the save path from a member and leaving what they saw in others.
 */
#include "ViewsFixture.h"

#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "common/TestSupport.h"
#include "core/engine/CortexCore.h"
#include "desktop/views/SignalQualityWidget.h"
#include "desktop/views/SpectrumViewerWidget.h"
#include "toolkit/helpers/UrlSeam.h"

namespace {

// Two channels of 0.5 Hz bins up to 60 Hz with a known shape.
QVector<QVector<float>> knownSpectra(int bins = 120)
{
    QVector<QVector<float>> spectra(2);
    // The patterns repeat after 17 and 23 bins, so neighbouring bars differ in height and the two
    // rows differ from each other. With 120 bins the first row reaches 16 * 1.7 + 0.3 = 27.5 and
    // the second 22 * 2.1 = 46.2, both below the fixed full scale of 50, so no bar is cut off.
    for (int b = 0; b < bins; ++b) {
        spectra[0] << float(b % 17) * 1.7f + 0.3f;
        spectra[1] << float((b * 7) % 23) * 2.1f;
    }
    return spectra;
}

} // namespace

class SpectrumViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void barsAgainstReference();
    void automaticFullScale();
    void maximumFrequencyAndStep();
    void squaredEverywhere();
    void legendAndHover();
    void pauseKeepsSpectra();
    void inconsistentDataDrawsNothing();
    void exportReadBack();
    void failedExportOpensNothing();
    void plotStartsBelowAWrappedHeader();

private:
    std::unique_ptr<SpectrumViewerWidget> makeView(const QSize &size = QSize(1280, 900));
    QJsonObject readWorkbook(const QString &path);
    void checkHoverBox(SpectrumViewerWidget *view, const QPoint &p);
    QPoint hoverOverBin(SpectrumViewerWidget *view, int bin);

    KorvantisModel *m_model = nullptr;
    // The path the answered file dialog selects; a test sets it before it clicks export, and init
    // does not clear it.
    QString m_savePath;
    // The file name the dialog held before m_savePath replaced it, which is the name the view
    // proposed.
    QString m_proposedName;
    // Texts of the message boxes met since init.
    QStringList m_messages;
    // URLs the view asked to open since init; none of them is really opened.
    QList<QUrl> m_opened;
};

void SpectrumViewTest::initTestCase()
{
    m_model = ViewsFixture::makeModel();
    LanguageContext::setLanguage(QStringLiteral("en_US"));
    // Stands in for the user at each dialog. The proposed name has to be read before selectFile
    // replaces the selection. A message box is noted and answered with 0, which is also the answer
    // to a dialog of another kind.
    DialogSeam::setAnswerer([this](QDialog *dialog) {
        if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
            m_proposedName = QFileInfo(files->selectedFiles().value(0)).fileName();
            files->selectFile(m_savePath);
            return int(QDialog::Accepted);
        }
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            m_messages << box->text();
        return 0;
    });
    // Returning true reports success, so the view goes on as if the file had been opened.
    UrlSeam::setOpener([this](const QUrl &url) {
        m_opened << url;
        return true;
    });
}

// QtTest calls this before each test function. The model outlives the tests, so without it the
// squared values, automatic scale or 2 Hz range of one test would carry over into the next.
void SpectrumViewTest::init()
{
    KorvantisSettings *settings = m_model->settings();
    settings->setSpectrumVisualAutoAmplitude(false);
    settings->setSpectrumVisualSquared(false);
    settings->setSpectrumVisualAmplitude(50);
    settings->setSpectrumVisualRange(60);
    m_messages.clear();
    m_opened.clear();
}

// Gives a visible view of two channels at 250 Hz with 0.5 Hz bins; with the 60 Hz range from init
// that makes 60 / 0.5 = 120 bins. The result is null if the window is not exposed within 30 s, so
// callers check it first.
std::unique_ptr<SpectrumViewerWidget> SpectrumViewTest::makeView(const QSize &size)
{
    auto view = std::make_unique<SpectrumViewerWidget>(m_model);
    view->setChannels({QStringLiteral("O1"), QStringLiteral("O2")});
    view->setSampleRate(250);
    view->setFrequencyStep(0.5f);
    view->resize(size);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get(), 30000))
        return nullptr;
    // Lets events still queued after showing the window run, so that sizes are settled before a
    // test measures them.
    QCoreApplication::processEvents();
    return view;
}

void SpectrumViewTest::barsAgainstReference()
{
    auto view = makeView();
    QVERIFY(view);
    const QVector<QVector<float>> spectra = knownSpectra();
    view->setSpectra(spectra);
    const QImage picture = view->grab().toImage();
    ViewsFixture::saveScreenshot(view.get(), QStringLiteral("spectrum_two_channels"));
    QCOMPARE(view->binCount(), 120);
    QCOMPARE(view->fullScale(), 50.0f);

    // The second row lies clear of the legend.
    const int rowHeight = view->rowHeight();
    QJsonArray values;
    for (float v : spectra.at(1))
        values << double(v);
    // The script gets the row height, the full scale and the second row's values and returns one
    // height per bin, so the view's arithmetic is not checked against itself.
    const QByteArray request = QJsonDocument(QJsonObject{{"rowHeight", rowHeight}, {"fullScale", 50.0}, {"values", values}})
                                   .toJson(QJsonDocument::Compact);
    const QVector<double> heights = TestSupport::parseNumbers(
        TestSupport::runReference(QStringLiteral("spectrum_view_bars.py"), {}, request).out);
    QCOMPARE(heights.size(), 120);
    // One past the lowest pixel row of the second channel. Bars grow upwards from here, so a bar
    // of height h covers bottom - h to bottom - 1.
    const int bottom = SpectrumViewerWidget::HeaderHeight + 2 * rowHeight;
    for (int b = 0; b < 120; ++b) {
        const int x = view->plotLeft() + 1 + b * view->binWidth();
        const QColor colour = SpectrumViewerWidget::binColor(b * 0.5f);
        const int h = int(heights.at(b));
        const QString where = QStringLiteral("bin %1 height %2").arg(b).arg(h);
        // A bar's lowest and highest pixels must have its colour and the pixel above it must not:
        // for h = 10 these are bottom - 1, bottom - 10 and bottom - 11, so an error of one pixel
        // either way fails. At height 0 there is no bar pixel to test, only the one above.
        if (h > 0) {
            QVERIFY2(QColor(picture.pixel(x, bottom - 1)) == colour, qPrintable(where));
            QVERIFY2(QColor(picture.pixel(x, bottom - h)) == colour, qPrintable(where));
        }
        QVERIFY2(QColor(picture.pixel(x, bottom - h - 1)) != colour, qPrintable(where));
    }
}

void SpectrumViewTest::automaticFullScale()
{
    struct Case {
        float largest;
        float scale;
    };
    // The leading digit is rounded up and the rest becomes zeros: 87 gives 90 and 1234 gives 2000.
    // A value already of that form, such as 50, stays, and 0 stays 0.
    for (const Case &c : {Case{87, 90}, Case{1234, 2000}, Case{50, 50}, Case{150, 200}, Case{1500, 2000}, Case{0, 0}})
        QCOMPARE(SpectrumViewerWidget::automaticFullScale(c.largest), c.scale);

    m_model->settings()->setSpectrumVisualAutoAmplitude(true);
    auto view = makeView();
    QVERIFY(view);
    QVector<QVector<float>> spectra = knownSpectra();
    // Lifts one bin above all others, which reach 46.2 at most, so the scale must come out as 90.
    spectra[1][30] = 87;
    view->setSpectra(spectra);
    view->grab();
    QCOMPARE(view->fullScale(), 90.0f);
    // All zero: the grid without bars, no failure.
    view->setSpectra(QVector<QVector<float>>(2, QVector<float>(120, 0.0f)));
    const QImage picture = view->grab().toImage();
    QCOMPARE(view->fullScale(), 0.0f);
    const int bottom = SpectrumViewerWidget::HeaderHeight + 2 * view->rowHeight();
    QVERIFY(QColor(picture.pixel(view->plotLeft() + 1 + 10 * view->binWidth(), bottom - 1)) != QColor("#7C2"));
}

void SpectrumViewTest::maximumFrequencyAndStep()
{
    auto view = makeView();
    QVERIFY(view);
    // Half of 100 Hz is 50 Hz, less than the 60 Hz of the settings, so the rate sets the limit and
    // 50 / 0.5 = 100 of the 120 bins given are shown.
    view->setSampleRate(100);
    view->setSpectra(knownSpectra());
    view->grab();
    QCOMPARE(view->maximumFrequency(), 50.0f);
    QCOMPARE(view->binCount(), 100);
    // A step of 0 is raised to a small positive one, so that dividing a frequency range by the
    // step stays finite.
    view->setFrequencyStep(0);
    QCOMPARE(view->frequencyStep(), 0.0001f);
    // Colours follow the frequency: 0.5 Hz already has a band's colour, while 0.25 Hz and 50 Hz
    // lie outside the bands and get grey.
    QCOMPARE(SpectrumViewerWidget::binColor(4.0f), QColor("#28D"));
    QCOMPARE(SpectrumViewerWidget::binColor(0.5f), QColor("#657"));
    QCOMPARE(SpectrumViewerWidget::binColor(50.0f), QColor(0x999999));
    QCOMPARE(SpectrumViewerWidget::binColor(0.25f), QColor(0x999999));
}

void SpectrumViewTest::squaredEverywhere()
{
    m_model->settings()->setSpectrumVisualSquared(true);
    m_model->settings()->setSpectrumVisualAutoAmplitude(true);
    auto view = makeView();
    QVERIFY(view);
    const QVector<QVector<float>> spectra = knownSpectra();
    view->setSpectra(spectra);
    view->grab();
    QCOMPARE(view->unitText(), QStringLiteral(" µV²"));
    float largest = 0;
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < spectra.at(c).size(); ++b) {
            QCOMPARE(view->displayCopy().at(c).at(b), spectra.at(c).at(b) * spectra.at(c).at(b));
            largest = qMax(largest, spectra.at(c).at(b) * spectra.at(c).at(b));
        }
    // The scale has to come from the squared values: the largest, 46.2, becomes about 2134, far
    // above what the plain values would need.
    QCOMPARE(view->fullScale(), SpectrumViewerWidget::automaticFullScale(largest));

    // The hover box tells the squared value too (bin 20 of the second row).
    hoverOverBin(view.get(), 20);
    // Bin 20 holds (140 % 23) * 2.1 = 4.2, so the box must read 17.64 and not 4.20.
    const float value = spectra.at(1).at(20);
    QCOMPARE(view->hoverLines().value(0), QString::number(value * value, 'f', 2) + QStringLiteral(" µV²"));
}

void SpectrumViewTest::legendAndHover()
{
    auto view = makeView();
    QVERIFY(view);
    view->setSpectra(knownSpectra());
    view->grab();
    QVERIFY(view->legendShown());

    // The pointer over bin 20 (10 Hz) of the second row.
    const QPoint pointer = hoverOverBin(view.get(), 20);
    const int x = pointer.x();
    const int y = pointer.y();
    // The box tells value, frequency and channel in this order: 4.20 µV, 20 * 0.5 = 10 Hz and O2.
    QCOMPARE(view->hoverLines(),
             (QStringList{QString::number(knownSpectra().at(1).at(20), 'f', 2) + QStringLiteral(" µV"),
                          QStringLiteral("@10.00Hz"), QStringLiteral("O2")}));
    checkHoverBox(view.get(), QPoint(x, y));
    // O1 hidden and shown again comes last in the visible list, but its row is still the first:
    // the second row reads O2.
    QVERIFY(view->setChannelVisible(QStringLiteral("O1"), false));
    QVERIFY(view->setChannelVisible(QStringLiteral("O1"), true));
    QCOMPARE(view->visibleChannels(), (QStringList{QStringLiteral("O2"), QStringLiteral("O1")}));
    hoverOverBin(view.get(), 20);
    QCOMPARE(view->hoverLines().value(2), QStringLiteral("O2"));
    QCOMPARE(view->hoverLines().value(0), QString::number(knownSpectra().at(1).at(20), 'f', 2) + QStringLiteral(" µV"));
    // At the last bin, and at the top of the first row (the box would leave the view there).
    for (const QPoint &p : {QPoint(view->plotLeft() + 119 * view->binWidth() + 1, y),
                            QPoint(x, SpectrumViewerWidget::HeaderHeight + 2)}) {
        // The grab that follows paints with the pointer at its new place; only after it are the
        // hover lines and the box up to date.
        QCursor::setPos(view->mapToGlobal(p));
        QVERIFY(!view->grab().isNull());
        QVERIFY(!view->hoverLines().isEmpty());
        checkHoverBox(view.get(), p);
    }
    // Near the top of the first row at its left the box reaches up into the header band and is drawn
    // whole there: its frame's top and bottom edges are unbroken (the header's title may cover text).
    const QPoint high(view->plotLeft() + 2, view->hoverBox().height() + 4);
    QCursor::setPos(view->mapToGlobal(high));
    const QImage picture = view->grab().toImage();
    const QRect box = view->hoverBox();
    // The pointer stands 4 pixels lower than the box is high, so a box above it begins at y = 4.
    // So near the left edge there is no room on the pointer's other side, and the box stays where
    // it is although it reaches into the header.
    QCOMPARE(box.topLeft(), QPoint(high.x(), 4));
    // A frame drawn with a one-pixel pen has its lower and right edges at top + height and left +
    // width, one pixel past QRect's bottom() and right(); the ranges here include them.
    for (int edge : {box.top(), box.top() + box.height()})
        for (int column = box.left(); column <= box.left() + box.width(); ++column)
            QVERIFY2(QColor(picture.pixel(column, edge)) == QColor(Qt::black),
                     qPrintable(QStringLiteral("frame at %1, %2").arg(column).arg(edge)));
    // The cursor itself has not moved out of the view, so the event is sent by hand; texts and box
    // must both be gone after the next painting.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view.get(), &leave);
    view->grab();
    QVERIFY(view->hoverLines().isEmpty());
    QVERIFY(view->hoverBox().isEmpty());

    // Lower than one pixel per row: nothing is drawn and no hover box, without a failure.
    QStringList many;
    for (int i = 0; i < 16; ++i)
        many << QStringLiteral("C%1").arg(i);
    view->setChannels(many);
    view->setSpectra(QVector<QVector<float>>(16, QVector<float>(120, 3.0f)));
    view->resize(1280, 50);
    QCursor::setPos(view->mapToGlobal(QPoint(x, 40)));
    // The Leave sent above ended the hover. Without a new Enter the empty hover lines would prove
    // nothing about the low rows.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(view.get(), &enter);
    view->grab();
    QVERIFY(view->hoverLines().isEmpty());

    view->resize(300, 400);
    view->grab();
    QVERIFY(!view->legendShown());
}

// Puts the pointer over a bin in the middle of the second row and lets the view paint; returns the
// pointer's position in the view.
QPoint SpectrumViewTest::hoverOverBin(SpectrumViewerWidget *view, int bin)
{
    const QPoint pointer(view->plotLeft() + bin * view->binWidth() + 1,
                         SpectrumViewerWidget::HeaderHeight + view->rowHeight() + view->rowHeight() / 2);
    QCursor::setPos(view->mapToGlobal(pointer));
    // Moving the cursor does not by itself deliver an event before the grab, so the view is told
    // directly that the pointer is inside.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(view, &enter);
    view->grab();
    return pointer;
}

// The box the pointer at `p` shows: black frame on white, above and right of the pointer unless it
// would leave the view; its three lines in dark ink, each as wide as its text at 12 px.
void SpectrumViewTest::checkHoverBox(SpectrumViewerWidget *view, const QPoint &p)
{
    // Painted anew so that the picture, the box and the lines belong to the same pointer position.
    const QImage picture = view->grab().toImage();
    const QRect box = view->hoverBox();
    const QStringList lines = view->hoverLines();
    QCOMPARE(lines.size(), 3);
    QVERIFY(!box.isEmpty());
    // The box is measured with the view's condensed font; the lines are drawn at 12 px.
    QFont measured(view->font());
    measured.setFamily(QStringLiteral("Roboto Condensed"));
    // A font set in points reports no pixel size of its own, so the resolved size is taken from
    // QFontInfo.
    measured.setPixelSize(QFontInfo(measured).pixelSize());
    const QFontMetrics measuring(measured);
    const int lineHeight = measuring.height();
    int widest = 0;
    for (const QString &line : lines)
        widest = qMax(widest, measuring.horizontalAdvance(line));
    QCOMPARE(box.size(), QSize(widest + 10, 3 * lineHeight + 10));
    QFont font(QStringLiteral("Roboto Condensed"));
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    // True when the box above the pointer would reach into the header and there is room for it on
    // the left. Near the top left corner the second part is false, and the box stays above and
    // right.
    const bool moved = p.y() - SpectrumViewerWidget::HeaderHeight - 3 * lineHeight - 10 < 0 && p.x() > box.width() - 10;
    // The right edge counts as well: in a view 1280 wide, a box 70 wide goes to the left from x =
    // 1221 on, since 1221 + 70 - 10 is more than 1280.
    if (moved || p.x() + box.width() - 10 > view->width()) {
        QCOMPARE(box.left(), p.x() - box.width());
        // Only a box put to the left is held below the header; on the right it may rise into the
        // header band.
        QCOMPARE(box.top(), qMax(p.y() - 3 * lineHeight - 10, SpectrumViewerWidget::HeaderHeight));
    } else {
        QCOMPARE(box.topLeft(), QPoint(p.x(), p.y() - 3 * lineHeight - 10));
    }

    // The added pixel leads from QRect's right() and bottom() to where the frame is really drawn.
    for (const QPoint &corner : {box.topLeft(), box.topRight() + QPoint(1, 0), box.bottomLeft() + QPoint(0, 1)})
        QCOMPARE(QColor(picture.pixel(corner)), QColor(Qt::black));
    QCOMPARE(QColor(picture.pixel(box.left() + 2, box.top() + 2)), QColor(Qt::white));
    // Pixels darker than middle grey count as ink, which leaves out the faint edges of smoothed
    // letters.
    auto dark = [&picture](int x, int y) { return qGray(picture.pixel(x, y)) < 128; };
    for (int k = 0; k < 3; ++k) {
        // Still -1 after the scan if the line has no ink, which the first check below reports.
        int first = -1;
        int last = -1;
        // Lines are spaced by the measured height although they are drawn at 12 px. With a line
        // height of 14 the baselines lie 17, 31 and 45 pixels below the top of the box.
        const int baseline = box.top() + 10 + int((k + 0.5) * lineHeight);
        // The scan stays inside the frame, whose black pixels would otherwise count as ink and
        // stretch every line to the full width.
        for (int y = baseline - metrics.ascent(); y <= baseline + metrics.descent() && y < box.bottom(); ++y)
            for (int x = box.left() + 1; x < box.right(); ++x)
                if (dark(x, y)) {
                    first = first < 0 ? x : qMin(first, x);
                    last = qMax(last, x);
                }
        const QString where = QStringLiteral("line %1 \"%2\" ink %3..%4").arg(k).arg(lines.at(k)).arg(first).arg(last);
        QVERIFY2(first >= 0 && first - box.left() <= 7, qPrintable(where));
        // Ink is seldom exactly as wide as the text's advance, because letters carry some space at
        // their sides; 3 pixels are allowed for that.
        QVERIFY2(qAbs(last - first + 1 - metrics.horizontalAdvance(lines.at(k))) <= 3, qPrintable(where));
    }
}

void SpectrumViewTest::pauseKeepsSpectra()
{
    auto view = makeView();
    QVERIFY(view);
    const QVector<QVector<float>> first = knownSpectra();
    view->setSpectra(first);
    view->setPaused(true);
    // These must be ignored: a paused view keeps what it shows.
    view->setSpectra(QVector<QVector<float>>(2, QVector<float>(120, 1.0f)));
    QCOMPARE(view->spectra(), first);
    // Spectra held while paused belong to their step: the same step keeps them, another drops
    // them (at it their bins would stand at other frequencies) and the next spectra are shown.
    view->setFrequencyStep(0.5f);
    QCOMPARE(view->spectra(), first);
    view->setFrequencyStep(0.25f);
    QVERIFY(view->spectra().isEmpty());
    // At 0.25 Hz the 60 Hz range takes 240 bins. The view is still paused, but it holds no spectra
    // now, so it accepts these.
    const QVector<QVector<float>> finer(2, QVector<float>(240, 2.0f));
    view->setSpectra(finer);
    QCOMPARE(view->spectra(), finer);
    view->setPaused(false);
    view->setSpectra(QVector<QVector<float>>(2, QVector<float>(120, 1.0f)));
    QCOMPARE(view->spectra().at(0).at(0), 1.0f);
}

void SpectrumViewTest::inconsistentDataDrawsNothing()
{
    auto view = makeView();
    QVERIFY(view);
    view->setCollectingData(false);
    const QImage empty = view->grab().toImage();
    // One row of values for two channels. The picture must equal, pixel for pixel, the one taken
    // before any spectra came.
    view->setSpectra({QVector<float>(120, 30.0f)});
    const QImage picture = view->grab().toImage();
    QCOMPARE(view->fullScale(), 0.0f);
    QCOMPARE(picture, empty);
}

QJsonObject SpectrumViewTest::readWorkbook(const QString &path)
{
    // Output that is not a JSON object gives an empty object, so a workbook that cannot be read
    // fails in the caller's first comparison.
    const TestSupport::ProcessResult result = TestSupport::runReference(QStringLiteral("xlsx_read.py"), {path});
    return QJsonDocument::fromJson(result.out).object();
}

void SpectrumViewTest::exportReadBack()
{
    m_model->settings()->setSpectrumVisualSquared(true);
    auto view = makeView();
    QVERIFY(view);
    // Fewer than seven bins: the settings block still fits.
    m_model->settings()->setSpectrumVisualRange(2);
    // The range was changed after the view was made; queued events run here, so that the view has
    // 2 / 0.5 = 4 bins before the spectra come.
    QCoreApplication::processEvents();
    QTemporaryDir folder;
    m_savePath = folder.filePath(QStringLiteral("spectrum.xlsx"));
    const QVector<QVector<float>> spectra = knownSpectra(4);
    view->setSpectra(spectra);
    view->grab();
    QCOMPARE(view->binCount(), 4);
    // The hook answers the file dialog, so the export is over when click returns and its results
    // can be checked at once.
    view->exportButton()->click();
    QVERIFY(!view->isPaused());
    // The proposed name is a time stamp down to the millisecond, so only its form can be compared.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d-\\d\\d\\.\\d\\d\\.\\d\\d\\.\\d{3}\\.xlsx$"))
                .match(m_proposedName)
                .hasMatch());
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_savePath)});

    const QJsonObject book = readWorkbook(m_savePath);
    QCOMPARE(book.value("sheets").toArray(), QJsonArray{QStringLiteral("Spectrum")});
    // Cells by row and column, both counted from 1. Each cell is read as an array with the row at
    // 0, the column at 1 and the value at 3.
    QMap<QPair<int, int>, QVariant> cells;
    for (const QJsonValue &cell : book.value("cells").toObject().value("Spectrum").toArray()) {
        const QJsonArray c = cell.toArray();
        cells.insert({c.at(0).toInt(), c.at(1).toInt()}, c.at(3).toVariant());
    }
    QCOMPARE(cells.value({1, 1}).toString(), QStringLiteral("Frequency"));
    QCOMPARE(cells.value({1, 2}).toString(), QStringLiteral("O1"));
    QCOMPARE(cells.value({1, 3}).toString(), QStringLiteral("O2"));
    QCOMPARE(cells.value({1, 5}).toString(), QStringLiteral("Frequency, Hz"));
    // Row 1 holds the headings and column 1 the frequencies, so bin b of channel c lies at {b + 2,
    // c + 2}. Bin 3 of O2 is at {5, 3} and holds 44.1 squared, about 1944.8.
    for (int b = 0; b < 4; ++b) {
        QCOMPARE(cells.value({b + 2, 1}).toDouble(), b * 0.5);
        for (int c = 0; c < 2; ++c)
            QCOMPARE(float(cells.value({b + 2, c + 2}).toDouble()), spectra.at(c).at(b) * spectra.at(c).at(b));
    }
    // The settings stand in column 5, each value right under its heading. They reach down to row
    // 8, while the four bins end at row 5.
    QCOMPARE(cells.value({2, 5}).toDouble(), 250.0);
    QCOMPARE(cells.value({4, 5}).toString(), QStringLiteral("Window size, s"));
    QCOMPARE(cells.value({5, 5}).toDouble(), m_model->settings()->getSpectrumWindowSizeSeconds());
    QCOMPARE(cells.value({7, 5}).toString(), QStringLiteral("Hanning window, %"));
    QCOMPARE(cells.value({8, 5}).toDouble(), m_model->settings()->getSpectrumHammingWindowPercent());
    // No fifth bin may appear below the data, although the settings go on beside it.
    QVERIFY(!cells.contains({6, 1}));
}

void SpectrumViewTest::failedExportOpensNothing()
{
    auto view = makeView();
    QVERIFY(view);
    QTemporaryDir folder;
    // An earlier export at the path must not be opened as the new one.
    m_savePath = folder.filePath(QStringLiteral("missing/spectrum.xlsx"));
    view->setSpectra(knownSpectra());
    view->exportButton()->click();
    QVERIFY(m_opened.isEmpty());
    // Exactly one message, and it names the path that could not be written.
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(m_messages.first().contains(m_savePath));
}

// A 16-channel belt in a view about 620 px wide: the header wraps, its quality dots taking a row of
// their own; neither bars nor legend may be drawn under the header.
void SpectrumViewTest::plotStartsBelowAWrappedHeader()
{
    QStringList names;
    for (int i = 1; i <= 16; ++i)
        names << QStringLiteral("Ch%1").arg(i);
    CortexCore *core = m_model->core();
    ViewsFixture::startMadeUpDevice(core, names);
    QCoreApplication::processEvents();
    {
        // The view has a block of its own, so it is destroyed before the device is stopped below.
        SpectrumViewerWidget view(m_model);
        view.setChannels(names);
        view.setSampleRate(250);
        view.setFrequencyStep(0.5f);
        // Values far above the full scale: every bar fills its row up to the row's top.
        view.setSpectra(QVector<QVector<float>>(names.size(), QVector<float>(120, 1000.0f)));
        view.resize(620, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 30000));
        QTRY_VERIFY(view.isTwoRowMode());
        SignalQualityWidget *dots = view.qualityIndicator();
        // Sixteen dots with fifteen gaps between them: at this width the dots have all the room
        // they need. The layout may take several passes to get there, so it is polled.
        QTRY_COMPARE(dots->width(), 16 * SignalQualityWidget::DotSize + 15 * SignalQualityWidget::Spacing);
        QCoreApplication::processEvents();
        // The lower edge of the dots in the view's own coordinates; mapTo is needed because pos()
        // would count from the dots' direct parent.
        const int headerBottom = dots->mapTo(&view, QPoint(0, dots->height())).y();
        QVERIFY(headerBottom > 32);
        const QImage picture = view.grab().toImage();
        ViewsFixture::saveScreenshot(&view, QStringLiteral("spectrum_wrapped_header"));
        const QSet<QRgb> rhythmColours{QColor(QStringLiteral("#657")).rgb(), QColor(QStringLiteral("#28D")).rgb(),
                                       QColor(QStringLiteral("#7C2")).rgb(), QColor(QStringLiteral("#C21")).rgb(),
                                       QColor(QStringLiteral("#EB0")).rgb()};
        int firstRow = -1;
        // Looks from the top for the first row with a rhythm colour, which is where bars or legend
        // begin. The alpha bits are set before the lookup because the colours in the set are
        // opaque, and a pixel with other alpha bits would never match.
        for (int y = 0; y < picture.height() && firstRow < 0; ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (rhythmColours.contains(picture.pixel(x, y) | 0xff000000u)) {
                    firstRow = y;
                    break;
                }
        // Without this check a picture with no bars at all would leave -1 here and be reported as
        // bars under the header.
        QVERIFY(firstRow >= 0);
        QVERIFY2(firstRow >= headerBottom, qPrintable(QStringLiteral("bars or legend from row %1, the header ends at %2")
                                                          .arg(firstRow)
                                                          .arg(headerBottom)));
    }
    // The core belongs to the shared model, so the made-up device must not stay behind. The signal
    // is emitted by hand, and queued events run so that its receivers have dealt with it before
    // the test ends.
    core->stopDevice();
    emit core->deviceStopped();
    QCoreApplication::processEvents();
}

QTEST_MAIN(SpectrumViewTest)
#include "tst_views_spectrum.moc"
