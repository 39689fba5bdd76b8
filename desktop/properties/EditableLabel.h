#pragma once

#include <QLineEdit>

// A line edit as wide as its text, growing and shrinking while the user types.
class EditableLabel : public QLineEdit
{
    Q_OBJECT
public:
    explicit EditableLabel(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private slots:
    void resizeByContents();

private:
    // The minimum width its owner set; the fixed widths set while typing are not minimums, or the
    // field could never shrink again.
    int ownMinimumWidth() const;

    int m_ownMinimumWidth = -1;
};
