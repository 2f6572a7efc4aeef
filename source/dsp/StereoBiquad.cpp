/*
 * Keeps per-channel transposed direct form II state on a shared coefficient object and builds or
 * rewrites those objects; block processing runs as a one-filter cascade, and each block ends by
 * flushing near-zero state.
 */
#include "StereoBiquad.h"

namespace
{
constexpr double snapThreshold = 1.0e-8;

void snap (double& value) noexcept
{
    // The negated test also sends a NaN state to zero, since both comparisons fail for NaN.
    if (! (value < -snapThreshold || value > snapThreshold))
        value = 0.0;
}
} // namespace

void StereoBiquad::attach (const BiquadCoefficients::Ptr& sharedCoefficients) noexcept
{
    coefficients = sharedCoefficients;
    reset();
}

void StereoBiquad::reset() noexcept
{
    state1 = {};
    state2 = {};
}

void StereoBiquad::snapToZero() noexcept
{
    for (auto* value : { &state1[0], &state1[1], &state2[0], &state2[1] })
        snap (*value);
}

double StereoBiquad::processSample (int channel, double x) noexcept
{
    const auto* c = coefficients->getRawCoefficients();
    const auto ch = (size_t) channel;
    // Coefficients are stored normalised by a0: c[0] to c[2] are b0 to b2, c[3] and c[4] are a1
    // and a2.
    const auto y = x * c[0] + state1[ch];
    state1[ch] = x * c[1] - y * c[3] + state2[ch];
    state2[ch] = x * c[2] - y * c[4];
    return y;
}

void StereoBiquad::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    processCascade<1> ({ this }, channels, numChannels, numSamples);
}

float limitBelowNyquist (float frequency, double sampleRate) noexcept
{
    return juce::jmin (frequency, (float) (0.45 * sampleRate));
}

BiquadCoefficients::Ptr makeBiquad (const BiquadArray& values)
{
    return new BiquadCoefficients (values);
}

void assignBiquad (BiquadCoefficients& target, const BiquadArray& values) noexcept
{
    // A biquad stores five values: b0, b1, b2, a1, a2, each divided by a0.
    jassert (target.coefficients.size() == 5);

    if (target.coefficients.size() != 5)
        return;

    const auto a0 = values[3];
    // A zero a0 makes every stored coefficient zero instead of dividing by zero.
    const auto a0Inverse = a0 != 0.0 ? 1.0 / a0 : 0.0;
    auto* raw = target.getRawCoefficients();

    raw[0] = values[0] * a0Inverse;
    raw[1] = values[1] * a0Inverse;
    raw[2] = values[2] * a0Inverse;
    raw[3] = values[4] * a0Inverse;
    raw[4] = values[5] * a0Inverse;
}
