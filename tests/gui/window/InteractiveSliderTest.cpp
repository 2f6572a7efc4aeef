// The knob: its value text (shown while held, held 2.5 s, faded over 0.5 s on the millisecond
// counter), the text it shows and reads, fine dragging with Shift, and the inline editor opened
// by a double-click, driven by real mouse and key events on a window.

#include "GuiTestSupport.h"
#include "ParameterHost.h"
#include "TestSupport.h"

#include <parameters/Parameters.h>
#include <ui/EmbeddedTypefaces.h>
#include <ui/InteractiveSlider.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

using namespace vyn::test;

namespace
{
// A knob's range and the display flags that configure() copies into the knob's properties.
struct Display
{
    double minimum = 0.0, maximum = 1.0;
    bool percent = false, integer = false;
    const char* suffix = "";
};

// The knob reads its display mode from these named properties, so the test cases change only the
// properties and the suffix.
void configure (InteractiveSlider& knob, const Display& display)
{
    knob.setRange (display.minimum, display.maximum);
    knob.getProperties().set ("percentDisplay", display.percent);
    knob.getProperties().set ("integerDisplay", display.integer);
    knob.setTextValueSuffix (display.suffix);
}

const Display zeroToFive { 0.0, 5.0 };
const Display percent { 0.0, 1.0, true };
// Only this preset adds a "%" suffix. The plain percent preset shows and reads bare numbers.
const Display percentInteger { 0.0, 1.0, true, true, "%" };

//==============================================================================
// A knob in a real window, fed mouse and key events through its window's peer as the windowing
// system delivers them.
class KnobWindow
{
public:
    // The knob's centre is (150,120). "elsewhere" gives a click target outside the knob, and
    // "other" accepts keyboard focus so tests can take the keyboard away from the field.
    KnobWindow()
    {
        window.setSize (300, 240);
        window.addAndMakeVisible (knob);
        window.addAndMakeVisible (elsewhere);
        window.addAndMakeVisible (other);
        knob.setBounds (100, 70, 100, 100);
        elsewhere.setBounds (0, 0, 40, 40);
        other.setBounds (0, 200, 40, 40);
        other.setWantsKeyboardFocus (true);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
        knob.setRange (0.0, 1.0);
        knob.setValue (0.4, juce::dontSendNotification);

        // Style 0 puts a normal window on the desktop, and toFront(true) asks for focus, which the
        // inline-edit tests need.
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);
    }

    ~KnobWindow()
    {
        // mouse() sets the global modifier state. Clearing it here keeps a held Shift or button
        // from reaching later tests.
        juce::ModifierKeys::currentModifiers = {};
        window.removeFromDesktop();
    }

    juce::ComponentPeer& peer() { return *window.getPeer(); }

    /** Waits until the window manager has given the window the keyboard focus. */
    ::testing::AssertionResult waitForFocus()
    {
        // Focus is requested again on every poll, since the window manager may grant it late or
        // not at all on the first try; the wait gives up after 5000 ms.
        const bool focused = pumpMessagesUntil ([this]
                                                {
                                                    if (! peer().isFocused())
                                                        peer().grabFocus();
                                                    return peer().isFocused();
                                                },
                                                5000);
        return focused ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the window never got the focus";
    }

    juce::Point<float> knobCentre() const { return knob.getBounds().getCentre().toFloat(); }

    void mouse (juce::Point<float> where, juce::ModifierKeys mods)
    {
        // The X11 peer takes the keyboard modifiers from each event before it passes it on.
        juce::ModifierKeys::currentModifiers = mods;
        // Each event lands 30 ms after the previous one, close enough for two presses to count as
        // a double-click.
        lastEventTime += 30;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, lastEventTime);
    }

    /** A press that is never part of a double-click with an earlier one. */
    void press (juce::Point<float> where, juce::ModifierKeys extra = {})
    {
        // The extra 1000 ms puts this press far from any earlier one, so the mouse source counts
        // it as a first click.
        lastEventTime += 1000;
        mouse (where, extra);
        // First a move with no button, then the same point with the left button: the peer sees the
        // button go down through the change in modifiers.
        mouse (where, extra.withFlags (juce::ModifierKeys::leftButtonModifier));
    }

    void dragTo (juce::Point<float> where, juce::ModifierKeys extra = {})
    {
        mouse (where, extra.withFlags (juce::ModifierKeys::leftButtonModifier));
    }

    void release (juce::Point<float> where, juce::ModifierKeys extra = {})
    {
        // The same point with no button flag is read as the button going up.
        mouse (where, extra);
    }

    void click (juce::Point<float> where)
    {
        press (where);
        release (where);
    }

    void doubleClickKnob()
    {
        // After the first click, a second press and release 30 ms later makes click count 2 on the
        // knob's centre.
        click (knobCentre());
        mouse (knobCentre(), {});
        mouse (knobCentre(), juce::ModifierKeys::leftButtonModifier);
        mouse (knobCentre(), {});
    }

    void type (const juce::String& text)
    {
        // Each character is sent with both a key code and its text character, so the editor
        // inserts it as typed text.
        for (auto c : text)
            peer().handleKeyPress (juce::KeyPress ((int) c, {}, c));
    }

    // Only a key code, with no text character, for keys such as Return and Escape.
    void key (int keyCode) { peer().handleKeyPress (juce::KeyPress (keyCode)); }

    juce::Component window;
    InteractiveSlider knob;
    juce::Component elsewhere;
    juce::Component other; // takes the keyboard when asked

private:
    // Event times only ever grow, also from one window to the next: the mouse source remembers
    // earlier presses when it counts clicks.
    static inline juce::int64 lastEventTime = juce::Time::currentTimeMillis();
};

/** Everything a host hears from a parameter, in order. */
struct GestureLog : juce::AudioProcessorListener
{
    // Logs only change, begin and end; the order of the entries is the order of the host's
    // callbacks.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { events.add ("change"); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { events.add ("begin"); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { events.add ("end"); }

    juce::StringArray events;
};

/** The events with repeated changes folded into one, so that a test can say "begin change end". */
juce::String summary (const juce::StringArray& events)
{
    // Only repeated neighbours fold: "begin change change end" becomes "begin change end", but
    // "change begin change" keeps all three.
    juce::StringArray folded;

    for (const auto& e : events)
        if (folded.isEmpty() || folded[folded.size() - 1] != e)
            folded.add (e);

    return folded.joinIntoString (" ");
}
} // namespace

//==============================================================================
TEST (KnobValueText, ShownTextFollowsTheDisplayProperties)
{
    struct Case { Display display; double value; const char* expected; };
    // Integer percent rounds halves to even (12.5 to 12, 13.5 to 14). Percent applies only to a
    // range of about 0..1. Other values show two decimals, and a negative that rounds to zero
    // loses its sign.
    const Case cases[] = {
        { percentInteger, 0.5, "50%" },
        { percentInteger, 0.125, "12%" },        // 12.5 rounds to even
        { percentInteger, 0.135, "14%" },
        { percent, 0.29, "29.00" },
        { percent, 0.33339, "33.34" },
        { { 0.0, 2.0, true }, 1.5, "1.50" },    // not a 0..1 range: no percent
        { { 0.0, 1.000000001, true }, 0.5, "50.00" },
        { zeroToFive, 1.239, "1.24" },
        { { -1.0, 1.0 }, -0.001, "0.00" },      // never "-0.00"
        { { -1.0, 1.0 }, -0.5, "-0.50" },
        { { 0.0, 10.0, false, true }, 2.5, "2" },
        { { 0.0, 10.0, false, true }, 3.5, "4" },
        { { -10.0, 10.0, false, true }, -0.4, "0" },
        { { -24.0, 24.0, false, false, " dB" }, 6.0, "6.00 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value) + " -> " + c.expected);
        InteractiveSlider knob;
        // configure() runs before the range check: percent needs the range to be known.
        configure (knob, c.display);
        EXPECT_EQ (knob.getTextFromValue (c.value), c.expected);
    }
}

TEST (KnobValueText, FontFollowsTheKnobType)
{
    // Only the knob types "black" and "white" use the Montserrat face. Other types, and no type at
    // all, use Jost Black.
    const std::pair<juce::var, bool> cases[] = { { "black", true }, { "white", true }, { "red", false },
                                                 { "orange", false }, { juce::var(), false } };

    for (const auto& [type, montserrat] : cases)
    {
        SCOPED_TRACE (type.toString());
        InteractiveSlider knob;

        if (! type.isVoid())
            knob.getProperties().set ("knob_type", type);

        // The height is set before the font is read, so the returned font must carry 22 whatever
        // face it picks.
        knob.setValueFontHeight (22.0f);
        const auto font = knob.getValueFont();
        EXPECT_EQ (font.getTypefacePtr(), montserrat ? getMontserratMediumTypeface() : getJostBlackTypeface());
        EXPECT_FLOAT_EQ (font.getHeight(), 22.0f);
    }
}

TEST (KnobValueText, TextFunctionOfAnAttachmentIsShownUnchanged)
{
    InteractiveSlider knob;
    configure (knob, percentInteger);
    // Once an attachment's text function is set, it replaces the knob's formatting entirely: the
    // "%" suffix and the percent scaling are both dropped.
    knob.textFromValueFunction = [] (double v) { return "T" + juce::String (v, 1); };
    EXPECT_EQ (knob.getTextFromValue (0.5), "T0.5") << "no suffix, no percent";
}

TEST (KnobValueText, ShownWithAPointUnderADecimalCommaLocale)
{
    // A null result means no decimal-comma locale is available, and the test is skipped rather
    // than failed.
    const auto decimalComma = switchToDecimalCommaLocale();

    if (decimalComma == nullptr)
        GTEST_SKIP() << "no decimal-comma locale installed";

    InteractiveSlider knob;
    configure (knob, zeroToFive);
    // Under that locale the shown text still uses a point, and text typed with a point still
    // parses to the exact value.
    EXPECT_EQ (knob.getTextFromValue (1.5), "1.50");
    EXPECT_EQ (knob.getValueFromText ("1.5"), 1.5);
    EXPECT_EQ (knob.getValueFromText ("0.29"), 0.29);
}

TEST (KnobValueText, TypedTextSetsTheValue)
{
    struct Case { Display display; const char* text; double expected; };
    // Typed text is cut toward zero to hundredths ("1.239" to 1.23, "-1.239" to -1.23). Integer
    // percent first rounds halves to even (37.5 to 38, 36.5 to 36). Out-of-range values clamp, a
    // comma works as the point, and the suffix matches in any case.
    const Case cases[] = {
        { percentInteger, "37.6", 0.38 },
        { percentInteger, "37.6%", 0.38 },
        { percentInteger, " 37.6 % ", 0.38 },
        { percentInteger, "37.5", 0.38 },       // halves to even
        { percentInteger, "36.5", 0.36 },
        { percent, "33.339", 0.33 },
        { percent, "29", 0.29 },                // a binary cut would give 0.28
        { percent, "57", 0.57 },
        { percent, "150", 1.0 },
        { zeroToFive, "1.239", 1.23 },
        { zeroToFive, "0.29", 0.29 },
        { zeroToFive, "0.57", 0.57 },
        { zeroToFive, "4.35", 4.35 },
        { zeroToFive, "1,5", 1.5 },
        { zeroToFive, "+2", 2.0 },
        { zeroToFive, ".5", 0.5 },
        { zeroToFive, "7", 5.0 },
        { zeroToFive, "-1", 0.0 },
        { { -5.0, 5.0 }, "-1.239", -1.23 },     // toward zero
        { { -5.0, 5.0 }, "-0.29", -0.29 },
        { { -24.0, 24.0, false, false, " dB" }, "2.5 dB", 2.5 },
        { { -24.0, 24.0, false, false, " dB" }, "2.5 DB", 2.5 },
        { { 2.0, 1.0 }, "5", 2.0 },             // a reversed range limits to its minimum
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.text + "\"");
        InteractiveSlider knob;
        configure (knob, c.display);
        EXPECT_EQ (knob.getValueFromText (c.text), c.expected);
    }
}

TEST (KnobValueText, EveryTypedHundredthIsKept)
{
    InteractiveSlider plain, percentKnob;
    configure (plain, { 0.0, 100.0 });
    configure (percentKnob, percent);

    // This runs every hundredth from 0.00 to 100.00. For example i = 5 builds "0.05", which must
    // come back as exactly 5 / 100.0.
    for (int i = 0; i <= 10000; ++i)
    {
        const double expected = i / 100.0;
        const auto text = juce::String (i / 100) + "." + juce::String (i % 100).paddedLeft ('0', 2);
        ASSERT_EQ (plain.getValueFromText (text), expected) << text;

        // Whole percentages 0..100 typed into the percent knob must give i / 100 exactly, such as
        // "29" giving 0.29.
        if (i <= 100)
        {
            ASSERT_EQ (percentKnob.getValueFromText (juce::String (i)), expected) << i << "%";
        }
    }
}

TEST (KnobValueText, UnreadableTextKeepsTheValue)
{
    InteractiveSlider knob;
    configure (knob, zeroToFive);
    knob.setValue (2.25, juce::dontSendNotification);
    // If this function were used the result would be 4. Staying at 2.25 shows that text the knob
    // can't read keeps the current value.
    knob.valueFromTextFunction = [] (const juce::String&) { return 4.0; }; // typed text never goes through it

    for (auto* text : { "1,5.0", "1.2.3", "--1", "1e3", "abc", "", "  ", "1 5", "inf", "nan", "0x10", "5-" })
    {
        SCOPED_TRACE (juce::String ("\"") + text + "\"");
        EXPECT_EQ (knob.getValueFromText (text), 2.25);
    }
}

//==============================================================================
namespace
{
// A synthetic left-button press at the knob's local centre, with click count 1, that names the
// knob as both the event component and the originator.
juce::MouseEvent pressAt (InteractiveSlider& knob)
{
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys::leftButtonModifier,
                             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob, now, centre, now, 1, false);
}

/** A press and release, leaving the value text fully shown and its hold running. */
void pressAndRelease (InteractiveSlider& knob)
{
    const auto press = pressAt (knob);
    knob.mouseDown (press);
    knob.mouseUp (press);
}
} // namespace

TEST (KnobValueHighlight, HeldWhilePressedThenHeldAndFadedOnTheMillisecondCounter)
{
    ScopedManualClock clock;
    InteractiveSlider knob;
    knob.setSize (80, 80);
    EXPECT_EQ (knob.getValueHighlight(), 0.0f);

    const auto press = pressAt (knob);
    knob.mouseDown (press);
    EXPECT_EQ (knob.getValueHighlight(), 1.0f);
    EXPECT_FALSE (knob.isTimerRunning());
    knob.mouseUp (press);
    // Releasing starts the 2500 ms hold. While the button is down no timer runs.
    EXPECT_EQ (knob.getTimerInterval(), 2500);

    // One tick ends the hold and switches to 33 ms fade ticks, and the highlight is still full at
    // that moment.
    EXPECT_EQ (runTimer (knob, clock, 2500), 1);
    EXPECT_EQ (knob.getValueHighlight(), 1.0f) << "the hold has just ended";
    EXPECT_EQ (knob.getTimerInterval(), 33);

    struct Step { int tick; float highlight; };
    // Each fade tick removes 33/500. After 15 ticks 495 ms have passed (0.01 left), and tick 16
    // reaches 528 ms, which clamps to 0 and stops the timer.
    const Step steps[] = { { 1, 1.0f - 33.0f / 500.0f }, { 2, 1.0f - 66.0f / 500.0f }, { 8, 1.0f - 264.0f / 500.0f },
                           { 15, 1.0f - 495.0f / 500.0f }, { 16, 0.0f } };
    int ticked = 0;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.tick);
        // Only the ticks since the last step are run, so the clock keeps running forward across
        // the steps.
        runTimer (knob, clock, 33.0 * (step.tick - ticked));
        ticked = step.tick;
        EXPECT_NEAR (knob.getValueHighlight(), step.highlight, 1.0e-6f);
    }

    EXPECT_FALSE (knob.isTimerRunning()) << "gone 500 ms after the fade began";

    // A new press during a fade shows the text fully again.
    knob.mouseUp (press);
    // A second release starts a new hold. 2500 ms plus 5 ticks puts the fade 165 ms in, so the
    // highlight is below 1.
    runTimer (knob, clock, 2500 + 5 * 33);
    EXPECT_LT (knob.getValueHighlight(), 1.0f);
    // Pressing during the fade brings the highlight back to full and stops the timer until the
    // next release.
    knob.mouseDown (press);
    EXPECT_EQ (knob.getValueHighlight(), 1.0f);
    EXPECT_FALSE (knob.isTimerRunning());
    knob.mouseUp (press);
}

namespace
{
// The millisecond counter runs on while the wall clock is set back by an hour.
struct WallClockSetBack : ManualClock
{
    juce::int64 currentTimeMillis() override { return ManualClock::currentTimeMillis() - (setBack ? 3600000 : 0); }
    bool setBack = false;
};
} // namespace

TEST (KnobValueHighlight, FadeIgnoresWallClockChanges)
{
    WallClockSetBack clock;
    Lumbrex::ui::ScopedClockOverride installed (clock);
    InteractiveSlider knob;
    knob.setSize (80, 80);
    pressAndRelease (knob);
    runTimer (knob, clock, 2500);
    ASSERT_EQ (knob.getTimerInterval(), 33);

    clock.setBack = true;
    // Eight ticks after the wall clock jumps back an hour, the fade is at the same 264/500 point
    // as before, so the fade is timed on the millisecond counter.
    runTimer (knob, clock, 33 * 8);
    EXPECT_NEAR (knob.getValueHighlight(), 1.0f - 264.0f / 500.0f, 1.0e-6f);
    runTimer (knob, clock, 1000);
    EXPECT_EQ (knob.getValueHighlight(), 0.0f);
    EXPECT_FALSE (knob.isTimerRunning());
}

TEST (KnobValueHighlight, TextIsDrawnAtTheHighlightsOpacity)
{
    ScopedManualClock clock;
    InteractiveSlider knob;
    knob.setSize (100, 100);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff00ff00));
    knob.setRange (0.0, 5.0);
    knob.setValue (1.23, juce::dontSendNotification);

    // Counts clearly green pixels in the band x 20..79, y 35..64 around the knob's centre, where
    // the value text appears.
    const auto greenIn = [] (const juce::Image& image)
    {
        return countPixels (image, { 20, 35, 60, 30 }, [] (juce::Colour c)
                            { return c.getGreen() > 60 && c.getRed() < 40 && c.getBlue() < 40; });
    };
    // Takes the strongest green channel among pixels that are neither reddish nor bluish, so
    // anti-aliased edges can't lower the reading below the text's real opacity.
    const auto brightestGreen = [] (const juce::Image& image)
    {
        int best = 0;

        for (int y = 35; y < 65; ++y)
        {
            for (int x = 20; x < 80; ++x)
            {
                const auto c = image.getPixelAt (x, y);

                if (c.getRed() < 40 && c.getBlue() < 40)
                    best = juce::jmax (best, (int) c.getGreen());
            }
        }

        return best;
    };

    EXPECT_EQ (greenIn (renderComponent (knob, juce::Colours::black)), 0) << "hidden at construction";

    pressAndRelease (knob);
    runTimer (knob, clock, 2500);   // the hold is over; the fade starts at full opacity
    const auto full = renderComponent (knob, juce::Colours::black);
    EXPECT_GT (greenIn (full), 20);
    EXPECT_GE (brightestGreen (full), 250);

    runTimer (knob, clock, 33 * 8); // about half way
    const auto half = renderComponent (knob, juce::Colours::black);
    EXPECT_GT (greenIn (half), 20);
    // After 264 of the fade's 500 ms the opacity is 0.472, so the brightest green should be about
    // 120, within 12.
    EXPECT_NEAR (brightestGreen (half), 255 * (1.0 - 264.0 / 500.0), 12);

    runTimer (knob, clock, 1000);
    EXPECT_EQ (greenIn (renderComponent (knob, juce::Colours::black)), 0);
}

//==============================================================================
TEST (KnobDrag, ShiftMakesOnlyTheRemainingMovementFiner)
{
    KnobWindow w;
    auto& knob = w.knob;
    knob.setValue (0.2, juce::dontSendNotification);
    const auto start = w.knobCentre();
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

    struct Step { float dx, dy; bool shiftHeld; double expected; };
    // The full range takes 500 px, or 4000 px with Shift. Only the movement after each change of
    // Shift uses the new scale. Upward movement adds to rightward: 81 px right plus 40 px up makes
    // 121.
    const Step steps[] = {
        { 100.0f, 0.0f, false, 0.2 + 100.0 / 500.0 },                   // 500 px for the full range
        { 101.0f, 0.0f, true, 0.4 + 1.0 / 4000.0 },                     // Shift pressed: no jump
        { 181.0f, 0.0f, true, 0.4 + 81.0 / 4000.0 },                    // 4000 px while held
        { 181.0f, -40.0f, true, 0.4 + 121.0 / 4000.0 },                 // up counts as right
        { 231.0f, -40.0f, false, 0.4 + 121.0 / 4000.0 + 50.0 / 500.0 }, // released: normal again
    };

    w.press (start);
    EXPECT_EQ (knob.getMouseDragSensitivity(), InteractiveSlider::dragExtent);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.dx) + (step.shiftHeld ? " with Shift" : ""));
        // A step without Shift passes no modifiers, so releasing Shift mid-drag is seen on the
        // next drag event.
        w.dragTo (start + juce::Point<float> (step.dx, step.dy), step.shiftHeld ? shift : juce::ModifierKeys());
        EXPECT_NEAR (knob.getValue(), step.expected, 1.0e-6);
        EXPECT_EQ (knob.getMouseDragSensitivity(), step.shiftHeld ? InteractiveSlider::fineDragExtent : InteractiveSlider::dragExtent);
    }

    w.release (start + juce::Point<float> (231.0f, -40.0f));
    EXPECT_EQ (knob.getValueHighlight(), 1.0f);
    // Releasing after a drag starts the same hold as a click does.
    EXPECT_EQ (knob.getTimerInterval(), InteractiveSlider::holdMs) << "released: the value text is held";
}

TEST (KnobDrag, ShiftHeldFromTheStartDragsFinely)
{
    KnobWindow w;
    auto& knob = w.knob;
    knob.setValue (0.5, juce::dontSendNotification);
    const auto start = w.knobCentre();
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

    // Shift is held at the press itself, so the whole drag is fine from the start: 400 px up over
    // 4000 px is +0.1.
    w.press (start, shift);
    EXPECT_EQ (knob.getMouseDragSensitivity(), InteractiveSlider::fineDragExtent);
    w.dragTo (start + juce::Point<float> (0.0f, -400.0f), shift);
    EXPECT_NEAR (knob.getValue(), 0.6, 1.0e-6);
    w.release (start + juce::Point<float> (0.0f, -400.0f), shift);
}

//==============================================================================
namespace
{
class InlineEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The field's focus checks need a window that really has the keyboard, so each test stops
        // here if the window never gets it.
        ASSERT_TRUE (w.waitForFocus());
    }

    /** Double-clicks the knob and checks that the empty field is open and has the focus. */
    void openField()
    {
        w.doubleClickKnob();
        ASSERT_TRUE (w.knob.isInlineEditing());
        auto* label = w.knob.getInlineEditor();
        ASSERT_NE (label, nullptr);
        auto* editor = label->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (editor->hasKeyboardFocus (false));
        EXPECT_EQ (editor->getText(), "");
        // The field opens empty rather than showing the current value.
        EXPECT_EQ (w.knob.getValueHighlight(), 0.0f) << "the value text is hidden while editing";
    }

    /** Lets the queued messages run until the field has closed and its label is gone. */
    ::testing::AssertionResult waitUntilClosed (juce::Component::SafePointer<juce::Label> label)
    {
        // Closed means both that the knob no longer reports editing and that the label has been
        // deleted, which the SafePointer shows by turning null.
        if (pumpMessagesUntil ([&] { return ! w.knob.isInlineEditing() && label == nullptr; }, 5000))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "the field did not close (editing " << (int) w.knob.isInlineEditing()
                                             << ", label " << (label != nullptr ? "alive" : "gone") << ")";
    }

    KnobWindow w;
};
} // namespace

TEST_F (InlineEdit, ReturnAppliesAtOnceAndClosesTheFieldAfterwards)
{
    configure (w.knob, zeroToFive);
    w.knob.setValue (1.0, juce::dontSendNotification);

    openField();
    juce::Component::SafePointer<juce::Label> label (w.knob.getInlineEditor());
    w.type ("0.29");
    EXPECT_EQ (label->getCurrentTextEditor()->getText(), "0.29");
    // Return is sent as a key code only, so it isn't typed into the field.
    w.key (juce::KeyPress::returnKey);

    // Applied inside the key handling; the field goes on a later message.
    EXPECT_EQ (w.knob.getValue(), 0.29);
    ASSERT_TRUE (waitUntilClosed (label));
    EXPECT_EQ (w.knob.getValue(), 0.29);
    EXPECT_EQ (w.knob.getValueHighlight(), 1.0f);
    EXPECT_EQ (w.knob.getTimerInterval(), 2500) << "a new hold begins";
    // No child is left on the knob, so the label's removal from the knob is checked along with its
    // deletion.
    EXPECT_EQ (w.knob.getNumChildComponents(), 0);
}

TEST_F (InlineEdit, EveryWayOfLeavingWithoutReturnPutsBackTheStartValue)
{
    enum class Leave { escape, clickElsewhere, focusToAnotherComponent };
    const std::pair<Leave, const char*> ways[] = { { Leave::escape, "Escape" },
                                                   { Leave::clickElsewhere, "click elsewhere" },
                                                   { Leave::focusToAnotherComponent, "the keyboard goes to another component" } };

    for (const auto& [way, name] : ways)
    {
        SCOPED_TRACE (name);
        // The previous case may have moved the keyboard to "other", so the window's focus is
        // restored before each case.
        ASSERT_TRUE (w.waitForFocus());
        w.knob.setValue (0.4, juce::dontSendNotification);
        openField();
        juce::Component::SafePointer<juce::Label> label (w.knob.getInlineEditor());
        w.type ("0.9");
        // The value put back is the one from when the field opened (0.4), not the one set by
        // automation while it was open (0.6).
        w.knob.setValue (0.6, juce::sendNotificationSync); // automation moves the knob meanwhile

        switch (way)
        {
            case Leave::escape:           w.key (juce::KeyPress::escapeKey); break;
            case Leave::clickElsewhere:   w.click (w.elsewhere.getBounds().getCentre().toFloat()); break;
            case Leave::focusToAnotherComponent: w.other.grabKeyboardFocus(); break;
        }

        ASSERT_TRUE (waitUntilClosed (label));
        EXPECT_EQ (w.knob.getValue(), 0.4);
        EXPECT_EQ (w.knob.getValueHighlight(), 1.0f);
    }
}

TEST_F (InlineEdit, StaysOpenWhileTheWindowIsWithoutTheKeyboard)
{
    // The window as a whole loses the keyboard (the user is in another window, or the window
    // manager moved the focus to a host's window for a moment) and gets it back.
    enum class Then { windowRegainsIt, windowRegainsItThenEscape, keyboardGoesToAnotherComponent };
    const std::pair<Then, const char*> cases[] = { { Then::windowRegainsIt, "the window gets it back" },
                                                   { Then::windowRegainsItThenEscape, "back, then Escape" },
                                                   { Then::keyboardGoesToAnotherComponent, "another component takes it" } };

    for (const auto& [then, name] : cases)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (w.waitForFocus());
        w.knob.setValue (0.4, juce::dontSendNotification);
        openField();
        juce::Component::SafePointer<juce::Label> label (w.knob.getInlineEditor());
        w.type ("0.9");

        // The peer is told the whole window lost the keyboard, as the window manager would report
        // it, not just the field.
        w.peer().handleFocusLoss();
        pumpMessagesFor (100); // the field hears of the loss on a later message
        ASSERT_NE (label, nullptr) << "closed when the window lost the keyboard";
        ASSERT_NE (label->getCurrentTextEditor(), nullptr);
        EXPECT_EQ (label->getCurrentTextEditor()->getText(), "0.9");
        EXPECT_TRUE (w.knob.isInlineEditing());
        EXPECT_EQ (w.knob.getValue(), 0.4);

        if (then == Then::keyboardGoesToAnotherComponent)
        {
            w.other.grabKeyboardFocus();
            ASSERT_TRUE (waitUntilClosed (label));
            EXPECT_EQ (w.knob.getValue(), 0.4) << "discarded";
            continue;
        }

        w.peer().handleFocusGain();
        pumpMessagesFor (50);
        ASSERT_NE (label, nullptr);
        EXPECT_TRUE (label->getCurrentTextEditor()->hasKeyboardFocus (false)) << "the field has the keyboard again";

        if (then == Then::windowRegainsItThenEscape)
        {
            w.key (juce::KeyPress::escapeKey);
            ASSERT_TRUE (waitUntilClosed (label));
            EXPECT_EQ (w.knob.getValue(), 0.4);
            continue;
        }

        // The "5" is added to the kept "0.9", so Return reads "0.95". This shows the text survived
        // the loss and gain.
        w.type ("5");
        w.key (juce::KeyPress::returnKey);
        ASSERT_TRUE (waitUntilClosed (label));
        EXPECT_EQ (w.knob.getValue(), 0.95);
    }
}

TEST_F (InlineEdit, UnreadableEntryClosesWithoutAChange)
{
    w.knob.setValue (0.4, juce::dontSendNotification);
    openField();
    juce::Component::SafePointer<juce::Label> label (w.knob.getInlineEditor());
    // "1e3" is among the texts the knob can't read, so Return closes the field and the value stays
    // 0.4.
    w.type ("1e3");
    w.key (juce::KeyPress::returnKey);
    ASSERT_TRUE (waitUntilClosed (label));
    EXPECT_EQ (w.knob.getValue(), 0.4);
}

TEST_F (InlineEdit, DoubleClickNeverResetsAndDoesNothingWhileOpen)
{
    // A reset to 0 on double-click is switched on, yet opening the field by double-click leaves
    // the value at 0.4.
    w.knob.setDoubleClickReturnValue (true, 0.0);
    w.knob.setValue (0.4, juce::dontSendNotification);
    openField();
    EXPECT_EQ (w.knob.getValue(), 0.4);

    auto* open = w.knob.getInlineEditor();
    // A synthetic event with click count 2 is sent to the open field's knob. The same editor must
    // remain and stay in edit mode.
    const juce::MouseEvent doubleClick (juce::Desktop::getInstance().getMainMouseSource(), { 50.0f, 50.0f }, {}, 1.0f,
                                        0.0f, 0.0f, 0.0f, 0.0f, &w.knob, &w.knob, juce::Time::getCurrentTime(),
                                        { 50.0f, 50.0f }, juce::Time::getCurrentTime(), 2, false);
    w.knob.mouseDoubleClick (doubleClick);
    EXPECT_EQ (w.knob.getInlineEditor(), open);
    EXPECT_NE (open->getCurrentTextEditor(), nullptr);

    juce::Component::SafePointer<juce::Label> label (open);
    w.key (juce::KeyPress::escapeKey);
    ASSERT_TRUE (waitUntilClosed (label));
}

TEST_F (InlineEdit, ChangesReachTheHostInsideAGesture)
{
    ParameterHost host;
    GestureLog log;
    host.addListener (&log);

    {
        // The attachment lives only in this block, so it is destroyed before the listener is
        // removed.
        auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (host.state, ParameterIds::tubeMix, w.knob);
        host.set (ParameterIds::tubeMix, 20.0f);

        openField();
        juce::Component::SafePointer<juce::Label> label (w.knob.getInlineEditor());
        // Clearing after openField drops the begin and end entries of the double-click's own
        // clicks, so only the typed value's gesture is checked.
        log.events.clear(); // the clicks of the double-click are gestures of their own
        w.type ("37.5");
        w.key (juce::KeyPress::returnKey);
        ASSERT_TRUE (waitUntilClosed (label));
        EXPECT_NEAR (host.value (ParameterIds::tubeMix), 37.5f, 1.0e-4f);
        EXPECT_EQ (summary (log.events), "begin change end") << "typed value";

        openField();
        label = w.knob.getInlineEditor();
        // Automation moves the parameter while the field is open. Escape must put back 37.5 as one
        // complete gesture the host can see.
        host.set (ParameterIds::tubeMix, 60.0f); // automation while the field is open
        log.events.clear();
        w.key (juce::KeyPress::escapeKey);
        ASSERT_TRUE (waitUntilClosed (label));
        EXPECT_NEAR (host.value (ParameterIds::tubeMix), 37.5f, 1.0e-4f);
        EXPECT_EQ (summary (log.events), "begin change end") << "value put back";
    }

    host.removeListener (&log);
}

TEST (InlineEditTeardown, KnobMayGoWhileTheFieldIsOpenOrClosing)
{
    for (const bool returnPressed : { false, true })
    {
        SCOPED_TRACE (returnPressed ? "after Return, before the field closed" : "while typing");
        auto w = std::make_unique<KnobWindow>();
        ASSERT_TRUE (w->waitForFocus());
        w->doubleClickKnob();
        ASSERT_NE (w->knob.getInlineEditor(), nullptr);
        w->type ("0.5");

        if (returnPressed)
            w->key (juce::KeyPress::returnKey);

        // The window and knob are destroyed while the field is open, or after Return while its
        // close is still queued.
        w.reset();
        // Pumping messages afterwards runs whatever work is still queued after the knob is gone.
        pumpMessagesFor (50); // the queued close finds nothing left to close
    }
}

TEST (DeferredInlineEditors, DeletesLabelsOnALaterMessageOrWhenItGoes)
{
    juce::Component::SafePointer<juce::Label> first, second;

    {
        QelUI::DeferredInlineEditors deferred;
        auto label = std::make_unique<juce::Label>();
        first = label.get();
        // The queue takes ownership and deletes the label on a later message, never during add()
        // itself.
        deferred.add (std::move (label));
        EXPECT_NE (first, nullptr) << "not deleted inside the caller";
        EXPECT_TRUE (pumpMessagesUntil ([&] { return first == nullptr; }, 5000));
        EXPECT_TRUE (deferred.isEmpty());

        auto another = std::make_unique<juce::Label>();
        second = another.get();
        deferred.add (std::move (another));
    }

    // The second label is still queued when the queue goes out of scope, and destroying the queue
    // deletes it straight away.
    EXPECT_EQ (second, nullptr) << "deleted with the queue, no message needed";
}
