#pragma once

#include <QPlainTextEdit>

// The console's lines, newest on top. Editable on purpose: typed text stays below new lines.
class GlobalConsoleWidget : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit GlobalConsoleWidget(QWidget *parent = nullptr);

public slots:
    void newEntry(QString text);
};
