// The output meter: what each LED shows for a level, how the display falls and eases, silence
// when the audio stops, mono, the layout, the colours on screen, and that it repaints only when
// what it shows changed. Ticks are stepped by hand; the levels come from a fake source.

#include "GuiTestSupport.h"

#include <ui/LEDBar.h>

#include <cmath>
#include <limits>

using namespace vyn::test;

namespace
{
// Tests write the levels, the block counter and the channel count directly, and the meter reads
// them through LevelSource on each tick. A level of -100 dB is the silent start.
struct FakeLevels : LEDBar::LevelSource
{
    float levelDb (int channel) const override { return levels[channel]; }
    // The meter counts a tick with an unchanged counter as no new audio. The stopped-audio test
    // shows the display holding for five such ticks and falling on the sixth.
    int blockCounter() const override { return counter; }
    int numOutputChannels() const override { return channels; }

    float levels[2] { -100.0f, -100.0f };
    int counter = 0;
    int channels = 2;
};

/** Ticks of the meter with blocks arriving at the given levels in between. */
void runBlocks (LEDBar& bar, FakeLevels& source, float left, float right, int ticks)
{
    for (int i = 0; i < ticks; ++i)
    {
        source.levels[0] = left;
        source.levels[1] = right;
        // The counter advances on each tick so the meter sees a fresh block. Without it, runBlocks
        // would look like stopped audio after a few ticks.
        ++source.counter;
        // Calling timerCallback directly steps the meter one tick at a time with no timer running.
        bar.timerCallback();
    }
}

/** Records what the component asks to have repainted instead of passing it on. */
struct RepaintSpy : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    // Requests for the whole bounds and requests for a rectangle are counted apart, so a test can
    // tell which kind the meter asks for.
    bool invalidateAll() override { ++wholeRepaints; return false; }
    bool invalidate (const juce::Rectangle<int>&) override { ++partRepaints; return false; }
    void releaseResources() override {}

    int total() const { return wholeRepaints + partRepaints; }
    int wholeRepaints = 0, partRepaints = 0;
};

constexpr float dark = 0.0f, lit = 1.0f;

/** Colours read back from an image come through premultiplied alpha: allow a step of rounding. */
::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    // Each of the four channels is compared on its own, so a hue shift cannot hide behind a
    // matching alpha.
    const int deltas[] = { actual.getAlpha() - expected.getAlpha(), actual.getRed() - expected.getRed(),
                           actual.getGreen() - expected.getGreen(), actual.getBlue() - expected.getBlue() };

    for (auto d : deltas)
        if (std::abs (d) > tolerance)
            return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);

    return ::testing::AssertionSuccess();
}
} // namespace

TEST (LEDBarLevels, SettledBrightnessPerLevel)
{
    struct Case { const char* name; float level; float expected[LEDBar::numLeds]; };
    const Case cases[] = {
        { "silence", -100.0f, { dark, dark, dark, dark, dark, dark, dark, dark, dark } },
        { "below the lowest LED: it has no partial glow", -50.5f, { dark, dark, dark, dark, dark, dark, dark, dark, dark } },
        { "on the lowest threshold", -50.0f, { lit, dark, dark, dark, dark, dark, dark, dark, dark } },
        { "just above a threshold: the next LED stays dark", -49.0f, { lit, dark, dark, dark, dark, dark, dark, dark, dark } },
        { "half way to -30", -35.0f, { lit, lit, 0.4743f, dark, dark, dark, dark, dark, dark } },
        { "1 dB below -12", -13.0f, { lit, lit, lit, lit, lit, 0.8540f, dark, dark, dark } },
        { "on the top threshold", -0.5f, { lit, lit, lit, lit, lit, lit, lit, lit, lit } },
        { "over full scale", 3.0f, { lit, lit, lit, lit, lit, lit, lit, lit, lit } },
        { "not a number", std::numeric_limits<float>::quiet_NaN(), { dark, dark, dark, dark, dark, dark, dark, dark, dark } },
        { "infinite", std::numeric_limits<float>::infinity(), { dark, dark, dark, dark, dark, dark, dark, dark, dark } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeLevels source;
        LEDBar bar (source);
        bar.setSize (40, 167);
        // 80 ticks are enough for the eased brightness to settle on its target. The right channel
        // stays at -100 throughout.
        runBlocks (bar, source, c.level, -100.0f, 80);

        for (int led = 0; led < LEDBar::numLeds; ++led)
        {
            SCOPED_TRACE (led);
            // The tolerance of 5e-4 is tight enough to pin partial glows such as 0.4743 at -35 dB
            // and 0.8540 at -13 dB.
            EXPECT_NEAR (bar.getBrightness (0, led), c.expected[led], 5.0e-4f);
            EXPECT_EQ (bar.getBrightness (1, led), 0.0f) << "the other channel is silent";
        }
    }
}

TEST (LEDBarLevels, LevelRisesAtOnceAndFallsByAFixedStepPerTick)
{
    FakeLevels source;
    LEDBar bar (source);

    struct Step { float input; float displayed; };
    // The level falls by 1.3125 dB per tick: -3 becomes -4.3125, then -5.625. An input of -5 is
    // above -5.625, so it is shown at once. Then -5.5 is within one step of -5 and is taken whole.
    // Last, -40 is far below, so the display falls one step from -5.5 to -6.8125.
    const Step steps[] = {
        { -20.0f, -20.0f }, { -3.0f, -3.0f },                 // rises at once
        { -100.0f, -4.3125f }, { -100.0f, -5.625f },          // falls 1.3125 dB per tick
        { -5.0f, -5.0f },                                     // a higher level catches it
        { -5.5f, -5.5f },                                     // a fall within the step is taken whole
        { -40.0f, -6.8125f },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.input);
        runBlocks (bar, source, step.input, step.input, 1);
        EXPECT_FLOAT_EQ (bar.getDisplayedLevelDb (0), step.displayed);
        EXPECT_FLOAT_EQ (bar.getDisplayedLevelDb (1), step.displayed);
    }
}

TEST (LEDBarLevels, BrightnessEasesUpFastAndDownSlowly)
{
    FakeLevels source;
    LEDBar bar (source);

    // Each tick closes 0.45 of the remaining gap to the target of 1: 0.45, then 0.45 + 0.55 × 0.45
    // = 0.6975, then 0.6975 + 0.3025 × 0.45 = 0.833625.
    const float rising[] = { 0.45f, 0.6975f, 0.833625f };

    for (auto expected : rising)
    {
        runBlocks (bar, source, 0.0f, 0.0f, 1);
        EXPECT_FLOAT_EQ (bar.getBrightness (0, 8), expected);
    }

    // After 40 more ticks the brightness must equal 1 exactly: once close enough, the easing snaps
    // onto its target.
    runBlocks (bar, source, 0.0f, 0.0f, 40);
    EXPECT_EQ (bar.getBrightness (0, 8), 1.0f) << "snaps onto its target";

    // Down to -1.3125 dB: the top LED falls towards its partial glow of 0.6988, by 0.15 of the way.
    runBlocks (bar, source, -100.0f, -100.0f, 1);
    // The LED falls 0.15 of the way from 1 to 0.6988: 1 - 0.15 × 0.3012 ≈ 0.9548. LED 7 stays
    // fully lit at -1.3125 dB.
    EXPECT_NEAR (bar.getBrightness (0, 8), 0.9548f, 1.0e-4f);
    EXPECT_EQ (bar.getBrightness (0, 7), 1.0f);
}

TEST (LEDBarLevels, StoppedAudioFallsToSilenceAfterSixTicks)
{
    FakeLevels source;
    LEDBar bar (source);
    bar.setSize (40, 167);
    // 50 ticks settle the display at -6 dB before the counter stops moving.
    runBlocks (bar, source, -6.0f, -6.0f, 50);

    // The counter stands still from here, the last level stays in the source.
    for (int tick = 1; tick <= 5; ++tick)
    {
        bar.timerCallback();
        EXPECT_EQ (bar.getDisplayedLevelDb (0), -6.0f) << "tick " << tick;
    }

    // On the sixth tick without a new block, both channels fall one step: -6 - 1.3125 = -7.3125.
    bar.timerCallback();
    EXPECT_FLOAT_EQ (bar.getDisplayedLevelDb (0), -7.3125f);
    EXPECT_FLOAT_EQ (bar.getDisplayedLevelDb (1), -7.3125f);

    int ticks = 1;

    // This counts ticks until the display drops below the lowest LED's -50 dB. The cap of 100
    // stops the loop if the display never falls.
    while (bar.getDisplayedLevelDb (0) >= -50.0f && ticks < 100)
    {
        bar.timerCallback();
        ++ticks;
    }

    // 44 / 1.3125 = 33.5, so it takes 34 ticks to go below -50.
    EXPECT_EQ (ticks, 34) << "(50 - 6) / 1.3125 ticks to fall below the lowest LED";

    // The extra 60 ticks let the eased brightness reach exactly zero.
    for (int i = 0; i < 60; ++i)
        bar.timerCallback();

    for (int ch = 0; ch < 2; ++ch)
        for (int led = 0; led < LEDBar::numLeds; ++led)
            EXPECT_EQ (bar.getBrightness (ch, led), 0.0f) << ch << "/" << led;

    // Blocks arriving again light it at once.
    runBlocks (bar, source, -6.0f, -6.0f, 1);
    // The level jumps straight back without easing, even after the meter went silent.
    EXPECT_EQ (bar.getDisplayedLevelDb (0), -6.0f);
}

TEST (LEDBarLevels, OneOutputChannelLightsBothColumns)
{
    FakeLevels source;
    // With only one output channel, the right column mirrors the left.
    source.channels = 1;
    LEDBar bar (source);
    // The stale 0 dB in the second slot is ignored while the source reports one channel.
    runBlocks (bar, source, -13.0f, 0.0f, 3); // the second channel's field holds a stale value
    EXPECT_EQ (bar.getDisplayedLevelDb (1), -13.0f);

    for (int led = 0; led < LEDBar::numLeds; ++led)
        EXPECT_EQ (bar.getBrightness (1, led), bar.getBrightness (0, led)) << led;

    // With two channels again, the right column reads its own slot straight away.
    source.channels = 2;
    runBlocks (bar, source, -13.0f, 0.0f, 1);
    EXPECT_EQ (bar.getDisplayedLevelDb (1), 0.0f);
}

TEST (LEDBarLevels, ResizeClearsTheDisplay)
{
    FakeLevels source;
    LEDBar bar (source);
    bar.setSize (40, 167);
    runBlocks (bar, source, 0.0f, 0.0f, 10);
    // This ASSERT makes sure the checks after the resize show a reset, not a meter that was never
    // lit.
    ASSERT_GT (bar.getBrightness (0, 0), 0.5f);

    bar.setSize (40, 84);
    EXPECT_EQ (bar.getDisplayedLevelDb (0), -100.0f);
    EXPECT_EQ (bar.getBrightness (0, 0), 0.0f);
    EXPECT_EQ (bar.getBrightness (1, 8), 0.0f);
}

//==============================================================================
TEST (LEDBarLayout, ColumnsFillTheHeightUpTo17PixelLEDs)
{
    // At height 167 the column fits exactly: 2 insets + 9 × 17 + 8 × 1.5 = 167. At height 84
    // everything scales by 82 / 165. At height 300 the size stays at 17 and the column is centred:
    // (298 - 165) / 2 + 1 = 67.5.
    struct Case { int width, height; float led, gap, top; };
    const Case cases[] = {
        { 40, 167, 17.0f, 1.5f, 1.0f },                            // exactly fits between the insets
        { 40, 84, 17.0f * 82.0f / 165.0f, 1.5f * 82.0f / 165.0f, 1.0f },
        { 40, 300, 17.0f, 1.5f, (298.0f - 165.0f) / 2.0f + 1.0f }, // no larger: centred instead
        { 60, 167, 17.0f, 1.5f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        FakeLevels source;
        LEDBar bar (source);
        bar.setSize (c.width, c.height);
        const float pitch = c.led + c.gap;

        for (int led = 0; led < LEDBar::numLeds; ++led)
        {
            SCOPED_TRACE (led);
            const auto left = bar.getSegment (0, led);
            const auto right = bar.getSegment (1, led);
            EXPECT_NEAR (left.getWidth(), c.led, 1.0e-4f);
            EXPECT_NEAR (left.getHeight(), c.led, 1.0e-4f);
            // LED 0 sits at the bottom, so LED 8 has the smallest y.
            EXPECT_NEAR (left.getY(), c.top + (float) (8 - led) * pitch, 1.0e-3f) << "LED 0 at the bottom";
            EXPECT_EQ (right.getY(), left.getY());
            EXPECT_NEAR (right.getX() - left.getRight(), c.gap, 1.0e-4f);
            // The pair is centred within the 1-pixel inset.
            EXPECT_NEAR (left.getX() - 1.0f, (float) (c.width - 1) - right.getRight(), 1.0e-4f);
        }

        // Only fitted or shrunk columns reach both insets. A taller bar leaves space above and
        // below.
        if (c.height <= 167)
        {
            EXPECT_NEAR (bar.getSegment (0, 8).getY(), 1.0f, 1.0e-4f);
            EXPECT_NEAR (bar.getSegment (0, 0).getBottom(), (float) c.height - 1.0f, 1.0e-3f);
        }
    }
}

//==============================================================================
TEST (LEDBarPainting, LitAndUnlitColoursOnScreen)
{
    FakeLevels source;
    LEDBar bar (source);
    bar.setSize (40, 167);

    // Each segment's centre is rounded to a pixel so a sample never lands on an anti-aliased edge.
    const auto centreOf = [&bar] (int ch, int led) { return bar.getSegment (ch, led).getCentre().toInt(); };

    {
        const auto image = renderComponent (bar);
        const auto unlit = juce::Colour (0xe64c4c4c);

        for (int led = 0; led < LEDBar::numLeds; ++led)
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto p = centreOf (ch, led);
                EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), unlit)) << ch << "/" << led;
            }

        // 0.75 below LED 4's bottom is the middle of the 1.5-pixel gap.
        const auto gap = bar.getSegment (0, 4).getBottom() + 0.75f;
        EXPECT_EQ (image.getPixelAt (centreOf (0, 4).x, (int) gap).getAlpha(), 0) << "between two LEDs";
        EXPECT_EQ (image.getPixelAt (0, 80).getAlpha(), 0) << "in the inset";
    }

    // The left channel at 0 dB lights every LED, and the right channel at -35 dB shows a partial
    // glow.
    runBlocks (bar, source, 0.0f, -35.0f, 80);
    const auto image = renderComponent (bar);

    const juce::uint32 expectedLeft[] = { 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff,
                                          0xfff15a29, 0xfff15a29, 0xfff15a29, 0xffbe1e2d };

    for (int led = 0; led < LEDBar::numLeds; ++led)
    {
        const auto p = centreOf (0, led);
        // Exact equality holds because lit LEDs are opaque, so premultiplied rounding cannot
        // change them.
        EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colour (expectedLeft[led])) << led;
    }

    // The right channel at -35 dB: two white LEDs, the third white at 0.4743 over the unlit grey.
    const auto partial = image.getPixelAt (centreOf (1, 2).x, centreOf (1, 2).y);
    // The expected partial colour is the unlit colour overlaid with white at the -35 dB glow of
    // 0.4743 from the brightness test.
    const auto expectedPartial = juce::Colour (0xe64c4c4c).overlaidWith (juce::Colours::white.withAlpha (0.4743f));
    EXPECT_TRUE (near (partial, expectedPartial));
    EXPECT_EQ (image.getPixelAt (centreOf (1, 1).x, centreOf (1, 1).y), juce::Colours::white);
    EXPECT_TRUE (near (image.getPixelAt (centreOf (1, 3).x, centreOf (1, 3).y), juce::Colour (0xe64c4c4c)));
}

TEST (LEDBarPainting, RepaintsOnlyWhenWhatItShowsChanged)
{
    FakeLevels source;
    LEDBar bar (source);
    bar.setSize (40, 167);
    bar.setVisible (true);
    auto* spy = new RepaintSpy();
    // After this call the spy is reached only through the raw pointer and is never deleted here.
    bar.setCachedComponentImage (spy); // the component owns it
    // The counts are zeroed so that only repaints caused by the ticks below are counted.
    spy->wholeRepaints = spy->partRepaints = 0;

    runBlocks (bar, source, -100.0f, -100.0f, 30);
    // The counter stays still on this tick, and the display is already silent.
    bar.timerCallback();                           // no blocks at all
    EXPECT_EQ (spy->total(), 0) << "silence repaints nothing";

    runBlocks (bar, source, -6.0f, -100.0f, 1);
    // One new level asks for exactly one repaint of the whole bounds.
    EXPECT_EQ (spy->wholeRepaints, 1);
    EXPECT_EQ (spy->partRepaints, 0) << "always its own bounds";

    // 40 ticks let the easing settle; after that, 30 steady ticks must ask for nothing.
    runBlocks (bar, source, -6.0f, -100.0f, 40);
    const int afterSettling = spy->total();
    runBlocks (bar, source, -6.0f, -100.0f, 30);
    EXPECT_EQ (spy->total(), afterSettling) << "a steady level repaints nothing once settled";

    // The audio stops: the meter falls and fades, then goes quiet again.
    for (int i = 0; i < 120; ++i)
        bar.timerCallback();

    const int afterFading = spy->total();
    // Falling and fading must have caused repaints. Once it is dark, 30 more ticks must add none.
    EXPECT_GT (afterFading, afterSettling);

    for (int i = 0; i < 30; ++i)
        bar.timerCallback();

    EXPECT_EQ (spy->total(), afterFading);
}
