/*
 * Shows the console's named texts or averages as rows of labels and keeps them current. Console
 * signals arrive in one of two ways: a new name rebuilds the whole grid through refill(), while a
 * changed value only rewrites one label through update(). Both look rows up by name in
 * m_valueLabels, which refill() must fill before updateAll() can write any text.
 */
#include "toolkit/console/GlobalConsoleStatusWidget.h"

#include "toolkit/console/GlobalConsole.h"

#include <QGridLayout>
#include <QLabel>

GlobalConsoleStatusWidget::GlobalConsoleStatusWidget(ViewType type, QWidget *parent)
    : QWidget(parent), m_type(type), m_layout(new QGridLayout(this))
{
    refill();
    GlobalConsole *console = GlobalConsole::Instance();
    // Queued, so that lines written on any thread update the grid on its own thread.
    if (m_type == Status) {
        connect(console, &GlobalConsole::newStatusName, this, &GlobalConsoleStatusWidget::refill, Qt::QueuedConnection);
        // The slot is overloaded, also by QWidget's own update(), so qOverload has to pick the one
        // that fits the signal.
        connect(console, &GlobalConsole::updatedStatus, this,
                qOverload<QString, QString>(&GlobalConsoleStatusWidget::update), Qt::QueuedConnection);
    } else {
        connect(console, &GlobalConsole::newAverageName, this, &GlobalConsoleStatusWidget::refill, Qt::QueuedConnection);
        connect(console, &GlobalConsole::updatedAverage, this,
                qOverload<QString, double>(&GlobalConsoleStatusWidget::update), Qt::QueuedConnection);
    }
}

void GlobalConsoleStatusWidget::refill()
{
    // Deleting a label also takes it out of the layout, so the new rows can start again at row 0.
    // Both containers must be emptied with it, or they would keep dangling pointers.
    qDeleteAll(m_labels);
    m_labels.clear();
    m_valueLabels.clear();
    const QStringList names = m_type == Status ? GlobalConsole::getStatusNames() : GlobalConsole::getAverageNames();
    for (int row = 0; row < names.size(); ++row) {
        auto *nameLabel = new QLabel(names.at(row), this);
        nameLabel->setStyleSheet(QStringLiteral("color: #036"));
        auto *valueLabel = new QLabel(this);
        m_layout->addWidget(nameLabel, row, 0);
        m_layout->addWidget(valueLabel, row, 1, Qt::AlignRight);
        m_labels << nameLabel << valueLabel;
        m_valueLabels.insert(names.at(row), valueLabel);
    }
    updateAll();
}

void GlobalConsoleStatusWidget::update(QString name, QString value)
{
    // A name without a row gives a null pointer here and is ignored.
    if (QLabel *label = m_valueLabels.value(name))
        label->setText(value);
}

void GlobalConsoleStatusWidget::update(QString name, double value)
{
    // With the default precision of 2, 3.14159 is shown as "3.14".
    update(name, QString::number(value, 'f', m_precision));
}

void GlobalConsoleStatusWidget::updateAll()
{
    for (auto it = m_valueLabels.cbegin(); it != m_valueLabels.cend(); ++it) {
        if (m_type == Status)
            update(it.key(), GlobalConsole::getStatus(it.key()));
        else
            update(it.key(), QString::number(GlobalConsole::getAverage(it.key()), 'f', m_precision));
    }
}

void GlobalConsoleStatusWidget::setPrecision(uchar precision)
{
    // Texts already shown keep their digits until their next update or a call of updateAll().
    m_precision = precision;
}
