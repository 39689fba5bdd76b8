/*
 * Drives the console through the static calls of GlobalConsole and checks what its widgets show.
 * Written lines, statuses and averages go into data shared by the whole process, and a widget
 * takes what is already there when it is built, then follows later changes. Some changes are
 * visible as soon as the call returns; others need the event loop, so those checks poll with a
 * timeout of 30 seconds. Because the data outlives a single test function, it is freed after each
 * one.
 */
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/console/GlobalConsoleStatusWidget.h"
#include "toolkit/console/GlobalConsoleTotalWidget.h"
#include "toolkit/console/GlobalConsoleWidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTextCursor>

#include <thread>

namespace {

// A fixed day keeps the expected texts independent of the clock; the expected lines carry the time
// of day and no date.
const QDate Day(2024, 3, 1);

// The second must lie between 0 and 59, otherwise QTime is invalid. For example, at(5) is printed
// as 10:00:05.000.
QDateTime at(int second)
{
    return QDateTime(Day, QTime(10, 0, second));
}

// The grid as "name=value" per row, top to bottom.
QStringList rows(const GlobalConsoleStatusWidget &grid)
{
    // The grid must already have its QGridLayout here, since the result of the cast is used
    // without a null check.
    auto *layout = qobject_cast<QGridLayout *>(grid.layout());
    QStringList result;
    for (int row = 0; row < layout->rowCount(); ++row) {
        QLayoutItem *name = layout->itemAtPosition(row, 0);
        QLayoutItem *value = layout->itemAtPosition(row, 1);
        // A QGridLayout can report rows that hold no items, even when it is empty, so rows without
        // both cells are skipped. An empty grid therefore gives an empty list.
        if (!name || !value)
            continue;
        result << qobject_cast<QLabel *>(name->widget())->text() + QLatin1Char('=')
                      + qobject_cast<QLabel *>(value->widget())->text();
    }
    return result;
}

// The row is a position in the layout and must hold a label in column 1; nothing is checked here.
// Rows are counted from 0, from the top.
QLabel *valueLabel(const GlobalConsoleStatusWidget &grid, int row)
{
    return qobject_cast<QLabel *>(qobject_cast<QGridLayout *>(grid.layout())->itemAtPosition(row, 1)->widget());
}

} // namespace

// The class needs Q_OBJECT for its test slots, and as it is defined in a source file the moc
// output is included at the end.
class ConsoleWindowsTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function, also after a failed one. Without it the
    // statuses and averages of one test would show up as extra rows in the next.
    void cleanup() { GlobalConsole::freeData(); }

    void textViewShowsBacklogThenNewLinesOnTop()
    {
        // Both lines are written before the view exists, so they reach it as backlog, newest
        // first.
        GlobalConsole::writeLine(QStringLiteral("first"), at(1));
        GlobalConsole::writeLine(QStringLiteral("second"), at(2));
        GlobalConsoleWidget view;
        QVERIFY(!view.isReadOnly());
        QCOMPARE(view.lineWrapMode(), QPlainTextEdit::NoWrap);
        // Each stored line ends with "\r\n" and the backlog joins them with "\n": an empty line
        // between backlog lines.
        QCOMPARE(view.toPlainText(), QStringLiteral("10:00:02.000 second\n\n10:00:01.000 first\n"));

        // This line arrives while the view is open and is put on top with a single line break,
        // unlike the backlog lines. The text is compared at once, without running the event loop.
        GlobalConsole::writeLine(QStringLiteral("third"), at(3));
        QCOMPARE(view.toPlainText(), QStringLiteral("10:00:03.000 third\n10:00:02.000 second\n\n10:00:01.000 first\n"));

        // Typed text stays, below the next line.
        view.setPlainText(QStringLiteral("typed"));
        GlobalConsole::writeLine(QStringLiteral("fourth"), at(4));
        QCOMPARE(view.toPlainText(), QStringLiteral("10:00:04.000 fourth\ntyped"));

        // A reader's selection stays on its text while lines arrive above it.
        QTextCursor selection = view.textCursor();
        // An index in the plain text can serve as a cursor position, because a block break counts
        // as one character in both. Here "10:00:04.000 fourth" and its break take 20 characters,
        // so the selection covers 20 to 25.
        selection.setPosition(view.toPlainText().indexOf(QStringLiteral("typed")));
        selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        view.setTextCursor(selection);
        GlobalConsole::writeLine(QStringLiteral("fifth"), at(5));
        QCOMPARE(view.toPlainText(), QStringLiteral("10:00:05.000 fifth\n10:00:04.000 fourth\ntyped"));
        // The fifth line adds 19 characters above, so the selection has to move to 39 to 44 to
        // stay on the same word.
        QCOMPARE(view.textCursor().selectedText(), QStringLiteral("typed"));
    }

    void linesFromAnotherThreadArrive()
    {
        GlobalConsoleWidget view;
        std::thread worker([] { GlobalConsole::writeLine(QStringLiteral("from worker"), at(5)); });
        // The worker has finished writing before the check starts, but the text still has to get
        // to the widget's thread, so the next line polls while events are processed.
        worker.join();
        QTRY_VERIFY_WITH_TIMEOUT(view.toPlainText().startsWith(QStringLiteral("10:00:05.000 from worker\n")), 30000);
    }

    void statusGridFollowsSetStatus()
    {
        // Set before the grid is built, so the row must be there without waiting.
        GlobalConsole::setStatus(QStringLiteral("device"), QStringLiteral("none"));
        GlobalConsoleStatusWidget grid(GlobalConsoleStatusWidget::Status);
        QCOMPARE(rows(grid), QStringList{QStringLiteral("device=none")});
        auto *layout = qobject_cast<QGridLayout *>(grid.layout());
        QCOMPARE(layout->itemAtPosition(0, 1)->alignment(), Qt::AlignRight);
        QCOMPARE(layout->itemAtPosition(0, 0)->widget()->styleSheet(), QStringLiteral("color: #036"));

        GlobalConsole::setStatus(QStringLiteral("battery"), QStringLiteral("80%"));
        // The battery row comes first although it was set later: the rows are ordered by name, not
        // by time of arrival.
        QTRY_COMPARE_WITH_TIMEOUT(rows(grid), (QStringList{QStringLiteral("battery=80%"), QStringLiteral("device=none")}), 30000);

        // A new value changes only the value label.
        QPointer<QLabel> deviceValue = valueLabel(grid, 1);
        // The QPointer taken above becomes null if its label is deleted. It must still be valid
        // after the change, which shows that the row was updated in place and not rebuilt.
        GlobalConsole::setStatus(QStringLiteral("device"), QStringLiteral("headset"));
        QTRY_COMPARE_WITH_TIMEOUT(rows(grid), (QStringList{QStringLiteral("battery=80%"), QStringLiteral("device=headset")}), 30000);
        QVERIFY(deviceValue);
        QCOMPARE(deviceValue->text(), QStringLiteral("headset"));

        // A name without a row changes nothing.
        grid.update(QStringLiteral("unknown"), QStringLiteral("x"));
        QCOMPARE(rows(grid).size(), 2);
    }

    // Sets three new names without running the event loop in between, then checks that the old
    // labels are gone and no surplus ones remain.
    void severalNewNamesRebuildOnce()
    {
        GlobalConsoleStatusWidget grid(GlobalConsoleStatusWidget::Status);
        QList<QPointer<QLabel>> firstLabels;
        GlobalConsole::setStatus(QStringLiteral("a"), QStringLiteral("1"));
        QTRY_COMPARE_WITH_TIMEOUT(rows(grid).size(), 1, 30000);
        // Remembers both labels of the first row, to see later whether the rebuild deleted them.
        for (QLabel *label : grid.findChildren<QLabel *>())
            firstLabels << label;

        for (const char *name : {"b", "c", "d"})
            GlobalConsole::setStatus(QString::fromLatin1(name), QString::fromLatin1(name).toUpper());
        QTRY_COMPARE_WITH_TIMEOUT(rows(grid), (QStringList{"a=1", "b=B", "c=C", "d=D"}), 30000);
        // The earlier labels were deleted, and every label now belongs to exactly one row.
        for (const QPointer<QLabel> &label : firstLabels)
            QVERIFY(label.isNull());
        // Four rows with a name and a value label each make 8; a label left over from an earlier
        // build would raise the count.
        QCOMPARE(grid.findChildren<QLabel *>().size(), 8);
    }

    void averagesFollowPrecision()
    {
        GlobalConsole::countAverage(QStringLiteral("rate"), 15.0, 1);
        GlobalConsoleStatusWidget grid(GlobalConsoleStatusWidget::Averages);
        QCOMPARE(rows(grid), QStringList{QStringLiteral("rate=15.00")});

        grid.setPrecision(0);
        // Counting the same 15.0 again leaves the average at 15, so the text can differ only in
        // its decimals: 15.00 becomes 15.
        GlobalConsole::countAverage(QStringLiteral("rate"), 15.0, 1);
        QTRY_COMPARE_WITH_TIMEOUT(rows(grid), QStringList{QStringLiteral("rate=15")}, 30000);

        // The Averages grid ignores statuses.
        GlobalConsole::setStatus(QStringLiteral("device"), QStringLiteral("none"));
        // A polling check would pass at once, as the rows are already right. The fixed wait gives
        // a wrongly accepted status time to appear.
        QTest::qWait(20);
        QCOMPARE(rows(grid), QStringList{QStringLiteral("rate=15")});
    }

    void consoleWindowHoldsTheThreeViewsAndSignalsClosing()
    {
        GlobalConsole::setStatus(QStringLiteral("device"), QStringLiteral("none"));
        GlobalConsole::countAverage(QStringLiteral("rate"), 2.0, 1);
        GlobalConsoleTotalWidget window;
        // Searching direct children only keeps the nested vertical splitter from being found
        // instead of the outer one.
        auto *horizontal = window.findChild<QSplitter *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(horizontal);
        QCOMPARE(horizontal->orientation(), Qt::Horizontal);
        QVERIFY(qobject_cast<GlobalConsoleWidget *>(horizontal->widget(0)));
        auto *vertical = qobject_cast<QSplitter *>(horizontal->widget(1));
        QVERIFY(vertical);
        QCOMPARE(vertical->orientation(), Qt::Vertical);
        // The order inside the splitter matters: averages on top, statuses below, both to the
        // right of the text view.
        auto *averages = qobject_cast<GlobalConsoleStatusWidget *>(vertical->widget(0));
        auto *statuses = qobject_cast<GlobalConsoleStatusWidget *>(vertical->widget(1));
        QVERIFY(averages && statuses);
        QCOMPARE(averages->viewType(), GlobalConsoleStatusWidget::Averages);
        QCOMPARE(statuses->viewType(), GlobalConsoleStatusWidget::Status);
        QCOMPARE(rows(*averages), QStringList{QStringLiteral("rate=2.00")});
        QCOMPARE(rows(*statuses), QStringList{QStringLiteral("device=none")});

        // The spy has to be connected before the window closes, or the signal would be missed.
        QSignalSpy closing(&window, &GlobalConsoleTotalWidget::closing);
        window.show();
        QVERIFY(window.close());
        QCOMPARE(closing.count(), 1);
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(ConsoleWindowsTest)
#include "tst_consolewindows.moc"
