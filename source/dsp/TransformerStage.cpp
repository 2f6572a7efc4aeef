#include "TransformerStage.h"

#include "Saturator.h"

#include <cmath>

void TransformerStage::prepare (double sampleRate, bool enabled)
{
    coefficients = BiquadCoefficients::makePeakFilter (sampleRate, resonanceHz, resonanceQ, resonanceGain);
    attachFilterPair (filters, coefficients);

    blend.reset (sampleRate, rampSeconds);
    blend.setCurrentAndTargetValue (enabled ? 1.0f : 0.0f);
}

void TransformerStage::reset() noexcept
{
    resetFilterPair (filters);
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

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = blend.getNextValue();

        for (int ch = 0; ch < chainChannels; ++ch)
        {
            auto& sample = channels[ch][i];
            const auto x = sample;
            const auto s = saturate (saturatorGain * x, rational);
            const auto y = filters[(size_t) ch].processSample (s * filterGain) * outputTrim;
            sample = x + t * (y - x);
        }
    }
}
