#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidgetAction>

class QVBoxLayout;

// A menu action that shows one stored widget itself. The widget outlives the action: Qt deletes
// the widgets an action created when it is removed or destroyed, so the widget is handed back
// (parent cleared) instead.
class CustomWidgetAction : public QWidgetAction
{
    Q_OBJECT
public:
    CustomWidgetAction(QWidget *widget, QObject *parent);
    ~CustomWidgetAction() override;

protected:
    QWidget *createWidget(QWidget *parent) override;
    void deleteWidget(QWidget *widget) override;

private:
    QPointer<QWidget> m_widget;
};

// A push button whose pop-up shows a panel of arbitrary widgets instead of menu entries.
class MenuButton : public QPushButton
{
    Q_OBJECT
public:
    explicit MenuButton(const QIcon &icon = QIcon(), const QString &text = QString(), QWidget *parent = nullptr);
    ~MenuButton() override;

    QVBoxLayout *menuLayout() const { return m_menuLayout; }
    QWidget *menuPanel() const { return m_menuPanel; }

    void addWidgetToMenu(QWidget *widget, int stretch = 0, Qt::Alignment alignment = Qt::Alignment());
    void setMenuContentsMargins(int left, int top, int right, int bottom);
    // Deletes every widget of the panel and attaches a fresh menu for the same panel.
    void clear();
    void hideMenuIndicator();

private:
    void attachMenu();

    QVBoxLayout *m_menuLayout = nullptr;
    QWidget *m_menuPanel = nullptr;
};
