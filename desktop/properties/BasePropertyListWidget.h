#pragma once

#include "toolkit/helpers/ConnectionHelper.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class AbstractMetaDescription;
class AbstractMetaDescriptor;
class PropertyGroups;
class BasePropertyView;
class QGridLayout;

// The row machinery shared by the generated settings forms: one row per property, a header label
// in column 0 and the typed editor (chosen from the description) in column 1.
class BasePropertyListWidget : public QWidget
{
    Q_OBJECT
public:
    struct PropertyWidgetInfo {
        QString name;
        QWidget *header = nullptr;
        BasePropertyView *view = nullptr;
        int row = 0;
    };

    explicit BasePropertyListWidget(QWidget *parent = nullptr);
    ~BasePropertyListWidget() override;

    // The record at that position, or the empty record.
    PropertyWidgetInfo getWidgetInfo(int index) const;
    // The first record whose property name equals the name ignoring case, or the empty record.
    PropertyWidgetInfo getWidgetInfo(const QString &name) const;
    int rowCount() const { return m_rows.size(); }

    void showItems(const QStringList &names, bool show);
    void hideItems(const QStringList &names);
    void setEditorsEnabled(bool enabled);
    void showDefaultButtons(bool show);
    void showHeaders(bool show);

    void setFocusAt(int index);
    void setFocusAt(const PropertyWidgetInfo &info);
    void setFocusAt(const QString &name);
    void setFocusAtFirst();

    // The text of a category label or tab: "Other" for the group without category, translated.
    static QString categoryText(const QString &category);

protected:
    void addPropertyToLayout(AbstractMetaDescription *description, QGridLayout *grid);
    BasePropertyView *getPropertyView(AbstractMetaDescription *description, int &span);
    // The groups of a descriptor, counting the descriptions that a row condition hid as visible:
    // their flag says whether the condition holds now, not whether they belong in a form.
    static PropertyGroups *buildGroups(const AbstractMetaDescriptor *descriptor);
    // Writes the description's visible flag and shows or hides its row.
    void applyRowVisibility(AbstractMetaDescription *description, QGridLayout *grid, int row, bool visible);
    // Whether the bound description's value satisfies a "VisibleBound" condition: parts split at
    // "|", a part starting with "!" holds for any other text; an enum compares by its key text.
    static bool conditionHolds(const AbstractMetaDescription *bound, const QVariant &value, const QString &condition);

    QGridLayout *m_layout = nullptr;
    QList<PropertyWidgetInfo> m_rows;
    ConnectionHelper m_connections;
};
