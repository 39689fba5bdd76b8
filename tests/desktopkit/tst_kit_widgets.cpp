/*
 * Builds kit widgets one at a time, drives them with show, click, hover and menu events, and
 * checks geometry, pixels, style text and object lifetime. Position checks wait for the window to
 * be exposed, because the layout has been applied by then. Lifetime checks hold a QPointer, which
 * turns null once the widget is deleted. The URL opener and the custom cursor switch are shared by
 * the whole process, so the tests that change them set them back. The last test reads the desktop
 * sources and loads the icons named there.
 */
#include "desktop/kit/CursorHelper.h"
#include "desktop/kit/MenuButton.h"
#include "desktop/kit/NPushButton.h"
#include "desktop/kit/NRectangle.h"
#include "desktop/kit/NScrollViewer.h"
#include "desktop/kit/NStackPanel.h"
#include "desktop/kit/UIHelper.h"
#include "toolkit/helpers/UrlSeam.h"
#include "common/TestSupport.h"

#include <QDirIterator>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

// The widget kit: stack panel packing, scroll viewer placeholder and style, painted rectangles,
// labels, SVG recolouring, the menu button's panel, hover reporting and the cursor registry.
class KitWidgetsTest : public QObject
{
    Q_OBJECT

private:
    // The box has no parent, so the caller must hand it to a panel, which then owns it. The fixed
    // height makes the expected positions simple sums.
    static QWidget *fixedBox(int height)
    {
        auto *box = new QWidget();
        box->setFixedHeight(height);
        return box;
    }

    // The menu's panel as shown while the pop-up is open, checked from inside the pop-up's loop.
    static void openMenuAndCheck(MenuButton &button, const std::function<void()> &check)
    {
        bool checked = false;
        // The timer has to be armed before showMenu(), which blocks in the pop-up's own loop until
        // the menu closes. A failing QVERIFY inside check() returns only from check(), so the menu
        // is still closed and the test cannot hang here.
        QTimer::singleShot(50, [&]() {
            check();
            checked = true;
            button.menu()->close();
        });
        button.showMenu();
        // Without this flag the test would pass even if the callback had not run, for example
        // because the pop-up returned at once.
        QVERIFY(checked);
    }

private slots:
    void stackPanelPacksAtStart_data()
    {
        QTest::addColumn<int>("panelHeight");
        // The boxes need 20 + 30 + 10 = 60 pixels. Both heights leave spare room, which must end
        // up below the boxes and not between them.
        QTest::newRow("short") << 80;
        QTest::newRow("tall") << 600;
    }

    void stackPanelPacksAtStart()
    {
        QFETCH(int, panelHeight);
        NStackPanel panel(Qt::Vertical);
        QWidget *first = fixedBox(20);
        QWidget *second = fixedBox(30);
        QWidget *third = fixedBox(10);
        panel << first << second;
        panel.add(third);
        // Adding null must be harmless: the three boxes keep their places.
        panel.add(nullptr);
        panel.resize(100, panelHeight);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel, 30000));
        QCOMPARE(first->y(), 0);
        QCOMPARE(second->y(), 20);
        // The third box starts at 20 + 30 = 50, so the panel adds neither margin nor spacing.
        QCOMPARE(third->y(), 50);
        // The count is higher than the three boxes added, so it must not be taken as the number of
        // widgets. Index 4 is just past the end and yields null.
        QCOMPARE(panel.count(), 4);
        QCOMPARE(panel.at(0), first);
        QCOMPARE(panel.at(4), nullptr);
        QPointer<QWidget> gone(first);
        panel.clear();
        QCOMPARE(panel.count(), 0);
        // The box is gone as soon as clear() returns, so pointers to former content must not be
        // used afterwards.
        QVERIFY(gone.isNull());
        // The panel is usable again after clearing.
        QWidget *again = fixedBox(15);
        panel.add(again);
        // Pending events are processed first, then the layout is forced to run, so that y() is
        // current when it is read.
        QTest::qWait(0);
        panel.layout()->activate();
        QCOMPARE(again->y(), 0);
    }

    void horizontalPanelPacksLeft()
    {
        NStackPanel panel(Qt::Horizontal);
        QWidget *a = new QWidget();
        a->setFixedWidth(25);
        QWidget *b = new QWidget();
        b->setFixedWidth(35);
        panel << a << b;
        panel.resize(400, 40);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel, 30000));
        QCOMPARE(a->x(), 0);
        // The second widget begins where the first ends, at 25. The remaining 400 - 60 = 340
        // pixels stay to the right of both.
        QCOMPARE(b->x(), 25);
    }

    void scrollViewerPlaceholder()
    {
        NScrollViewer viewer;
        // The returned label belongs to the viewer; the pointer stays valid until the placeholder
        // is replaced.
        QLabel *placeholder = viewer.setPlaceholderText(QStringLiteral("Nothing yet"));
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer, 30000));
        QVERIFY(placeholder->isVisible());
        QCOMPARE(placeholder->text(), QStringLiteral("Nothing yet"));
        viewer.add(new QLabel(QStringLiteral("one")));
        QVERIFY(!placeholder->isVisible());
        // One label was added, yet the count is 2, so here too it is not the number of added
        // widgets. After clear() it is 0 although the placeholder is showing again.
        QCOMPARE(viewer.count(), 2);
        viewer.clear();
        QVERIFY(placeholder->isVisible());
        QCOMPARE(viewer.count(), 0);
        QPointer<QWidget> old(placeholder);
        // Passing null removes the placeholder and deletes the old one immediately.
        viewer.setPlaceholderWidget(nullptr);
        QVERIFY(old.isNull());
    }

    void scrollViewerStyle_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("inner");
        QTest::newRow("white border") << QColor(Qt::white) << 2
                                      << "QScrollArea { background: #ffffff; border: 2px solid #000000; }"
                                      << "QScrollArea > QWidget > QWidget { background: #ffffff; }";
        // Full transparency is written as the keyword, not as a hex colour, and a width of 0 gives
        // a border without style or colour.
        QTest::newRow("transparent") << QColor(Qt::transparent) << 0
                                     << "QScrollArea { background: transparent; border: 0; }"
                                     << "QScrollArea > QWidget > QWidget { background: transparent; }";
    }

    void scrollViewerStyle()
    {
        QFETCH(QColor, background);
        QFETCH(int, width);
        QFETCH(QString, start);
        QFETCH(QString, inner);
        NScrollViewer viewer;
        viewer.setBackgroundAndBorder(background, static_cast<unsigned char>(width), Qt::black);
        const QString style = viewer.getScrollArea()->styleSheet();
        QVERIFY2(style.startsWith(start), qPrintable(style));
        QVERIFY2(style.contains(inner), qPrintable(style));
        // The scroll bar rule has to come last. A QWidget selector also matches subclasses, so the
        // inner background rule applies to scroll bars too; both rules are equally specific, and
        // the later one wins.
        QVERIFY(style.endsWith(QStringLiteral("QScrollArea > QWidget > QScrollBar { background: palette(base); }")));
    }

    void rectangleBorders()
    {
        const QColor background(0x20, 0x80, 0xC0);
        const QColor border(0xF0, 0x40, 0x10);
        NRectangle rectangle(background, border, 0);
        rectangle.setBorder(border, 1, 2, 3, 4);
        rectangle.resize(100, 50);
        // grab() renders the widget without showing it, so no wait for exposure is needed.
        const QImage image = rectangle.grab().toImage();
        QCOMPARE(image.size(), QSize(100, 50));
        // The widths are given as left 1, top 2, right 3, bottom 4. The background therefore
        // starts at (1, 2) and measures 100 - 1 - 3 = 96 by 50 - 2 - 4 = 44.
        const QRect inner(1, 2, 96, 44);
        int wrong = 0;
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 100; ++x) {
                const QColor expected = inner.contains(x, y) ? background : border;
                // The comparison is exact, so a blurred or antialiased border edge counts as
                // wrong. Mismatches are added up to give one result for the 5000 pixels.
                if (image.pixelColor(x, y) != expected)
                    ++wrong;
            }
        }
        QCOMPARE(wrong, 0);
    }

    void rectangleHoldsOneWidget()
    {
        NRectangle rectangle(Qt::white, 50, 40);
        // The layout does not exist until a widget is added, so callers must expect null here.
        QCOMPARE(rectangle.innerLayout(), nullptr);
        QPointer<QLabel> first(new QLabel(QStringLiteral("a")));
        rectangle.addWidget(first);
        rectangle.addWidget(new QLabel(QStringLiteral("b")));
        // A second addWidget() replaces the first widget and deletes it; the layout still holds
        // one item.
        QVERIFY(first.isNull());
        QCOMPARE(rectangle.innerLayout()->count(), 1);
        QCOMPARE(rectangle.width(), 50);
        QCOMPARE(rectangle.maximumHeight(), 40);
    }

    void labelStyles_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("style");
        QTest::newRow("full") << 12 << true << "Arial"
                              << "QLabel { font-size: 12px; color: #ff0000; font-weight: bold; font-family: Arial; }";
        // Size 0, no bold and an empty family each leave their declaration out; the colour
        // remains.
        QTest::newRow("plain") << 0 << false << "" << "QLabel { color: #ff0000; }";
    }

    void labelStyles()
    {
        QFETCH(int, size);
        QFETCH(bool, bold);
        QFETCH(QString, family);
        QFETCH(QString, style);
        std::unique_ptr<QLabel> label(UIHelper::GenerateLabel(QStringLiteral("text"), size, Qt::red, bold, family));
        QCOMPARE(label->styleSheet(), style);
        QCOMPARE(label->text(), QStringLiteral("text"));
    }

    void svgRecolouring_data()
    {
        QTest::addColumn<QString>("svg");
        QTest::addColumn<QColor>("centre");
        // The rectangle has no fill of its own and inherits the one on the root element, so
        // recolouring the root turns it white.
        QTest::newRow("root fill") << R"(<svg fill="#000000" xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect x="0" y="0" width="16" height="16"/></svg>)"
                                   << QColor(Qt::white);
        // With no fill on the root there is nothing to replace. The rectangle's own black stays,
        // although white is requested below.
        QTest::newRow("no root fill") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect fill="#000000" x="0" y="0" width="16" height="16"/></svg>)"
                                      << QColor(Qt::black);
    }

    void svgRecolouring()
    {
        QFETCH(QString, svg);
        QFETCH(QColor, centre);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("icon.svg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(svg.toUtf8());
        // Closing writes the buffered text to disk before the helpers open the file by its path.
        file.close();

        std::unique_ptr<QPushButton> button(UIHelper::FixedSizeSvg(path, QSize(16, 16), QStringLiteral("#FFF")));
        QVERIFY(button->isFlat());
        QCOMPARE(button->size(), QSize(16, 16));
        const QImage image = button->icon().pixmap(16, 16).toImage();
        QCOMPARE(image.pixelColor(8, 8), centre);
        QCOMPARE(UIHelper::PixmapFromSvg(path, QStringLiteral("#FFF"), QSize(16, 16)).toImage().pixelColor(3, 12),
                 centre);
        // Without a colour the file is shown as it is.
        QCOMPARE(UIHelper::PixmapFromSvg(path, QString(), QSize(16, 16)).toImage().pixelColor(8, 8),
                 QColor(Qt::black));
    }

    void menuButtonPanel()
    {
        MenuButton button(QIcon(), QStringLiteral("Menu"));
        QPointer<QLabel> first(new QLabel(QStringLiteral("first")));
        QPointer<QLabel> second(new QLabel(QStringLiteral("second")));
        button.addWidgetToMenu(first);
        button.addWidgetToMenu(second);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button, 30000));
        openMenuAndCheck(button, [&]() {
            QVERIFY(first->isVisible());
            QVERIFY(second->isVisible());
            // Both positions are mapped to the panel, so the comparison holds even if the labels
            // sit in nested parents.
            QVERIFY(first->mapTo(button.menuPanel(), QPoint()).y() < second->mapTo(button.menuPanel(), QPoint()).y());
        });

        QPointer<QWidget> panel(button.menuPanel());
        button.clear();
        QVERIFY(first.isNull());
        QVERIFY(second.isNull());
        // clear() deletes the added widgets but keeps the panel, which the button goes on using
        // for later additions.
        QVERIFY(!panel.isNull());
        QCOMPARE(button.menuLayout()->count(), 0);

        QPointer<QLabel> later(new QLabel(QStringLiteral("later")));
        button.addWidgetToMenu(later);
        // Two rounds show that closing the menu neither deletes the label nor moves it or the
        // panel to another parent.
        for (int round = 0; round < 2; ++round) {
            openMenuAndCheck(button, [&]() {
                QVERIFY(!later.isNull());
                QVERIFY(later->isVisible());
                QCOMPARE(later->parentWidget(), panel.data());
                QCOMPARE(panel->parentWidget(), button.menu());
            });
        }
        button.clear();
        QVERIFY(later.isNull());
        QVERIFY(!panel.isNull());
    }

    void pushButtonHover()
    {
        NPushButton button(QStringLiteral("hover"));
        QSignalSpy changes(&button, &NPushButton::mouseHoverChanged);
        QSignalSpy enabledChanges(&button, &NPushButton::enabledStateChanged);
        const auto enter = [&]() {
            QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            // sendEvent() delivers synchronously, so the hover state can be read straight after
            // the call.
            QCoreApplication::sendEvent(&button, &event);
        };
        const auto leave = [&]() {
            QEvent event(QEvent::Leave);
            QCoreApplication::sendEvent(&button, &event);
        };
        enter();
        QVERIFY(button.isHovered());
        button.disable();
        leave();
        // While disabled, the button ignores the leave event and keeps its last hover state.
        // Another leave is needed after enabling it to clear the state.
        QVERIFY(button.isHovered());
        button.disable();
        QCOMPARE(enabledChanges.count(), 1);
        button.setEnabledState(true);
        leave();
        QVERIFY(!button.isHovered());
        // The two hover changes are the first enter and the last leave. The two enabled changes
        // are one disable and one enable; the repeated disable() emits nothing.
        QCOMPARE(changes.count(), 2);
        QCOMPARE(enabledChanges.count(), 2);
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    }

    void smartButtonFollowsState()
    {
        const QString path = TestSupport::sourcePath(QStringLiteral("resources/Images/folder.svg"));
        std::unique_ptr<NPushButton> button(UIHelper::GenerateSmartSvgButton(
            path, QSize(24, 24), QSize(24, 24), QStringLiteral("#FF0000"), QStringLiteral("#00FF00"),
            QStringLiteral("#0000FF")));
        // The icon is fetched anew on each call because the button swaps it with its state. The
        // sampled point must lie on a painted part of the picture.
        const auto centre = [&]() { return button->icon().pixmap(24, 24).toImage().pixelColor(12, 14); };
        QCOMPARE(centre(), QColor(Qt::red));
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(button.get(), &event);
        QCOMPARE(centre(), QColor(Qt::green));
        button->disable();
        // No leave event was sent, so the button was still hovered when disabled: the disabled
        // colour takes precedence over the hover colour.
        QCOMPARE(centre(), QColor(Qt::blue));
    }

    void cursorRegistryReassigns()
    {
        NPushButton button;
        QPixmap pixmap(8, 8);
        pixmap.fill(Qt::red);
        CursorHelper::InstallCursor(Qt::PointingHandCursor, pixmap, 1, 1);
        // Installing a picture alone changes nothing; the switch below applies it, even to a
        // button created earlier. Qt reports a cursor made from a pixmap as BitmapCursor.
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
        CursorHelper::setIsCustomCursorEnabled(true);
        QCOMPARE(button.cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(button.cursor().hotSpot(), QPoint(1, 1));
        CursorHelper::setIsCustomCursorEnabled(false);
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
        {
            NPushButton shortLived;
        }
        // A destroyed widget was forgotten: reassigning does not touch it.
        CursorHelper::reassign();
    }

    void linkButtonUsesUrlSeam()
    {
        QList<QUrl> opened;
        UrlSeam::setOpener([&](const QUrl &url) {
            opened.append(url);
            return true;
        });
        std::unique_ptr<QPushButton> button(UIHelper::GenerateLinkButton(QStringLiteral("https://example.invalid/x")));
        QCOMPARE(button->text(), QStringLiteral("https://example.invalid/x"));
        QCOMPARE(button->toolTip(), QStringLiteral("https://example.invalid/x"));
        button->click();
        // The opener is removed before the comparison, which returns early on failure and would
        // otherwise leave a reference to the dead list behind.
        UrlSeam::setOpener(nullptr);
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.invalid/x"))});
    }

    // Every ":/Images/" resource named in the desktop sources loads.
    void desktopIconsLoad()
    {
        // Only complete quoted literals are found; a path assembled at run time from pieces is not
        // checked.
        const QRegularExpression pattern(QStringLiteral("\":/Images/([^\"]+)\""));
        QStringList paths;
        QDirIterator files(TestSupport::sourcePath(QStringLiteral("desktop")), {"*.cpp", "*.h"}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            auto matches = pattern.globalMatch(QString::fromUtf8(file.readAll()));
            while (matches.hasNext())
                paths.append(QStringLiteral(":/Images/") + matches.next().captured(1));
        }
        // An empty list would let the loop below pass without testing anything, for instance if
        // the source folder were wrong.
        QVERIFY(!paths.isEmpty());
        for (const QString &path : qAsConst(paths)) {
            QVERIFY2(!QIcon(path).pixmap(16, 16).isNull(), qPrintable(path));
            if (path.endsWith(QLatin1String(".svg"))) {
                QVERIFY2(QSvgRenderer(path).isValid(), qPrintable(path));
                // The fill must directly follow the root tag's name, as in <svg fill="#000000"
                // ...>, which becomes <svg fill="#123456" ...>. An icon without a root fill still
                // loads but would keep its own colours when recoloured, so new SVG icons need this
                // attribute first.
                QVERIFY2(UIHelper::RecolouredSvg(path, QStringLiteral("#123456")).contains(QLatin1String("svg fill=\"#123456\"")),
                         qPrintable(path + QStringLiteral(" has no fill attribute on its root element")));
            }
        }
    }
};

QTEST_MAIN(KitWidgetsTest)
#include "tst_kit_widgets.moc"
