#include "toolkit/console/GlobalConsoleWidget.h"

#include "toolkit/console/GlobalConsole.h"

#include <QTextCursor>

GlobalConsoleWidget::GlobalConsoleWidget(QWidget *parent) : QPlainTextEdit(parent)
{
    setPlainText(GlobalConsole::currentText());
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setStyleSheet(QStringLiteral("font-family: Consolas, 'Courier New', monospace"));
    // Lines arrive for as long as the program runs; an undo history of them would only grow.
    setUndoRedoEnabled(false);
    connect(GlobalConsole::Instance(), &GlobalConsole::newEntry, this, &GlobalConsoleWidget::newEntry);
}

void GlobalConsoleWidget::newEntry(QString text)
{
    // Put in at the top rather than the whole text set anew: that would cost the whole text's
    // layout per line and drop the reader's selection and scroll position.
    QTextCursor top(document());
    top.insertText(text + QLatin1Char('\n'));
}
