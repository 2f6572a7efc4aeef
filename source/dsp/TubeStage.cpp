/*
 * Designs and runs the tube stage: a peak filter before the saturator and one after, whose gains
 * scale with the amount clamped to 0..1, plus the per-sample drive and level gain that driveFor
 * gives. prepare makes flat coefficient objects, and update rewrites them in place so that the
 * attached TubeFilters follow. process copies the input and pre-filters the copy. It then
 * saturates the copy and blends it back into the input by the drive. Last, it post-filters and
 * applies the gain.
 */
#include "TubeStage.h"

#include "DriveCurves.h"
#include "Saturator.h"

#include <algorithm>
#include <cmath>

namespace
{
using Design = juce::dsp::IIR::ArrayCoefficients<double>;

constexpr float preHz = 1500.0f;
constexpr float preQ = 0.707f;
constexpr float preMaxDb = 4.0f;
constexpr float postHz = 5500.0f;
constexpr float postQ = 3.0f;
constexpr float postMaxDb = -2.0f;
constexpr float levelCompensationDb = -10.0f;

float clampedAmount (float amount) noexcept
{
    return juce::jlimit (0.0f, 1.0f, amount);
}
} // namespace

BiquadArray TubeStage::preEmphasis (double sampleRate, float amount) noexcept
{
    // For example, an amount of 0.5 gives a +2 dB lift, and an amount of 2 is clamped to +4 dB.
    const auto gain = gainFromDecibels (preMaxDb * clampedAmount (amount));
    return Design::makePeakFilter (sampleRate, limitBelowNyquist (preHz, sampleRate), preQ, gain);
}

BiquadArray TubeStage::postEmphasis (double sampleRate, float amount) noexcept
{
    // A full amount gives a -2 dB dip.
    const auto gain = gainFromDecibels (postMaxDb * clampedAmount (amount));
    return Design::makePeakFilter (sampleRate, limitBelowNyquist (postHz, sampleRate), postQ, gain);
}

TubeStage::Drive TubeStage::driveFor (float amount) noexcept
{
    // The amount is not clamped here. An amount of 0.5 gives a -5 dB level gain.
    return { tubeDriveCurve (amount), gainFromDecibels (levelCompensationDb * amount) };
}

void TubeStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto sampleRate = spec.sampleRate;
    // With an amount of 0, both filters start at 0 dB, which is flat.
    preCoefficients = makeBiquad (preEmphasis (sampleRate, 0.0f));
    postCoefficients = makeBiquad (postEmphasis (sampleRate, 0.0f));
}

void TubeStage::update (double sampleRate, float amount) noexcept
{
    // In-place assignment keeps the attached filters pointing at the same objects, with no
    // allocation.
    assignBiquad (*preCoefficients, preEmphasis (sampleRate, amount));
    assignBiquad (*postCoefficients, postEmphasis (sampleRate, amount));
}

void TubeStage::attach (TubeFilters& filters) const
{
    filters.pre.attach (preCoefficients);
    filters.post.attach (postCoefficients);
}

void TubeStage::reset (TubeFilters& filters) noexcept
{
    filters.pre.reset();
    filters.post.reset();
}

void TubeStage::process (TubeFilters& filters, float* const* channels, int numChannels, int numSamples,
                         Block& block, SaturationCurve curve) noexcept
{
    jassert (numSamples <= maxSubBlock);
    const auto chainChannels = juce::jmin (numChannels, 2);
    float* emphasised[2] = { block.emphasised[0].data(), block.emphasised[1].data() };

    // Only the copy is pre-filtered; channels keep the dry input for the blend.
    for (int ch = 0; ch < chainChannels; ++ch)
        std::copy_n (channels[ch], numSamples, emphasised[ch]);

    filters.pre.process (emphasised, chainChannels, numSamples);

    // The drive into the saturator and the blend, four samples at a time, lane for lane the
    // scalar arithmetic.
    for (int ch = 0; ch < chainChannels; ++ch)
    {
        auto* samples = channels[ch];
        int i = 0;

        for (; i + 4 <= numSamples; i += 4)
        {
            using simd::Float4;
            const auto drive = Float4::load (block.drive.data() + i);
            // The saturator's input gain is 1 + 10 F. For example, F = 0.3 gives a gain of 4.
            const auto s = saturate (Float4::load (emphasised[ch] + i) * (Float4::broadcast (10.0f) * drive + Float4::broadcast (1.0f)), curve);
            ((Float4::broadcast (1.0f) - drive) * Float4::load (samples + i) + drive * s).store (samples + i);
        }

        for (; i < numSamples; ++i)
        {
            const auto drive = block.drive[(size_t) i];
            const auto s = saturateCurve (emphasised[ch][i], drive, curve);
            // With F = 0 the sample is unchanged here, but the post filter and the gain below
            // still apply.
            samples[i] = (1.0f - drive) * samples[i] + drive * s;
        }
    }

    filters.post.process (channels, chainChannels, numSamples);

    // The level compensation is applied per sample, following block.gain.
    for (int ch = 0; ch < chainChannels; ++ch)
        juce::FloatVectorOperations::multiply (channels[ch], block.gain.data(), numSamples);
}
