/*
 * Shows a click-through patch whose component alpha is animated on a 16 ms timer. fadeIn, fadeOut
 * and flash set the mode, the durations and the target, then start a rising or falling phase. Each
 * tick moves the alpha along that phase and either chains the next phase or stops. Paint draws
 * either a flat fill or a shadow panel.
 */
#include "EphemeralOverlay.h"

#include "ShadowPanel.h"

EphemeralOverlay::EphemeralOverlay()
{
    // Clicks and hovers pass through to the component underneath.
    setInterceptsMouseClicks (false, false);
    setVisible (false);
    setAlpha (0.0f);
}

EphemeralOverlay::~EphemeralOverlay()
{
    stopTimer();
}

void EphemeralOverlay::setRoundedCorners (bool topLeft, bool topRight, bool bottomLeft, bool bottomRight)
{
    roundTopLeft = topLeft;
    roundTopRight = topRight;
    roundBottomLeft = bottomLeft;
    roundBottomRight = bottomRight;
    repaint();
}

void EphemeralOverlay::setCornerSize (float newCornerSize)
{
    cornerSize = newCornerSize;
    repaint();
}

void EphemeralOverlay::setOverlayColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

void EphemeralOverlay::setShadowPanelMode (bool shouldPaintAsPanel)
{
    shadowPanelMode = shouldPaintAsPanel;
    repaint();
}

void EphemeralOverlay::startPhase (Phase newPhase, float fromAlpha)
{
    phase = newPhase;
    startAlpha = fromAlpha;
    elapsedTicks = 0;
}

void EphemeralOverlay::fadeIn (float newTargetAlpha)
{
    const float target = juce::jlimit (0.0f, 1.0f, newTargetAlpha);

    // The editor asks for the same dimming on every refresh; that must not restart it.
    if (isVisible() && mode == Mode::fadeIn && targetAlpha == target)
        return;

    mode = Mode::fadeIn;
    riseTimeMs = 250;
    targetAlpha = target;
    // Starting from the current alpha lets a fade-in that interrupts a fade-out carry on from
    // where the fade-out left off, without a jump.
    startPhase (Phase::rising, getAlpha());

    setVisible (true);
    toFront (false);
    startTimer (tickIntervalMs);
}

void EphemeralOverlay::fadeOut()
{
    fallTimeMs = 250;
    startAlpha = getAlpha();

    // Alphas up to 0.001 count as already gone, so the overlay is hidden at once instead of
    // running a 250 ms fade that nothing would show.
    if (! isVisible() || getAlpha() <= 0.001f)
    {
        stopTimer();
        setAlpha (0.0f);
        setVisible (false);
        return;
    }

    mode = Mode::fadeOut;
    startPhase (Phase::falling, startAlpha);
    startTimer (tickIntervalMs);
}

void EphemeralOverlay::flash (int riseMs, int fallMs, float peakAlpha, int newRepeats)
{
    mode = Mode::pulse;
    riseTimeMs = riseMs;
    fallTimeMs = fallMs;
    targetAlpha = peakAlpha;
    repeats = newRepeats;
    // A pulse always restarts from 0, whatever alpha a running fade had reached.
    startPhase (Phase::rising, 0.0f);

    setAlpha (0.0f);
    setVisible (true);
    toFront (false);
    startTimer (tickIntervalMs);
}

double EphemeralOverlay::phaseProgress (int durationMs) const noexcept
{
    // elapsed / duration with elapsed = ticks / 60 s, in whole numbers so that a phase ends on
    // exactly the tick its duration names.
    const double ticksMs = (double) elapsedTicks * 1000.0;
    // jmax guards a 0 ms duration against division by zero; such a phase completes on the first
    // tick. For 250 ms, tick 5 gives 5000 / 15000 = 0.33.
    const double durationTicksMs = (double) ticksPerSecond * juce::jmax (durationMs, 1);
    return juce::jlimit (0.0, 1.0, ticksMs / durationTicksMs);
}

bool EphemeralOverlay::phaseComplete (int durationMs) const noexcept
{
    // For 250 ms the phase ends once ticks * 1000 reaches 60 * 250 = 15000, which is tick 15. The
    // 64-bit products cannot overflow.
    return (juce::int64) elapsedTicks * 1000 >= (juce::int64) ticksPerSecond * juce::jmax (durationMs, 1);
}

void EphemeralOverlay::timerCallback()
{
    ++elapsedTicks;

    if (phase == Phase::rising)
    {
        const auto p = (float) phaseProgress (riseTimeMs);
        setAlpha (startAlpha + (targetAlpha - startAlpha) * p);

        if (phaseComplete (riseTimeMs))
        {
            // A pulse falls from its peak at once, while a fade-in stops and stays visible at its
            // target.
            if (mode == Mode::pulse)
                startPhase (Phase::falling, targetAlpha);
            else
                stopTimer();
        }

        // setAlpha repaints when the visible alpha changes; nothing else changes on screen.
        return;
    }

    const auto p = (float) phaseProgress (fallTimeMs);
    // The fall is linear from startAlpha down to 0.
    setAlpha ((1.0f - p) * startAlpha);

    if (phaseComplete (fallTimeMs))
    {
        // The count drops on every completed fall, so repeats of 0 or 1 give a single pulse. A
        // fade-out also decrements it but always hides, because its mode is not pulse.
        --repeats;

        if (mode == Mode::pulse && repeats > 0)
        {
            startPhase (Phase::rising, 0.0f);
            setAlpha (0.0f);
        }
        else
        {
            stopTimer();
            setVisible (false);
        }
    }
}

bool EphemeralOverlay::hasRoundedCorners() const noexcept
{
    return cornerSize > 0.0f && (roundTopLeft || roundTopRight || roundBottomLeft || roundBottomRight);
}

void EphemeralOverlay::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    // The shadow panel needs a positive corner size and all four corners rounded. Any other
    // combination falls through to the flat fill.
    if (shadowPanelMode && cornerSize > 0.0f && roundTopLeft && roundTopRight && roundBottomLeft && roundBottomRight)
    {
        auto style = getDefaultShadowPanelStyle();
        style.cornerSize = cornerSize;
        drawShadowPanel (g, bounds, style, *shadowImages);
        return;
    }

    g.setColour (colour);

    if (hasRoundedCorners())
    {
        juce::Path shape;
        // The corner flags pick which corners are rounded, and the others stay square.
        shape.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), cornerSize,
                                   cornerSize, roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight);
        g.fillPath (shape);
    }
    else
    {
        g.fillRect (bounds);
    }
}
