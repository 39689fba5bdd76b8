#include "toolkit/console/GlobalConsoleWidget.h"

#include "toolkit/console/GlobalConsole.h"

GlobalConsoleWidget::GlobalConsoleWidget(QWidget *parent) : QPlainTextEdit(parent)
{
    setPlainText(GlobalConsole::currentText());
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setStyleSheet(QStringLiteral("font-family: Consolas, 'Courier New', monospace"));
    connect(GlobalConsole::Instance(), &GlobalConsole::newEntry, this, &GlobalConsoleWidget::newEntry);
}

void GlobalConsoleWidget::newEntry(QString text)
{
    setPlainText(text + QLatin1Char('\n') + toPlainText());
}
