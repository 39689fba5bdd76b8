/*
 * Three property editors that keep a Qt text widget and a description in step in both directions.
 * An edit goes from the widget's textChanged signal to setValue, and metaValueChanged puts a value
 * into the widget; each constructor calls it once to show the starting value. The string and
 * multiline views write through a queued connection and block signals while they fill the widget,
 * whereas the path view writes at once and relies on unchanged text raising no signal.
 */
#include "desktop/properties/TextPropertyViews.h"

#include "desktop/properties/EditableLabel.h"
#include "toolkit/helpers/DialogSeam.h"
#include "toolkit/settings/AbstractMetaDescription.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

const QString SpecialPropertyView::FolderIcon = QStringLiteral(":/Images/folder.svg");

StringPropertyView::StringPropertyView(AbstractMetaDescription *description, QWidget *parent)
    : BasePropertyView(description, parent)
{
    auto *label = new EditableLabel();
    label->setFocusPolicy(Qt::ClickFocus);
    label->setMinimumWidth(50);
    label->setPlaceholderText(genericText(description->options.value(QStringLiteral("Placeholder"))));
    insertEditor(label, 100);
    if (defaultButton())
        getEditingLayout()->setStretchFactor(defaultButton(), 0);
    connect(label, &QLineEdit::textChanged, this, [this](const QString &text) { m_description->setValue(text); },
            Qt::QueuedConnection);
    metaValueChanged(description->getValue());
}

void StringPropertyView::nullifyEditor()
{
    m_connections.clear();
    BasePropertyView::nullifyEditor();
}

void StringPropertyView::metaValueChanged(QVariant value)
{
    const QString text = value.toString();
    if (auto *label = editor<EditableLabel>()) {
        // Setting equal text would still move the cursor to the end, so it is skipped; the blocker
        // keeps a value that came from the description from being written back to it.
        if (label->text() != text) {
            const QSignalBlocker blocker(label);
            label->setText(text);
        }
    }
    setDefaultButtonChecked(text == m_description->defaultText);
}

MultilinePropertyView::MultilinePropertyView(AbstractMetaDescription *description, QWidget *parent)
    : BasePropertyView(description, parent)
{
    auto *edit = new QPlainTextEdit();
    edit->setPlaceholderText(genericText(description->options.value(QStringLiteral("Placeholder"))));
    insertEditor(edit);
    connect(edit, &QPlainTextEdit::textChanged, this,
            [this]() {
                // textChanged carries no text, so it is read when the queued call runs; by then
                // the editor may be gone, hence the check.
                if (auto *text = editor<QPlainTextEdit>())
                    m_description->setValue(text->toPlainText());
            },
            Qt::QueuedConnection);
    metaValueChanged(description->getValue());
}

void MultilinePropertyView::metaValueChanged(QVariant value)
{
    if (auto *edit = editor<QPlainTextEdit>()) {
        const QString text = value.toString();
        // setPlainText resets the cursor and the undo history, so it runs only for text that
        // differs.
        if (edit->toPlainText() != text) {
            const QSignalBlocker blocker(edit);
            edit->setPlainText(text);
        }
    }
}

SpecialPropertyView::SpecialPropertyView(AbstractMetaDescription *description, QWidget *parent)
    : BasePropertyView(description, parent)
{
    m_pickButton = new QPushButton(QIcon(FolderIcon), QString());
    m_pickButton->setMaximumSize(30, 30);
    auto *edit = new QLineEdit();
    auto *row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_pickButton);
    row->addWidget(edit);
    getEditingLayout()->insertLayout(0, row);
    setEditor(edit);
    connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { m_description->setValue(text); });
    connect(m_pickButton, &QPushButton::clicked, this, &SpecialPropertyView::pick);
    metaValueChanged(description->getValue());
}

QString SpecialPropertyView::fileFilter() const
{
    // The extensions go into the brackets unchanged: "*.csv *.txt" becomes "(*.csv *.txt)". Empty
    // or "*.*" gives the any-file filter.
    const QString extensions = m_description->specialArgument;
    if (!extensions.isEmpty() && extensions != QLatin1String("*.*"))
        return QLatin1Char('(') + extensions + QLatin1Char(')');
    return tr("Любой файл") + QStringLiteral("(*.*)");
}

void SpecialPropertyView::pick()
{
    const QString current = m_description->getValue().toString();
    const QFileInfo info(current);
    QString picked;
    if (m_description->specialKind == QLatin1String("PickFolder")) {
        // An existing folder is opened itself; anything else, an empty path included, gives an
        // empty start.
        const QString start = !current.isEmpty() && info.isDir() ? info.absoluteFilePath() : QString();
        picked = DialogSeam::getExistingDirectory(this, tr("Open"), start);
    } else {
        // For a file the dialog starts in its folder: an existing /data/a.csv gives /data.
        const QString start = !current.isEmpty() && info.exists() ? info.absolutePath() : QString();
        picked = DialogSeam::getOpenFileName(this, tr("Open"), start, fileFilter());
    }
    // An empty result, as from a cancelled dialog, keeps the old value.
    if (!picked.isEmpty())
        m_description->setValue(picked);
}

void SpecialPropertyView::metaValueChanged(QVariant value)
{
    const QString text = value.toString();
    if (auto *edit = editor<QLineEdit>())
        edit->setText(text);
    setDefaultButtonChecked(text == m_description->defaultText);
}
