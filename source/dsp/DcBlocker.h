#pragma once

#include "FilterPair.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

/** A 10 Hz second-order high-pass that removes DC from up to two channels.

    At high sample rates the single-precision coefficients of a pole pair this close to DC can
    round onto or outside the unit circle. prepare tests the actual float coefficients and, where
    they fail, runs the filter in double precision instead. */
class DcBlocker
{
public:
    DcBlocker() = default;

    static constexpr float cutoffHz = 10.0f;
    static constexpr float q = 0.707f;

    /** Stability of a biquad with normalised feedback coefficients a1, a2 (the stability
        triangle). */
    static bool isStable (double a1, double a2) noexcept;

    /** Makes the coefficients (allocates), picks the precision and clears the state. */
    void prepare (double sampleRate);

    /** Clears the filter state; no allocation. */
    void reset() noexcept;

    /** Audio thread: filters up to two channels in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    bool usesDoublePrecision() const noexcept { return useDouble; }

    /** The single-precision filter while it is the one in use, else nullptr; for callers that
        run it in a cascade with other biquads. */
    FilterPair* getSinglePrecisionFilter() noexcept { return prepared && ! useDouble ? &singleFilter : nullptr; }

private:
    FilterPair singleFilter;
    std::array<juce::dsp::IIR::Filter<double>, 2> doubleFilters;
    bool useDouble = false;
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DcBlocker)
};
