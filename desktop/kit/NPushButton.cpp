/*
 * A push button that reports hover, visibility, double clicks and enabled changes as signals. Each
 * constructor ends in setUp(), which makes the button filter its own events and registers a hand
 * cursor with CursorHelper.
 */
#include "desktop/kit/NPushButton.h"

#include "desktop/kit/CursorHelper.h"

#include <QEvent>

NPushButton::NPushButton(const QIcon &icon, const QString &text, const QString &objectName, QWidget *parent)
    : QPushButton(icon, text, parent)
{
    if (!objectName.isEmpty())
        setObjectName(objectName);
    setUp();
}

NPushButton::NPushButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setUp();
}

NPushButton::NPushButton(QWidget *parent)
    : QPushButton(parent)
{
    setUp();
}

NPushButton::~NPushButton()
{
    removeEventFilter(this);
}

void NPushButton::setUp()
{
    installEventFilter(this);
    CursorHelper::setCursor(this, Qt::PointingHandCursor);
}

void NPushButton::enable()
{
    // The signals mark real changes only: a call that finds the button already enabled emits
    // nothing. The state is set first, so receivers see the new one.
    if (isEnabled())
        return;
    setEnabled(true);
    emit enabled();
    emit enabledStateChanged(true);
}

void NPushButton::disable()
{
    if (!isEnabled())
        return;
    setEnabled(false);
    emit disabled();
    emit enabledStateChanged(false);
}

void NPushButton::setEnabledState(bool state)
{
    if (state)
        enable();
    else
        disable();
}

bool NPushButton::eventFilter(QObject *watched, QEvent *event)
{
    // Hover is tracked only while the button is enabled. The event is then passed on, so normal
    // button handling continues.
    if (watched == this && isEnabled()) {
        if (event->type() == QEvent::Enter) {
            m_hovered = true;
            emit mouseHover();
            emit mouseHoverChanged(true);
        } else if (event->type() == QEvent::Leave) {
            m_hovered = false;
            emit mouseLeft();
            emit mouseHoverChanged(false);
        }
    }
    return QPushButton::eventFilter(watched, event);
}

void NPushButton::mouseDoubleClickEvent(QMouseEvent *)
{
    // The base handler, which would treat this as another press, is not called, so a double click
    // does not emit clicked() a second time.
    emit doubleClicked();
}

void NPushButton::showEvent(QShowEvent *event)
{
    QPushButton::showEvent(event);
    emit onShown();
    emit onVisibleChanged(true);
}

void NPushButton::hideEvent(QHideEvent *event)
{
    QPushButton::hideEvent(event);
    emit onHidden();
    emit onVisibleChanged(false);
}
