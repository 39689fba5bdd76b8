/*
 * Remembers the cursor shape each widget asked for, so that installing a pixmap or switching
 * custom cursors on or off can reapply the right cursor to all of them through reassign().
 */
#include "desktop/kit/CursorHelper.h"

#include <QWidget>

bool CursorHelper::s_customCursors = false;
QMap<Qt::CursorShape, QCursor> CursorHelper::s_cursors;
QMap<QWidget *, Qt::CursorShape> CursorHelper::s_widgets;

void CursorHelper::setCursor(QWidget *widget, Qt::CursorShape shape)
{
    if (!widget)
        return;
    if (s_customCursors && s_cursors.contains(shape))
        widget->setCursor(s_cursors.value(shape));
    else
        widget->setCursor(QCursor(shape));
    // Connect only on first registration, or repeated calls would pile up handlers. The handler
    // keeps destroyed widgets out of reassign().
    if (!s_widgets.contains(widget)) {
        connect(widget, &QObject::destroyed, [widget]() { s_widgets.remove(widget); });
    }
    s_widgets.insert(widget, shape);
}

void CursorHelper::InstallCursor(Qt::CursorShape shape, const QPixmap &pixmap, int hotX, int hotY)
{
    s_cursors.insert(shape, QCursor(pixmap, hotX, hotY));
    reassign();
}

void CursorHelper::setIsCustomCursorEnabled(bool enabled)
{
    if (s_customCursors == enabled)
        return;
    s_customCursors = enabled;
    reassign();
}

bool CursorHelper::getIsCustomCursorEnabled()
{
    return s_customCursors;
}

void CursorHelper::reassign()
{
    // Iterate over a copy, because setCursor() writes to s_widgets.
    const auto widgets = s_widgets;
    for (auto it = widgets.cbegin(); it != widgets.cend(); ++it)
        setCursor(it.key(), it.value());
}
