/*
 * Drives a two-column LED meter from a LevelSource polled every tick. Each tick reads both channel
 * levels, forces silence once the block counter has stood still too long, and lets the displayed
 * level fall only gradually. It then turns that level into a target brightness per LED and eases
 * the stored brightness toward it. layoutSegments places the squares from the component size, and
 * paint draws each square unlit and then overlays its lit colour at the stored brightness.
 */
#include "LEDBar.h"

#include <cmath>

namespace
{
constexpr float silenceDb = -100.0f;
constexpr float ledSize = 17.0f;
constexpr float ledGap = 1.5f;
// layoutSegments divides the available height by this unscaled column height, so the column
// shrinks to fit a short component but never grows past 17 px LEDs.
constexpr float columnHeight = LEDBar::numLeds * ledSize + (LEDBar::numLeds - 1) * ledGap; // 165
} // namespace

LEDBar::LEDBar (const LevelSource& levelSource)
    : source (levelSource)
{
    // Syncing lastBlockCount before the timer starts keeps the first tick from treating the
    // counter's current value as fresh audio.
    resetLevels();
    startTimer (tickMs);
}

LEDBar::~LEDBar()
{
    stopTimer();
}

juce::Colour LEDBar::ledColour (int led)
{
    static const auto low = juce::Colour::fromString ("FFFFFFFF");
    static const auto mid = juce::Colour::fromString ("FFF15A29");
    static const auto top = juce::Colour::fromString ("FFBE1E2D");
    // LEDs 0 to 4 take the low colour, 5 to 7 the mid colour, and LED 8, the top one, the top
    // colour.
    return led == numLeds - 1 ? top : (led < 5 ? low : mid);
}

juce::Colour LEDBar::unlitColour()
{
    static const auto unlit = juce::Colour::fromString ("FF4C4C4C").withAlpha ((juce::uint8) 0xE6);
    return unlit;
}

void LEDBar::resized()
{
    layoutSegments();
    // A resize also drops the displayed levels and brightness to silence, so the meter restarts
    // dark at its new size.
    resetLevels();
    repaint();
}

void LEDBar::layoutSegments()
{
    const auto width = (float) getWidth();
    const auto avail = juce::jmax ((float) getHeight() - 2.0f, 0.0f);
    // With a height of 100 the available height is 98 and the scale is 98 / 165 ≈ 0.59, giving
    // LEDs about 10.1 px; at 200 the scale is capped at 1 and the column is centred with y0 = (198
    // - 165) / 2 + 1 = 17.5.
    const auto scale = juce::jmin (avail / columnHeight, 1.0f);
    const auto led = ledSize * scale;
    const auto gap = ledGap * scale;
    const auto pitch = led + gap;

    // The two columns and their gap are centred inside a 1 px margin; for a width of 40, x0 = (38
    // - 35.5) / 2 + 1 = 2.25.
    const auto x0 = (juce::jmax (width - 2.0f, 0.0f) - (2.0f * led + gap)) / 2.0f + 1.0f;
    const auto x1 = x0 + led + gap;
    const auto y0 = (avail - (numLeds * led + (numLeds - 1) * gap)) / 2.0f + 1.0f;

    for (int i = 0; i < numLeds; ++i)
    {
        // The row index is flipped so LED 0 sits at the bottom.
        const auto y = y0 + (float) (numLeds - 1 - i) * pitch;
        segments[0][(size_t) i] = { x0, y, led, led };
        segments[1][(size_t) i] = { x1, y, led, led };
    }

    layoutValid = true;
}

void LEDBar::resetLevels()
{
    levelDb = { silenceDb, silenceDb };

    for (auto& column : brightness)
        column.fill (0.0f);

    lastBlockCount = source.blockCounter();
    staleTicks = 0;
}

void LEDBar::timerCallback()
{
    float levels[2];
    levels[0] = source.levelDb (0);
    levels[1] = source.numOutputChannels() > 1 ? source.levelDb (1) : levels[0];
    const int count = source.blockCounter();

    if (count == lastBlockCount)
    {
        // The counter check runs after the levels are read, so the sixth tick without a new block
        // (staleTicks 6 > 5) replaces both levels with silence.
        if (++staleTicks > staleTicksBeforeSilence)
            levels[0] = levels[1] = silenceDb;
    }
    else
    {
        lastBlockCount = count;
        staleTicks = 0;
    }

    for (size_t ch = 0; ch < 2; ++ch)
    {
        // A NaN or infinite level from the source counts as silence.
        auto v = std::isfinite (levels[ch]) ? levels[ch] : silenceDb;

        // Rises are taken at once; a fall from -10 dB to -20 dB takes 8 ticks at 1.3125 dB each.
        if (v < levelDb[ch])
            v = juce::jmax (levelDb[ch] - releaseDbPerTick, v);

        levelDb[ch] = v;
    }

    const bool leftChanged = updateChannel (levelDb[0], brightness[0]);
    const bool rightChanged = updateChannel (levelDb[1], brightness[1]);

    if (leftChanged || rightChanged)
        repaint();
}

bool LEDBar::updateChannel (float level, Column& b)
{
    bool changed = false;

    for (int k = 0; k < numLeds; ++k)
    {
        const auto t = thresholds[k];
        float target = 0.0f;

        // Only one LED can glow partly: the first one whose threshold is above the level. LED 0
        // never glows partly, because it has no lower threshold to measure from.
        if (level >= t)
            target = 1.0f;
        else if (k > 0 && level > thresholds[k - 1])
        {
            const auto below = thresholds[k - 1];
            const auto p = juce::jlimit (0.0f, 1.0f, (level - below) / juce::jmax (t - below, 0.001f));
            // At -35 dB, LED 2 gives p = (-35 + 40) / 10 = 0.5 and s = 0.5, so its target is (0.5
            // - 0.08) / 0.92 * 0.82 + 0.1 ≈ 0.47.
            const auto s = (3.0f - 2.0f * p) * p * p;

            if (s >= glowFloor)
                target = juce::jlimit (0.0f, glowMax, (s - glowFloor) / (1.0f - glowFloor) * (glowMax - glowMin) + glowMin);
        }

        const auto old = b[(size_t) k];
        // Easing toward 1 from 0 gives 0.45 after one tick and 0.70 after two. Falls use the
        // slower 0.15 coefficient.
        auto next = old + (target - old) * (target > old ? riseCoef : fallCoef);

        if (std::abs (next - target) < snapDistance)
            next = target;

        next = juce::jlimit (0.0f, 1.0f, next);
        b[(size_t) k] = next;

        // A change of 0.003 or less does not count as visible, so a settled meter stops
        // repainting.
        if (std::abs (next - old) > repaintDistance)
            changed = true;
    }

    return changed;
}

void LEDBar::paint (juce::Graphics& g)
{
    if (! layoutValid)
        layoutSegments();

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    for (int i = 0; i < numLeds; ++i)
    {
        const auto colour = ledColour (i);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const auto& square = segments[ch][(size_t) i];
            // Each square is inset by 0.08 px on every side.
            const juce::Rectangle<float> r (square.getX() + 0.08f, square.getY() + 0.08f,
                                            juce::jmax (square.getWidth() - 0.16f, 0.0f),
                                            juce::jmax (square.getHeight() - 0.16f, 0.0f));
            g.setColour (unlitColour());
            g.fillRect (r);

            const auto v = juce::jlimit (0.0f, 1.0f, brightness[ch][(size_t) i]);

            // The lit colour is drawn over the unlit fill with alpha v, so a half-bright LED
            // blends the two colours.
            if (v > 0.001f)
            {
                g.setColour (colour.withAlpha (v));
                g.fillRect (r);
            }
        }
    }
}
