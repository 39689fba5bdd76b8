#pragma once

#include <QCursor>
#include <QMap>
#include <QObject>
#include <QPixmap>

class QWidget;

// The process-wide cursor registry: widgets register the cursor shape they want, and get a custom
// cursor for it once one is installed and custom cursors are on. GUI thread only.
class CursorHelper : public QObject
{
    Q_OBJECT
public:
    static void setCursor(QWidget *widget, Qt::CursorShape shape);
    static void InstallCursor(Qt::CursorShape shape, const QPixmap &pixmap, int hotX = -1, int hotY = -1);
    static void setIsCustomCursorEnabled(bool enabled);
    static bool getIsCustomCursorEnabled();
    static void reassign();

private:
    static bool s_customCursors;
    static QMap<Qt::CursorShape, QCursor> s_cursors;
    static QMap<QWidget *, Qt::CursorShape> s_widgets;
};
