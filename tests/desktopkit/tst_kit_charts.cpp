/*
 * Draws the chart and the gauge off screen and checks the pictures pixel by pixel. Shapes go as
 * image files to a reference script, whose exit code decides; texts are painted a second time on
 * their own and compared by their dark pixels. Most tests first switch off the parts they don't
 * examine, so that one feature is judged at a time. The tooltip test is the exception that needs a
 * shown window and a real cursor position.
 */
#include "desktop/kit/GaugeWidget.h"
#include "desktop/kit/SimpleGraphic.h"

#include "common/TestSupport.h"

#include <QFontMetrics>
#include <QPainter>
#include <QToolTip>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <tuple>

// Chart and gauge drawings, grabbed and compared with masks computed by numpy
// (tests/reference/chart_masks.py); the texts against the same texts painted apart.
class KitChartsTest : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and removed together with the test object. The case name becomes the
    // file name in it.
    QTemporaryDir m_folder;

    // Grabs the widget at that size and has the reference check the picture.
    void checkMask(QWidget &widget, const QSize &size, const QString &maskCase)
    {
        widget.resize(size);
        // The PPM format stores three colour bytes per pixel and no alpha, which RGB888 matches.
        const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB888);
        // The grab has the widget's size only at a device pixel ratio of 1; on a scaled screen the
        // picture would be larger and this check stops the comparison.
        QCOMPARE(image.size(), size);
        const QString path = m_folder.filePath(maskCase + QStringLiteral(".ppm"));
        QVERIFY(image.save(path, "PPM"));
        const TestSupport::ProcessResult result =
            TestSupport::runReference(QStringLiteral("chart_masks.py"), {maskCase, path});
        QVERIFY2(result.exitCode == 0, (result.out + result.err).constData());
    }

    // The text painted alone in the widget's font over the background it has in the widget,
    // centred in the rectangle.
    static QImage textAlone(const QString &text, const QSize &size, const QRect &rect, int pixelSize,
                            const QColor &background, bool antialiased)
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(background);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
        QFont font;
        // A size of 0 or less keeps the default font size, as setPixelSize needs a positive
        // number.
        if (pixelSize > 0)
            font.setPixelSize(pixelSize);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(rect, Qt::AlignCenter, text);
        return image;
    }

    // The near-black pixels of the grab inside the area match those of the text painted alone,
    // allowing the text to sit one pixel off (antialiased painting may place it so).
    static bool sameText(const QImage &grabbed, const QImage &alone, const QRect &area)
    {
        // Only nearly black pixels count as text. The bar colour 0x995511 has a grey value of 97
        // and the gauge's 0xCCCCCC has 204, so neither background is mistaken for letters.
        const auto dark = [](const QImage &image, int x, int y) { return qGray(image.pixel(x, y)) < 50; };
        int textPixels = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                textPixels += dark(alone, x, y);
        // With hardly any text to compare, almost every picture would match, so fewer than 20 dark
        // pixels count as a failure.
        if (textPixels < 20)
            return false;
        // Tries the nine shifts from -1 to 1 in both directions and accepts the first that fits.
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                int mismatches = 0;
                for (int y = area.top(); y <= area.bottom(); ++y)
                    for (int x = area.left(); x <= area.right(); ++x)
                        mismatches += dark(grabbed, x + dx, y + dy) != dark(alone, x, y);
                // Missing and surplus dark pixels both count. A text of 200 pixels may differ in
                // 20 places.
                if (mismatches <= textPixels / 10)
                    return true;
            }
        }
        return false;
    }

    // Leaves only the drawing itself, because texts and the bottom line would disturb the mask.
    static void plain(SimpleGraphic &chart)
    {
        chart.setTextVisible(false, false);
        chart.setBottomLineVisible(false);
    }

private slots:
    void lineThroughPoints()
    {
        SimpleGraphic chart;
        plain(chart);
        // No range is fixed here, so the vertical scale has to come from the points.
        chart.setPoints({0, 50, 100});
        checkMask(chart, QSize(300, 100), QStringLiteral("lines"));
    }

    void seriesOfDifferentLengthsShareTheStep()
    {
        SimpleGraphic chart;
        plain(chart);
        chart.setFixedYRange(0, 100);
        // Round brackets make ten copies of 50, and below twenty copies of 20, not lists of two
        // values. The first series is half as long, so with a shared step it must end earlier.
        chart.setPoints(0, QVector<float>(10, 50), false);
        chart.setPoints(1, QVector<float>(20, 20), false);
        checkMask(chart, QSize(400, 100), QStringLiteral("lengths"));
    }

    void zeroLineAndGridAboveIt()
    {
        SimpleGraphic chart;
        plain(chart);
        chart.setVerticalPointTickScale(5);
        // One value on either side of zero puts the zero line inside the plot.
        chart.setPoints({-10, 10});
        checkMask(chart, QSize(200, 100), QStringLiteral("zero_line"));
    }

    void separateBarsWithPercentages()
    {
        SimpleGraphic chart;
        // Only the X texts are switched off; the percentages in the bars have to stay for the
        // comparison below.
        chart.setTextXVisible(false);
        chart.setFixedYRange(0, 100);
        chart.setDrawingStyle(SimpleGraphic::Drawing_SeparateBarsLocalValue);
        chart.setPoints({25, 75});
        checkMask(chart, QSize(200, 100), QStringLiteral("separate_bars"));

        // The texts read 25% and 75% (the chart's font is 14 pixels).
        const QImage grabbed = chart.grab().toImage();
        // The check above has resized the chart to 200 by 100, so each of the two bars has a
        // column of 100 pixels. The rectangles leave out one pixel at each side.
        const QRect first(1, 0, 98, 100);
        const QRect second(101, 0, 98, 100);
        // The backgrounds differ because of the bar heights. The bar of 25 fills the lowest
        // quarter, so its centred text stands on white; the bar of 75 reaches past the middle, so
        // its text stands on the bar colour.
        for (const auto &[text, column, background] :
             {std::make_tuple(QStringLiteral("25%"), first, QColor(Qt::white)),
              std::make_tuple(QStringLiteral("75%"), second, QColor(0x995511))}) {
            const QImage alone = textAlone(text, chart.size(), column, 14, background, false);
            // Cutting 35 rows above and below leaves rows 35 to 64, which hold the text but not
            // the top edges of the bars at about 75 and 25.
            QVERIFY2(sameText(grabbed, alone, column.adjusted(0, 35, 0, -35)), qPrintable(text));
        }
    }

    // X texts under the plot: one per tick, in order; a text wider than the tick step hides the
    // next tick's text. Compared with the same texts painted alone where they belong.
    void customTextsUnderThePlot()
    {
        SimpleGraphic chart;
        chart.setTextYVisible(false);
        chart.setBottomLineVisible(false);
        chart.setPoints({1, 2, 3, 4, 5});
        const QStringList names{"a1", "b2", "a very wide text", "d4", "e5"};
        chart.setCustomTextGrid(names);
        chart.resize(250, 100);
        const QImage grabbed = chart.grab().toImage();
        // The height of a text line depends on the installed font, so it is measured and not
        // written as a number.
        const int lineHeight = QFontMetrics([] {
            QFont font;
            font.setPixelSize(14);
            return font;
        }()).height();
        const int plotHeight = 100 - lineHeight;

        QImage alone(chart.size(), QImage::Format_ARGB32_Premultiplied);
        alone.fill(Qt::white);
        QPainter painter(&alone);
        QFont font;
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Five ticks on 250 pixels are 50 apart. The wide text starts at 101 and runs past 150, so
        // the text of tick 3 is left out here, while tick 4 at 201 is free again.
        for (int tick : {0, 1, 2, 4})
            painter.drawText(QRectF(tick * 50 + 1, plotHeight, 200, lineHeight), Qt::AlignLeft, names.at(tick));
        // Painting has to be finished before the image is read.
        painter.end();
        QVERIFY(sameText(grabbed, alone, QRect(0, plotHeight, 250, lineHeight)));
    }

    // With tooltips on and the mouse inside, a repaint shows the value under the mouse.
    void tooltips_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("mouseX");
        QTest::addColumn<QString>("tip");
        // The chart is 200 wide with two points, so x = 150 lies in the second bar and shows 75.25
        // in full.
        QTest::newRow("bars") << int(SimpleGraphic::Drawing_Bars) << 150 << "75.25";
        // The separate bars show no decimals: 25.4 becomes 25, and the next row adds a percent
        // sign to 75.
        QTest::newRow("separate bars") << int(SimpleGraphic::Drawing_SeparateBars) << 50 << "25";
        QTest::newRow("separate bars with values") << int(SimpleGraphic::Drawing_SeparateBarsLocalValue) << 150 << "75%";
        // For lines, x = 100 already belongs to the second point.
        QTest::newRow("lines") << int(SimpleGraphic::Drawing_Lines) << 100 << "75.25";
    }

    void tooltips()
    {
        QFETCH(int, style);
        QFETCH(int, mouseX);
        QFETCH(QString, tip);
        SimpleGraphic chart;
        chart.setDrawingStyle(SimpleGraphic::DrawingStyle(style));
        chart.showTooltips(true);
        chart.setFixedYRange(0, 100);
        chart.setPoints({25.4f, 75.25f});
        chart.resize(200, 100);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart, 30000));
        QCursor::setPos(chart.mapToGlobal(QPoint(mouseX, 50)));
        // The enter event is sent by hand, so the test doesn't depend on the window system
        // reporting the moved cursor.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(&chart, &enter);
        // repaint() paints immediately, whereas update() would only queue the request.
        chart.repaint();
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), tip, 30000);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&chart, &leave);
        // Tooltips may disappear with a delay, hence the polling.
        QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 30000);
    }

    void narrowChartShowsOnlyBackground()
    {
        SimpleGraphic chart(QStringLiteral("header"));
        chart.setPoints({1, 2, 3});
        // At a width of 9 pixels neither the header nor the points may leave a trace.
        checkMask(chart, QSize(9, 100), QStringLiteral("background_only"));
    }

    // Ranges without a scale draw without a crash: equal ends, all series empty.
    void degenerateRanges_data()
    {
        QTest::addColumn<QVector<float>>("values");
        QTest::addColumn<bool>("fixed");
        QTest::newRow("all equal") << QVector<float>{5, 5, 5} << false;
        QTest::newRow("fixed equal ends") << QVector<float>{1, 2} << true;
        QTest::newRow("empty series") << QVector<float>() << false;
    }

    void degenerateRanges()
    {
        QFETCH(QVector<float>, values);
        QFETCH(bool, fixed);
        // Relies on the drawing styles being numbered without gaps from lines to separate bars
        // with values.
        for (int style = SimpleGraphic::Drawing_Lines; style <= SimpleGraphic::Drawing_SeparateBarsLocalValue; ++style) {
            SimpleGraphic chart(QStringLiteral("H"));
            chart.setVerticalPointTickScale(1);
            chart.setHorizontalPointTickScale(1);
            // Red is used for the series alone, so any pure red pixel means that a graph was drawn
            // although there is no scale for it.
            chart.setGraphicColor(Qt::red, 0);
            chart.setDrawingStyle(SimpleGraphic::DrawingStyle(style));
            if (fixed)
                chart.setFixedYRange(3, 3);
            chart.setPoints(values);
            chart.resize(200, 100);
            const QImage image = chart.grab().toImage();
            int red = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    red += image.pixelColor(x, y) == QColor(Qt::red);
            QCOMPARE(red, 0);
        }
        GaugeWidget gauge;
        // Both ends are 10, so the share of the value in the range can't be computed. The test
        // asks only for a picture.
        gauge.setRange(10, 10);
        gauge.setValue(10);
        gauge.resize(100, 100);
        QVERIFY(!gauge.grab().isNull());
    }

    void gauge_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("maskCase");
        QTest::addColumn<QString>("text");
        QTest::newRow("half") << 50.0f << "gauge_50" << "50%";
        // The text isn't limited to the range: 130 reads 130% and -5 reads -5%.
        QTest::newRow("above the range") << 130.0f << "gauge_130" << "130%";
        QTest::newRow("below the range") << -5.0f << "gauge_minus5" << "-5%";
    }

    void gauge()
    {
        QFETCH(float, value);
        QFETCH(QString, maskCase);
        QFETCH(QString, text);
        GaugeWidget gauge;
        gauge.setBackgroundColor(QColor(0, 255, 0));
        QFont font = gauge.font();
        // The same 14 pixels are used for the text painted alone, otherwise the letters wouldn't
        // match.
        font.setPixelSize(14);
        gauge.setFont(font);
        gauge.setValue(value);
        checkMask(gauge, QSize(200, 100), maskCase);
        const QImage grabbed = gauge.grab().toImage();
        // The largest square with a margin of one pixel is 98 wide and centred: (200 - 98) / 2 =
        // 51. The area compared is a small part around its middle, where the text stands on grey.
        const QRect square(51, 1, 98, 98);
        QVERIFY(sameText(grabbed, textAlone(text, gauge.size(), square, 14, QColor(0xCCCCCC), true), QRect(80, 40, 41, 21)));
    }
};

// Fonts, widgets and tooltips need a full QApplication.
QTEST_MAIN(KitChartsTest)
#include "tst_kit_charts.moc"
