/*
 * Builds a settings form by turning property descriptions into grid rows. The constructor groups
 * the descriptions, creates the inner grid, fills it according to the view mode and then places it
 * either directly in the outer layout or inside a scroll area. In the modes that show all
 * categories, a row can be wired to another property, whose value changes then show or hide the
 * row and its category label. The remaining methods work on the finished grid and on m_rows,
 * adding widgets, measuring headers or swapping a row's header or editor.
 */
#include "desktop/properties/PropertyListControl.h"

#include "desktop/kit/UIHelper.h"
#include "desktop/properties/BasePropertyView.h"
#include "toolkit/settings/AbstractMetaDescription.h"
#include "toolkit/settings/AbstractMetaDescriptor.h"
#include "toolkit/settings/AbstractSettings.h"
#include "toolkit/settings/PropertyGroups.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>

#include <algorithm>

namespace {

// The toolkit's QWIDGETSIZE_MAX less a margin, as "no limit" for header widths.
constexpr int UnlimitedHeaderWidth = 16777200;

} // namespace

PropertyListControl::PropertyListControl(AbstractSettings *settings, const QString &name, ViewMode mode,
                                         QWidget *parent)
    : BasePropertyListWidget(parent)
    , m_targetName(name)
    , m_mode(mode)
{
    // Null settings are accepted and give a form with an empty grid, to which callers can still
    // add widgets.
    AbstractMetaDescriptor *descriptor = settings ? settings->metaDescriptor() : nullptr;
    if (descriptor)
        m_groups = buildGroups(descriptor);
    // A mode outside the enum stops before the inner grid exists, so m_innerLayout stays null;
    // setPadding, getHeaderColumnWidth and sizeHint check for that.
    if (mode < AllCategories || mode > AllCategoriesPlain)
        return;
    createInnerGrid();
    if (descriptor) {
        switch (mode) {
        case OneCategory:
            for (AbstractMetaDescription *description : descriptor->getProperties()) {
                // Category names match regardless of case, and properties not marked editable are
                // left out.
                if (description->editable && description->category.compare(name, Qt::CaseInsensitive) == 0)
                    addPropertyToLayout(description, m_innerLayout);
            }
            break;
        case OneProperty:
            addPropertyToLayout(descriptor->propertyByName(name), m_innerLayout);
            break;
        case AllCategories:
        case AllCategoriesPlain:
            addCategories();
            break;
        }
    }
    m_innerLayout->setColumnStretch(2, 100);

    QWidget *inner = m_innerLayout->parentWidget();
    // A single property and the plain mode sit directly in the outer layout, so they do not
    // scroll; the other two modes go into a scroll area.
    if (mode == OneProperty || mode == AllCategoriesPlain) {
        m_layout->addWidget(inner, 0, 0);
        m_layout->setRowStretch(0, 100);
        m_layout->setColumnStretch(0, 100);
        if (mode == OneProperty)
            m_innerLayout->setSpacing(0);
    } else {
        putIntoScrollArea();
    }
    setContentsMargins(0, 0, 0, 0);
}

// Shows one given description without a settings object. No groups are built, so the row is not
// wired to a bound property.
PropertyListControl::PropertyListControl(AbstractMetaDescription *description, QWidget *parent)
    : BasePropertyListWidget(parent)
    , m_targetName(description ? description->name : QString())
    , m_mode(OneProperty)
{
    createInnerGrid();
    m_innerLayout->setColumnStretch(2, 100);
    UIHelper::ChangeBackground(this, Qt::transparent);
    addPropertyToLayout(description, m_innerLayout);
    m_layout->addWidget(m_innerLayout->parentWidget(), 0, 0);
    m_innerLayout->setSpacing(0);
}

PropertyListControl::~PropertyListControl()
{
    // The visibility lambdas read m_groups, which this control owns, so the groups are deleted
    // last.
    m_connections.clear();
    delete m_groups;
}

void PropertyListControl::createInnerGrid()
{
    auto *inner = new QWidget();
    m_innerLayout = new QGridLayout(inner);
    m_innerLayout->setContentsMargins(0, 0, 0, 0);
    m_innerLayout->setSpacing(4);
}

void PropertyListControl::addCategories()
{
    // A lone category gets no label, as there is nothing to tell it apart from.
    const bool labelled = m_groups->categories.size() > 1;
    for (const QString &category : qAsConst(m_groups->categories)) {
        const QList<AbstractMetaDescription *> descriptions = m_groups->byCategory.value(category);
        if (labelled) {
            auto *label = new QLabel(categoryText(category));
            label->setContentsMargins(0, 10, 0, 0);
            label->setObjectName(QStringLiteral("propertyCategoryLabel"));
            label->setStyleSheet(QStringLiteral("font-weight: bold"));
            const int row = m_innerLayout->rowCount();
            m_innerLayout->addWidget(label, row, 0);
            // The label's row is recorded before the category's properties are added, because
            // wireVisibleBound evaluates at once and looks the label up here.
            m_categoryRows.insert(category, row);
        }
        for (AbstractMetaDescription *description : descriptions) {
            addPropertyToLayout(description, m_innerLayout);
            // m_rows.last() stands for the row just added, so this has to follow
            // addPropertyToLayout directly.
            if (!description->visibleBoundProperty.isEmpty())
                wireVisibleBound(description, m_rows.last().row, descriptions);
        }
    }
    // The row after the last one takes the spare height, which keeps the rows together at the top.
    m_innerLayout->setRowStretch(m_innerLayout->rowCount(), 100);
}

void PropertyListControl::wireVisibleBound(AbstractMetaDescription *description, int row,
                                           const QList<AbstractMetaDescription *> &category)
{
    // A bound property outside the groups leaves the row visible and unwired.
    AbstractMetaDescription *bound = m_groups->byName.value(description->visibleBoundProperty);
    if (!bound)
        return;
    const QString condition = description->visibleBoundCondition;
    const QString categoryName = description->category;
    // The lambda keeps its own copies of the row number, the condition and the category's list,
    // since it outlives this call. The row number is fixed at wiring time, so rows must not be
    // moved in the grid afterwards.
    const auto evaluate = [this, bound, description, row, category, condition, categoryName](const QVariant &value) {
        applyRowVisibility(description, m_innerLayout, row, conditionHolds(bound, value, condition));
        if (m_groups->categories.size() > 1 && m_categoryRows.contains(categoryName)) {
            // The label stays while at least one description of its category is visible: with
            // three rows it goes only when all three are hidden. The row itself is handled first,
            // as this check reads the visible flags.
            const bool any = std::any_of(category.cbegin(), category.cend(),
                                         [](const AbstractMetaDescription *d) { return d->visible; });
            if (QLayoutItem *item = m_innerLayout->itemAtPosition(m_categoryRows.value(categoryName), 0))
                item->widget()->setVisible(any);
        }
    };
    // A direct connection runs the lambda inside the emitting call, so the form is already up to
    // date when that call returns.
    m_connections << connect(bound, &AbstractMetaDescription::valueChanged, this, evaluate, Qt::DirectConnection);
    // The signal reports later changes only, so the starting state has to be worked out once by
    // hand.
    evaluate(bound->getValue());
}

void PropertyListControl::putIntoScrollArea()
{
    auto *scroll = new QScrollArea();
    scroll->setMinimumSize(30, 20);
    // Lets the grid's widget grow with the scroll area, so that the column and row stretches have
    // spare room to share out.
    scroll->setWidgetResizable(true);
    scroll->setContentsMargins(0, 0, 0, 0);
    UIHelper::ChangeBackground(scroll, Qt::transparent);
    scroll->setWidget(m_innerLayout->parentWidget());
    m_layout->addWidget(scroll, 0, 0);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: 0; } "
                                         "QScrollArea > QWidget > QWidget { background: transparent; } "
                                         "QScrollArea > QWidget > QScrollBar { background: palette(base); }"));
}

void PropertyListControl::addWidgetToFirstRow(QWidget *widget, int column, Qt::Alignment alignment)
{
    m_innerLayout->addWidget(widget, 0, column, 1, 1, alignment);
}

void PropertyListControl::addLayoutToFirstRow(QLayout *layout, int column, Qt::Alignment alignment)
{
    m_innerLayout->addLayout(layout, 0, column, 1, 1, alignment);
}

void PropertyListControl::addWidgetToLastRow(QWidget *widget, int column, Qt::Alignment alignment)
{
    // rowCount is one past the last row, so each call opens a new row; two widgets meant for the
    // same row need addWidgetToLayout with an explicit row.
    m_innerLayout->addWidget(widget, m_innerLayout->rowCount(), column, alignment);
}

void PropertyListControl::addLayoutToLastRow(QLayout *layout, int column, Qt::Alignment alignment)
{
    m_innerLayout->addLayout(layout, m_innerLayout->rowCount(), column, alignment);
}

void PropertyListControl::addWidgetToLayout(QWidget *widget, int row, int column, int rowSpan, int columnSpan,
                                            Qt::Alignment alignment)
{
    m_innerLayout->addWidget(widget, row, column, rowSpan, columnSpan, alignment);
}

void PropertyListControl::addLayoutToLayout(QLayout *layout, int row, int column, int rowSpan, int columnSpan,
                                            Qt::Alignment alignment)
{
    m_innerLayout->addLayout(layout, row, column, rowSpan, columnSpan, alignment);
}

void PropertyListControl::setPadding(int padding)
{
    setPadding(padding, padding, padding, padding);
}

void PropertyListControl::setPadding(int left, int top, int right, int bottom)
{
    if (m_innerLayout)
        m_innerLayout->setContentsMargins(left, top, right, bottom);
}

// Takes the widest size hint in column 0, category labels included. Hidden widgets report an empty
// hint and do not count: with headers of 60 and 90 and a hidden one of 140 the result is 90.
int PropertyListControl::getHeaderColumnWidth() const
{
    if (!m_innerLayout || m_innerLayout->count() == 0)
        return 0;
    int widest = 0;
    for (int row = 0; row < m_innerLayout->rowCount(); ++row) {
        if (QLayoutItem *item = m_innerLayout->itemAtPosition(row, 0))
            widest = std::max(widest, item->sizeHint().width());
    }
    return widest;
}

void PropertyListControl::setMaximumHeaderColumnWidth(int width)
{
    // Goes through m_rows, so category labels, which are placed in the grid directly, keep their
    // width. A header can be null after substituteHeader was given none.
    for (const PropertyWidgetInfo &info : qAsConst(m_rows))
        if (info.header)
            info.header->setMaximumWidth(width < 0 ? UnlimitedHeaderWidth : width);
}

// The view stays in its row and only its editor changes. Nothing here connects the new widget to
// the property, so the caller has to do that.
bool PropertyListControl::substituteEditor(const QString &name, QWidget *widget)
{
    const PropertyWidgetInfo info = getWidgetInfo(name);
    if (!info.view)
        return false;
    if (info.view->getEditor())
        info.view->nullifyEditor();
    info.view->getEditingLayout()->insertWidget(0, widget);
    return true;
}

bool PropertyListControl::substituteHeader(const QString &name, QWidget *header, Qt::Alignment alignment)
{
    // Iterates by reference because the new header is stored in the row's entry; a copy would
    // leave m_rows pointing at the old one. A null header leaves the cell empty.
    for (PropertyWidgetInfo &info : m_rows) {
        if (info.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // The old header leaves the form; it goes once the current event is done, so that it
        // neither leaks nor turns into a window of its own when headers are shown again.
        info.header->hide();
        info.header->setParent(nullptr);
        info.header->deleteLater();
        info.header = header;
        if (header)
            m_innerLayout->addWidget(header, info.row, 0, alignment);
        return true;
    }
    return false;
}

// Measures the inner grid rather than the scroll area around it, so the hint covers the full rows
// even where the form can scroll. A grid of 200 by 100 with margins of 5 on each side gives 210 by
// 110.
QSize PropertyListControl::sizeHint() const
{
    // The control's own margins come on top of its rows, or a menu sized by this hint would cut
    // the widest row's value by their width.
    const QMargins margins = contentsMargins();
    return m_innerLayout ? m_innerLayout->sizeHint() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom())
                         : m_layout->sizeHint();
}
