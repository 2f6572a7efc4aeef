#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

// Biquads of the chain: one filter per chain channel, coefficient objects that are made once in
// prepare, shared by every filter of a role and afterwards only rewritten in place.

using BiquadCoefficients = juce::dsp::IIR::Coefficients<float>;

/** b0, b1, b2, a0, a1, a2, as juce::dsp::IIR::ArrayCoefficients makes them. */
using BiquadArray = std::array<float, 6>;

/** A biquad per chain channel on one shared coefficient object: transposed direct form II with
    the arithmetic of juce::dsp::IIR::Filter. Both channels run in one loop, so the two
    recursions overlap instead of waiting on each other. */
class FilterPair
{
public:
    /** Points the pair at a coefficient object and clears its state. */
    void attach (const BiquadCoefficients::Ptr& sharedCoefficients) noexcept;

    const BiquadCoefficients::Ptr& getCoefficients() const noexcept { return coefficients; }

    void reset() noexcept;

    /** Filters the chain channels (one or two) in place. State values of magnitude 1e-8 or less
        are snapped to zero at the end, so decaying tails never reach denormal range. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** One sample of one channel. */
    float processSample (int channel, float x) noexcept;

    void snapToZero() noexcept;

private:
    BiquadCoefficients::Ptr coefficients;
    std::array<float, 2> state1 {}, state2 {};
};

/** Keeps a corner or centre frequency at 0.45 x the sample rate at most: a biquad designed
    at or beyond Nyquist is unstable or meaningless, which low host rates would otherwise cause. */
float limitBelowNyquist (float frequency, double sampleRate) noexcept;

/** A new coefficient object for a biquad. Allocates: prepare only. */
BiquadCoefficients::Ptr makeBiquad (const BiquadArray& values);

/** Rewrites an existing biquad coefficient object in place, normalised by a0. No allocation,
    so it is safe on the audio thread; every filter sharing the object uses the new values from
    its next sample on, with its state untouched. */
void assignBiquad (BiquadCoefficients& target, const BiquadArray& values) noexcept;

/** Runs the chain channels through the pair and snaps tiny state to zero. */
void processFilterPair (float* const* channels, int numChannels, int numSamples, FilterPair& pair) noexcept;
