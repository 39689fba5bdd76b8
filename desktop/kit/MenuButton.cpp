#include "desktop/kit/MenuButton.h"

#include "desktop/kit/UIHelper.h"

#include <QMenu>
#include <QVBoxLayout>

CustomWidgetAction::CustomWidgetAction(QWidget *widget, QObject *parent)
    : QWidgetAction(parent)
    , m_widget(widget)
{
}

CustomWidgetAction::~CustomWidgetAction()
{
    // The base destructor deletes what it created; take the stored widget out of that first.
    if (m_widget)
        releaseWidget(m_widget);
}

QWidget *CustomWidgetAction::createWidget(QWidget *parent)
{
    if (m_widget)
        m_widget->setParent(parent);
    return m_widget;
}

void CustomWidgetAction::deleteWidget(QWidget *widget)
{
    if (widget && widget == m_widget) {
        widget->hide();
        widget->setParent(nullptr);
    }
}

MenuButton::MenuButton(const QIcon &icon, const QString &text, QWidget *parent)
    : QPushButton(icon, text, parent)
{
    m_menuPanel = new QWidget();
    m_menuPanel->setContentsMargins(0, 0, 0, 0);
    m_menuLayout = new QVBoxLayout(m_menuPanel);
    m_menuLayout->setContentsMargins(0, 0, 0, 0);
    attachMenu();
}

MenuButton::~MenuButton()
{
    // The menu hands the panel back when it goes; the panel is ours to delete.
    delete menu();
    delete m_menuPanel;
}

void MenuButton::attachMenu()
{
    auto *menu = new QMenu(this);
    menu->addAction(new CustomWidgetAction(m_menuPanel, menu));
    setMenu(menu);
}

void MenuButton::addWidgetToMenu(QWidget *widget, int stretch, Qt::Alignment alignment)
{
    m_menuLayout->addWidget(widget, stretch, alignment);
}

void MenuButton::setMenuContentsMargins(int left, int top, int right, int bottom)
{
    m_menuLayout->setContentsMargins(left, top, right, bottom);
}

void MenuButton::clear()
{
    UIHelper::ClearLayout(m_menuLayout, false);
    // The old menu hands the panel back as it goes, so it goes before the new one takes it.
    delete menu();
    attachMenu();
}

void MenuButton::hideMenuIndicator()
{
    setStyleSheet(QStringLiteral("QPushButton::menu-indicator { width: 0; image: none; }"));
}
