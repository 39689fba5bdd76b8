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
};
