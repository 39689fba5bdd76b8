#pragma once

#include "desktop/properties/BasePropertyListWidget.h"

#include <QHash>

class AbstractSettings;
class PropertyGroups;
class QLayout;

// The settings form of the desktop window: all categories, one category or one property of a
// settings object (or one given description) as rows of header and editor in a grid. Rows bound
// to another property ("VisibleBound") show and hide with that property's value.
class PropertyListControl : public BasePropertyListWidget
{
    Q_OBJECT
public:
    enum ViewMode { AllCategories = 0, OneCategory = 1, OneProperty = 2, AllCategoriesPlain = 3 };
    Q_ENUM(ViewMode)

    PropertyListControl(AbstractSettings *settings, const QString &name = QString(),
                        ViewMode mode = AllCategories, QWidget *parent = nullptr);
    explicit PropertyListControl(AbstractMetaDescription *description, QWidget *parent = nullptr);
    ~PropertyListControl() override;

    void addWidgetToFirstRow(QWidget *widget, int column = 0, Qt::Alignment alignment = Qt::Alignment());
    void addLayoutToFirstRow(QLayout *layout, int column = 0, Qt::Alignment alignment = Qt::Alignment());
    void addWidgetToLastRow(QWidget *widget, int column = 0, Qt::Alignment alignment = Qt::Alignment());
    void addLayoutToLastRow(QLayout *layout, int column = 0, Qt::Alignment alignment = Qt::Alignment());
    void addWidgetToLayout(QWidget *widget, int row, int column, int rowSpan = 1, int columnSpan = 1,
                           Qt::Alignment alignment = Qt::Alignment());
    void addLayoutToLayout(QLayout *layout, int row, int column, int rowSpan = 1, int columnSpan = 1,
                           Qt::Alignment alignment = Qt::Alignment());

    QGridLayout *getLayout() const { return m_innerLayout; }
    void setPadding(int padding);
    void setPadding(int left, int top, int right, int bottom);
    int getHeaderColumnWidth() const;
    // A negative width lifts the limit.
    void setMaximumHeaderColumnWidth(int width);
    // Replaces the row's editor with the widget; false when no row has that name.
    bool substituteEditor(const QString &name, QWidget *widget);
    // Hides and detaches (does not delete) the row's header and puts the new one in its place.
    bool substituteHeader(const QString &name, QWidget *header, Qt::Alignment alignment = Qt::Alignment());


    QSize sizeHint() const override;

private:
    void createInnerGrid();
    void addCategories();
    void wireVisibleBound(AbstractMetaDescription *description, int row, const QList<AbstractMetaDescription *> &category);
    void putIntoScrollArea();

    QString m_targetName;
    PropertyGroups *m_groups = nullptr;
    QHash<QString, int> m_categoryRows;
    ViewMode m_mode = AllCategories;
    QGridLayout *m_innerLayout = nullptr;
};
