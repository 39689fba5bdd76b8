/*
 * Stacks widgets in one row or column of a grid and keeps a stretchable filler behind them. Adding
 * a widget replaces the filler with a new one in a later cell, so layout indexes follow the order
 * of adding and the filler has the last one. Clearing starts over with a new layout.
 */
#include "desktop/kit/NStackPanel.h"

#include "desktop/kit/UIHelper.h"

#include <QGridLayout>

NStackPanel::NStackPanel(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent)
    , m_orientation(orientation)
{
    createLayout();
    UIHelper::ChangeBackground(this, Qt::transparent);
}

NStackPanel::~NStackPanel()
{
    UIHelper::ClearLayout(m_layout, false);
}

void NStackPanel::createLayout()
{
    // The panel must have no layout at this point, as Qt does not install a second one. Taking the
    // margins from m_padding lets the padding outlive clear().
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(m_padding);
    m_layout->setSpacing(0);
}

void NStackPanel::add(QWidget *widget)
{
    if (!widget)
        return;
    // An empty grid reports one row and one column, so the first widget lands in row or column 1.
    const int rows = m_layout->rowCount();
    const int columns = m_layout->columnCount();
    if (m_filler) {
        m_layout->removeWidget(m_filler);
        delete m_filler;
        m_filler = nullptr;
    }
    const bool vertical = m_orientation == Qt::Vertical;
    // On the first add rows is 1, so the widget goes to row 1 and the filler to row 2. On the
    // second rows is 3, giving rows 3 and 4; row 2 stays behind empty.
    if (vertical)
        m_layout->addWidget(widget, rows, 0, Qt::AlignTop);
    else
        m_layout->addWidget(widget, 0, columns, Qt::AlignLeft);
    // A row keeps its stretch of 100 after its filler is gone. Without this reset the empty row
    // would share the spare space and open a gap between the widgets.
    for (int i = 0; i < (vertical ? m_layout->rowCount() : m_layout->columnCount()); ++i) {
        if (vertical)
            m_layout->setRowStretch(i, 0);
        else
            m_layout->setColumnStretch(i, 0);
    }
    m_filler = new QWidget(this);
    if (vertical) {
        m_layout->addWidget(m_filler, rows + 1, 0);
        m_layout->setRowStretch(m_layout->rowCount() - 1, 100);
    } else {
        m_layout->addWidget(m_filler, 0, columns + 1);
        m_layout->setColumnStretch(m_layout->columnCount() - 1, 100);
    }
}

NStackPanel &NStackPanel::operator<<(QWidget *widget)
{
    add(widget);
    return *this;
}

QWidget *NStackPanel::at(int index) const
{
    if (index < 0 || index >= m_layout->count())
        return nullptr;
    return m_layout->itemAt(index)->widget();
}

int NStackPanel::count() const
{
    return m_layout->count();
}

void NStackPanel::clear()
{
    UIHelper::ClearLayout(m_layout, true);
    // The filler was one of the cleared items; with a stale pointer the next add would delete it
    // again.
    m_filler = nullptr;
    createLayout();
}

void NStackPanel::setItemAlignment(QWidget *widget, Qt::Alignment alignment)
{
    if (widget)
        m_layout->setAlignment(widget, alignment);
}

void NStackPanel::setItemAlignmentByIndex(int index, Qt::Alignment alignment)
{
    setItemAlignment(at(index), alignment);
}

void NStackPanel::setItemPadding(int padding)
{
    setItemPadding(padding, padding, padding, padding);
}

void NStackPanel::setItemPadding(int left, int top, int right, int bottom)
{
    // Reaches the widgets present now, the filler included; widgets added later keep their own
    // margins.
    for (int i = 0; i < m_layout->count(); ++i) {
        if (QWidget *widget = m_layout->itemAt(i)->widget())
            widget->setContentsMargins(left, top, right, bottom);
    }
}

void NStackPanel::setPadding(int padding)
{
    setPadding(padding, padding, padding, padding);
}

void NStackPanel::setPadding(int left, int top, int right, int bottom)
{
    m_padding = QMargins(left, top, right, bottom);
    m_layout->setContentsMargins(m_padding);
}
