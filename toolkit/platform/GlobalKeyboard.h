#pragma once

#include <QObject>

#include <cstdint>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

class QKeyEvent;

// Key presses and releases as Qt keys and Windows virtual-key codes. On Windows a low-level
// keyboard hook sees every key of the desktop; elsewhere an application-wide event filter sees the
// keys of the program's own windows. Both feed processKey(), which keeps the Control, Alt and
// Shift flags and emits the signals. GUI thread only.
class GlobalKeyboard : public QObject
{
    Q_OBJECT
public:
    static GlobalKeyboard *Instance();

    static void Install();
    static void Uninstall();
    static bool IsInstalled();
    bool isInstalled() const;
    // true installs the hook (keeping one that is installed) and returns whether it is installed;
    // false removes it and returns false.
    bool setInstalled(bool on);

    // The Qt key of a Windows virtual key; 0 for keys the table does not hold.
    static int getQKeyIndex(unsigned int virtualKey);
    // getQKeyIndex with 0 turned into Qt::Key_unknown.
    static Qt::Key getQKey(unsigned int virtualKey);

    static void emitKeyPressed(Qt::Key key);
    static void emitKeyReleased(Qt::Key key);

    // One key event as the hook sees it: updates the modifier flags, then emits the Qt key signal
    // and the raw one.
    static void processKey(uint32_t virtualKey, bool pressed);

    // The Windows virtual-key code of a Qt key event, so that every platform reports the same
    // raw codes; 0 for keys without one.
    static uint32_t virtualKeyOf(const QKeyEvent &event);

    bool isControlHeld() const { return m_control; }
    bool isAltHeld() const { return m_alt; }
    bool isShiftHeld() const { return m_shift; }

#ifdef Q_OS_WIN
    static LRESULT CALLBACK keyboardProcedure(int code, WPARAM message, LPARAM data);
#endif

signals:
    void keyPressedRaw(uint32_t key);
    void keyPressed(Qt::Key key);
    void keyReleasedRaw(uint32_t key);
    void keyReleased(Qt::Key key);

private:
    GlobalKeyboard() = default;

    bool m_control = false;
    bool m_alt = false;
    bool m_shift = false;
};
