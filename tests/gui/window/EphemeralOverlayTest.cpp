// The overlay's animations, stepped tick by tick: it counts ticks of 1/60 s, so every table
// below holds whatever the wall clock does. Alpha is the component alpha, kept in 8 bits.

#include "GuiTestSupport.h"
#include "RepaintRecorder.h"

#include <ui/EphemeralOverlay.h>

#include <array>
#include <functional>
#include <vector>

using namespace vyn::test;

namespace
{
// One 8-bit alpha level, used as the tolerance because the component keeps its alpha in 8 bits.
constexpr float alphaStep = 1.0f / 255.0f;

struct Sample
{
    float alpha;
    bool visible, running;
};

Sample sampleOf (const EphemeralOverlay& overlay)
{
    return { overlay.getAlpha(), overlay.isVisible(), overlay.isTimerRunning() };
}

/** Ticks the overlay until its timer stops (at most limit ticks); returns every tick's state. */
std::vector<Sample> runToEnd (EphemeralOverlay& overlay, int limit = 400)
{
    std::vector<Sample> samples;

    // The limit stops a runaway animation from hanging the test. The last sample is the tick on
    // which the timer stopped.
    while (overlay.isTimerRunning() && (int) samples.size() < limit)
    {
        fireTimer (overlay);
        samples.push_back (sampleOf (overlay));
    }

    return samples;
}

/** A window holding a component that counts presses, with an overlay laid over all of it. */
struct PressCounter : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    int presses = 0;
};

struct OverlayWindow : juce::Component
{
    // The overlay is added after the counter, so it lies above it over the whole 200 x 100 area.
    // It starts hidden because it goes in through addChildComponent.
    OverlayWindow()
    {
        addAndMakeVisible (underneath);
        addChildComponent (overlay);
        setSize (200, 100);
        underneath.setBounds (getLocalBounds());
        overlay.setBounds (getLocalBounds());
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~OverlayWindow() override { removeFromDesktop(); }

    // Sends a move, a press with the given buttons and a release at one point in window
    // coordinates, with timestamps one millisecond apart.
    void press (juce::Point<float> at, juce::ModifierKeys buttons)
    {
        auto* peer = getPeer();
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 1);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time + 2);
    }

    PressCounter underneath;
    EphemeralOverlay overlay;
};
} // namespace

TEST (EphemeralOverlay, StartsHiddenAndTransparent)
{
    EphemeralOverlay overlay;
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.getAlpha(), 0.0f);
    EXPECT_FALSE (overlay.isTimerRunning());
    bool self = true, children = true;
    // Neither the overlay nor its children take clicks, which is how presses reach the component
    // underneath.
    overlay.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST (EphemeralOverlayFlash, RisesToThePeakThenFallsAndHides)
{
    EphemeralOverlay overlay;
    overlay.flash (50, 300, 0.4f, 1);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getAlpha(), 0.0f);

    const auto samples = runToEnd (overlay);
    ASSERT_EQ (samples.size(), 21u); // 3 ticks up, 18 down

    struct Row
    {
        int tick;
        float alpha;
        bool visible, running;
    };

    // A tick is 1000 / 60 ≈ 16.67 ms, so the 50 ms rise takes 3 ticks and the 300 ms fall takes
    // 18. Tick 12 is 9 ticks into the fall: 0.4 × 9 / 18 = 0.2.
    const Row rows[] {
        { 1, 0.4f / 3.0f, true, true },
        { 2, 0.8f / 3.0f, true, true },
        { 3, 0.4f, true, true },                    // peak
        { 4, 0.4f * 17.0f / 18.0f, true, true },
        { 12, 0.2f, true, true },                   // halfway down
        { 20, 0.4f / 18.0f, true, true },
        { 21, 0.0f, false, false },                 // back at 0 and hidden
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.tick);
        const auto& s = samples[(size_t) row.tick - 1];
        EXPECT_NEAR (s.alpha, row.alpha, alphaStep);
        EXPECT_EQ (s.visible, row.visible);
        EXPECT_EQ (s.running, row.running);
    }
}

TEST (EphemeralOverlayFlash, RepeatsRunWholePulses)
{
    struct Case
    {
        int riseMs, fallMs;
        float peak;
        int repeats;
        int pulses, ticksPerPulse;
    };

    // A phase ends on the first tick at or past its duration: 60 ms takes 4 ticks, 260 ms 16.
    const Case cases[] {
        { 60, 260, 0.4f, 0, 1, 20 },
        { 60, 260, 0.4f, 1, 1, 20 },
        { 60, 260, 0.4f, 2, 2, 20 },
        { 60, 260, 0.4f, 3, 3, 20 },
        { 50, 300, 0.4f, 1, 1, 21 },
        { 0, 0, 0.5f, 2, 2, 2 },       // durations below 1 ms count as 1 ms: one tick each
        { 16, 16, 1.0f, 1, 1, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.riseMs) + "/" + juce::String (c.fallMs) + " ms, repeats " + juce::String (c.repeats));
        EphemeralOverlay overlay;
        overlay.flash (c.riseMs, c.fallMs, c.peak, c.repeats);
        const auto samples = runToEnd (overlay);
        ASSERT_EQ ((int) samples.size(), c.pulses * c.ticksPerPulse);

        for (int pulse = 0; pulse < c.pulses; ++pulse)
        {
            SCOPED_TRACE ("pulse " + juce::String (pulse + 1));
            float peak = 0.0f;

            // Each pulse's peak is the largest alpha among its own ticks.
            for (int i = 0; i < c.ticksPerPulse; ++i)
                peak = juce::jmax (peak, samples[(size_t) (pulse * c.ticksPerPulse + i)].alpha);

            EXPECT_NEAR (peak, c.peak, alphaStep);

            // Between pulses it stays visible at 0 and keeps running.
            const auto& end = samples[(size_t) ((pulse + 1) * c.ticksPerPulse - 1)];
            EXPECT_EQ (end.alpha, 0.0f);
            EXPECT_EQ (end.visible, pulse + 1 < c.pulses);
            EXPECT_EQ (end.running, pulse + 1 < c.pulses);
        }
    }
}

TEST (EphemeralOverlayFade, FadeInTargetsAreClampedAndHeld)
{
    struct Case
    {
        float asked, reached;
    };

    // Targets are clamped to 0..1. For example, 1.7 fades to 1.0.
    const Case cases[] { { 0.8f, 0.8f }, { 1.7f, 1.0f }, { -1.0f, 0.0f }, { 0.0f, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        EphemeralOverlay overlay;
        overlay.fadeIn (c.asked);
        EXPECT_TRUE (overlay.isVisible());

        const auto samples = runToEnd (overlay);
        ASSERT_EQ (samples.size(), 15u); // 250 ms: 15 ticks of 1/60 s
        // samples[6] is tick 7 of the 15-tick linear rise, so the alpha is reached × 7 / 15.
        EXPECT_NEAR (samples[6].alpha, c.reached * 7.0f / 15.0f, alphaStep);
        EXPECT_NEAR (samples.back().alpha, c.reached, alphaStep);
        EXPECT_TRUE (samples.back().visible);
        EXPECT_FALSE (samples.back().running);
    }
}

TEST (EphemeralOverlayFade, SameTargetDoesNotRestartAnotherDoesFromTheCurrentAlpha)
{
    EphemeralOverlay overlay;
    overlay.fadeIn (0.8f);

    for (int i = 0; i < 5; ++i)
        fireTimer (overlay);

    // The same target while it runs: the fade goes on where it was.
    overlay.fadeIn (0.8f);
    // After 5 of 15 ticks, asking for the same target again does not restart the fade: 10 ticks
    // remain.
    EXPECT_EQ (runToEnd (overlay).size(), 10u);
    EXPECT_NEAR (overlay.getAlpha(), 0.8f, alphaStep);

    // Held at the target: asking again starts nothing.
    overlay.fadeIn (0.8f);
    EXPECT_FALSE (overlay.isTimerRunning());
    overlay.fadeIn (1.3f);
    EXPECT_TRUE (overlay.isTimerRunning());
    runToEnd (overlay);
    overlay.fadeIn (1.0f);
    EXPECT_FALSE (overlay.isTimerRunning()) << "1.3 and 1.0 ask for the same clamped target";

    // Another target restarts from the alpha it has now.
    EphemeralOverlay other;
    other.fadeIn (0.8f);

    for (int i = 0; i < 5; ++i)
        fireTimer (other);

    const float from = other.getAlpha();
    // 5 of 15 ticks toward 0.8 gives 0.8 × 5 / 15 = 0.8 / 3.
    EXPECT_NEAR (from, 0.8f / 3.0f, alphaStep);
    other.fadeIn (0.5f);
    fireTimer (other);
    // A new target restarts a full 15-tick fade from the current alpha, so the first tick moves
    // one fifteenth of the remaining gap.
    EXPECT_NEAR (other.getAlpha(), from + (0.5f - from) / 15.0f, alphaStep);
    EXPECT_EQ (runToEnd (other).size(), 14u);
    EXPECT_NEAR (other.getAlpha(), 0.5f, alphaStep);
}

TEST (EphemeralOverlayFade, FadeOutFallsFromTheCurrentAlphaAndHides)
{
    EphemeralOverlay overlay;
    overlay.fadeIn (0.6f);
    runToEnd (overlay);

    overlay.fadeOut();
    EXPECT_TRUE (overlay.isTimerRunning());
    const auto samples = runToEnd (overlay);
    ASSERT_EQ (samples.size(), 15u);
    // The fall is linear over 15 ticks. Tick 7 leaves 0.6 × 8 / 15. The overlay stays visible
    // through tick 14 and hides on tick 15.
    EXPECT_NEAR (samples[6].alpha, 0.6f * 8.0f / 15.0f, alphaStep);
    EXPECT_TRUE (samples[13].visible);
    EXPECT_EQ (samples.back().alpha, 0.0f);
    EXPECT_FALSE (samples.back().visible);

    // Halfway through a flash's rise.
    overlay.flash (100, 300, 1.0f, 1);
    fireTimer (overlay);
    fireTimer (overlay);
    fireTimer (overlay);
    const float from = overlay.getAlpha();
    EXPECT_NEAR (from, 0.5f, alphaStep);
    overlay.fadeOut();
    fireTimer (overlay);
    EXPECT_NEAR (overlay.getAlpha(), from * 14.0f / 15.0f, alphaStep);
    EXPECT_EQ (runToEnd (overlay).size(), 14u);
    EXPECT_FALSE (overlay.isVisible());
}

TEST (EphemeralOverlayFade, FadeOutWithNothingToFadeHidesAtOnce)
{
    struct Case
    {
        const char* name;
        std::function<void (EphemeralOverlay&)> prepare;
    };

    const Case cases[] {
        { "never shown", [] (EphemeralOverlay&) {} },
        { "hidden after a flash", [] (EphemeralOverlay& o) { o.flash (50, 300, 0.4f, 1); runToEnd (o); } },
        { "visible at alpha 0.0005", [] (EphemeralOverlay& o) { o.setVisible (true); o.setAlpha (0.0005f); } },
        { "faded in to 0", [] (EphemeralOverlay& o) { o.fadeIn (0.0f); runToEnd (o); } },
        { "hidden while fading in", [] (EphemeralOverlay& o) { o.fadeIn (0.8f); fireTimer (o); o.setVisible (false); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EphemeralOverlay overlay;
        c.prepare (overlay);

        overlay.fadeOut();
        EXPECT_FALSE (overlay.isVisible());
        EXPECT_EQ (overlay.getAlpha(), 0.0f);
        EXPECT_FALSE (overlay.isTimerRunning());
    }
}

TEST (EphemeralOverlayFlash, OverridesAFadeFromZero)
{
    EphemeralOverlay overlay;
    overlay.fadeIn (0.9f);
    runToEnd (overlay);

    overlay.flash (50, 300, 0.4f, 1);
    // A flash always starts from 0, even from a held alpha of 0.9, and then runs its full 21
    // ticks.
    EXPECT_EQ (overlay.getAlpha(), 0.0f);
    fireTimer (overlay);
    EXPECT_NEAR (overlay.getAlpha(), 0.4f / 3.0f, alphaStep);
    EXPECT_EQ (runToEnd (overlay).size(), 20u);
    EXPECT_FALSE (overlay.isVisible());
}

TEST (EphemeralOverlayPainting, ShapeFollowsCornersAndMode)
{
    struct Case
    {
        const char* name;
        float corner;
        std::array<bool, 4> corners;
        bool shadowMode;
        std::array<bool, 4> cornerPixelFilled; // top-left, top-right, bottom-left, bottom-right
        bool darkPanel;
    };

    // A rounded corner leaves its outermost pixel empty, while a square corner or a corner size of
    // 0 fills it. The dark shadow panel is drawn only when all four corners are rounded and the
    // corner size is above zero. Otherwise the plain overlay colour is drawn.
    const Case cases[] {
        { "all rounded", 12.0f, { true, true, true, true }, false, { false, false, false, false }, false },
        { "corner size 0", 0.0f, { true, true, true, true }, false, { true, true, true, true }, false },
        { "no corner rounded", 12.0f, { false, false, false, false }, false, { true, true, true, true }, false },
        { "only the top-left square", 12.0f, { false, true, true, true }, false, { true, false, false, false }, false },
        { "shadow panel", 12.0f, { true, true, true, true }, true, { false, false, false, false }, true },
        { "shadow panel needs every corner rounded", 12.0f, { true, true, true, false }, true, { false, false, false, true }, false },
        { "shadow panel needs a corner size", 0.0f, { true, true, true, true }, true, { true, true, true, true }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EphemeralOverlay overlay;
        overlay.setBounds (0, 0, 120, 60);
        overlay.setCornerSize (c.corner);
        // Arguments go in the order top-left, top-right, bottom-left, bottom-right, matching
        // cornerPixelFilled.
        overlay.setRoundedCorners (c.corners[0], c.corners[1], c.corners[2], c.corners[3]);
        overlay.setShadowPanelMode (c.shadowMode);
        overlay.setOverlayColour (juce::Colour (0xccffffff));

        // The overlay's own paint; the component alpha would fade all of it.
        const auto image = renderWith (120, 60, [&] (juce::Graphics& g) { overlay.paint (g); });

        // The outermost pixel of each corner of the 120 x 60 image.
        const juce::Point<int> cornerPixels[] { { 0, 0 }, { 119, 0 }, { 0, 59 }, { 119, 59 } };

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (image.getPixelAt (cornerPixels[i].x, cornerPixels[i].y).getAlpha() > 0, c.cornerPixelFilled[(size_t) i])
                << "corner " << i;

        const auto centre = image.getPixelAt (60, 30);

        if (c.darkPanel)
        {
            EXPECT_GT (centre.getAlpha(), 200);
            EXPECT_LT (luminance (centre), 0.1f);
        }
        else
        {
            EXPECT_EQ (centre.getAlpha(), 0xcc);
            // A tolerance of 0xfc rather than 0xff allows for the small loss when the colour is
            // stored premultiplied at alpha 0xcc.
            EXPECT_GE (centre.getRed(), 0xfc); // white, after the premultiplied round trip
            EXPECT_GE (centre.getBlue(), 0xfc);
        }
    }
}

TEST (EphemeralOverlay, ClicksPassThroughToTheComponentUnderneath)
{
    OverlayWindow window;
    ASSERT_NE (window.getPeer(), nullptr);

    // Two ticks into the flash, the overlay is visible and partly opaque.
    window.overlay.flash (60, 260, 0.4f, 1);
    fireTimer (window.overlay);
    fireTimer (window.overlay);
    ASSERT_TRUE (window.overlay.isVisible());

    window.press ({ 100.0f, 50.0f }, juce::ModifierKeys::leftButtonModifier);
    // The right button is counted as well. (20, 80) lies inside the 200 x 100 window.
    window.press ({ 20.0f, 80.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (window.underneath.presses, 2);

    // Even at full opacity the overlay still lets presses through.
    window.overlay.fadeIn (1.0f);
    runToEnd (window.overlay);
    window.press ({ 150.0f, 30.0f }, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (window.underneath.presses, 3);
}

TEST (EphemeralOverlayRepaints, OnlyWhenTheVisibleAlphaChanges)
{
    EphemeralOverlay overlay;
    overlay.setBounds (0, 0, 80, 30);
    auto& repaints = RepaintRecorder::attach (overlay);

    overlay.fadeIn (0.6f);
    // Cleared after fadeIn, so only the ticks of the rise are counted.
    repaints.clear();
    const auto rise = runToEnd (overlay);
    // Each tick of the rise calls for exactly one repaint, and each repaint covers the whole
    // component.
    EXPECT_EQ (repaints.count(), (int) rise.size()) << "each tick of a rise shows a new alpha";
    EXPECT_TRUE (repaints.allWholeComponent());

    // Held: nothing runs and nothing is painted, however often the same dimming is asked for.
    repaints.clear();

    for (int i = 0; i < 10; ++i)
        overlay.fadeIn (0.6f);

    EXPECT_FALSE (overlay.isTimerRunning());
    EXPECT_EQ (repaints.count(), 0);

    // A slow rise to a faint alpha: ticks whose 8-bit alpha stays the same paint nothing.
    overlay.flash (2000, 50, 0.02f, 1);
    repaints.clear();
    const auto slow = runToEnd (overlay);
    EXPECT_GT ((int) slow.size(), 120);
    EXPECT_LT (repaints.count(), 20);
}
