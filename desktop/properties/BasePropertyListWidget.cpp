/*
 * Turns property descriptions into rows of a grid and manages those rows afterwards.
 * addPropertyToLayout makes the header, asks getPropertyView for an editor that fits the type,
 * places both and appends a record to m_rows. The lookup, show, enable and focus methods work from
 * those records, so they reach just the rows added that way. Conditional rows use a second path:
 * applyRowVisibility writes the visible flag and a marker on the description, and buildGroups
 * reads the marker to tell such rows from those hidden for another reason.
 */
#include "desktop/properties/BasePropertyListWidget.h"

#include "desktop/properties/ChoicePropertyViews.h"
#include "desktop/properties/ColorPropertyView.h"
#include "desktop/properties/NumberPropertyViews.h"
#include "desktop/properties/TextPropertyViews.h"
#include "toolkit/settings/AbstractMetaDescription.h"
#include "toolkit/settings/AbstractMetaDescriptor.h"
#include "toolkit/settings/PropertyGroups.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QTimer>

#include <algorithm>

namespace {

// Marks a description whose visible flag a row condition cleared.
const char *const HiddenByCondition = "hiddenByCondition";

} // namespace

BasePropertyListWidget::BasePropertyListWidget(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
}

// This body runs before the members are destroyed and before QWidget deletes the child views.
BasePropertyListWidget::~BasePropertyListWidget()
{
    m_connections.clear();
}

QString BasePropertyListWidget::categoryText(const QString &category)
{
    return genericText(category.isEmpty() ? QStringLiteral("Other") : category);
}

void BasePropertyListWidget::addPropertyToLayout(AbstractMetaDescription *description, QGridLayout *grid)
{
    if (!description || !grid)
        return;
    auto *label = new QLabel(genericText(description->displayName));
    label->setContentsMargins(0, 0, 0, 0);
    label->setObjectName(QStringLiteral("propertyHeaderLabel"));
    if (description->options.contains(QStringLiteral("Description")))
        label->setToolTip(genericText(description->options.value(QStringLiteral("Description"))));
    // The header is either the bare label or a wrapper holding icon and label. Recording the outer
    // widget lets one setVisible call hide both.
    QWidget *header = label;
    if (!description->icon.isEmpty()) {
        header = new QWidget();
        header->setContentsMargins(0, 0, 0, 0);
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        auto *icon = new QLabel();
        icon->setFixedSize(16, 16);
        icon->setPixmap(QIcon(description->icon).pixmap(16, 16));
        row->addWidget(icon, 0);
        row->addWidget(label, 100, Qt::AlignLeft);
    }

    int span = 1;
    // The view reports through span how many grid columns it needs, which addWidget uses below.
    BasePropertyView *view = getPropertyView(description, span);
    view->setContentsMargins(0, 0, 5, 0);
    if (description->readOnly)
        view->setEnabled(false);

    // An empty grid reports one row, so the first row of a form lands in row 1.
    const int row = grid->rowCount();
    grid->addWidget(header, row, 0);
    grid->addWidget(view, row, 1, 1, span, Qt::AlignLeft);
    // The record holds plain pointers; the widgets belong to the widget that owns the grid.
    m_rows.append({description->name, header, view, row});
}

// The order of the tests decides the editor: the special type comes first, then enums, then the
// type name. Type names match by substring, so "uint" also gets the integer editor. Special types
// count when hasSpecialType is set and ignore case. Editors that need width set span to 2, the
// others leave it at 1.
BasePropertyView *BasePropertyListWidget::getPropertyView(AbstractMetaDescription *description, int &span)
{
    const QString special = description->specialType;
    const bool hasSpecial = description->hasSpecialType;
    const QString type = description->typeName;
    const auto specialHas = [&](const char *text) {
        return hasSpecial && special.contains(QLatin1String(text), Qt::CaseInsensitive);
    };
    const auto specialIs = [&](const char *text) {
        return hasSpecial && special.compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
    };
    span = 1;
    if (specialHas("PickFile") || specialHas("PickFolder")) {
        span = 2;
        return new SpecialPropertyView(description);
    }
    if (specialHas("Multiline")) {
        span = 2;
        return new MultilinePropertyView(description);
    }
    if (specialIs("Slider"))
        return new SliderPropertyView(description);
    // "EnumStringList" is accepted for any property type, while "StringList" needs a QString
    // property; with another type it falls through to the tests below.
    if (specialIs("EnumStringList")
        || (specialIs("StringList") && type.compare(QLatin1String("QString"), Qt::CaseInsensitive) == 0))
        return new EnumStringListPropertyView(description);
    if (description->isEnumType())
        return new EnumPropertyView(description);
    if (type.contains(QLatin1String("bool")))
        return new BoolPropertyView(description);
    if (type.contains(QLatin1String("int")))
        return new IntPropertyView(description);
    if (type.contains(QLatin1String("QDate")))
        return new DatePropertyView(description);
    if (type.contains(QLatin1String("double")) || type.contains(QLatin1String("float")))
        return new DoublePropertyView(description);
    if (type.contains(QLatin1String("QColor")))
        return new ColorPropertyView(description);
    // Types that match nothing above are edited as text across two columns.
    span = 2;
    return new StringPropertyView(description);
}

BasePropertyListWidget::PropertyWidgetInfo BasePropertyListWidget::getWidgetInfo(int index) const
{
    // value() returns a default record for an index out of range, where at() would assert.
    // setFocusAtFirst relies on this for a form without rows.
    return m_rows.value(index);
}

BasePropertyListWidget::PropertyWidgetInfo BasePropertyListWidget::getWidgetInfo(const QString &name) const
{
    for (const PropertyWidgetInfo &info : m_rows) {
        if (info.name.compare(name, Qt::CaseInsensitive) == 0)
            return info;
    }
    return PropertyWidgetInfo();
}

// Names without a row are ignored. This changes the widgets alone; the description's visible flag
// stays as it was, unlike in applyRowVisibility.
void BasePropertyListWidget::showItems(const QStringList &names, bool show)
{
    for (const PropertyWidgetInfo &info : qAsConst(m_rows)) {
        if (!names.contains(info.name, Qt::CaseInsensitive))
            continue;
        info.view->setVisible(show);
        if (info.header)
            info.header->setVisible(show);
    }
}

void BasePropertyListWidget::hideItems(const QStringList &names)
{
    showItems(names, false);
}

void BasePropertyListWidget::setEditorsEnabled(bool enabled)
{
    for (const PropertyWidgetInfo &info : qAsConst(m_rows))
        info.view->setEnabled(enabled);
}

void BasePropertyListWidget::showDefaultButtons(bool show)
{
    for (const PropertyWidgetInfo &info : qAsConst(m_rows))
        info.view->showDefaultButton(show);
}

void BasePropertyListWidget::showHeaders(bool show)
{
    for (const PropertyWidgetInfo &info : qAsConst(m_rows))
        if (info.header)
            info.header->setVisible(show);
}

void BasePropertyListWidget::setFocusAt(int index)
{
    setFocusAt(getWidgetInfo(index));
}

void BasePropertyListWidget::setFocusAt(const PropertyWidgetInfo &info)
{
    // The empty record of a failed lookup has a null view, so an unknown name or index does
    // nothing.
    if (!info.view)
        return;
    // The focus is set from the event loop, after the current event has been handled. The editor
    // is the timer's context, so the call is dropped if the editor is deleted first. A view whose
    // editor was removed returns null and is skipped.
    if (QWidget *editor = info.view->getEditor())
        QTimer::singleShot(0, editor, [editor]() { editor->setFocus(); });
}

void BasePropertyListWidget::setFocusAt(const QString &name)
{
    setFocusAt(getWidgetInfo(name));
}

void BasePropertyListWidget::setFocusAtFirst()
{
    setFocusAt(0);
}

// The flags are raised just while PropertyGroups is constructed and are lowered again before
// returning. A description hidden without the marker is left alone.
PropertyGroups *BasePropertyListWidget::buildGroups(const AbstractMetaDescriptor *descriptor)
{
    QList<AbstractMetaDescription *> hidden;
    for (AbstractMetaDescription *description : descriptor->getProperties()) {
        if (description->property(HiddenByCondition).toBool() && !description->visible) {
            description->visible = true;
            hidden.append(description);
        }
    }
    auto *groups = new PropertyGroups(descriptor);
    // Exactly the descriptions collected above are reset, so the current result of each condition
    // survives the grouping.
    for (AbstractMetaDescription *description : qAsConst(hidden))
        description->visible = false;
    return groups;
}

void BasePropertyListWidget::applyRowVisibility(AbstractMetaDescription *description, QGridLayout *grid, int row,
                                                bool visible)
{
    description->visible = visible;
    // The marker is the inverse of the flag, so showing the row again also clears it.
    description->setProperty(HiddenByCondition, !visible);
    // Column 0 holds the header and column 1 the start of the editor, so a two-column editor is
    // found as well. Empty cells are skipped.
    for (int column = 0; column <= 1; ++column) {
        if (QLayoutItem *item = grid->itemAtPosition(row, column)) {
            if (QWidget *widget = item->widget())
                widget->setVisible(visible);
        }
    }
}

// The parts are joined by "or" and compared with case: "A|!B" fails for the text "B" and holds for
// every other text.
bool BasePropertyListWidget::conditionHolds(const AbstractMetaDescription *bound, const QVariant &value,
                                            const QString &condition)
{
    QString text = value.toString();
    if (bound->isEnumType()) {
        // valueToKey gives null for a number that has no key; the number itself is then compared,
        // so a condition part "7" can match the value 7.
        const QByteArray key = bound->enumerator().valueToKey(value.toInt());
        text = key.isEmpty() ? QString::number(value.toInt()) : QString::fromUtf8(key);
    }
    const QStringList parts = condition.split(QLatin1Char('|'));
    return std::any_of(parts.cbegin(), parts.cend(), [&text](const QString &part) {
        return part.startsWith(QLatin1Char('!')) ? part.mid(1) != text : part == text;
    });
}
