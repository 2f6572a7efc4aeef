// Keyboard input in the plug-in's window inside a host window, driven by real X input through the
// X server (XTEST), under the window manager the tests run with (openbox, default configuration).
// Such a window manager focuses and raises the clicked top-level window on every press, so the
// X focus leaves the plug-in's own window for the host's and comes back around each click.

#include "HostedState.h"
#include "TestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace
{
const juce::File bundle { VYN_TEST_VST3_BUNDLE };

/** Index of each parameter in the host's list. */
enum HostParameter
{
    bypassParameter = 0,
    tapeParameter = 11
};

/** Places in the plug-in's window at 100 %, in its own pixels. */
namespace place
{
const juce::Point<int> tapeKnob { 272, 208 };
const juce::Point<int> emptyPanel { 400, 330 };
const juce::Point<int> presetDisplay { 344, 32 };
const juce::Point<int> nextPreset { 499, 32 };
const juce::Point<int> slotA { 545, 32 };
const juce::Point<int> slotB { 579, 32 };
const juce::Point<int> bypass { 679, 32 };
// The preset menu hangs 6 px below the top row from x 172, 344 wide; its list starts 4 px in,
// with rows of 28 px, ten of them visible.
const juce::Point<int> menuList { 344, 55 + 4 + 140 };
inline juce::Point<int> menuRow (int visibleRow) { return { 344, 55 + 4 + visibleRow * 28 + 14 }; }
} // namespace place

namespace PresetMenu
{
constexpr int visibleRows = 10; // more rows scroll
}

/** Records the X errors of every connection of the process while it lives. */
class XErrorLog
{
public:
    XErrorLog() : previous (XSetErrorHandler (&record)) { active = this; }

    ~XErrorLog()
    {
        XSetErrorHandler (previous);
        active = nullptr;
    }

    int count() const { return (int) errors.size(); }

    std::string describe() const
    {
        std::string text;

        for (const auto& e : errors)
            text += "error " + std::to_string ((int) e.error_code) + " on request " + std::to_string ((int) e.request_code)
                    + " for resource " + std::to_string ((unsigned long) e.resourceid) + "\n";

        return text;
    }

private:
    static int record (Display*, XErrorEvent* event)
    {
        if (active != nullptr)
            active->errors.push_back (*event);

        return 0;
    }

    static inline XErrorLog* active = nullptr;
    XErrorHandler previous = nullptr;
    std::vector<XErrorEvent> errors;
};

/** Real input through the X server: a connection of the test's own with the XTEST extension. */
class XInput
{
public:
    XInput() : display (XOpenDisplay (nullptr))
    {
        int event = 0, error = 0, major = 0, minor = 0;
        usable = display != nullptr && XTestQueryExtension (display, &event, &error, &major, &minor);
    }

    ~XInput()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isUsable() const { return usable; }

    void moveTo (juce::Point<int> screen)
    {
        XTestFakeMotionEvent (display, -1, screen.x, screen.y, CurrentTime);
        flush();
    }

    void button (unsigned int which, bool down)
    {
        XTestFakeButtonEvent (display, which, down ? True : False, CurrentTime);
        flush();
    }

    void click (juce::Point<int> screen)
    {
        moveTo (screen);
        button (Button1, true);
        button (Button1, false);
    }

    void wheel (juce::Point<int> screen, bool down, int steps)
    {
        moveTo (screen);

        for (int i = 0; i < steps; ++i)
        {
            button (down ? Button5 : Button4, true);
            button (down ? Button5 : Button4, false);
        }
    }

    /** Presses and releases a key, with the modifier keys held around it. */
    void key (KeySym sym, std::initializer_list<KeySym> modifiers = {})
    {
        for (auto m : modifiers)
            keyEvent (m, true);

        keyEvent (sym, true);
        keyEvent (sym, false);

        for (auto m : modifiers)
            keyEvent (m, false);
    }

    /** Types plain text: letters, digits, '.', '~' and spaces. */
    void type (const juce::String& text)
    {
        for (auto c : text)
        {
            if (c == ' ')
                key (XK_space);
            else if (c == '~')
                key (XK_asciitilde, { XK_Shift_L });
            else if (c == '.')
                key (XK_period);
            else if (juce::CharacterFunctions::isUpperCase (c))
                key (XStringToKeysym (juce::String::charToString (c).toRawUTF8()), { XK_Shift_L });
            else
                key (XStringToKeysym (juce::String::charToString (c).toRawUTF8()));
        }
    }

    Display* getDisplay() const { return display; }

    /** The screen's bottom-right corner, where no test puts a window. */
    juce::Point<int> screenCorner() const
    {
        const auto screen = DefaultScreen (display);
        return { DisplayWidth (display, screen) - 1, DisplayHeight (display, screen) - 1 };
    }

private:
    void keyEvent (KeySym sym, bool down)
    {
        if (const auto code = XKeysymToKeycode (display, sym); code != 0)
            XTestFakeKeyEvent (display, code, down ? True : False, CurrentTime);

        flush();
    }

    void flush() { XSync (display, False); }

    Display* display = nullptr;
    bool usable = false;
};

/** The plug-in in a host window on the desktop, with the host's audio thread running. */
class HostedKeyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! input.isUsable())
            GTEST_SKIP() << "the X server offers no XTEST extension";

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle.getFullPathName());
        ASSERT_EQ (types.size(), 1);

        juce::String error;
        instance = format.createInstanceFromDescription (*types[0], 48000.0, 256, error);
        ASSERT_NE (instance, nullptr) << error;
        instance->prepareToPlay (48000.0, 256);
        startAudio();
        openWindow();
    }

    void TearDown() override
    {
        // Other tests on this display expect the pointer away from where their windows open.
        if (input.isUsable())
            input.moveTo (parkingPlace());

        window.reset();
        stopAudio();

        if (instance != nullptr)
            instance->releaseResources();

        instance.reset();
    }

    void startAudio()
    {
        running = true;
        audio = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;

            while (running.load())
            {
                buffer.clear();
                instance->processBlock (buffer, midi);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });
    }

    void stopAudio()
    {
        running = false;

        if (audio.joinable())
            audio.join();
    }

    void openWindow()
    {
        window.reset (instance->createEditorIfNeeded());
        ASSERT_NE (window, nullptr);
        window->setTopLeftPosition (60, 60);
        window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window->setVisible (true);
        ASSERT_TRUE (vyn::test::pumpMessagesUntil ([this] { return window->getWidth() == 752 && window->getHeight() == 384; }, 3000));
        settle (600);
    }

    juce::Point<int> parkingPlace() const { return input.screenCorner(); }

    /** Lets the host and the plug-in handle what the X server sends them. */
    void settle (int milliseconds = 150) { vyn::test::pumpMessagesFor (milliseconds); }

    juce::Point<int> onScreen (juce::Point<int> local) const { return window->localPointToGlobal (local); }

    void click (juce::Point<int> local) { input.click (onScreen (local)); settle(); }
    /** Two clicks a user's pace apart: the window manager and the plug-in see each one through
        before the next (the X server would otherwise hand both to the window manager's grab of
        the first), well within the double-click time. */
    void doubleClick (juce::Point<int> local)
    {
        input.click (onScreen (local));
        settle (60);
        input.click (onScreen (local));
        settle();
    }

    void openPresetMenu()
    {
        click (place::presetDisplay);
        settle (400); // it fades in
    }

    /** Loads the first factory preset through the preset menu. */
    void loadFirstFactoryPreset()
    {
        openPresetMenu();
        input.wheel (onScreen (place::menuList), false, 40); // up to the "Factory" heading
        settle();
        click (place::menuRow (1));
        settle (400); // the menu fades out
    }

    /** "Save Preset" from the end of the preset menu, with the name typed over the proposed one. */
    void savePresetAs (const juce::String& name)
    {
        openPresetMenu();
        input.wheel (onScreen (place::menuList), true, 40);   // down to the actions at the end
        settle();
        click (place::menuRow (PresetMenu::visibleRows - 2)); // "Save Preset"

        input.key (XK_a, { XK_Control_L });
        input.type (name);
        input.key (XK_Return);
    }

    float parameter (int index) const { return instance->getParameters()[index]->getValue(); }

    /** The preset id of slot A, as the host would save it. */
    juce::String slotAPresetId() const
    {
        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
        const vyn::test::HostedState hosted (saved);
        const auto* ui = hosted.chunk != nullptr ? hosted.chunk->getChildByName ("UI") : nullptr;
        return ui != nullptr ? ui->getStringAttribute ("presetA") : juce::String();
    }

    bool waitForParameter (int index, float value, int timeLimitMs = 2000)
    {
        return vyn::test::pumpMessagesUntil ([&] { return std::abs (parameter (index) - value) < 1.0e-4f; }, timeLimitMs);
    }

    XInput input;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> window;
    std::thread audio;
    std::atomic<bool> running { false };
    std::atomic<int> blocks { 0 };
};
} // namespace

TEST_F (HostedKeyboard, TypedKnobValuesApplyAfterEarlierClicks)
{
    // Each edit follows clicks elsewhere: on an empty part of the panel, on BYP (twice, so the
    // bypass ends where it started), and after an edit of its own.
    const struct
    {
        const char* before;
        std::vector<juce::Point<int>> clicks;
        const char* typed;
        float expected;
    } cases[] = {
        { "a click on an empty panel area", { place::emptyPanel }, "29", 0.29f },
        { "the previous edit", {}, "41", 0.41f },
        { "two clicks on BYP", { place::bypass, place::bypass }, "7", 0.07f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.before);

        for (auto point : c.clicks)
            click (point);

        doubleClick (place::tapeKnob);
        input.type (c.typed);
        input.key (XK_Return);
        EXPECT_TRUE (waitForParameter (tapeParameter, c.expected)) << "TAPE is " << parameter (tapeParameter);
        EXPECT_EQ (parameter (bypassParameter), 0.0f);
        settle();
    }
}

TEST_F (HostedKeyboard, PresetNameTypedAfterAPresetLoadIsSaved)
{
    const juce::String name ("Warm Bus");

    loadFirstFactoryPreset();
    instance->getParameters()[tapeParameter]->setValueNotifyingHost (0.37f); // a setting of our own
    settle();
    savePresetAs (name);

    juce::File saved;
    ASSERT_TRUE (vyn::test::pumpMessagesUntil ([&]
    {
        const auto found = vyn::test::testHome().findChildFiles (juce::File::findFiles, true, name + ".qel");
        saved = found.isEmpty() ? juce::File() : found.getFirst();
        return saved.existsAsFile();
    }, 3000)) << "no preset file named after the typed name";

    EXPECT_EQ (saved.getParentDirectory().getFileName(), "User");
    const auto xml = juce::parseXML (saved);
    ASSERT_NE (xml, nullptr);
    auto* tape = xml->getChildByAttribute ("id", "tapeMix");
    ASSERT_NE (tape, nullptr);
    EXPECT_NEAR (tape->getDoubleAttribute ("value"), 37.0, 1.0e-3) << "the current settings";
    saved.deleteFile();
}

TEST_F (HostedKeyboard, BypassKeyActsAfterAPresetLoadAndSlotClicks)
{
    loadFirstFactoryPreset();
    click (place::slotB);
    click (place::slotA);
    click (place::emptyPanel);

    for (const float expected : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (expected);
        input.key (XK_b);
        EXPECT_TRUE (waitForParameter (bypassParameter, expected)) << "bypass is " << parameter (bypassParameter);
    }
}

TEST_F (HostedKeyboard, OpenKnobFieldSurvivesAnotherWindowTakingTheFocus)
{
    // Another top-level window of the host's, away from the plug-in's.
    juce::Component other;
    other.setBounds (window->getScreenX() + 200, window->getScreenBounds().getBottom() + 80, 240, 120);
    other.setWantsKeyboardFocus (true);
    other.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    other.setVisible (true);
    settle (400);

    doubleClick (place::tapeKnob);
    input.type ("2");

    click (other.getLocalBounds().getCentre() + other.getScreenPosition() - window->getScreenPosition());
    EXPECT_TRUE (vyn::test::pumpMessagesUntil ([&] { return other.hasKeyboardFocus (true); }, 3000))
        << "the other window has the keyboard";
    settle();

    click (place::tapeKnob); // back into the field
    input.type ("9");
    input.key (XK_Return);
    EXPECT_TRUE (waitForParameter (tapeParameter, 0.29f)) << "TAPE is " << parameter (tapeParameter);
    other.removeFromDesktop();
}

TEST_F (HostedKeyboard, WindowClosedRightAfterAClickOpensAgain)
{
    XErrorLog errors;

    for (auto point : { place::emptyPanel, place::tapeKnob, place::bypass })
    {
        SCOPED_TRACE (point.toString());
        const auto blocksBefore = blocks.load();
        input.click (onScreen (point));
        window.reset(); // at once, while the X server still sends the click's focus changes
        settle (300);
        openWindow();
        EXPECT_GT (blocks.load(), blocksBefore) << "audio kept running";
        EXPECT_EQ (errors.count(), 0) << errors.describe();
    }

    // The window opened last takes typed values as the first one did.
    if (parameter (bypassParameter) > 0.5f)
        click (place::bypass);

    click (place::emptyPanel);
    doubleClick (place::tapeKnob);
    input.type ("42");
    input.key (XK_Return);
    EXPECT_TRUE (waitForParameter (tapeParameter, 0.42f)) << "TAPE is " << parameter (tapeParameter);
}

TEST_F (HostedKeyboard, ClickElsewhereDiscardsTheTypedValueAndKeysReachTheEditor)
{
    doubleClick (place::tapeKnob);
    input.type ("55");
    click (place::emptyPanel);

    // The field is gone: digits and Return change nothing, and b is a command again.
    input.type ("1");
    input.key (XK_Return);
    input.key (XK_b);
    EXPECT_TRUE (waitForParameter (bypassParameter, 1.0f)) << "bypass is " << parameter (bypassParameter);
    EXPECT_EQ (parameter (tapeParameter), 0.0f) << "TAPE kept its value";

    input.key (XK_b);
    EXPECT_TRUE (waitForParameter (bypassParameter, 0.0f));
}

namespace
{
/** The plug-in's folders in the test's home, with presets whose names start with '~' laid out
    before the plug-in starts: one in the user's folder, one in the earlier product's (copied when
    this is the process's first start, else listed from there). */
class HostedPresetNames : public HostedKeyboard
{
protected:
    void SetUp() override
    {
        writePreset (userPreset ("~Folder/Deep.qel"), 22);
        writePreset (vyn::test::testHome().getChildFile (".config/Lumbrex/Lumbrex VYN/Presets/User/~Old.qel"), 33);
        HostedKeyboard::SetUp();
    }

    /** A file in the user's presets folder (getChildFile would take a leading '~' for the home folder). */
    static juce::File userPreset (const juce::String& relativePath)
    {
        return juce::File (vyn::test::testHome().getFullPathName() + "/.config/Lumbrex/Vyn/Presets/User/" + relativePath);
    }

    static void writePreset (const juce::File& file, int tape)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<VYNParamsV3_RESET filterOffSentinelsVersion=\"1\">\n"
                                           "  <PARAM id=\"tapeMix\" value=\"" + juce::String (tape) + "\"/>\n"
                                           "</VYNParamsV3_RESET>\n"));
    }
};
} // namespace

TEST_F (HostedPresetNames, NextReachesPresetsWhoseNamesStartWithATilde)
{
    // A third, saved as a user does: "Save Preset", the name typed.
    instance->getParameters()[tapeParameter]->setValueNotifyingHost (0.11f);
    settle();
    savePresetAs ("~Mine");
    ASSERT_TRUE (vyn::test::pumpMessagesUntil ([] { return userPreset ("~Mine.qel").existsAsFile(); }, 3000))
        << "saved as User/~Mine.qel";
    settle (400);

    // ">" round the whole list, each of them loaded on the way.
    const std::map<juce::String, float> tapeOf { { "User/~Mine", 0.11f }, { "User/~Folder/Deep", 0.22f }, { "User/~Old", 0.33f } };
    std::map<juce::String, float> reached;
    juce::StringArray visited;

    for (int step = 0; step < 60 && reached.size() < tapeOf.size(); ++step)
    {
        click (place::nextPreset);
        const auto id = slotAPresetId();
        visited.add (id);

        if (const auto wanted = tapeOf.find (id); wanted != tapeOf.end())
        {
            waitForParameter (tapeParameter, wanted->second);
            reached[id] = parameter (tapeParameter);
        }
    }

    for (const auto& [id, tape] : tapeOf)
    {
        SCOPED_TRACE (id);
        ASSERT_EQ (reached.count (id), 1u) << "not reached; visited " << visited.joinIntoString (" | ");
        EXPECT_NEAR (reached[id], tape, 1.0e-4f) << "its settings loaded";
    }
}
