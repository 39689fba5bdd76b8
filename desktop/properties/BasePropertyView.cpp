/*
 * Holds what the property editors share: the link to the description, the row layout and the
 * default button. A subclass creates its editor, places it with insertEditor and fills it by
 * calling its own metaValueChanged once. Later changes arrive through the queued connection made
 * in the constructor.
 */
#include "desktop/properties/BasePropertyView.h"

#include "toolkit/settings/AbstractMetaDescription.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>

const QString BasePropertyView::DefaultLookAtDefault = QStringLiteral(
    "QPushButton { background-color: transparent; border: 1px solid #999; } QPushButton:hover { background-color: #CCC; }");
const QString BasePropertyView::DefaultLookChanged = QStringLiteral(
    "QPushButton { background-color: #39F; border: 0; } QPushButton:hover { background-color: #39F; }");

QString genericText(const QString &text)
{
    // translate returns the source text when no translation is found, so untranslated options
    // still show.
    return QCoreApplication::translate("Generic", text.toUtf8().constData());
}

BasePropertyView::BasePropertyView(AbstractMetaDescription *description, QWidget *parent)
    : QWidget(parent)
    , m_description(description)
{
    // Queued delivery runs metaValueChanged from the event loop, after the call that changed the
    // value has gone on.
    m_connections << connect(description, &AbstractMetaDescription::valueChanged, this,
                             &BasePropertyView::metaValueChanged, Qt::QueuedConnection);
    m_editingLayout = new QHBoxLayout(this);
    m_editingLayout->setContentsMargins(0, 0, 0, 0);
    m_editingLayout->setSpacing(2);
    if (description->hasDefault && description->showDefault && !description->readOnly) {
        m_defaultButton = new QPushButton();
        m_defaultButton->setFixedSize(8, 8);
        // Click focus keeps the button out of the Tab order.
        m_defaultButton->setFocusPolicy(Qt::ClickFocus);
        m_defaultButton->setToolTip(tr("Set default to") + QStringLiteral(" '")
                                    + translatedSuffixOrPrefix(description->prefix) + description->defaultText
                                    + translatedSuffixOrPrefix(description->suffix) + QLatin1Char('\''));
        // The large stretch takes the spare width, which keeps an editor with stretch 0 compact on
        // the left.
        m_editingLayout->addWidget(m_defaultButton, 100, Qt::AlignLeft);
        connect(m_defaultButton, &QPushButton::clicked, description, &AbstractMetaDescription::setDefault);
    }
}

void BasePropertyView::showDefaultButton(bool show)
{
    if (m_defaultButton)
        m_defaultButton->setVisible(show);
}

QString BasePropertyView::translatedSuffixOrPrefix(const QString &text)
{
    if (text.isEmpty())
        return QString();
    // "!-px" gives "px".
    if (text.startsWith(QLatin1String("!-")))
        return text.mid(2);
    return genericText(text);
}

QWidget *BasePropertyView::getEditor() const
{
    return m_editor;
}

// Deletes at once, so it must not run from one of the editor's own signals. The null pointer left
// behind tells metaValueChanged to skip the editor, and makes a second call harmless.
void BasePropertyView::nullifyEditor()
{
    if (!m_editor)
        return;
    disconnect(m_editor, nullptr, this, nullptr);
    m_editingLayout->removeWidget(m_editor);
    delete m_editor;
    m_editor = nullptr;
}

void BasePropertyView::setDefaultButtonChecked(bool isDefault)
{
    if (m_defaultButton)
        m_defaultButton->setStyleSheet(isDefault ? DefaultLookAtDefault : DefaultLookChanged);
}

void BasePropertyView::insertEditor(QWidget *editor, int stretch)
{
    m_editor = editor;
    // Index 0 lies ahead of the default button, which the constructor has already added.
    m_editingLayout->insertWidget(0, editor, stretch);
}
