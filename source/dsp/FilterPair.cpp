#include "FilterPair.h"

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
    const auto a0Inverse = a0 != 0.0f ? 1.0f / a0 : 0.0f;
    auto* raw = target.getRawCoefficients();

    raw[0] = values[0] * a0Inverse;
    raw[1] = values[1] * a0Inverse;
    raw[2] = values[2] * a0Inverse;
    raw[3] = values[4] * a0Inverse;
    raw[4] = values[5] * a0Inverse;
}

void attachFilterPair (FilterPair& pair, const BiquadCoefficients::Ptr& coefficients)
{
    for (auto& filter : pair)
    {
        filter.coefficients = coefficients;
        filter.reset();
    }
}

void resetFilterPair (FilterPair& pair) noexcept
{
    for (auto& filter : pair)
        filter.reset();
}

void processFilterPair (float* const* channels, int numChannels, int numSamples, FilterPair& pair) noexcept
{
    const auto chainChannels = juce::jmin (numChannels, (int) pair.size());

    for (int ch = 0; ch < chainChannels; ++ch)
    {
        juce::dsp::AudioBlock<float> block (channels + ch, 1, (size_t) numSamples);
        pair[(size_t) ch].process (juce::dsp::ProcessContextReplacing<float> (block));
        pair[(size_t) ch].snapToZero();
    }
}
