/*
 * Tests the global keyboard object, which turns Windows virtual key codes into a pair of signals,
 * one with the Qt key and one with the raw code, and tracks whether Control, Alt and Shift are
 * held. Some tests feed codes in directly, which works without the hook; others install the hook
 * and send key events to a real window. The keyboard is a single shared object, so its flags and
 * hook outlive a test, and cleanup has to put them back after each one.
 */
#include "toolkit/platform/GlobalKeyboard.h"

#include <QKeyEvent>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QWidget>
#include <QWindow>
#include <QTest>

namespace {

// Every signal of the keyboard, in the order it came, as "pressed A" / "pressedRaw 0x41".
class SignalLog : public QObject
{
public:
    // Public so that a test can compare the whole sequence and clear it between two phases.
    QStringList entries;

    SignalLog()
    {
        // The log is the context object of the four connections, so they end when it is destroyed
        // and a later test cannot write into a log that is gone.
        GlobalKeyboard *keyboard = GlobalKeyboard::Instance();
        connect(keyboard, &GlobalKeyboard::keyPressed, this, [this](Qt::Key key) { add("pressed", key); });
        connect(keyboard, &GlobalKeyboard::keyPressedRaw, this, [this](uint32_t key) { addRaw("pressedRaw", key); });
        connect(keyboard, &GlobalKeyboard::keyReleased, this, [this](Qt::Key key) { add("released", key); });
        connect(keyboard, &GlobalKeyboard::keyReleasedRaw, this, [this](uint32_t key) { addRaw("releasedRaw", key); });
    }

private:
    void add(const char *what, Qt::Key key)
    {
        // The enum name is "Key_A", and mid(4) removes the "Key_". A code with no Qt key arrives
        // as Key_unknown and is logged as "unknown".
        entries << QString::fromLatin1(what) + QLatin1Char(' ')
                       + QString::fromLatin1(QMetaEnum::fromType<Qt::Key>().valueToKey(key)).mid(4);
    }
    void addRaw(const char *what, uint32_t key)
    {
        // Hexadecimal without padding: code 0x09 is logged as "0x9".
        entries << QString::fromLatin1(what) + QStringLiteral(" 0x") + QString::number(key, 16);
    }
};

struct Flags {
    bool control, alt, shift;
};

// Takes all three flags at one moment. The values are assigned by position, so their order must
// match the fields of Flags.
Flags flags()
{
    const GlobalKeyboard *keyboard = GlobalKeyboard::Instance();
    return {keyboard->isControlHeld(), keyboard->isAltHeld(), keyboard->isShiftHeld()};
}

} // namespace

class KeyboardTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test, even a failed one. The left-hand codes are enough, because left and
    // right keys share one flag per modifier. Removing the hook gives installOnce the uninstalled
    // state it expects at its start.
    void cleanup()
    {
        // Release every modifier a test left held.
        for (uint32_t key : {0xA2u, 0xA4u, 0xA0u})
            GlobalKeyboard::processKey(key, false);
        GlobalKeyboard::Uninstall();
    }

    // A 0 in the second column marks a code outside the table. The rows 0x40, 0x5B and 0x7C lie
    // just beyond the letters and F12 to catch a range that is one too wide. Left and right
    // modifiers give the same Qt key, and of the generic codes only Control is in the table.
    void keyTable_data()
    {
        QTest::addColumn<uint>("virtualKey");
        QTest::addColumn<int>("qtKey");
        QTest::newRow("return is the keypad Enter") << 0x0Du << int(Qt::Key_Enter);
        QTest::newRow("control") << 0x11u << int(Qt::Key_Control);
        QTest::newRow("left control") << 0xA2u << int(Qt::Key_Control);
        QTest::newRow("right control") << 0xA3u << int(Qt::Key_Control);
        QTest::newRow("escape") << 0x1Bu << int(Qt::Key_Escape);
        QTest::newRow("space") << 0x20u << int(Qt::Key_Space);
        QTest::newRow("page up") << 0x21u << int(Qt::Key_PageUp);
        QTest::newRow("page down") << 0x22u << int(Qt::Key_PageDown);
        QTest::newRow("left") << 0x25u << int(Qt::Key_Left);
        QTest::newRow("up") << 0x26u << int(Qt::Key_Up);
        QTest::newRow("right") << 0x27u << int(Qt::Key_Right);
        QTest::newRow("down") << 0x28u << int(Qt::Key_Down);
        QTest::newRow("0") << 0x30u << int(Qt::Key_0);
        QTest::newRow("9") << 0x39u << int(Qt::Key_9);
        QTest::newRow("A") << 0x41u << int(Qt::Key_A);
        QTest::newRow("Z") << 0x5Au << int(Qt::Key_Z);
        QTest::newRow("F1") << 0x70u << int(Qt::Key_F1);
        QTest::newRow("F12") << 0x7Bu << int(Qt::Key_F12);
        QTest::newRow("F13 is not held") << 0x7Cu << 0;
        QTest::newRow("left shift") << 0xA0u << int(Qt::Key_Shift);
        QTest::newRow("right shift") << 0xA1u << int(Qt::Key_Shift);
        QTest::newRow("left alt") << 0xA4u << int(Qt::Key_Alt);
        QTest::newRow("right alt") << 0xA5u << int(Qt::Key_Alt);
        QTest::newRow("oem plus") << 0xBBu << int(Qt::Key_Plus);
        QTest::newRow("oem minus") << 0xBDu << int(Qt::Key_Minus);
        QTest::newRow("generic shift is not held") << 0x10u << 0;
        QTest::newRow("generic alt is not held") << 0x12u << 0;
        QTest::newRow("tab") << 0x09u << 0;
        QTest::newRow("below letters") << 0x40u << 0;
        QTest::newRow("above letters") << 0x5Bu << 0;
    }

    void keyTable()
    {
        QFETCH(uint, virtualKey);
        QFETCH(int, qtKey);
        QCOMPARE(GlobalKeyboard::getQKeyIndex(virtualKey), qtKey);
        // The two lookups report a missing code differently: the index is 0, the key is
        // Key_unknown.
        QCOMPARE(int(GlobalKeyboard::getQKey(virtualKey)), qtKey == 0 ? int(Qt::Key_unknown) : qtKey);
    }

    void injectedKeysSignalInOrder()
    {
        SignalLog log;
        GlobalKeyboard::processKey(0x41, true);
        GlobalKeyboard::processKey(0x41, false);
        // A code outside the table is still signalled, as an unknown key with its raw code. The
        // next line shows that a release is signalled even with no press before it.
        GlobalKeyboard::processKey(0x09, true);
        GlobalKeyboard::processKey(0x0D, false);
        QCOMPARE(log.entries, (QStringList{"pressed A", "pressedRaw 0x41", "released A", "releasedRaw 0x41",
                                           "pressed unknown", "pressedRaw 0x9", "released Enter", "releasedRaw 0xd"}));
    }

    void modifierFlagsFollowPressAndRelease()
    {
        // Fails if an earlier test left Shift held, which would make the steps below meaningless.
        QCOMPARE(flags().shift, false);
        GlobalKeyboard::processKey(0xA0, true); // left Shift
        QVERIFY(flags().shift && !flags().control && !flags().alt);
        GlobalKeyboard::processKey(0xA3, true); // right Control
        GlobalKeyboard::processKey(0xA5, true); // right Alt
        QVERIFY(flags().shift && flags().control && flags().alt);
        GlobalKeyboard::processKey(0x41, false); // other keys leave the flags alone
        QVERIFY(flags().shift && flags().control && flags().alt);
        GlobalKeyboard::processKey(0x10, false); // VK_SHIFT is outside the table
        QVERIFY(flags().shift);
        GlobalKeyboard::processKey(0xA1, false); // right Shift up clears the one Shift flag
        QVERIFY(!flags().shift && flags().control && flags().alt);
        // The left-hand codes end what the right-hand keys began, as there is one flag for both
        // sides.
        GlobalKeyboard::processKey(0xA2, false);
        GlobalKeyboard::processKey(0xA4, false);
        QVERIFY(!flags().shift && !flags().control && !flags().alt);
    }

    void controlIsHeldWhenReleasedKeyArrives()
    {
        // A record-label hot key reads the Control flag inside its keyReleased handler.
        QList<bool> heldAtRelease;
        QMetaObject::Connection connection =
            connect(GlobalKeyboard::Instance(), &GlobalKeyboard::keyReleased, this, [&heldAtRelease](Qt::Key) {
                heldAtRelease << GlobalKeyboard::Instance()->isControlHeld();
            });
        // Control goes down before B and comes up after it. Releasing B must therefore report
        // true, and releasing Control itself false, which means the flag is updated before the
        // signal is sent.
        GlobalKeyboard::processKey(0xA2, true);
        GlobalKeyboard::processKey(0x42, true);
        GlobalKeyboard::processKey(0x42, false);
        GlobalKeyboard::processKey(0xA2, false);
        // The handler writes into a local list, but its context is the test object, which lives
        // on. Left connected, it would be called by the releases in cleanup, when the list no
        // longer exists.
        disconnect(connection);
        QCOMPARE(heldAtRelease, (QList<bool>{true, false}));
    }

    void installOnce()
    {
        QVERIFY(!GlobalKeyboard::IsInstalled());
        GlobalKeyboard::Install();
        // A second install must change nothing, so that one removal is enough to undo both.
        GlobalKeyboard::Install();
        QVERIFY(GlobalKeyboard::IsInstalled());
        // setInstalled returns the state after the call, not whether something changed: true here
        // although the hook was already in place, and false once it is removed.
        QVERIFY(GlobalKeyboard::Instance()->setInstalled(true));
        QVERIFY(GlobalKeyboard::Instance()->isInstalled());
        QVERIFY(!GlobalKeyboard::Instance()->setInstalled(false));
        QVERIFY(!GlobalKeyboard::IsInstalled());
    }

    void windowKeysReachTheSignalsOnce()
    {
        QWidget widget;
        widget.show();
        // The window handle exists only once the widget has been shown, and the key events need a
        // window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&widget, 30000));
        QWindow *window = widget.windowHandle();

        SignalLog log;
        QTest::keyClick(window, Qt::Key_B);
        QVERIFY(log.entries.isEmpty()); // nothing before the hook is installed

        GlobalKeyboard::Install();
        // Installed twice on purpose: with two hooks each key would appear twice in the log below.
        // Qt also passes a key event from the window on to the widget inside it, and that must not
        // double the entries either.
        GlobalKeyboard::Install();
        QList<bool> controlAtRelease;
        QMetaObject::Connection connection =
            connect(GlobalKeyboard::Instance(), &GlobalKeyboard::keyReleased, this, [&controlAtRelease](Qt::Key) {
                controlAtRelease << GlobalKeyboard::Instance()->isControlHeld();
            });
        // Ctrl+B: the test library presses and releases Control around B.
        QTest::keyClick(window, Qt::Key_B, Qt::ControlModifier);
        disconnect(connection);
        // The simulated Control carries no side, and it is reported as the left key, 0xA2.
        QCOMPARE(log.entries, (QStringList{"pressed Control", "pressedRaw 0xa2", "pressed B", "pressedRaw 0x42",
                                           "released B", "releasedRaw 0x42", "released Control", "releasedRaw 0xa2"}));
        QCOMPARE(controlAtRelease, (QList<bool>{true, false}));
        QVERIFY(!flags().control);

        // Emptied first, so that the check at the end sees only what comes after the hook is
        // removed.
        log.entries.clear();
        GlobalKeyboard::Uninstall();
        QTest::keyClick(window, Qt::Key_B);
        QVERIFY(log.entries.isEmpty());
    }

    // The reverse direction, from a Qt event to a virtual key code. The native code matters for
    // modifiers, where it tells left from right; Alt without one counts as the left key.
    void virtualKeysOfQtEvents_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<uint>("nativeVirtualKey");
        QTest::addColumn<uint>("virtualKey");
        QTest::newRow("letter") << int(Qt::Key_Q) << 0u << 0x51u;
        QTest::newRow("digit") << int(Qt::Key_7) << 0u << 0x37u;
        QTest::newRow("F5") << int(Qt::Key_F5) << 0u << 0x74u;
        QTest::newRow("return") << int(Qt::Key_Return) << 0u << 0x0Du;
        // Return and the keypad Enter share the code 0x0D, which the table above turns into
        // Key_Enter, so the two cannot be told apart afterwards.
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << 0u << 0x0Du;
        QTest::newRow("left control") << int(Qt::Key_Control) << 0xffe3u << 0xA2u;
        QTest::newRow("right control") << int(Qt::Key_Control) << 0xffe4u << 0xA3u;
        QTest::newRow("right shift") << int(Qt::Key_Shift) << 0xffe2u << 0xA1u;
        QTest::newRow("alt") << int(Qt::Key_Alt) << 0u << 0xA4u;
        // The code belongs to the physical key: "=" gives 0xBB, the same code that keyTable maps
        // to Key_Plus.
        QTest::newRow("equal key") << int(Qt::Key_Equal) << 0u << 0xBBu;
        QTest::newRow("minus") << int(Qt::Key_Minus) << 0u << 0xBDu;
        QTest::newRow("grave accent") << int(Qt::Key_QuoteLeft) << 0u << 0xC0u;
        QTest::newRow("tab") << int(Qt::Key_Tab) << 0u << 0x09u;
        // A key without a counterpart gives 0.
        QTest::newRow("no Windows key") << int(Qt::Key_VolumeUp) << 0u << 0u;
    }

    void virtualKeysOfQtEvents()
    {
        QFETCH(int, qtKey);
        QFETCH(uint, nativeVirtualKey);
        QFETCH(uint, virtualKey);
        // The zeros before and after the native key are the scan code and the native modifiers, so
        // the result rests on the Qt key and the native key alone.
        const QKeyEvent event(QEvent::KeyPress, qtKey, Qt::NoModifier, 0, nativeVirtualKey, 0);
        QCOMPARE(uint(GlobalKeyboard::virtualKeyOf(event)), virtualKey);
    }
};

// Starts a full application rather than a core one, because one test shows a widget.
QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
