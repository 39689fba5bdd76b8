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
    return QSize(std::max(minimumWidth(), textWidth), QLineEdit::sizeHint().height());
}

QSize EditableLabel::minimumSizeHint() const
{
    return sizeHint();
}

void EditableLabel::resizeByContents()
{
    setFixedWidth(sizeHint().width());
    if (QWidget *parent = parentWidget())
        parent->adjustSize();
}
