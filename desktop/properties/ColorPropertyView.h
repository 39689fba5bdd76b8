#pragma once

#include "desktop/properties/BasePropertyView.h"

class QColorDialog;
class QLabel;
class QPushButton;

// Colour properties: a swatch over a checkerboard (so a translucent colour shows as such) and the
// colour's text; a click opens a non-modal colour dialog.
class ColorPropertyView : public BasePropertyView
{
    Q_OBJECT
public:
    ColorPropertyView(AbstractMetaDescription *description, QWidget *parent = nullptr);

    QPushButton *swatch() const { return m_swatch; }
    QLabel *label() const { return m_label; }
    QColorDialog *dialog() const { return m_dialog; }

protected slots:
    void metaValueChanged(QVariant value) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openDialog();

    QPushButton *m_swatch = nullptr;
    QLabel *m_label = nullptr;
    QColorDialog *m_dialog = nullptr;
};

// Date and date-and-time properties: a date field with a calendar pop-up; the date is written.
class DatePropertyView : public BasePropertyView
{
    Q_OBJECT
public:
    DatePropertyView(AbstractMetaDescription *description, QWidget *parent = nullptr);

protected slots:
    void metaValueChanged(QVariant value) override;
};
