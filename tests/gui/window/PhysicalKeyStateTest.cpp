// The physical key and button query asks the X server itself, not JUCE's event state. The test
// presses keys and buttons on the server through its XTEST extension and reads them back. It is
// one test on purpose: ctest runs tests in parallel on the same server, and a second test
// pressing keys at the same time would show up in this one's readings.

#include <platform/Platform.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using Lumbrex::platform::PhysicalKey;
using Lumbrex::platform::isPhysicalKeyDown;

namespace
{
constexpr PhysicalKey allKeys[] = {
    PhysicalKey::control,        PhysicalKey::leftWindows,     PhysicalKey::rightWindows,
    PhysicalKey::shift,          PhysicalKey::alt,             PhysicalKey::leftMouseButton,
    PhysicalKey::rightMouseButton, PhysicalKey::middleMouseButton,
};

/** A connection of the test's own with XTEST, which releases whatever it pressed. */
class FakeInput
{
public:
    FakeInput() : display (XOpenDisplay (nullptr))
    {
        int event = 0, error = 0, major = 0, minor = 0;
        usable = display != nullptr && XTestQueryExtension (display, &event, &error, &major, &minor);
    }

    ~FakeInput()
    {
        releaseAll();

        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isUsable() const { return usable; }

    /** False when the server's keyboard map has no key for the symbol. */
    bool pressKey (KeySym sym)
    {
        const auto code = XKeysymToKeycode (display, sym);

        if (code == 0)
            return false;

        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XSync (display, False);
        pressedKey = code;
        return true;
    }

    void pressButton (unsigned int button)
    {
        // Other tests may have windows on the same server: click where none of them is.
        const auto screen = DefaultScreen (display);
        XTestFakeMotionEvent (display, screen, DisplayWidth (display, screen) - 1,
                              DisplayHeight (display, screen) - 1, CurrentTime);
        XTestFakeButtonEvent (display, button, True, CurrentTime);
        XSync (display, False);
        pressedButton = button;
    }

    void releaseAll()
    {
        if (display == nullptr)
            return;

        if (pressedKey != 0)
            XTestFakeKeyEvent (display, pressedKey, False, CurrentTime);

        if (pressedButton != 0)
            XTestFakeButtonEvent (display, pressedButton, False, CurrentTime);

        pressedKey = 0;
        pressedButton = 0;
        XSync (display, False);
    }

private:
    Display* display = nullptr;
    bool usable = false;
    KeyCode pressedKey = 0;
    unsigned int pressedButton = 0;
};

void expectOnlyDown (PhysicalKey expected)
{
    for (const auto key : allKeys)
        EXPECT_EQ (isPhysicalKeyDown (key), key == expected) << "key " << (int) key;
}
} // namespace

TEST (PhysicalKeyState, ReportsEachKeyAndButtonOnItsOwn)
{
    FakeInput input;

    if (! input.isUsable())
        GTEST_SKIP() << "the X server offers no XTEST extension";

    for (const auto key : allKeys)
        EXPECT_FALSE (isPhysicalKeyDown (key)) << "nothing is pressed yet: key " << (int) key;

    const struct
    {
        KeySym sym;
        PhysicalKey key;
    } keys[] = {
        { XK_Control_L, PhysicalKey::control }, { XK_Control_R, PhysicalKey::control },
        { XK_Shift_L, PhysicalKey::shift },     { XK_Shift_R, PhysicalKey::shift },
        { XK_Alt_L, PhysicalKey::alt },         { XK_Super_L, PhysicalKey::leftWindows },
        { XK_Super_R, PhysicalKey::rightWindows },
    };

    for (const auto& k : keys)
    {
        SCOPED_TRACE (XKeysymToString (k.sym));

        // A symbol the server's keyboard map lacks cannot be pressed, nor can a user press it.
        if (! input.pressKey (k.sym))
            continue;

        expectOnlyDown (k.key);
        input.releaseAll();
        EXPECT_FALSE (isPhysicalKeyDown (k.key)) << "released again";
    }

    const struct
    {
        unsigned int button;
        PhysicalKey key;
    } buttons[] = {
        { Button1, PhysicalKey::leftMouseButton },
        { Button2, PhysicalKey::middleMouseButton },
        { Button3, PhysicalKey::rightMouseButton },
    };

    for (const auto& b : buttons)
    {
        SCOPED_TRACE ("button " + std::to_string (b.button));
        input.pressButton (b.button);
        expectOnlyDown (b.key);
        input.releaseAll();
        EXPECT_FALSE (isPhysicalKeyDown (b.key)) << "released again";
    }

    // While a test override is installed it answers instead of the server.
    ASSERT_TRUE (input.pressKey (XK_Shift_L));

    {
        Lumbrex::platform::ScopedKeyStateOverride onlyAlt ([] (PhysicalKey key) { return key == PhysicalKey::alt; });
        expectOnlyDown (PhysicalKey::alt);
    }

    expectOnlyDown (PhysicalKey::shift);
}
