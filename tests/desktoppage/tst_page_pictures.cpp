#include "SecondWindowFixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>

#include "common/TestSupport.h"
#include "desktop/kit/MenuButton.h"
#include "desktop/kit/UIHelper.h"
#include "desktop/views/DeviceHeaderedWidget.h"
#include "desktop/views/SignalQualityWidget.h"
#include "devices/ble/backend/BleBackend.h"
#include "devices/ble/sim/SimulatedDeviceKinds.h"

// Every page of the second data window with the generator running, on a real X display, in both
// languages at 1280x1024 and 1024x600: the window's pixels as the X server holds them are kept as
// pictures and checked for cut texts and for the header's quality dots drawn on the header itself;
// the header's menus (the generator's settings among them) for cut texts and texts at their edge.
namespace {

QImage screenPixels(QWidget *window)
{
    return QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
}

bool showing(QWidget *widget, QWidget *window)
{
    return widget->isVisible() && widget->window() == window && widget->width() > 0 && widget->height() > 0;
}

// The widget's rectangle in its parent must hold the whole text: the text's width and, for labels,
// the widget inside its parent (a parent smaller than the label cuts it off).
QStringList cutTexts(QWidget *window)
{
    QStringList cut;
    const auto describe = [](QWidget *widget, const QString &text, int needed) {
        return QStringLiteral("\"%1\" (%2: %3 px for %4 px)")
            .arg(text, QString::fromLatin1(widget->metaObject()->className()))
            .arg(widget->width())
            .arg(needed);
    };
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (!showing(label, window) || label->text().isEmpty() || label->wordWrap())
            continue;
        const int needed = label->minimumSizeHint().width();
        QWidget *parent = label->parentWidget();
        const QRect inParent(label->pos(), label->size());
        if (label->width() < needed || (parent && !parent->rect().contains(inParent)))
            cut << describe(label, label->text(), needed);
    }
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        const QString text = button->text().remove(QLatin1Char('&'));
        if (!showing(button, window) || text.isEmpty())
            continue;
        int needed = button->fontMetrics().horizontalAdvance(text);
        if (!button->icon().isNull())
            needed += button->iconSize().width();
        if (button->width() < needed)
            cut << describe(button, text, needed);
    }
    for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
        const QString text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
        if (!showing(edit, window) || text.isEmpty())
            continue;
        const int needed = edit->fontMetrics().horizontalAdvance(text) + 8;
        if (edit->width() < needed)
            cut << describe(edit, text, needed);
    }
    return cut;
}

// Dark pixels in the corners of the quality dots' squares, where the header shows between the dots.
QStringList darkDotCorners(QWidget *window, const QImage &picture)
{
    QStringList dark;
    for (SignalQualityWidget *dots : window->findChildren<SignalQualityWidget *>()) {
        if (!showing(dots, window))
            continue;
        const QPoint origin = dots->mapTo(window, QPoint()) * picture.devicePixelRatio();
        for (int x = 1; x < dots->width(); x += SignalQualityWidget::DotSize + SignalQualityWidget::Spacing)
            for (const QPoint corner : {QPoint(x, 1), QPoint(x + SignalQualityWidget::DotSize - 3, 1)}) {
                const QPoint p = origin + corner;
                if (picture.rect().contains(p) && qGray(picture.pixel(p)) < 128)
                    dark << QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
            }
    }
    return dark;
}

// Labels whose text comes nearer than the kit's margin to the menu's left edge.
QStringList labelsAtTheEdge(QMenu *menu)
{
    QStringList near;
    for (QLabel *label : menu->findChildren<QLabel *>()) {
        if (!showing(label, menu) || label->text().isEmpty())
            continue;
        const int left = label->mapTo(menu, label->contentsRect().topLeft()).x() + qMax(0, label->indent());
        if (left < UIHelper::Margin)
            near << QStringLiteral("\"%1\" at %2 px").arg(label->text()).arg(left);
    }
    return near;
}

} // namespace

class PagePicturesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyPageInBothLanguages_data();
    void everyPageInBothLanguages();

private:
    // Repaints the window, keeps its X pixels under the name and checks them.
    void keepAndCheck(PageDevice *page, const QString &name);
    // Opens each menu of the view's header in turn and checks its texts.
    void checkMenus(QWidget *view, const QString &name);

    KorvantisModel *m_model = nullptr;
    BaseKorvantisMainWindow *m_window = nullptr;
};

void PagePicturesTest::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
    // Simulated headsets in range instead of the radio: a search then lasts as long as a real one.
    registerSimulatedDeviceKinds();
    qputenv(BleBackend::SimulationVariable, TestSupport::fixturePath(QStringLiteral("simulation/page_headsets.json")).toUtf8());
    BleBackend::reset();
    ViewsFixture::applyProgramStyleSheet();
    m_model = SecondWindowFixture::makeModelWithGenerator();
    m_window = SecondWindowFixture::showMainWindow(m_model);
}

void PagePicturesTest::keepAndCheck(PageDevice *page, const QString &name)
{
    page->repaint();
    QCoreApplication::processEvents();
    const QImage picture = screenPixels(page);
    QVERIFY(picture.save(ViewsFixture::screenshotPath(name)));
    const QStringList cut = cutTexts(page);
    QVERIFY2(cut.isEmpty(), qPrintable(name + QStringLiteral(": cut texts ") + cut.join(QStringLiteral(", "))));
    const QStringList dark = darkDotCorners(page, picture);
    QVERIFY2(dark.isEmpty(), qPrintable(name + QStringLiteral(": dark pixels between the quality dots at ")
                                        + dark.join(QStringLiteral(" "))));
}

void PagePicturesTest::checkMenus(QWidget *view, const QString &name)
{
    int n = 0;
    for (MenuButton *button : view->findChildren<MenuButton *>()) {
        if (!button->isVisible() || !button->menu())
            continue;
        QMenu *menu = button->menu();
        QVERIFY2(ViewsFixture::popUpShown(menu, button->mapToGlobal(QPoint(0, button->height()))),
                 menu->isVisible() ? "the menu is open but was never shown" : "the menu closed each time");
        menu->repaint();
        QCoreApplication::processEvents();
        const QString picture = QStringLiteral("menu-%1-%2").arg(name).arg(++n);
        QVERIFY(screenPixels(menu).save(ViewsFixture::screenshotPath(picture)));
        const QStringList cut = cutTexts(menu);
        const QStringList near = labelsAtTheEdge(menu);
        menu->hide();
        QVERIFY2(cut.isEmpty(), qPrintable(picture + QStringLiteral(": cut texts ") + cut.join(QStringLiteral(", "))));
        QVERIFY2(near.isEmpty(), qPrintable(picture + QStringLiteral(": texts nearer the edge than the margin ")
                                            + near.join(QStringLiteral(", "))));
    }
}

void PagePicturesTest::everyPageInBothLanguages_data()
{
    QTest::addColumn<QString>("language");
    // Russian first: translators installed earlier stay behind the new ones, and the English file
    // would answer the Russian source texts.
    QTest::newRow("Russian") << QStringLiteral("ru_RU");
    QTest::newRow("English") << QStringLiteral("en_US");
}

void PagePicturesTest::everyPageInBothLanguages()
{
    QFETCH(QString, language);
    LanguageContext::setLanguage(language);
    if (QWidget *old = m_window->secondWindow()) {
        old->close();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->secondWindow(), 5000);
    }
    PageDevice *page = SecondWindowFixture::openPage(m_window);
    QVERIFY(page);
    page->resize(1280, 1024);
    page->move(0, 0);
    QVERIFY(QTest::qWaitForWindowExposed(page, 30000));

    // The search button while it searches holds its longest text.
    DeviceSearchWidget *search = page->deviceSearchView();
    if (m_model->core()->isDeviceStarted())
        search->stopButton()->click();
    else
        search->searchButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_model->core()->isSearchingDevices(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(search->statusLabel()->text(),
                              QCoreApplication::translate("DeviceSearchWidget", "Searching for devices..."), 5000);
    QVERIFY(search->searchButton()->isVisible());
    keepAndCheck(page, QStringLiteral("page-%1-searching").arg(language));
    QVERIFY(search->searchButton()->width() >= search->statusLabel()->minimumSizeHint().width() + 32);

    QVERIFY(SecondWindowFixture::startGenerator(m_model, page));
    for (const QSize &size : {QSize(1280, 1024), QSize(1024, 600)}) {
        page->resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(page->size(), size, 5000);
        const QList<QPushButton *> buttons = page->pageButtons();
        for (int i = 0; i < buttons.size(); ++i) {
            if (buttons[i]->isHidden())
                continue;
            buttons[i]->click();
            auto *view = qobject_cast<DeviceHeaderedWidget *>(page->stack()->currentWidget());
            if (view)
                QTRY_VERIFY_WITH_TIMEOUT(!view->isCollectingData(), 10000);
            keepAndCheck(page, QStringLiteral("page-%1-%2x%3-%4")
                                   .arg(language)
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(i + 1));
            if (size.height() == 600)
                checkMenus(page->stack()->currentWidget(), QStringLiteral("%1-%2").arg(language).arg(i + 1));
        }
    }
    page->close();
}

QTEST_MAIN(PagePicturesTest)
#include "tst_page_pictures.moc"
