#pragma once

#include "toolkit/helpers/ConnectionHelper.h"

#include <QVariant>
#include <QWidget>

class AbstractMetaDescription;
class QHBoxLayout;
class QPushButton;

// The editor half of one row of a settings form: shows one property's value, writes every change
// straight back through the property's description, follows changes made elsewhere (queued) and
// offers an optional small button that resets the property to its default.
class BasePropertyView : public QWidget
{
    Q_OBJECT
public:
    BasePropertyView(AbstractMetaDescription *description, QWidget *parent = nullptr);

    void showDefaultButton(bool show);
    QHBoxLayout *getEditingLayout() const { return m_editingLayout; }
    AbstractMetaDescription *description() const { return m_description; }
    // Null when the row has no default button.
    QPushButton *defaultButton() const { return m_defaultButton; }

    // Empty for an empty text; the rest untranslated after "!-"; otherwise translated in "Generic".
    static QString translatedSuffixOrPrefix(const QString &text);

    // The two looks of the default button.
    static const QString DefaultLookAtDefault;
    static const QString DefaultLookChanged;

public slots:
    virtual QWidget *getEditor() const;
    // Removes and deletes the editor; afterwards only the default button follows the value.
    virtual void nullifyEditor();
    virtual void up() {}
    virtual void down() {}

protected slots:
    virtual void metaValueChanged(QVariant value) = 0;

protected:
    void setDefaultButtonChecked(bool isDefault);
    // Puts the editor before the default button; the editor is what getEditor returns.
    void insertEditor(QWidget *editor, int stretch = 0);
    // The editor without placing it (a view that lays it out with other widgets).
    void setEditor(QWidget *editor) { m_editor = editor; }
    template <typename T>
    T *editor() const
    {
        return static_cast<T *>(m_editor);
    }

    AbstractMetaDescription *m_description = nullptr;
    // Holds the connection from the description to the view.
    ConnectionHelper m_connections;

private:
    QHBoxLayout *m_editingLayout = nullptr;
    QPushButton *m_defaultButton = nullptr;
    QWidget *m_editor = nullptr;
};

// The text of a property option, translated in "Generic".
QString genericText(const QString &text);
