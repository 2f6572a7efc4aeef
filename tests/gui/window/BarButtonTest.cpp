// The bar button: its highlight animation on the interface clock, the colours of its three
// styles, its shape and caption area, and mouse and key handling through a real window.

#include "GuiTestSupport.h"
#include "RepaintRecorder.h"
#include "TestSupport.h"

#include <ui/BarButton.h>
#include <ui/EmbeddedTypefaces.h>

#include <array>
#include <functional>

using namespace vyn::test;

namespace
{
// The cubic 3t² − 2t³ that the highlight is expected to follow. t = 0.5 gives 2 × 0.25 = 0.5, and
// t = 0.25 gives 2.5 × 0.0625 = 0.15625.
float smoothstep (float t) { return (3.0f - 2.0f * t) * t * t; }

// Every button uses the same bold font at 32 and, unless told otherwise, 120 by 40. The pixel
// positions in the tests assume that size.
std::unique_ptr<BarButton> makeButton (const juce::String& caption = {}, int width = 120, int height = 40)
{
    auto button = std::make_unique<BarButton> (caption, makeMontserratBoldFont (32.0f));
    button->setSize (width, height);
    return button;
}

/** Runs the highlight animation to its end. */
void settle (BarButton& button, ManualClock& clock)
{
    // 1000 ms is four times the 250 ms animation. runTimer stops as soon as the timer does, so the
    // extra time costs no ticks.
    runTimer (button, clock, 1000.0);
}

/** Drives the button to a highlight of 0.5 (halfway along the curve, 125 ms in). */
void highlightHalf (BarButton& button, ManualClock& clock)
{
    // One tick at 125 ms reads the clock and lands at smoothstep (0.5) = 0.5, without stepping
    // through the 16 ms ticks in between.
    button.highlightOn();
    clock.advance (125.0);
    fireTimer (button);
}

::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance = 1)
{
    // The largest single difference among red, green, blue and alpha. A colour off by 2 in green
    // only passes a tolerance of 2 but fails a tolerance of 1.
    const int delta = juce::jmax (std::abs (actual.getRed() - expected.getRed()), std::abs (actual.getGreen() - expected.getGreen()),
                                  std::abs (actual.getBlue() - expected.getBlue()), std::abs (actual.getAlpha() - expected.getAlpha()));

    if (delta <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " instead of " << expected.toDisplayString (true);
}

/** The pixel of the caption area that differs most from the fill: a stroke of the caption. */
juce::Colour captionInk (const juce::Image& image, juce::Colour fill)
{
    // Starting at −1 means the first opaque pixel is taken even when it equals the fill. If every
    // pixel is skipped, the fill itself comes back.
    juce::Colour ink = fill;
    int largest = -1;

    // Columns 0..3 and the last four are left out, as are pixels that are not fully opaque. Border
    // and corner edges therefore cannot be taken for caption strokes, and only the summed RGB
    // distance from the fill ranks the pixels.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 4; x < image.getWidth() - 4; ++x)
        {
            const auto p = image.getPixelAt (x, y);

            if (p.getAlpha() < 255) // the rounded corners' edge
                continue;

            const int distance = std::abs (p.getRed() - fill.getRed()) + std::abs (p.getGreen() - fill.getGreen())
                               + std::abs (p.getBlue() - fill.getBlue());

            if (distance > largest)
            {
                largest = distance;
                ink = p;
            }
        }

    return ink;
}

/** A window whose content holds one button; events go through the window's peer as the
    operating system's would. The content records the keys that reach it. */
struct ButtonWindow : juce::Component
{
    // The content wants the focus itself, so keys that the button passes on stop here. The button
    // sits at 60..180 by 40..80, so inside (120,60) is (60,20) in the button, and outside (10,10)
    // misses it.
    explicit ButtonWindow (BarButton& b) : button (b)
    {
        setWantsKeyboardFocus (true);
        addAndMakeVisible (button);
        setSize (240, 120);
        button.setBounds (60, 40, 120, 40);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~ButtonWindow() override { removeFromDesktop(); }

    bool keyPressed (const juce::KeyPress& key) override
    {
        // Every key is recorded and reported as used, so nothing travels further up to the
        // desktop.
        keys.add (key);
        return true;
    }

    void mouse (juce::Point<float> at, juce::ModifierKeys buttons = {})
    {
        // Each event is stamped 10 ms after the last. Presses are therefore ordered, and two
        // clicks close together can count as a double-click.
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     eventTime += 10);
    }

    void click (juce::Point<float> at, juce::ModifierKeys buttons)
    {
        // A move without buttons first, so the press arrives where the mouse already is, then the
        // press and a release with no buttons.
        mouse (at);
        mouse (at, buttons);
        mouse (at);
    }

    BarButton& button;
    juce::Array<juce::KeyPress> keys;
    juce::int64 eventTime = juce::Time::currentTimeMillis();

    static constexpr juce::Point<float> inside { 120.0f, 60.0f };
    static constexpr juce::Point<float> outside { 10.0f, 10.0f };
};
} // namespace

// Each row gets a fresh clock and button, so rows do not share elapsed time. The clock is declared
// before the button, which is therefore destroyed while the override is still in place. 249 ms is
// still running; at 250 ms the value is exactly 1 and the timer stops.
TEST (BarButtonHighlight, EasesAlongSmoothstepOver250Milliseconds)
{
    struct Row
    {
        double ms;
        float expected, tolerance;
        bool running;
    };

    // The clock has whole milliseconds: 62.5 ms reads as 62, within 0.003 of the curve's 0.15625.
    const Row rows[] {
        { 0.0, 0.0f, 0.0f, true },
        { 62.5, smoothstep (0.25f), 0.003f, true },
        { 125.0, 0.5f, 1.0e-6f, true },
        { 249.0, smoothstep (249.0f / 250.0f), 1.0e-6f, true },
        { 250.0, 1.0f, 0.0f, false },
        { 400.0, 1.0f, 0.0f, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.ms);
        ScopedManualClock clock;
        auto button = makeButton();
        button->highlightOn();
        clock.advance (row.ms);
        fireTimer (*button);
        EXPECT_NEAR (button->getHighlight(), row.expected, row.tolerance);
        EXPECT_EQ (button->isHighlightAnimating(), row.running);
    }
}

// Ticks land at 16, 32, … ms; the 15th at 240 ms is still short of 250, and the 16th at 256
// finishes and stops the timer, hence 16.
TEST (BarButtonHighlight, TimerTicksEvery16MillisecondsAndStopsAtTheEnd)
{
    ScopedManualClock clock;
    auto button = makeButton();
    button->highlightOn();
    EXPECT_EQ (button->getTimerInterval(), 16);
    EXPECT_EQ (runTimer (*button, clock, 1000.0), 16); // the 16th tick is at 256 ms
    EXPECT_EQ (button->getHighlight(), 1.0f);
    EXPECT_FALSE (button->isHighlightAnimating());
}

TEST (BarButtonHighlight, TurningBackMidwayEasesFromWhereItIs)
{
    ScopedManualClock clock;
    auto button = makeButton();
    highlightHalf (*button, clock);
    ASSERT_FLOAT_EQ (button->getHighlight(), 0.5f);

    // Turning off keeps the current 0.5 and eases from it, following 0.5 × (1 − smoothstep (t)).
    // At 125 ms that is 0.5 × 0.5 = 0.25. At 187.5 ms the clock reads 187, hence 187 / 250 in the
    // second row.
    button->highlightOff();
    EXPECT_FLOAT_EQ (button->getHighlight(), 0.5f);

    struct Row
    {
        double ms;
        float expected;
    };

    const Row rows[] { { 125.0, 0.25f }, { 187.5, 0.5f * (1.0f - smoothstep (187.0f / 250.0f)) }, { 250.0, 0.0f } };
    double at = 0.0;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.ms);
        clock.advance (row.ms - at);
        at = row.ms;
        fireTimer (*button);
        EXPECT_NEAR (button->getHighlight(), row.expected, 1.0e-4f);
    }

    EXPECT_FALSE (button->isHighlightAnimating());

    // Targets are clamped.
    button->animateHighlightTo (3.0f);
    // Asking for 3 ends at exactly 1, and asking for −2 ends at exactly 0.
    settle (*button, clock);
    EXPECT_EQ (button->getHighlight(), 1.0f);
    button->animateHighlightTo (-2.0f);
    settle (*button, clock);
    EXPECT_EQ (button->getHighlight(), 0.0f);
}

// Two rows are midpoints of their neighbours. "flat, half" lies between the flat fill and the flat
// highlighted fill: 0x38 = 56 and 0x4c = 76 average to 66 = 0x42. "solid with hoverARGB, half"
// lies between the solid fill and the hover colour, channel by channel: (45 + 220) / 2 = 132.5 →
// 0x84 and (45 + 145) / 2 = 95 = 0x5f. The tolerance of 1 absorbs the rounding.
TEST (BarButtonColours, CentrePixelByStyleAndState)
{
    struct Case
    {
        const char* name;
        std::function<void (BarButton&)> style;
        float highlight; // 0, 0.5 or 1
        bool enabled;
        juce::uint32 fill;
    };

    const auto plain = [] (BarButton&) {};
    const auto flat = [] (BarButton& b) { b.setFlatStyle(); };
    const auto solid = [] (BarButton& b) { b.setSolidStyle(); };
    const auto solidHoverProperty = [] (BarButton& b)
    {
        b.setSolidStyle();
        b.getProperties().set ("hoverARGB", (int) 0xffdc91c2);
    };
    const auto solidBlend = [] (BarButton& b)
    {
        b.setSolidStyle();
        b.setHoverBlend();
    };
    const auto solidCustom = [] (BarButton& b)
    {
        b.setSolidStyle();
        b.setCustomColours (juce::Colour (0xff102030), juce::Colour (0xffe0e0a0));
    };
    const auto solidCustomBlend = [] (BarButton& b)
    {
        b.setSolidStyle();
        b.setHoverBlend();
        b.setCustomColours (juce::Colour (0xff102030), juce::Colour (0xffe0e0a0));
    };
    const auto solidAndFlat = [] (BarButton& b)
    {
        b.setFlatStyle();
        b.setSolidStyle();
    };

    const Case cases[] {
        { "plain", plain, 0.0f, true, 0xff4c4c4c },
        { "plain, highlighted (outline only)", plain, 1.0f, true, 0xff4c4c4c },
        { "plain, disabled", plain, 1.0f, false, 0xff4c4c4c },
        { "flat", flat, 0.0f, true, 0xff383838 },
        { "flat, half", flat, 0.5f, true, 0xff424242 },
        { "flat, highlighted", flat, 1.0f, true, 0xff4c4c4c },
        { "flat, disabled, highlighted", flat, 1.0f, false, 0xff383838 },
        { "solid", solid, 0.0f, true, 0xff2d2d2d },
        { "solid without hover colour ignores the highlight", solid, 1.0f, true, 0xff2d2d2d },
        { "solid with hoverARGB, highlighted", solidHoverProperty, 1.0f, true, 0xffdc91c2 },
        { "solid with hoverARGB, half", solidHoverProperty, 0.5f, true, 0xff845f77 },
        { "solid with blend, highlighted", solidBlend, 1.0f, true, 0xffd368ac },
        { "solid, custom fill", solidCustom, 1.0f, true, 0xff102030 },
        { "solid, custom fill with blend", solidCustomBlend, 1.0f, true, 0xffd368ac },
        { "solid wins over flat", solidAndFlat, 1.0f, true, 0xff2d2d2d },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedManualClock clock;
        auto button = makeButton();
        c.style (*button);
        button->setEnabled (c.enabled);

        // The highlight values are exact literals from the table, so comparing floats for equality
        // is reliable. 0 leaves the button as constructed.
        if (c.highlight == 0.5f)
            highlightHalf (*button, clock);
        else if (c.highlight == 1.0f)
        {
            button->highlightOn();
            settle (*button, clock);
        }

        // The centre pixel (60,20) of the rendered button and the colour the button reports must
        // both match the table, so painting and the accessor cannot drift apart.
        const auto image = renderComponent (*button);
        EXPECT_TRUE (coloursNear (image.getPixelAt (60, 20), juce::Colour (c.fill)));
        EXPECT_TRUE (coloursNear (button->getFillColour(), juce::Colour (c.fill)));
    }
}

TEST (BarButtonColours, CaptionByStyleAndState)
{
    struct Case
    {
        const char* name;
        std::function<void (BarButton&)> setUp;
        juce::uint32 caption;
    };

    const Case cases[] {
        { "plain", [] (BarButton&) {}, 0xff1c1c1c },
        { "plain, toggled on", [] (BarButton& b) { b.setToggleState (true, juce::dontSendNotification); }, 0xfff2f0e9 },
        { "plain, selected", [] (BarButton& b) { b.setSelected (true); }, 0xfff2f0e9 },
        { "plain, light text", [] (BarButton& b) { b.setLightText (true); }, 0xfff2f0e9 },
        { "flat", [] (BarButton& b) { b.setFlatStyle(); }, 0xff1c1c1c },
        { "flat, selected", [] (BarButton& b) { b.setFlatStyle(); b.setSelected (true); }, 0xfff2f0e9 },
        { "flat, disabled and selected", [] (BarButton& b) { b.setFlatStyle(); b.setSelected (true); b.setEnabled (false); }, 0xff1c1c1c },
        { "solid", [] (BarButton& b) { b.setSolidStyle(); }, 0xffffffff },
        { "solid, custom text", [] (BarButton& b) { b.setSolidStyle(); b.setCustomColours (juce::Colour (0xff102030), juce::Colour (0xffe0c040)); }, 0xffe0c040 },
        { "solid, custom text, light text", [] (BarButton& b) { b.setSolidStyle(); b.setCustomColours (juce::Colour (0xff102030), juce::Colour (0xffe0c040)); b.setLightText (true); }, 0xffffffff },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto button = makeButton ("HI");
        c.setUp (*button);
        // The reported caption colour must match exactly. The rendered ink only has to come within
        // 12, since even the thickest strokes are antialiased. The table expects a disabled button
        // to lose the selected caption, and light text to override custom text colours.
        EXPECT_TRUE (coloursNear (button->getCaptionColour(), juce::Colour (c.caption), 0));

        // The thickest strokes of a bold caption reach the caption colour.
        const auto image = renderComponent (*button);
        EXPECT_TRUE (coloursNear (captionInk (image, button->getFillColour()), juce::Colour (c.caption), 12));
    }
}

TEST (BarButtonShape, CornersFollowSizeAndFlags)
{
    struct Case
    {
        const char* name;
        float corner;
        std::array<bool, 4> rounded;
        std::array<bool, 4> cornerPixelFilled; // top-left, top-right, bottom-left, bottom-right
        bool hasRounded;
    };

    const Case cases[] {
        { "all rounded", 12.0f, { true, true, true, true }, { false, false, false, false }, true },
        { "corner size 0", 0.0f, { true, true, true, true }, { true, true, true, true }, false },
        { "no corner rounded", 12.0f, { false, false, false, false }, { true, true, true, true }, false },
        { "left end of a bar", 12.0f, { true, false, true, false }, { false, true, false, true }, true },
        { "diagonal", 8.0f, { false, true, true, false }, { true, false, false, true }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto button = makeButton();
        button->setCornerSize (c.corner);
        button->setRoundedCorners (c.rounded[0], c.rounded[1], c.rounded[2], c.rounded[3]);
        EXPECT_EQ (button->getRoundedCorners(), c.rounded);
        EXPECT_EQ (button->hasRoundedCorners(), c.hasRounded);

        const auto image = renderComponent (*button);
        // The four outermost pixels of a 120 by 40 image. The tests expect a rounded corner to
        // leave its pixel transparent and a square one to fill it. With corner size 0, or with no
        // corner flagged, hasRoundedCorners is false.
        const juce::Point<int> corners[] { { 0, 0 }, { 119, 0 }, { 0, 39 }, { 119, 39 } };

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (image.getPixelAt (corners[i].x, corners[i].y).getAlpha() > 0, c.cornerPixelFilled[(size_t) i])
                << "corner " << i;
    }
}

TEST (BarButtonShape, HoverOutlineOnlyInThePlainStyle)
{
    struct Case
    {
        const char* name;
        std::function<void (BarButton&)> setUp;
        bool outline;
        bool squareCorner;
    };

    const Case cases[] {
        { "plain, rounded", [] (BarButton&) {}, true, false },
        { "plain, square", [] (BarButton& b) { b.setCornerSize (0.0f); }, true, true },
        { "flat", [] (BarButton& b) { b.setFlatStyle(); }, false, false },
        { "solid", [] (BarButton& b) { b.setSolidStyle(); }, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedManualClock clock;
        auto button = makeButton();
        c.setUp (*button);
        button->highlightOn();
        settle (*button, clock);

        const auto image = renderComponent (*button);
        // The top row (y 0) against a fill row two pixels in. An outline makes the edge clearly
        // brighter; without one the two match within 2.
        const auto edge = image.getPixelAt (60, 0);
        const auto inside = image.getPixelAt (60, 2);

        if (c.outline)
            EXPECT_GT (luminance (edge), luminance (inside) + 0.2f);
        else
            EXPECT_TRUE (coloursNear (edge, inside, 2));

        // A square outline reaches into the corner pixel; a rounded one leaves it empty.
        if (c.squareCorner)
            EXPECT_GT (luminance (image.getPixelAt (0, 0)), luminance (inside) + 0.1f);
        else
            EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    }

    // At highlight 0 the plain bar has no outline.
    auto quiet = makeButton();
    // A fresh button never highlighted: the edge and the fill match, so the outline belongs to the
    // highlight and not to the plain style.
    const auto image = renderComponent (*quiet);
    EXPECT_TRUE (coloursNear (image.getPixelAt (60, 0), image.getPixelAt (60, 2), 2));
}

TEST (BarButtonShape, DarkOutlineWhenOutlined)
{
    auto button = makeButton();
    button->setFlatStyle();
    button->setOutlined (true);
    const auto image = renderComponent (*button);
    // With the flat style outlined, the border at y 1 is dark while y 5 keeps the flat fill.
    EXPECT_TRUE (coloursNear (image.getPixelAt (60, 1), juce::Colour (0xff1c1c1c), 4));
    EXPECT_TRUE (coloursNear (image.getPixelAt (60, 5), juce::Colour (0xff383838), 1));
}

TEST (BarButtonCaption, AreaFromInsetAndPresetDisplay)
{
    struct Case
    {
        const char* name;
        int width, inset;
        bool presetDisplay;
        juce::Rectangle<int> area;
        juce::Justification justification;
    };

    // The table follows x = 1 + inset and width = max (0, width − 2 − 2 × inset) at full height.
    // For example 128 with inset 10 gives x 11 and width 106, and width 20 with inset 15 would be
    // negative, so it becomes 0. The preset-display property drops the inset and centres the text,
    // whatever justification was set.
    const Case cases[] {
        { "no inset", 128, 0, false, { 1, 0, 126, 30 }, juce::Justification::centredLeft },
        { "inset 10", 128, 10, false, { 11, 0, 106, 30 }, juce::Justification::centredLeft },
        { "inset 10, preset display", 128, 10, true, { 1, 0, 126, 30 }, juce::Justification::centred },
        { "inset wider than the button", 20, 15, false, { 16, 0, 0, 30 }, juce::Justification::centredLeft },
        { "a button narrower than its border", 1, 0, false, { 1, 0, 0, 30 }, juce::Justification::centredLeft },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto button = makeButton ("Preset", c.width, 30);
        button->setTextInset (c.inset);
        button->setTextJustification (juce::Justification::centredLeft);

        if (c.presetDisplay)
            button->getProperties().set ("isPresetDisplay", true);

        EXPECT_EQ (button->getCaptionArea(), c.area);
        EXPECT_EQ (button->getCaptionJustification(), c.justification);
    }
}

TEST (BarButtonCaption, LongCaptionIsCutWithinItsArea)
{
    auto button = std::make_unique<BarButton> ("A VERY LONG CAPTION THAT DOES NOT FIT", makeMontserratBoldFont (20.0f));
    button->setSize (128, 30);
    button->setSolidStyle();
    // Inset 20 on a 128 button gives the area x 21 and width 128 − 2 − 40 = 86, so x 21..106. The
    // three counts check the strips on either side and the area itself.
    button->setTextInset (20);
    button->setTextJustification (juce::Justification::centredLeft);

    const auto fill = juce::Colour (0xff2d2d2d);
    // The background matches the solid fill, so only caption strokes differ from it by more than
    // 8.
    const auto image = renderComponent (*button, fill);
    const auto inked = [&] (juce::Colour c) { return ! coloursNear (c, fill, 8); };

    // Nothing of the caption outside x 21..106.
    EXPECT_EQ (countPixels (image, { 0, 0, 21, 30 }, inked), 0);
    EXPECT_EQ (countPixels (image, { 107, 0, 21, 30 }, inked), 0);
    EXPECT_GT (countPixels (image, { 21, 0, 86, 30 }, inked), 0);
}

TEST (BarButtonMouse, HoverRightPressAndClickThroughAWindow)
{
    ScopedManualClock clock;
    auto button = makeButton ("A");
    ButtonWindow window (*button);
    ASSERT_NE (window.getPeer(), nullptr);

    int clicks = 0, rightClicks = 0;
    juce::Point<int> rightClickAt;
    button->onClick = [&] { ++clicks; };
    button->onRightClick = [&] (const juce::MouseEvent& e)
    {
        ++rightClicks;
        rightClickAt = e.getPosition();
    };

    // Hover raises the highlight; leaving lowers it.
    window.mouse (ButtonWindow::inside);
    EXPECT_TRUE (button->isHighlightAnimating());
    settle (*button, clock);
    EXPECT_EQ (button->getHighlight(), 1.0f);
    window.mouse (ButtonWindow::outside);
    settle (*button, clock);
    EXPECT_EQ (button->getHighlight(), 0.0f);

    // A right press runs the action once and raises the highlight, but never clicks.
    window.click (ButtonWindow::inside, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (rightClicks, 1);
    // (60,20) is the window point inside mapped into the button, so the right-click event carries
    // button coordinates.
    EXPECT_EQ (rightClickAt, juce::Point<int> (60, 20));
    EXPECT_EQ (clicks, 0);
    settle (*button, clock);
    EXPECT_EQ (button->getHighlight(), 1.0f);

    // Nor when the right press is dragged before it is released.
    window.mouse (ButtonWindow::inside, juce::ModifierKeys::rightButtonModifier);
    window.mouse (ButtonWindow::inside + juce::Point<float> (5.0f, 2.0f), juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (button->isDown());
    window.mouse (ButtonWindow::inside + juce::Point<float> (5.0f, 2.0f));
    EXPECT_EQ (rightClicks, 2);
    EXPECT_EQ (clicks, 0);

    // A left click clicks, once.
    window.click (ButtonWindow::inside, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (rightClicks, 2);
}

TEST (BarButtonMouse, RightPressWithoutActionOnlyRaisesTheHighlight)
{
    ScopedManualClock clock;
    auto button = makeButton ("B");
    ButtonWindow window (*button);
    int clicks = 0;
    button->onClick = [&] { ++clicks; };

    window.mouse (ButtonWindow::inside);
    // The mouse is still inside, so the right press that follows starts from 0 and the test can
    // see it raise the highlight.
    button->highlightOff(); // start the press from no highlight
    settle (*button, clock);

    window.click (ButtonWindow::inside, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (button->isHighlightAnimating());
    settle (*button, clock);
    EXPECT_EQ (button->getHighlight(), 1.0f);
    EXPECT_EQ (clicks, 0);
}

TEST (BarButtonMouse, MenuHoverLockKeepsTheHighlightAfterLeaving)
{
    struct Case
    {
        bool locked;
        float afterLeaving;
    };

    for (const auto& c : { Case { false, 0.0f }, Case { true, 1.0f } })
    {
        SCOPED_TRACE (c.locked);
        ScopedManualClock clock;
        auto button = makeButton ("C");
        ButtonWindow window (*button);
        // The lock is read from the component's properties. With it set, the highlight stays at 1
        // after the mouse leaves; without it, the highlight falls to 0.
        button->getProperties().set ("menuHoverLock", c.locked);

        window.mouse (ButtonWindow::inside);
        settle (*button, clock);
        window.mouse (ButtonWindow::outside);
        settle (*button, clock);
        EXPECT_EQ (button->getHighlight(), c.afterLeaving);
    }
}

TEST (BarButtonKeys, KeysPassOnToTheParent)
{
    auto button = makeButton ("D");
    ButtonWindow window (*button);
    int clicks = 0;
    button->onClick = [&] { ++clicks; };

    // The window is not managed, so the X server gives it the focus at once. Take it once and
    // briefly: other test processes share the display and wait for the focus of their own
    // windows.
    button->setWantsKeyboardFocus (true);
    // The wait is capped at 10 seconds. Each key goes to the focused button, and the test expects
    // all three to reach the window's keyPressed in order. Return and space must not click the
    // button.
    button->grabKeyboardFocus();
    ASSERT_TRUE (button->hasKeyboardFocus (false)
                 || vyn::test::pumpMessagesUntil ([&] { return button->hasKeyboardFocus (false); }, 10000));

    const juce::KeyPress keys[] { juce::KeyPress ('a'), juce::KeyPress (juce::KeyPress::returnKey),
                                  juce::KeyPress (juce::KeyPress::spaceKey) };

    for (const auto& key : keys)
        window.getPeer()->handleKeyPress (key);

    ASSERT_EQ (window.keys.size(), 3);
    EXPECT_EQ (window.keys[0], keys[0]);
    EXPECT_EQ (window.keys[1], keys[1]);
    EXPECT_EQ (window.keys[2], keys[2]);
    EXPECT_EQ (clicks, 0);
}

TEST (BarButtonRepaints, OnlyFramesThatChangeWhatItShows)
{
    struct Case
    {
        const char* name;
        std::function<void (BarButton&)> setUp;
        bool framesPainted;
    };

    const Case cases[] {
        { "plain", [] (BarButton&) {}, true },
        { "flat", [] (BarButton& b) { b.setFlatStyle(); }, true },
        { "flat, disabled", [] (BarButton& b) { b.setFlatStyle(); b.setEnabled (false); }, false },
        { "solid without a hover colour", [] (BarButton& b) { b.setSolidStyle(); }, false },
        { "solid with hoverARGB", [] (BarButton& b) { b.setSolidStyle(); b.getProperties().set ("hoverARGB", (int) 0xffdc91c2); }, true },
        { "solid with blend", [] (BarButton& b) { b.setSolidStyle(); b.setHoverBlend(); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedManualClock clock;
        auto button = makeButton ("E");
        c.setUp (*button);
        button->setVisible (true); // JUCE drops repaints of hidden components
        // attach clears the repaint that installing the recorder causes, so only the animation's
        // repaints are counted.
        auto& repaints = RepaintRecorder::attach (*button);

        button->highlightOn();
        const int ticks = runTimer (*button, clock, 1000.0);
        // When the style shows the highlight, there is one whole-button repaint per tick. A
        // disabled flat button, and a solid one with no hover colour, never repaint while the
        // value still moves.
        EXPECT_EQ (repaints.count(), c.framesPainted ? ticks : 0);
        EXPECT_TRUE (repaints.allWholeComponent());

        // Settled: nothing more to paint, and asking for the same highlight again paints nothing.
        repaints.clear();
        // The highlight is already at 1, so the timer does not run, runTimer fires no ticks, and
        // nothing is repainted.
        button->highlightOn();
        runTimer (*button, clock, 1000.0);
        EXPECT_EQ (repaints.count(), 0);
    }
}
