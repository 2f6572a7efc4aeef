// The harness itself: a display is there, painting and comparing work, and timers step only when
// the test says so.

#include "GuiTestSupport.h"

using namespace vyn::test;

namespace
{
struct Squares : juce::Component
{
    struct Child : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::blue); }
    };

    Squares()
    {
        // The child covers pixels 10..14 in both directions, so it ends one pixel inside the
        // parent's 20 by 16 area; the tests below read colours right at its edges.
        addAndMakeVisible (child);
        child.setBounds (10, 10, 5, 5);
        setSize (20, 16);
    }

    // The red square covers pixels 2..5 on both axes. Pixels 6..9 between it and the blue child
    // stay fully transparent.
    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::red);
        g.fillRect (2, 2, 4, 4);
    }

    Child child;
};

// Fades out over 100 ms on 16 ms ticks, reading the interface clock as components do.
struct Fader : juce::Timer
{
    // The start time comes from the interface clock, so under a manual clock the elapsed time
    // counts only what the test has advanced.
    void start()
    {
        startedAt = Lumbrex::ui::uiClock().getMillisecondCounterHiRes();
        startTimer (16);
    }

    // The level falls linearly from 1 to 0 over 100 ms and is clamped, so a late tick such as 112
    // ms gives 0 rather than -0.12.
    void timerCallback() override
    {
        ++ticks;
        const double elapsed = Lumbrex::ui::uiClock().getMillisecondCounterHiRes() - startedAt;
        level = juce::jlimit (0.0, 1.0, 1.0 - elapsed / 100.0);

        if (elapsed >= 100.0)
            stopTimer();
    }

    double startedAt = 0.0, level = 1.0;
    int ticks = 0;
};
} // namespace

TEST (GuiHarness, HasADisplay)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);

    juce::Component window;
    window.setSize (120, 80);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    EXPECT_NE (window.getPeer(), nullptr);
    // The window is taken off the desktop so that no window is left behind for later tests.
    window.removeFromDesktop();
}

TEST (GuiHarness, RendersWhatAComponentAndItsChildrenPaint)
{
    Squares squares;
    const auto image = renderComponent (squares);
    ASSERT_EQ (image.getWidth(), 20);
    ASSERT_EQ (image.getHeight(), 16);
    EXPECT_EQ (image.getPixelAt (3, 3), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (12, 12), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (8, 8).getAlpha(), 0);
    // The opaque area runs from the red square's corner (2,2) to the child's far corner (14,14),
    // which gives width and height 13.
    EXPECT_EQ (opaqueBounds (image), juce::Rectangle<int> (2, 2, 13, 13));

    // At scale 2 the transparent gap shows the black background. The red 4 by 4 square becomes 8
    // by 8, which is the 64 pixels counted below. Pixel (25,25) maps back to (12.5,12.5) inside
    // the child.
    const auto doubled = renderComponent (squares, juce::Colours::black, 2.0f);
    ASSERT_EQ (doubled.getWidth(), 40);
    EXPECT_EQ (doubled.getPixelAt (5, 5), juce::Colours::red);
    EXPECT_EQ (doubled.getPixelAt (16, 16), juce::Colours::black);
    EXPECT_EQ (doubled.getPixelAt (25, 25), juce::Colours::blue);
    EXPECT_EQ (countPixels (doubled, doubled.getBounds(), [] (juce::Colour c) { return c == juce::Colours::red; }), 64);
}

TEST (GuiHarness, ComparesAndLocatesDifferences)
{
    Squares squares;
    const auto a = renderComponent (squares);
    EXPECT_TRUE (imagesMatch (a, renderComponent (squares)));

    // Moving the child one pixel right clears column 10 and fills column 15, five pixels each.
    squares.child.setTopLeftPosition (11, 10);
    const auto b = renderComponent (squares);
    const auto difference = compareImages (a, b);
    EXPECT_EQ (difference.differingPixels, 10); // one column left, one column gained
    // The first difference is at (10,10), the top pixel of the column that lost its blue.
    EXPECT_EQ (difference.firstAt, juce::Point<int> (10, 10));
    EXPECT_EQ (difference.largestDelta, 255);
    EXPECT_FALSE (imagesMatch (a, b));
    // With the extra arguments 0 and 10 the same pair passes; the 10 equals the count of differing
    // pixels above.
    EXPECT_TRUE (imagesMatch (a, b, 0, 10));
    // The image rendered at scale 2 is a different size, and it does not match.
    EXPECT_FALSE (imagesMatch (a, renderComponent (squares, 2.0f)));

    const auto average = averageColour (b, { 11, 10, 5, 5 });
    EXPECT_EQ (average, juce::Colours::blue);
}

TEST (GuiHarness, TimersStepOnlyWithTheManualClock)
{
    // This is read before any override, so that the check at the end can show the clock still runs
    // forward from the system time.
    const auto before = Lumbrex::ui::uiClock().getMillisecondCounterHiRes();

    {
        ScopedManualClock clock;
        Fader fader;
        fader.start();

        // The message loop is not run, so JUCE never calls the timer by itself.
        EXPECT_EQ (fader.ticks, 0);

        // One tick runs without moving the clock, so elapsed is 0 and the level stays at 1.
        fireTimer (fader);
        EXPECT_EQ (fader.ticks, 1);
        EXPECT_DOUBLE_EQ (fader.level, 1.0) << "no time has passed on the clock";

        // 48 ms at 16 ms per tick gives ticks at 16, 32 and 48, which is three.
        EXPECT_EQ (runTimer (fader, clock, 48), 3);
        EXPECT_DOUBLE_EQ (fader.level, 1.0 - 48.0 / 100.0);

        // The ticks fall at 64, 80, 96 and 112. At 112 elapsed passes 100 and the timer stops, so
        // the clock advances only to 112 and not the whole 1000.
        EXPECT_EQ (runTimer (fader, clock, 1000), 4) << "stops itself at 112 ms";
        EXPECT_FALSE (fader.isTimerRunning());
        EXPECT_DOUBLE_EQ (fader.level, 0.0);
        EXPECT_DOUBLE_EQ (clock.now() - fader.startedAt, 112.0);
    }

    // The system clock is back.
    EXPECT_GE (Lumbrex::ui::uiClock().getMillisecondCounterHiRes(), before);
    // Less than 1 ms between the interface clock and JUCE's own counter shows the interface clock
    // reads the system again.
    EXPECT_LT (Lumbrex::ui::uiClock().getMillisecondCounterHiRes() - juce::Time::getMillisecondCounterHiRes(), 1.0);
}
