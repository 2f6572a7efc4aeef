/*
 * Saturates the first two channels with a per-sample drive, colours the result with a peak filter
 * and crossfades it with the dry input by a ramped switch value. prepare must run first: it builds
 * the coefficients and sets both ramps at rest. setEnabled and setDrive then move the targets once
 * per block, and process or skip advances the ramps. Work is done in stretches of subBlockSize
 * samples; the per-sample blend, the gains and the shaped signal live in member arrays.
 */
#include "TransformerStage.h"

#include "Saturator.h"

#include <algorithm>
#include <cmath>

void TransformerStage::prepare (const juce::dsp::ProcessSpec& spec, bool enabled, float drivePercent)
{
    const auto sampleRate = spec.sampleRate;
    coefficients = BiquadCoefficients::makePeakFilter (sampleRate, resonanceHz, resonanceQ, resonanceGain);
    // The filters keep pointing at these coefficients, so the coefficients must stay alive as long
    // as the filters are used.
    filters.attach (coefficients);

    blend.reset (sampleRate, rampSeconds);
    blend.setCurrentAndTargetValue (enabled ? 1.0f : 0.0f);
    drive.reset (sampleRate, driveRampSeconds);
    drive.setCurrentAndTargetValue (driveFactor (drivePercent));
}

void TransformerStage::reset() noexcept
{
    filters.reset();
}

void TransformerStage::setEnabled (bool enabled) noexcept
{
    blend.setTargetValue (enabled ? 1.0f : 0.0f);
}

void TransformerStage::setDrive (float drivePercent) noexcept
{
    drive.setTargetValue (driveFactor (drivePercent));
}

void TransformerStage::skip (int numSamples) noexcept
{
    blend.skip (numSamples);
    drive.skip (numSamples);
}

float TransformerStage::driveFactor (float drivePercent) noexcept
{
    const auto percent = std::isfinite (drivePercent) ? drivePercent : defaultDrivePercent;
    // For example, 90 % gives 0.9 × 1.85 = 1.665, and 200 % is clamped to 1.5, giving 2.775. A
    // non-finite setting falls back to 90 %.
    return juce::jlimit (0.5f, 1.5f, percent / 100.0f) * driveScale;
}

void TransformerStage::process (float* const* channels, int numChannels, int numSamples, SaturationCurve curve) noexcept
{
    // Off and finished ramping: only the ramps advance, and the filter state is left as it was.
    if (blend.getCurrentValue() <= 0.0f && blend.getTargetValue() <= 0.0f)
    {
        skip (numSamples);
        return;
    }

    const auto chainChannels = juce::jmin (numChannels, 2);

    for (int start = 0; start < numSamples; start += subBlockSize)
    {
        const auto length = juce::jmin (subBlockSize, numSamples - start);

        // One blend value and one drive per sample, shared by both channels. The drive D sets
        // the gain into the saturator and, by 1 / sqrt (D), out of it.
        for (int i = 0; i < length; ++i)
            blendValues[(size_t) i] = blend.getNextValue();

        if (drive.isSmoothing())
        {
            for (int i = 0; i < length; ++i)
            {
                const auto d = drive.getNextValue();
                // For example, with d = 1.665 the saturator gain is 0.966051 × 1.665 ≈ 1.608 and
                // the output gain is 1 / sqrt (1.665) ≈ 0.775.
                saturatorGains[(size_t) i] = inputTrim * d;
                filterGains[(size_t) i] = 1.0f / std::sqrt (d);
            }
        }
        else
        {
            const auto d = drive.getCurrentValue();
            std::fill_n (saturatorGains.begin(), length, inputTrim * d);
            std::fill_n (filterGains.begin(), length, 1.0f / std::sqrt (d));
        }

        // The shaped signal is kept apart from the input because the blend below still needs the
        // dry samples.
        float* shapedChannels[2] = { shaped[0].data(), shaped[1].data() };

        for (int ch = 0; ch < chainChannels; ++ch)
        {
            const auto* samples = channels[ch] + start;
            auto* shapedSamples = shapedChannels[ch];
            int i = 0;

            // Four at a time, lane for lane the scalar arithmetic.
            for (; i + 4 <= length; i += 4)
                (saturate (simd::Float4::load (saturatorGains.data() + i) * simd::Float4::load (samples + i), curve)
                 * simd::Float4::load (filterGains.data() + i))
                    .store (shapedSamples + i);

            for (; i < length; ++i)
                shapedSamples[i] = saturate (saturatorGains[(size_t) i] * samples[i], curve) * filterGains[(size_t) i];
        }

        // The filter runs on the saturated signal only, one stretch at a time.
        filters.process (shapedChannels, chainChannels, length);

        for (int ch = 0; ch < chainChannels; ++ch)
        {
            auto* samples = channels[ch] + start;

            for (int i = 0; i < length; ++i)
            {
                const auto x = samples[i];
                const auto y = shapedChannels[ch][i] * outputTrim;
                // A blend of 0 leaves x, a blend of 1 gives the trimmed wet signal, and values in
                // between crossfade linearly.
                samples[i] = x + blendValues[(size_t) i] * (y - x);
            }
        }
    }
}
