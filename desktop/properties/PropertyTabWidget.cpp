/*
 * Builds a tabbed property form from the groups made out of a settings object's meta descriptor,
 * and adds or removes tabs as row visibility changes. The constructor fills m_pages, m_shown and
 * m_pageCategories in step, one entry per category, and m_pageIndexes maps a category to its
 * position in them. A row that depends on another property gets a watcher, which updates the row
 * and, if the page's state flips, has the whole tab bar rebuilt from those lists.
 */
#include "desktop/properties/PropertyTabWidget.h"

#include "desktop/kit/NScrollViewer.h"
#include "toolkit/settings/AbstractMetaDescription.h"
#include "toolkit/settings/AbstractMetaDescriptor.h"
#include "toolkit/settings/AbstractSettings.h"
#include "toolkit/settings/PropertyGroups.h"

#include <QGridLayout>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

PropertyTabWidget::PropertyTabWidget(AbstractSettings *settings, QWidget *parent)
    : BasePropertyListWidget(parent)
{
    m_tabWidget = new QTabWidget();
    m_tabWidget->setStyleSheet(
        QStringLiteral("QTabBar::tab:disabled {width: 0px; color: transparent; background: transparent;}"));
    m_layout->addWidget(m_tabWidget, 0, 0);
    // Without a descriptor the widget keeps an empty tab bar, and m_groups stays null, which the
    // destructor's delete accepts.
    if (!settings || !settings->metaDescriptor())
        return;
    m_groups = buildGroups(settings->metaDescriptor());
    for (const QString &category : qAsConst(m_groups->categories)) {
        auto *page = new NScrollViewer(Qt::Vertical);
        page->setTransparentBackground();
        auto *content = new QWidget();
        auto *grid = new QGridLayout(content);
        page->add(content);
        const int tab = m_tabWidget->addTab(page, categoryText(category));
        // The tab shows the text from categoryText, so the raw category is kept as tab data for
        // moveTab to search by.
        m_tabWidget->tabBar()->setTabData(tab, category);
        // Taken before the append, the size is the index the page is about to get: 0 for the first
        // category, 1 for the next.
        m_pageIndexes.insert(category, m_pages.size());
        m_pages.append(page);
        m_shown.append(true);
        m_pageCategories.append(category);

        const QList<AbstractMetaDescription *> descriptions = m_groups->byCategory.value(category);
        for (AbstractMetaDescription *description : descriptions) {
            addPropertyToLayout(description, grid);
            if (!description->visibleBoundProperty.isEmpty())
                wireVisibleBound(description, m_rows.last().row, grid, descriptions);
        }
        grid->setRowStretch(grid->rowCount(), 100);
        grid->setColumnStretch(2, 100);
    }
}

PropertyTabWidget::~PropertyTabWidget()
{
    m_connections.clear();
    delete m_groups;
}

void PropertyTabWidget::wireVisibleBound(AbstractMetaDescription *description, int row, QGridLayout *grid,
                                         const QList<AbstractMetaDescription *> &category)
{
    AbstractMetaDescription *bound = m_groups->byName.value(description->visibleBoundProperty);
    if (!bound)
        return;
    const QString condition = description->visibleBoundCondition;
    const int page = m_pageIndexes.value(description->category);
    const QString controlling = bound->category;
    const auto evaluate = [this, bound, description, row, grid, category, condition, page,
                           controlling](const QVariant &value) {
        // The same conditions as in the list form, so that "A|B" and "!A" work here too.
        applyRowVisibility(description, grid, row, conditionHolds(bound, value, condition));
        const bool any = std::any_of(category.cbegin(), category.cend(),
                                     [](const AbstractMetaDescription *d) { return d->visible; });
        // With three rows of which one gets hidden, any stays true and the tabs are left alone;
        // only hiding the last row or showing the first goes on.
        if (m_shown.at(page) == any)
            return;
        m_shown[page] = any;
        rebuildTabs();
        // Removing all tabs loses the selection, so the controlling property's tab is selected
        // again; indexOf gives -1 when that page is itself hidden.
        if (m_pageIndexes.contains(controlling)) {
            const int current = m_tabWidget->indexOf(m_pages.at(m_pageIndexes.value(controlling)));
            if (current >= 0)
                m_tabWidget->setCurrentIndex(current);
        }
    };
    m_connections << connect(bound, &AbstractMetaDescription::valueChanged, this, evaluate, Qt::DirectConnection);
    // No change has been signalled yet, so this first run sets row and tab from the present value.
    evaluate(bound->getValue());
}

void PropertyTabWidget::rebuildTabs()
{
    // removeTab takes a page out without deleting it, so the same widget can be added again below.
    while (m_tabWidget->count() > 0)
        m_tabWidget->removeTab(0);
    for (int page = 0; page < m_pages.size(); ++page) {
        if (!m_shown.at(page))
            continue;
        const int tab = m_tabWidget->addTab(m_pages.at(page), categoryText(m_pageCategories.at(page)));
        m_tabWidget->tabBar()->setTabData(tab, m_pageCategories.at(page));
    }
}

void PropertyTabWidget::moveTab(const QString &category, int index, bool makeCurrent)
{
    QTabBar *bar = m_tabWidget->tabBar();
    for (int tab = 0; tab < bar->count(); ++tab) {
        if (bar->tabData(tab).toString().compare(category, Qt::CaseInsensitive) != 0)
            continue;
        if (tab != index)
            bar->moveTab(tab, index);
        if (makeCurrent)
            m_tabWidget->setCurrentIndex(index);
        return;
    }
}
