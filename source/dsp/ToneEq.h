#pragma once

#include "StereoBiquad.h"

/** The tone EQ's filters of one pass: a pair per role. */
struct ToneFilters
{
    StereoBiquad lowShelf, highShelf, peak;
};

// The tilt EQ. It only ever boosts: below the neutral tilt of 50 a low shelf at 100 Hz rises to
// +24 dB, above it a high shelf at 3 kHz rises to +12 dB together with a +7.5 dB presence peak at
// 1.5 kHz. The coefficient objects are shared by both passes and both channels.
class ToneEq
{
public:
    static constexpr float neutralTilt = 50.0f;

    static BiquadArray lowShelf (double sampleRate, float tilt) noexcept;
    static BiquadArray highShelf (double sampleRate, float tilt) noexcept;
    static BiquadArray peak (double sampleRate, float tilt) noexcept;

    /** Makes the coefficient objects with flat (neutral) settings. Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Rewrites the shared coefficients for a tilt, in place. */
    void update (double sampleRate, float tilt) noexcept;

    /** Points a pass's filters at the shared coefficients and clears them. */
    void attach (ToneFilters& filters) const;

    static void reset (ToneFilters& filters) noexcept;

    static void process (ToneFilters& filters, float* const* channels, int numChannels, int numSamples) noexcept;

    const BiquadCoefficients& getLowShelf() const noexcept { return *lowShelfCoefficients; }
    const BiquadCoefficients& getHighShelf() const noexcept { return *highShelfCoefficients; }
    const BiquadCoefficients& getPeak() const noexcept { return *peakCoefficients; }

private:
    BiquadCoefficients::Ptr lowShelfCoefficients, highShelfCoefficients, peakCoefficients;
};
