/*
 * Wraps a stack panel in a scroll area and forwards the item calls to the panel. The scroll area
 * and the placeholder share cell 0,0 of the grid, so the placeholder lies on top instead of taking
 * room beside it. Adding, clearing and setting a placeholder end in checkPlaceholder, which
 * derives the placeholder's visibility from the panel's item count.
 */
#include "desktop/kit/NScrollViewer.h"

#include "desktop/kit/NStackPanel.h"
#include "desktop/kit/UIHelper.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>

NScrollViewer::NScrollViewer(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent)
{
    UIHelper::ChangeBackground(this, Qt::transparent);
    setContentsMargins(0, 0, 0, 0);
    m_stackPanel = new NStackPanel(orientation);
    m_scrollArea = new QScrollArea();
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setWidget(m_stackPanel);
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_scrollArea, 0, 0);
}

NScrollViewer::~NScrollViewer()
{
    // Deleting the panel here also detaches it from the scroll area, which therefore does not
    // delete it a second time when the base destructor removes the children.
    delete m_stackPanel;
}

void NScrollViewer::add(QWidget *widget)
{
    m_stackPanel->add(widget);
    checkPlaceholder();
}

void NScrollViewer::addWidget(QWidget *widget)
{
    add(widget);
}

void NScrollViewer::clear()
{
    m_stackPanel->clear();
    checkPlaceholder();
}

int NScrollViewer::count() const
{
    return m_stackPanel->count();
}

QWidget *NScrollViewer::itemAt(int index) const
{
    return m_stackPanel->at(index);
}

void NScrollViewer::setItemAlignment(QWidget *widget, Qt::Alignment alignment)
{
    m_stackPanel->setItemAlignment(widget, alignment);
}

void NScrollViewer::setItemAlignmentByIndex(int index, Qt::Alignment alignment)
{
    m_stackPanel->setItemAlignmentByIndex(index, alignment);
}

void NScrollViewer::setItemPadding(int padding)
{
    m_stackPanel->setItemPadding(padding);
}

void NScrollViewer::setItemPadding(int left, int top, int right, int bottom)
{
    m_stackPanel->setItemPadding(left, top, right, bottom);
}

void NScrollViewer::setItemVisible(int index, bool visible)
{
    if (QWidget *widget = m_stackPanel->at(index))
        widget->setVisible(visible);
}

void NScrollViewer::setPlaceholderWidget(QWidget *placeholder, Qt::Alignment alignment)
{
    if (m_placeholder) {
        m_layout->removeWidget(m_placeholder);
        delete m_placeholder;
    }
    m_placeholder = placeholder;
    if (m_placeholder)
        m_layout->addWidget(m_placeholder, 0, 0, alignment);
    // Needed at once, since the panel may already hold items when the placeholder is set.
    checkPlaceholder();
}

QLabel *NScrollViewer::setPlaceholderText(const QString &text, Qt::Alignment placement, Qt::Alignment textAlignment,
                                          const QString &objectName, int margin)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setObjectName(objectName);
    label->setContentsMargins(margin, margin, margin, margin);
    label->setAlignment(textAlignment);
    setPlaceholderWidget(label, placement);
    // The viewer owns the label and the next placeholder call deletes it, so a kept pointer is
    // good just until then.
    return label;
}

void NScrollViewer::setBackground(const QColor &color)
{
    setBackgroundAndBorder(color, 0, Qt::black);
}

void NScrollViewer::setTransparentBackground()
{
    setBackgroundAndBorder(Qt::transparent, 0, Qt::black);
}

void NScrollViewer::setBackgroundAndBorder(const QColor &background, unsigned char borderWidth,
                                           const QColor &borderColor)
{
    UIHelper::ChangeBackground(m_scrollArea, background);
    // name() gives #rrggbb without alpha, so the fully transparent colour would come out as black;
    // it is written as a keyword instead.
    const QString colour =
        background == QColor(Qt::transparent) ? QStringLiteral("transparent") : background.name();
    const QString border =
        borderWidth > 0 ? QStringLiteral("%1px solid %2").arg(borderWidth).arg(borderColor.name()) : QStringLiteral("0");
    // The second rule also matches the scroll bars, which are grandchildren of the scroll area;
    // the third comes later with equal weight and gives them the palette's base colour.
    m_scrollArea->setStyleSheet(QStringLiteral("QScrollArea { background: %1; border: %2; } "
                                               "QScrollArea > QWidget > QWidget { background: %1; } "
                                               "QScrollArea > QWidget > QScrollBar { background: palette(base); }")
                                    .arg(colour, border));
}

void NScrollViewer::checkPlaceholder()
{
    // A panel with one widget counts 2 (widget and filler) and a cleared one 0, so comparing with
    // 0 still tells them apart.
    if (m_placeholder)
        m_placeholder->setVisible(m_stackPanel->count() == 0);
}
