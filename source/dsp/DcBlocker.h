#pragma once

#include "StereoBiquad.h"

/** A 10 Hz second-order high-pass that removes DC from up to two channels.

    Like every biquad of the chain it computes in double precision. Its pole pair sits so close to
    DC that single-precision coefficients and state would add rounding noise that follows the
    signal (about -70 dB at 48 kHz, -44 dB at 192 kHz) and, at the highest rates, could round the
    poles onto the unit circle. */
class DcBlocker
{
public:
    DcBlocker() = default;

    static constexpr double cutoffHz = 10.0;
    static constexpr double q = 0.707;

    /** Makes the coefficients (allocates) and clears the state. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears the filter state; no allocation. */
    void reset() noexcept;

    /** Audio thread: filters up to two channels in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Audio thread: runs another pair and then the blocker over up to two channels in place, in
        one pass, the signal handed from one to the other in double precision. */
    void processAfter (StereoBiquad& before, float* const* channels, int numChannels, int numSamples) noexcept;

private:
    StereoBiquad filters;
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DcBlocker)
};
