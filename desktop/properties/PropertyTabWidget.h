#pragma once

#include "desktop/properties/BasePropertyListWidget.h"

#include <QHash>
#include <QList>

class AbstractSettings;
class PropertyGroups;
class QTabWidget;

// The settings form with one tab per category. A tab whose rows are all hidden ("VisibleBound")
// disappears and comes back when one of its rows does.
class PropertyTabWidget : public BasePropertyListWidget
{
    Q_OBJECT
public:
    explicit PropertyTabWidget(AbstractSettings *settings, QWidget *parent = nullptr);
    ~PropertyTabWidget() override;

    QTabWidget *getTabWidget() const { return m_tabWidget; }
    // Moves the first tab whose category equals the text ignoring case to the index.
    void moveTab(const QString &category, int index, bool makeCurrent);

private:
    void wireVisibleBound(AbstractMetaDescription *description, int row, QGridLayout *grid,
                          const QList<AbstractMetaDescription *> &category);
    void rebuildTabs();

    PropertyGroups *m_groups = nullptr;
    QHash<QString, int> m_pageIndexes;
    QList<bool> m_shown;
    QList<QWidget *> m_pages;
    QTabWidget *m_tabWidget = nullptr;
    QStringList m_pageCategories;
};
