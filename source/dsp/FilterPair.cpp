/*
 * Runs transposed direct form II biquads on one or two channels, all reading one shared five-value
 * coefficient object, and fills such objects from six-value designs by dividing through by a0.
 * Each channel keeps two state values. process copies them into locals for the block, writes them
 * back and then snaps near-zero state to zero. attach must supply a coefficient object before any
 * processing, since every processing call reads through that pointer.
 */
#include "FilterPair.h"

namespace
{
constexpr float snapThreshold = 1.0e-8f;

void snap (float& value) noexcept
{
    // Written as a negated range test so that NaN is also zeroed, because every comparison with
    // NaN is false. For example 5e-9 becomes 0 and -2e-8 stays.
    if (! (value < -snapThreshold || value > snapThreshold))
        value = 0.0f;
}
} // namespace

void FilterPair::attach (const BiquadCoefficients::Ptr& sharedCoefficients) noexcept
{
    coefficients = sharedCoefficients;
    // The state is cleared, so the pair starts from silence on the new coefficients.
    reset();
}

void FilterPair::reset() noexcept
{
    state1 = {};
    state2 = {};
}

void FilterPair::snapToZero() noexcept
{
    for (auto* value : { &state1[0], &state1[1], &state2[0], &state2[1] })
        snap (*value);
}

float FilterPair::processSample (int channel, float x) noexcept
{
    const auto* c = coefficients->getRawCoefficients();
    const auto ch = (size_t) channel;
    // The raw order is b0, b1, b2, a1, a2, as assignBiquad writes it. The a terms enter with a
    // minus sign, and each output needs only the two state values carried from the previous
    // sample.
    const auto y = x * c[0] + state1[ch];
    state1[ch] = x * c[1] - y * c[3] + state2[ch];
    state2[ch] = x * c[2] - y * c[4];
    return y;
}

void FilterPair::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    jassert (coefficients != nullptr && coefficients->coefficients.size() == 5);

    const auto* c = coefficients->getRawCoefficients();
    const auto b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];

    // Only the first two channels are filtered. A count of zero or less touches no samples, and
    // only the snap at the end runs.
    if (numChannels >= 2)
    {
        auto* left = channels[0];
        auto* right = channels[1];
        auto l1 = state1[0], l2 = state2[0], r1 = state1[1], r2 = state2[1];

        for (int i = 0; i < numSamples; ++i)
        {
            const auto xl = left[i];
            const auto xr = right[i];
            const auto yl = xl * b0 + l1;
            const auto yr = xr * b0 + r1;
            l1 = xl * b1 - yl * a1 + l2;
            r1 = xr * b1 - yr * a1 + r2;
            l2 = xl * b2 - yl * a2;
            r2 = xr * b2 - yr * a2;
            left[i] = yl;
            right[i] = yr;
        }

        state1 = { l1, r1 };
        state2 = { l2, r2 };
    }
    else if (numChannels == 1)
    {
        auto* samples = channels[0];
        auto s1 = state1[0], s2 = state2[0];

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            const auto y = x * b0 + s1;
            s1 = x * b1 - y * a1 + s2;
            s2 = x * b2 - y * a2;
            samples[i] = y;
        }

        state1[0] = s1;
        state2[0] = s2;
    }

    snapToZero();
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
    // With a zero a0 every coefficient becomes 0 instead of dividing by zero, so the filter's
    // output no longer depends on its input.
    const auto a0Inverse = a0 != 0.0f ? 1.0f / a0 : 0.0f;
    auto* raw = target.getRawCoefficients();

    raw[0] = values[0] * a0Inverse;
    raw[1] = values[1] * a0Inverse;
    raw[2] = values[2] * a0Inverse;
    // values[3] is a0 and is skipped, so raw[3] and raw[4] take a1 and a2 from positions 4 and 5.
    raw[3] = values[4] * a0Inverse;
    raw[4] = values[5] * a0Inverse;
}

void processFilterPair (float* const* channels, int numChannels, int numSamples, FilterPair& pair) noexcept
{
    // At most two channels are passed on, matching the pair's two state slots.
    pair.process (channels, juce::jmin (numChannels, 2), numSamples);
    pair.snapToZero();
}
