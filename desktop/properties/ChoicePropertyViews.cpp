/*
 * Edits properties with a fixed set of values through a check box or a combo box. User input goes
 * from the widget's signal to the description's setValue, and metaValueChanged brings values back
 * into the widget and updates the default button's look. Each constructor ends by calling
 * metaValueChanged, since no change signal announces the starting value.
 */
#include "desktop/properties/ChoicePropertyViews.h"

#include "toolkit/settings/AbstractMetaDescription.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QListView>
#include <QMetaEnum>
#include <QSignalBlocker>

namespace {

QComboBox *comboWithListView()
{
    auto *combo = new QComboBox();
    // The combo box takes ownership of the view.
    combo->setView(new QListView());
    return combo;
}

} // namespace

BoolPropertyView::BoolPropertyView(AbstractMetaDescription *description, QWidget *parent)
    : BasePropertyView(description, parent)
{
    auto *box = new QCheckBox();
    insertEditor(box);
    // Unchecked is 0, so a partially checked state (1) would also be stored as true.
    connect(box, &QCheckBox::stateChanged, this, [this](int state) { m_description->setValue(state > Qt::Unchecked); });
    metaValueChanged(description->getValue());
}

void BoolPropertyView::metaValueChanged(QVariant value)
{
    if (auto *box = editor<QCheckBox>())
        box->setChecked(value.toBool());
    // A bool converts to "true" or "false", so the default text must be spelled that way to match.
    setDefaultButtonChecked(value.toString() == m_description->defaultText);
}

EnumPropertyView::EnumPropertyView(AbstractMetaDescription *description, QWidget *parent)
    : BasePropertyView(description, parent)
{
    auto *combo = comboWithListView();
    const QMetaEnum meta = description->enumerator();
    for (int i = 0; i < meta.keyCount(); ++i)
        combo->addItem(QCoreApplication::translate(meta.name(), meta.key(i)), meta.value(i));
    insertEditor(combo);
    // Connected after filling, because adding the first item makes it current and would write that
    // value to the description. The combo index serves directly as the key index, so the items
    // must stay in the enum's key order.
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        m_description->setValue(m_description->enumerator().value(index));
    });
    metaValueChanged(description->getValue());
}

void EnumPropertyView::metaValueChanged(QVariant value)
{
    const int number = value.toInt();
    if (auto *combo = editor<QComboBox>()) {
        int selected = -1;
        // The loop runs to the end, so of two keys sharing a value the later one is shown. A
        // number without a key leaves -1, an empty selection.
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemData(i).toInt() == number)
                selected = i;
        }
        if (selected != combo->currentIndex()) {
            // Without the blocker, showing a value would write it straight back, and -1 would be
            // looked up as a key index.
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(selected);
        }
    }
    const QMetaEnum meta = m_description->enumerator();
    setDefaultButtonChecked(number == meta.keyToValue(m_description->defaultText.toUtf8().constData()));
}

// A QString property stores the chosen text; any other type stores the position in the choices.
// Items show translated text, but the value written comes from the untranslated choices.
EnumStringListPropertyView::EnumStringListPropertyView(AbstractMetaDescription *description, QWidget *parent)
    : BasePropertyView(description, parent)
    , m_indexMode(description->typeName != QLatin1String("QString"))
{
    auto *combo = comboWithListView();
    for (int i = 0; i < description->choices.size(); ++i)
        combo->addItem(genericText(description->choices.at(i)), i);
    insertEditor(combo);
    if (m_indexMode) {
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this](int index) { m_description->setValue(index); });
    } else {
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
            // Index -1 means no selection; storing it would overwrite the property with an empty
            // string.
            if (index >= 0)
                m_description->setValue(m_description->choices.value(index));
        });
    }
    metaValueChanged(description->getValue());
}

void EnumStringListPropertyView::metaValueChanged(QVariant value)
{
    if (auto *combo = editor<QComboBox>()) {
        const QSignalBlocker blocker(combo);
        if (m_indexMode) {
            bool isNumber = false;
            const int index = value.toInt(&isNumber);
            // With three choices, -1 to 2 are accepted. Any other number, or a value that is not a
            // number, leaves the selection as it was.
            if (isNumber && index >= -1 && index < combo->count())
                combo->setCurrentIndex(index);
        } else {
            // A text missing from the choices gives -1 and clears the selection.
            combo->setCurrentIndex(m_description->choices.indexOf(value.toString()));
        }
    }
    if (m_description->hasDefault) {
        setDefaultButtonChecked(m_indexMode ? value.toInt() == m_description->defaultText.toInt()
                                            : value.toString() == m_description->defaultText);
    }
}
