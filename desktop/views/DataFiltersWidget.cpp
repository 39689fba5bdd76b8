/*
 * Stacks three single-property editors for HPF, LPF and BSF under a title, with a button below
 * them. The editors work on the settings object directly, while the button only passes its click
 * on as the apply signal. Once all editors exist, their name widgets are given one common minimum
 * width.
 */
#include "desktop/views/DataFiltersWidget.h"

#include "desktop/properties/BasePropertyView.h"
#include "desktop/properties/PropertyListControl.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

DataFiltersWidget::DataFiltersWidget(AbstractSettings *settings, QWidget *parent) : QWidget(parent)
{
    setContentsMargins(0, 0, 5, 0);
    m_apply = new QPushButton(QIcon(QStringLiteral(":/Images/check-bold.svg")), tr("Apply"));
    m_apply->setToolTip(tr("Apply filters"));
    m_apply->setMinimumHeight(30);
    connect(m_apply, &QPushButton::clicked, this, &DataFiltersWidget::apply, Qt::DirectConnection);

    auto *title = new QLabel(QCoreApplication::translate("Generic", "Filters"));
    title->setStyleSheet(QStringLiteral("font-weight: 400"));
    title->setMinimumHeight(30);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(title, 0, 0);
    int row = 1;
    for (const QString &name : {QStringLiteral("HPF"), QStringLiteral("LPF"), QStringLiteral("BSF")}) {
        auto *editor = new PropertyListControl(settings, name, PropertyListControl::OneProperty, nullptr);
        editor->setMinimumHeight(30);
        // The view and its field can each be null, so both are checked before the width is set.
        const BasePropertyListWidget::PropertyWidgetInfo info = editor->getWidgetInfo(0);
        if (info.view && info.view->getEditor())
            info.view->getEditor()->setMinimumWidth(50);
        grid->addWidget(editor, row++, 0);
        m_editors << editor;
    }
    // row is 4 here: the title took 0 and the editors 1 to 3.
    grid->addWidget(m_apply, row, 0, Qt::AlignLeft);

    // Each editor lays out its own name and field: names of one width put the fields in one column.
    int nameWidth = 0;
    // The widest name is known only after a full pass: hints of 28, 26 and 31 make 31 the minimum
    // for all three.
    for (PropertyListControl *editor : qAsConst(m_editors))
        if (QWidget *name = editor->getWidgetInfo(0).header)
            nameWidth = qMax(nameWidth, name->sizeHint().width());
    for (PropertyListControl *editor : qAsConst(m_editors))
        if (QWidget *name = editor->getWidgetInfo(0).header)
            name->setMinimumWidth(nameWidth);
}
