#include "TransformerStage.h"

#include "Saturator.h"

#include <cmath>

void TransformerStage::prepare (double sampleRate, bool enabled)
{
    coefficients = BiquadCoefficients::makePeakFilter (sampleRate, resonanceHz, resonanceQ, resonanceGain);
    filters.attach (coefficients);

    blend.reset (sampleRate, rampSeconds);
    blend.setCurrentAndTargetValue (enabled ? 1.0f : 0.0f);
}

void TransformerStage::reset() noexcept
{
    filters.reset();
}

void TransformerStage::setEnabled (bool enabled) noexcept
{
    blend.setTargetValue (enabled ? 1.0f : 0.0f);
}

void TransformerStage::skip (int numSamples) noexcept
{
    blend.skip (numSamples);
}

float TransformerStage::driveFactor (float drivePercent) noexcept
{
    const auto percent = std::isfinite (drivePercent) ? drivePercent : defaultDrivePercent;
    return juce::jlimit (0.5f, 1.5f, percent / 100.0f) * driveScale;
}

void TransformerStage::process (float* const* channels, int numChannels, int numSamples,
                                float drivePercent, bool rational) noexcept
{
    if (blend.getCurrentValue() <= 0.0f && blend.getTargetValue() <= 0.0f)
    {
        blend.skip (numSamples);
        return;
    }

    const auto drive = driveFactor (drivePercent);
    const auto saturatorGain = inputTrim * drive;
    const auto filterGain = 1.0f / std::sqrt (drive);
    const auto chainChannels = juce::jmin (numChannels, 2);

    for (int start = 0; start < numSamples; start += subBlockSize)
    {
        const auto length = juce::jmin (subBlockSize, numSamples - start);

        // One blend value per sample, shared by both channels.
        for (int i = 0; i < length; ++i)
            blendValues[(size_t) i] = blend.getNextValue();

        float* shapedChannels[2] = { shaped[0].data(), shaped[1].data() };

        for (int ch = 0; ch < chainChannels; ++ch)
        {
            const auto* samples = channels[ch] + start;
            auto* shapedSamples = shapedChannels[ch];
            int i = 0;

            // Four at a time, lane for lane the scalar arithmetic.
            for (; i + 4 <= length; i += 4)
                (saturate (simd::Float4::broadcast (saturatorGain) * simd::Float4::load (samples + i), rational)
                 * simd::Float4::broadcast (filterGain))
                    .store (shapedSamples + i);

            for (; i < length; ++i)
                shapedSamples[i] = saturate (saturatorGain * samples[i], rational) * filterGain;
        }

        filters.process (shapedChannels, chainChannels, length);

        for (int ch = 0; ch < chainChannels; ++ch)
        {
            auto* samples = channels[ch] + start;

            for (int i = 0; i < length; ++i)
            {
                const auto x = samples[i];
                const auto y = shapedChannels[ch][i] * outputTrim;
                samples[i] = x + blendValues[(size_t) i] * (y - x);
            }
        }
    }
}
