/*
 * Exercises three small widgets through their public calls and checks format text, time values,
 * child widgets and signals. The duration tests are table-driven: each _data function fills the
 * rows for the test of the same name. The button test talks to a local stub service and swaps the
 * URL opener, so a click ends up in a list instead of a browser. The service address and the
 * opener are process-wide, and both are set before the first button is built.
 */
#include "desktop/kit/MultiStateImageWidget.h"
#include "desktop/kit/NewVersionButton.h"
#include "desktop/kit/TimeEdit.h"
#include "toolkit/helpers/UrlSeam.h"
#include "toolkit/net/ServiceConfig.h"
#include "toolkit/net/VersionChecker.h"

#include "common/TestSupport.h"
#include "stubs/MakerServicesStub.h"

#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The three small widgets: the duration field, the image with named states and the new-version
// button against the stand-in update service.
class KitSmallWidgetsTest : public QObject
{
    Q_OBJECT

private slots:
    void timeEditFormats_data()
    {
        QTest::addColumn<int>("maxMs");
        QTest::addColumn<bool>("milliseconds");
        QTest::addColumn<QString>("format");
        QTest::newRow("minutes") << 90000 << false << "mm:ss";
        QTest::newRow("hours with milliseconds") << 5400000 << true << "hh:mm:ss.zzz";
        // One hour is the boundary: 3600000 ms still expects mm:ss, while the 5400000 ms of the
        // row above needs an hours field.
        QTest::newRow("exactly one hour") << 3600000 << false << "mm:ss";
        QTest::newRow("zero") << 0 << false << "ss";
    }

    void timeEditFormats()
    {
        QFETCH(int, maxMs);
        QFETCH(bool, milliseconds);
        QFETCH(QString, format);
        TimeEdit edit;
        edit.setMaxMsAndAutoFormat(maxMs, milliseconds);
        QCOMPARE(edit.displayFormat(), format);
        // A shorter format must not cut the limit: 90000 ms has to read back as 00:01:30, which is
        // 90000 ms after midnight.
        QCOMPARE(edit.maximumTime().msecsSinceStartOfDay(), maxMs);
        TimeEdit byTime;
        byTime.setMaxTimeAndAutoFormat(QTime(0, 0).addMSecs(maxMs), milliseconds);
        QCOMPARE(byTime.displayFormat(), format);
    }

    void timeEditSteps_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QTime>("expected");
        // The rows start from 00:00:30 with a maximum of one minute. Going 40 seconds down would
        // give -10 s and stops at zero; 40 up would give 70 s and stops at 60 s.
        QTest::newRow("seconds below zero") << int(QDateTimeEdit::SecondSection) << -40 << QTime(0, 0, 0, 0);
        QTest::newRow("seconds above the maximum") << int(QDateTimeEdit::SecondSection) << 40 << QTime(0, 1, 0);
        QTest::newRow("one second") << int(QDateTimeEdit::SecondSection) << 1 << QTime(0, 0, 31);
        // Three steps move the time by 300 ms, so one step in this section is worth 100 ms.
        QTest::newRow("milliseconds") << int(QDateTimeEdit::MSecSection) << 3 << QTime(0, 0, 30, 300);
        QTest::newRow("minute to the maximum") << int(QDateTimeEdit::MinuteSection) << 1 << QTime(0, 1, 0);
    }

    void timeEditSteps()
    {
        QFETCH(int, section);
        QFETCH(int, steps);
        QFETCH(QTime, expected);
        TimeEdit edit;
        // Milliseconds are requested because setCurrentSection() ignores a section that the
        // display format lacks.
        edit.setMaxMsAndAutoFormat(60000, true);
        edit.setTime(QTime(0, 0, 30));
        edit.setCurrentSection(QDateTimeEdit::Section(section));
        edit.stepBy(steps);
        QCOMPARE(edit.time(), expected);
    }

    void multiStateImage()
    {
        QTemporaryDir folder;
        // The upper-case suffix checks that an SVG is recognised regardless of case; this state
        // must produce a button, the PNG state a label.
        const QString svg = folder.filePath(QStringLiteral("on.SVG"));
        QVERIFY(QFile::copy(TestSupport::sourcePath(QStringLiteral("resources/Images/folder.svg")), svg));
        const QString png = folder.filePath(QStringLiteral("off.png"));
        QImage wide(32, 16, QImage::Format_RGB32);
        wide.fill(Qt::red);
        QVERIFY(wide.save(png));

        MultiStateImageWidget widget;
        QCOMPARE(widget.size(), QSize(16, 16));
        widget.addState(QStringLiteral("on"), svg);
        widget.addState(QStringLiteral("off"), png);
        QSignalSpy changes(&widget, &MultiStateImageWidget::stateChanged);

        widget.setState(QStringLiteral("on"));
        auto *button = widget.findChild<QPushButton *>();
        QVERIFY(button);
        QVERIFY(button->isFlat());
        QVERIFY(!button->icon().isNull());
        // Neither setting the current state again nor naming an unknown one may emit a signal or
        // change the state.
        widget.setState(QStringLiteral("on"));
        widget.setState(QStringLiteral("unknown"));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(widget.getCurrentState(), QStringLiteral("on"));

        QPointer<QPushButton> old(button);
        widget.setState(QStringLiteral("off"));
        // No event loop runs after setState(), so the old child must be deleted directly, not by a
        // deferred delete.
        QVERIFY(old.isNull());
        auto *label = widget.findChild<QLabel *>();
        QVERIFY(label);
        // The 32x16 picture is fitted into the 16x16 widget with its proportions kept: halving
        // both sides gives 16x8.
        QCOMPARE(label->pixmap()->size(), QSize(16, 8));
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.last().at(0).toString(), QStringLiteral("off"));
    }

    void newVersionButton()
    {
        MakerServicesStub stub;
        QVERIFY(stub.isRunning());
        QCoreApplication::setApplicationName(QStringLiteral("Tavlix"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.6.0"));
        VersionChecker::baseUrl = stub.baseAddress() + QLatin1String(ServiceConfig::VersionPath);
        QList<QUrl> opened;
        UrlSeam::setOpener([&](const QUrl &url) {
            opened.append(url);
            return true;
        });

        NewVersionButton widget;
        QPushButton *button = widget.findChild<QPushButton *>();
        QVERIFY(button);
        // The parent widget is not shown, so isVisible() would be false in any case; isHidden()
        // reports the button's own flag.
        QVERIFY(button->isHidden());
        // The answer arrives asynchronously; the macro keeps events running and polls until the
        // button appears.
        QTRY_VERIFY_WITH_TIMEOUT(!button->isHidden(), 30000);
        QCOMPARE(button->text(), QStringLiteral("Tavlix 1.3.0"));
        QCOMPARE(button->toolTip(), QStringLiteral("Click to download the version 1.3.0"));
        button->click();
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1/downloads/Tavlix-1.3.0.exe"))});
        VersionChecker::StartChecking(false, 600);

        // A link that is not a web address is not handed to the desktop.
        const QJsonObject answer{{"valid", true}, {"version", "1.4.0"}, {"link", "file:///etc/passwd"}};
        QVERIFY(stub.setMode(QLatin1String(ServiceConfig::VersionPath), QStringLiteral("body"),
                             {{"body", QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact))}}));
        // Checking directly means the answer is in before the second widget is built. Its button
        // must then be visible at once, with no events processed in between.
        QVERIFY(VersionChecker::findNewVersion(QStringLiteral("en_US")).valid);
        NewVersionButton second(QStringLiteral("Download "));
        QPushButton *secondButton = second.findChild<QPushButton *>();
        QVERIFY(!secondButton->isHidden());
        QCOMPARE(secondButton->text(), QStringLiteral("Download 1.4.0"));
        secondButton->click();
        QCOMPARE(opened.size(), 1);
        // The opener refers to the local list, so it is removed before that list goes out of
        // scope.
        UrlSeam::setOpener(nullptr);
    }
};

QTEST_MAIN(KitSmallWidgetsTest)
#include "tst_kit_small.moc"
