#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

// Helpers shared by every stage that runs biquads: a filter per chain channel, coefficient
// objects that are made once in prepare and afterwards only rewritten in place.

using FilterPair = std::array<juce::dsp::IIR::Filter<float>, 2>;
using BiquadCoefficients = juce::dsp::IIR::Coefficients<float>;

/** b0, b1, b2, a0, a1, a2, as juce::dsp::IIR::ArrayCoefficients makes them. */
using BiquadArray = std::array<float, 6>;

/** Keeps a corner or centre frequency at 0.45 x the sample rate at most: a biquad designed
    at or beyond Nyquist is unstable or meaningless, which low host rates would otherwise cause. */
float limitBelowNyquist (float frequency, double sampleRate) noexcept;

/** A new coefficient object for a biquad. Allocates: prepare only. */
BiquadCoefficients::Ptr makeBiquad (const BiquadArray& values);

/** Rewrites an existing biquad coefficient object in place, normalised by a0. No allocation,
    so it is safe on the audio thread; every filter sharing the object uses the new values from
    its next sample on, with its state untouched. */
void assignBiquad (BiquadCoefficients& target, const BiquadArray& values) noexcept;

/** Points both filters of a pair at one shared coefficient object and clears their state. */
void attachFilterPair (FilterPair& pair, const BiquadCoefficients::Ptr& coefficients);

/** Clears the state of both filters; no allocation once the pair has been attached. */
void resetFilterPair (FilterPair& pair) noexcept;

/** Filters each chain channel in place with its own filter of the pair, then snaps state values
    of magnitude 1e-8 or less to zero so that decaying tails never reach denormal range. */
void processFilterPair (float* const* channels, int numChannels, int numSamples, FilterPair& pair) noexcept;
