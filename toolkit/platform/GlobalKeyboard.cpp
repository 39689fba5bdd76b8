#include "toolkit/platform/GlobalKeyboard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>

namespace {

// Windows virtual-key codes used below.
enum VirtualKey : uint32_t {
    VkBack = 0x08,
    VkTab = 0x09,
    VkReturn = 0x0D,
    VkControl = 0x11,
    VkPause = 0x13,
    VkCapital = 0x14,
    VkEscape = 0x1B,
    VkSpace = 0x20,
    VkPrior = 0x21,
    VkNext = 0x22,
    VkEnd = 0x23,
    VkHome = 0x24,
    VkLeft = 0x25,
    VkUp = 0x26,
    VkRight = 0x27,
    VkDown = 0x28,
    VkSnapshot = 0x2C,
    VkInsert = 0x2D,
    VkDelete = 0x2E,
    VkLWin = 0x5B,
    VkApps = 0x5D,
    VkF1 = 0x70,
    VkF12 = 0x7B,
    VkF24 = 0x87,
    VkNumLock = 0x90,
    VkScroll = 0x91,
    VkLShift = 0xA0,
    VkRShift = 0xA1,
    VkLControl = 0xA2,
    VkRControl = 0xA3,
    VkLMenu = 0xA4,
    VkRMenu = 0xA5,
    VkOem1 = 0xBA,
    VkOemPlus = 0xBB,
    VkOemComma = 0xBC,
    VkOemMinus = 0xBD,
    VkOemPeriod = 0xBE,
    VkOem2 = 0xBF,
    VkOem3 = 0xC0,
    VkOem4 = 0xDB,
    VkOem5 = 0xDC,
    VkOem6 = 0xDD,
    VkOem7 = 0xDE,
};

bool installed = false;

#ifdef Q_OS_WIN
HHOOK hook = nullptr;
#else
// Stands in for the hook: every key event that reaches one of the program's windows. Only events
// whose receiver is a window are taken, because a key event then travels on to the focused
// widget and its parents, passing the filter again each time.
class KeyboardEventFilter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWindowType()) {
            const auto &key = static_cast<const QKeyEvent &>(*event);
            // Held keys repeat as presses only, as they do under the hook.
            if (!(type == QEvent::KeyRelease && key.isAutoRepeat()))
                GlobalKeyboard::processKey(GlobalKeyboard::virtualKeyOf(key), type == QEvent::KeyPress);
        }
        return false;
    }
};

KeyboardEventFilter *filter = nullptr;

// X11 and Wayland report the physical key as the evdev code + 8; letters and digits are taken
// from it when the layout gives a key of its own (Cyrillic letters), as Windows reports the
// physical key's code whatever the layout.
uint32_t virtualKeyOfScanCode(quint32 scanCode)
{
    static const char rows[][11] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static const quint32 firstCodes[] = {10, 24, 38, 52};
    for (int row = 0; row < 4; ++row) {
        const quint32 offset = scanCode - firstCodes[row];
        if (scanCode >= firstCodes[row] && offset < qstrlen(rows[row]))
            return uint32_t(rows[row][offset]);
    }
    return 0;
}
#endif

} // namespace

GlobalKeyboard *GlobalKeyboard::Instance()
{
    static GlobalKeyboard *instance = new GlobalKeyboard;
    return instance;
}

void GlobalKeyboard::Install()
{
    if (installed)
        return;
#ifdef Q_OS_WIN
    hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboardProcedure, GetModuleHandleW(nullptr), 0);
    installed = hook != nullptr;
#else
    if (!QCoreApplication::instance())
        return;
    filter = new KeyboardEventFilter;
    QCoreApplication::instance()->installEventFilter(filter);
    installed = true;
#endif
}

void GlobalKeyboard::Uninstall()
{
#ifdef Q_OS_WIN
    if (hook)
        UnhookWindowsHookEx(hook);
    hook = nullptr;
#else
    delete filter;
    filter = nullptr;
#endif
    installed = false;
}

bool GlobalKeyboard::IsInstalled()
{
    return installed;
}

bool GlobalKeyboard::isInstalled() const
{
    return IsInstalled();
}

bool GlobalKeyboard::setInstalled(bool on)
{
    if (!on) {
        Uninstall();
        return false;
    }
    Install();
    return IsInstalled();
}

int GlobalKeyboard::getQKeyIndex(unsigned int virtualKey)
{
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
        return int(virtualKey);
    if (virtualKey >= VkF1 && virtualKey <= VkF12)
        return Qt::Key_F1 + int(virtualKey - VkF1);
    switch (virtualKey) {
    case VkReturn:
        return Qt::Key_Enter;
    case VkControl:
    case VkLControl:
    case VkRControl:
        return Qt::Key_Control;
    case VkEscape:
        return Qt::Key_Escape;
    case VkSpace:
        return Qt::Key_Space;
    case VkPrior:
        return Qt::Key_PageUp;
    case VkNext:
        return Qt::Key_PageDown;
    case VkLeft:
        return Qt::Key_Left;
    case VkUp:
        return Qt::Key_Up;
    case VkRight:
        return Qt::Key_Right;
    case VkDown:
        return Qt::Key_Down;
    case VkLShift:
    case VkRShift:
        return Qt::Key_Shift;
    case VkLMenu:
    case VkRMenu:
        return Qt::Key_Alt;
    case VkOemPlus:
        return Qt::Key_Plus;
    case VkOemMinus:
        return Qt::Key_Minus;
    default:
        return 0;
    }
}

Qt::Key GlobalKeyboard::getQKey(unsigned int virtualKey)
{
    const int key = getQKeyIndex(virtualKey);
    return key == 0 ? Qt::Key_unknown : Qt::Key(key);
}

void GlobalKeyboard::emitKeyPressed(Qt::Key key)
{
    emit Instance()->keyPressed(key);
}

void GlobalKeyboard::emitKeyReleased(Qt::Key key)
{
    emit Instance()->keyReleased(key);
}

void GlobalKeyboard::processKey(uint32_t virtualKey, bool pressed)
{
    GlobalKeyboard *keyboard = Instance();
    const Qt::Key key = getQKey(virtualKey);
    if (key == Qt::Key_Control)
        keyboard->m_control = pressed;
    else if (key == Qt::Key_Alt)
        keyboard->m_alt = pressed;
    else if (key == Qt::Key_Shift)
        keyboard->m_shift = pressed;
    if (pressed) {
        emit keyboard->keyPressed(key);
        emit keyboard->keyPressedRaw(virtualKey);
    } else {
        emit keyboard->keyReleased(key);
        emit keyboard->keyReleasedRaw(virtualKey);
    }
}

uint32_t GlobalKeyboard::virtualKeyOf(const QKeyEvent &event)
{
    const int key = event.key();
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return uint32_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VkF1 + uint32_t(key - Qt::Key_F1);

    // On X11 the native virtual key is the keysym, which tells the right-hand modifiers apart.
    const quint32 keysym = event.nativeVirtualKey();
    switch (key) {
    case Qt::Key_Control:
        return keysym == 0xffe4 ? VkRControl : VkLControl;
    case Qt::Key_Shift:
        return keysym == 0xffe2 ? VkRShift : VkLShift;
    case Qt::Key_Alt:
        return keysym == 0xffea ? VkRMenu : VkLMenu;
    case Qt::Key_AltGr:
        return VkRMenu;
    default:
        break;
    }

    static const QHash<int, uint32_t> table{
        {Qt::Key_Backspace, VkBack},     {Qt::Key_Tab, VkTab},          {Qt::Key_Backtab, VkTab},
        {Qt::Key_Return, VkReturn},      {Qt::Key_Enter, VkReturn},     {Qt::Key_Pause, VkPause},
        {Qt::Key_CapsLock, VkCapital},   {Qt::Key_Escape, VkEscape},    {Qt::Key_Space, VkSpace},
        {Qt::Key_PageUp, VkPrior},       {Qt::Key_PageDown, VkNext},    {Qt::Key_End, VkEnd},
        {Qt::Key_Home, VkHome},          {Qt::Key_Left, VkLeft},        {Qt::Key_Up, VkUp},
        {Qt::Key_Right, VkRight},        {Qt::Key_Down, VkDown},        {Qt::Key_Print, VkSnapshot},
        {Qt::Key_Insert, VkInsert},      {Qt::Key_Delete, VkDelete},    {Qt::Key_Meta, VkLWin},
        {Qt::Key_Menu, VkApps},          {Qt::Key_NumLock, VkNumLock},  {Qt::Key_ScrollLock, VkScroll},
        {Qt::Key_Semicolon, VkOem1},     {Qt::Key_Colon, VkOem1},       {Qt::Key_Equal, VkOemPlus},
        {Qt::Key_Plus, VkOemPlus},       {Qt::Key_Comma, VkOemComma},   {Qt::Key_Less, VkOemComma},
        {Qt::Key_Minus, VkOemMinus},     {Qt::Key_Underscore, VkOemMinus}, {Qt::Key_Period, VkOemPeriod},
        {Qt::Key_Greater, VkOemPeriod},  {Qt::Key_Slash, VkOem2},       {Qt::Key_Question, VkOem2},
        {Qt::Key_QuoteLeft, VkOem3},     {Qt::Key_AsciiTilde, VkOem3},  {Qt::Key_BracketLeft, VkOem4},
        {Qt::Key_BraceLeft, VkOem4},     {Qt::Key_Backslash, VkOem5},   {Qt::Key_Bar, VkOem5},
        {Qt::Key_BracketRight, VkOem6},  {Qt::Key_BraceRight, VkOem6},  {Qt::Key_Apostrophe, VkOem7},
        {Qt::Key_QuoteDbl, VkOem7},
    };
    if (const uint32_t virtualKey = table.value(key))
        return virtualKey;
#ifndef Q_OS_WIN
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")))
        return virtualKeyOfScanCode(event.nativeScanCode());
#endif
    return 0;
}

#ifdef Q_OS_WIN
LRESULT CALLBACK GlobalKeyboard::keyboardProcedure(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION && (message == WM_KEYDOWN || message == WM_KEYUP)) {
        const auto *event = reinterpret_cast<const KBDLLHOOKSTRUCT *>(data);
        processKey(uint32_t(event->vkCode), message == WM_KEYDOWN);
    }
    return CallNextHookEx(hook, code, message, data);
}
#endif
