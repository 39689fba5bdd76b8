#pragma once
#include <QWidget>

class AbstractSettings;
class PropertyListControl;
class QPushButton;

// The filter panel: editors of the high-pass, low-pass and band-stop cut-offs of a settings object
// (stored at once) and an Apply button that asks for them to be pushed to the engine.
class DataFiltersWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DataFiltersWidget(AbstractSettings *settings, QWidget *parent = nullptr);

    PropertyListControl *editor(int index) const { return m_editors.value(index); }
    QPushButton *applyButton() const { return m_apply; }

signals:
    void apply();

private:
    QList<PropertyListControl *> m_editors;
    QPushButton *m_apply = nullptr;
};
