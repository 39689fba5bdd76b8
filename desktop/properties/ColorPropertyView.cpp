/*
 * Edits colour and date properties through widgets backed by a meta description. Each view shows
 * the description's current value at the end of its constructor and writes user input straight to
 * the description, while metaValueChanged brings the widgets into line with a given value. The
 * colour view leaves the choosing to a dialog, the date view to the field itself.
 */
#include "desktop/properties/ColorPropertyView.h"

#include "toolkit/helpers/DialogSeam.h"
#include "toolkit/settings/AbstractMetaDescription.h"

#include <QColorDialog>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>

ColorPropertyView::ColorPropertyView(AbstractMetaDescription *description, QWidget *parent)
    : BasePropertyView(description, parent)
{
    m_swatch = new QPushButton();
    m_swatch->setFixedSize(20, 20);
    m_swatch->setAutoFillBackground(true);
    m_label = new QLabel();
    auto *grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_swatch, 0, 0);
    grid->addWidget(m_label, 0, 1);
    getEditingLayout()->insertLayout(0, grid);
    setEditor(m_swatch);
    connect(m_swatch, &QPushButton::clicked, this, &ColorPropertyView::openDialog);
    metaValueChanged(description->getValue());
}

void ColorPropertyView::openDialog()
{
    // The dialog is built on the first click and then kept, so colorSelected is connected once.
    // That signal comes on acceptance only, so cancelling writes nothing.
    if (!m_dialog) {
        m_dialog = new QColorDialog(this);
        connect(m_dialog, &QColorDialog::colorSelected, this, [this](const QColor &color) {
            m_description->setValue(color);
            metaValueChanged(color);
        });
    }
    // Alpha option and colour are set on each opening, because the kept dialog still holds the
    // state of its last use.
    m_dialog->setOption(QColorDialog::ShowAlphaChannel,
                        m_description->specialType.contains(QLatin1String("Alpha")));
    m_dialog->setCurrentColor(m_description->getValue().value<QColor>());
    DialogSeam::show(m_dialog);
}

void ColorPropertyView::metaValueChanged(QVariant value)
{
    const QString text = value.toString();
    if (getEditor()) {
        m_swatch->setStyleSheet(QStringLiteral("border: 1px solid #000000; background-color:") + text
                                + QLatin1Char(';'));
        m_swatch->update();
    }
    m_label->setText(text.toUpper());
    // Compared as colours rather than text, so "#ff0000" matches a default written "#FF0000".
    setDefaultButtonChecked(value.value<QColor>() == QColor(m_description->defaultText));
}

void ColorPropertyView::paintEvent(QPaintEvent *event)
{
    BasePropertyView::paintEvent(event);
    if (!getEditor())
        return;
    // A parent paints before its children, so the board lies under the swatch. At 20 by 20 pixels
    // the grey squares are 10 by 10, at top left and bottom right.
    const QRect area(m_swatch->mapTo(this, QPoint(0, 0)), m_swatch->size());
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.fillRect(area, Qt::white);
    const QSize quarter(area.width() / 2, area.height() / 2);
    painter.fillRect(QRect(area.topLeft(), quarter), QColor(QStringLiteral("#CCC")));
    painter.fillRect(QRect(area.topLeft() + QPoint(quarter.width(), quarter.height()), quarter),
                     QColor(QStringLiteral("#CCC")));
}

DatePropertyView::DatePropertyView(AbstractMetaDescription *description, QWidget *parent)
    : BasePropertyView(description, parent)
{
    auto *edit = new QDateEdit();
    edit->setCalendarPopup(true);
    insertEditor(edit);
    connect(edit, &QDateEdit::dateChanged, this, [this](const QDate &date) { m_description->setValue(date); });
    metaValueChanged(description->getValue());
}

void DatePropertyView::metaValueChanged(QVariant value)
{
    if (auto *edit = editor<QDateEdit>()) {
        // Without the blocker, showing a value would emit dateChanged and write it back to the
        // description.
        const QSignalBlocker blocker(edit);
        edit->setDate(value.toDate());
    }
}
