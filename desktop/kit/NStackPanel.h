#pragma once

#include <QMargins>
#include <QWidget>

class QGridLayout;

// A panel that packs its widgets at its start, top to bottom (vertical) or left to right
// (horizontal); an empty filler after the last widget takes the remaining space.
class NStackPanel : public QWidget
{
    Q_OBJECT
public:
    explicit NStackPanel(Qt::Orientation orientation = Qt::Vertical, QWidget *parent = nullptr);
    ~NStackPanel() override;

    void add(QWidget *widget);
    NStackPanel &operator<<(QWidget *widget);

    // The widget of layout item `index`; null outside the items.
    QWidget *at(int index) const;
    // Layout items, the filler included once a widget was added.
    int count() const;
    void clear();

    void setItemAlignment(QWidget *widget, Qt::Alignment alignment);
    void setItemAlignmentByIndex(int index, Qt::Alignment alignment);
    // Contents margins of every item's widget.
    void setItemPadding(int padding);
    void setItemPadding(int left, int top, int right, int bottom);
    void setPadding(int padding);
    void setPadding(int left, int top, int right, int bottom);

    Qt::Orientation orientation() const { return m_orientation; }

private:
    void createLayout();

    Qt::Orientation m_orientation;
    QGridLayout *m_layout = nullptr;
    QWidget *m_filler = nullptr;
    QMargins m_padding;
};
