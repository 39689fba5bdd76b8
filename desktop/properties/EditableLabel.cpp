/*
 * Fits a line edit's fixed width to its text after each user edit and has the parent adjust;
 * setText alone does not trigger this, since textEdited reports user edits only.
 */
#include "desktop/properties/EditableLabel.h"

#include <QFontMetrics>

#include <algorithm>

EditableLabel::EditableLabel(QWidget *parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, &EditableLabel::resizeByContents);
}

QSize EditableLabel::sizeHint() const
{
    const QMargins margins = textMargins();
    const int textWidth = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right() + 10;
    return QSize(std::max(ownMinimumWidth(), textWidth), QLineEdit::sizeHint().height());
}

QSize EditableLabel::minimumSizeHint() const
{
    return sizeHint();
}

int EditableLabel::ownMinimumWidth() const
{
    return m_ownMinimumWidth < 0 ? minimumWidth() : m_ownMinimumWidth;
}

void EditableLabel::resizeByContents()
{
    // Read before setFixedWidth, which overwrites the minimum width; later edits reuse the stored
    // number.
    if (m_ownMinimumWidth < 0)
        m_ownMinimumWidth = minimumWidth();
    setFixedWidth(sizeHint().width());
    if (QWidget *parent = parentWidget())
        parent->adjustSize();
}
