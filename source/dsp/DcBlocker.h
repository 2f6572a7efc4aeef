#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

/** A 10 Hz second-order high-pass that removes DC from up to two channels.

    It always runs in double precision. The pole pair sits so close to DC that single-precision
    coefficients and state add rounding noise that follows the signal (about -70 dB at 48 kHz,
    -44 dB at 192 kHz) and, at the highest rates, can round the poles onto the unit circle. */
class DcBlocker
{
public:
    DcBlocker() = default;

    static constexpr double cutoffHz = 10.0;
    static constexpr double q = 0.707;

    /** Makes the coefficients (allocates) and clears the state. */
    void prepare (double sampleRate);

    /** Clears the filter state; no allocation. */
    void reset() noexcept;

    /** Audio thread: filters up to two channels in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    std::array<juce::dsp::IIR::Filter<double>, 2> filters;
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DcBlocker)
};
