#pragma once

#include "ShadowPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A click-through, rounded, translucent patch laid over another component to flash or dim it
    for a moment. Its opacity is the component alpha; the fill colour keeps an alpha of its own
    on top of that.

    Animations count timer ticks of 1/60 s rather than reading a clock, so a late tick still
    moves them on by one step and they always take the same number of frames. */
class EphemeralOverlay : public juce::Component,
                         public juce::Timer
{
public:
    EphemeralOverlay();
    ~EphemeralOverlay() override;

    void setRoundedCorners (bool topLeft, bool topRight, bool bottomLeft, bool bottomRight);
    void setCornerSize (float newCornerSize);
    void setOverlayColour (juce::Colour newColour);
    /** Paints as a standard shadow panel (with this overlay's corner size) instead of a flat fill;
        only when the corner size is above 0 and all four corners are rounded. */
    void setShadowPanelMode (bool shouldPaintAsPanel);

    /** Fades to the alpha (clamped to 0..1) over 250 ms from the current alpha, and stays visible.
        Asking again for the target it is already fading in to changes nothing. */
    void fadeIn (float targetAlpha);

    /** Fades out over 250 ms from the current alpha and hides; hides at once when there is
        nothing to fade. */
    void fadeOut();

    /** Rises from 0 to the peak alpha, falls back to 0 and hides. repeats 2 or more runs that many
        pulses; 0 and 1 run one. */
    void flash (int riseMs, int fallMs, float peakAlpha, int repeats);

    float getCornerSize() const noexcept { return cornerSize; }
    juce::Colour getOverlayColour() const noexcept { return colour; }

    void paint (juce::Graphics& g) override;

    /** One animation step; the timer calls it every 16 ms. */
    void timerCallback() override;

private:
    enum class Mode { pulse, fadeIn, fadeOut };
    enum class Phase { rising, falling };

    static constexpr int tickIntervalMs = 16;
    static constexpr int ticksPerSecond = 60;

    void startPhase (Phase newPhase, float fromAlpha);
    bool phaseComplete (int durationMs) const noexcept;
    double phaseProgress (int durationMs) const noexcept;
    bool hasRoundedCorners() const noexcept;

    Mode mode = Mode::pulse;
    int riseTimeMs = 50;
    int fallTimeMs = 300;
    float targetAlpha = 0.2f;
    float startAlpha = 0.0f;
    int elapsedTicks = 0;    // ticks of 1/60 s in the running phase
    Phase phase = Phase::rising;
    int repeats = 0;
    float cornerSize = 12.0f;
    bool roundTopLeft = true, roundTopRight = true, roundBottomLeft = true, roundBottomRight = true;
    bool shadowPanelMode = false;
    juce::Colour colour { 0x33ffffff };
    SharedShadowImageCache shadowImages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EphemeralOverlay)
};
