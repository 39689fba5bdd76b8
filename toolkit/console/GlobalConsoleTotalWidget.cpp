/*
 * Lays out the log and the two grids in nested splitters, so the user can shift the space between
 * them, and reports when the window is being closed. The children are owned through their Qt
 * parents and need no cleanup here.
 */
#include "toolkit/console/GlobalConsoleTotalWidget.h"

#include "toolkit/console/GlobalConsoleStatusWidget.h"
#include "toolkit/console/GlobalConsoleWidget.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QSplitter>

GlobalConsoleTotalWidget::GlobalConsoleTotalWidget(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QGridLayout(this);
    setContentsMargins(0, 0, 0, 0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *horizontal = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(horizontal);
    horizontal->addWidget(new GlobalConsoleWidget(horizontal));

    auto *vertical = new QSplitter(Qt::Vertical, horizontal);
    horizontal->addWidget(vertical);
    vertical->addWidget(new GlobalConsoleStatusWidget(GlobalConsoleStatusWidget::Averages, vertical));
    vertical->addWidget(new GlobalConsoleStatusWidget(GlobalConsoleStatusWidget::Status, vertical));
    // The log's lines are long, the grids' names and values short: the log gets most of the width.
    horizontal->setStretchFactor(0, 3);
    // Stretch factors go by index, so they depend on the log having been added first.
    horizontal->setStretchFactor(1, 1);
}

void GlobalConsoleTotalWidget::closeEvent(QCloseEvent *event)
{
    // Directly connected slots run while the window is still open; they cannot refuse the close,
    // as the event is accepted afterwards.
    emit closing();
    event->accept();
}
