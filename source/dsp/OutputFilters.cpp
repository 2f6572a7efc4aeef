#include "OutputFilters.h"

#include "FilterPair.h"

#include <processor/CutoffMapping.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float cutoffTolerance = 0.0001f;

void resetSmoother (juce::LinearSmoothedValue<float>& s, double sampleRate, double seconds, float value)
{
    s.reset (sampleRate, seconds);
    s.setCurrentAndTargetValue (value);
}
} // namespace

void OutputFilters::prepare (double sampleRate_, float lowCutHz, float highCutHz)
{
    jassert (sampleRate_ > 0.0);
    sampleRate = sampleRate_;

    const auto lowCut = cutoff::hpfEffectiveCutoff (lowCutHz, sampleRate);
    const auto highCut = cutoff::lpfEffectiveCutoff (highCutHz, sampleRate);

    const juce::dsp::ProcessSpec spec { sampleRate, 1, 2 };

    lowCutFilter.prepare (spec);
    lowCutFilter.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    lowCutFilter.setResonance (resonance);

    highCutFilter.prepare (spec);
    highCutFilter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    highCutFilter.setResonance (resonance);

    applyCutoffs (lowCut, highCut);
    cutoffUpdateCounter = 0;

    resetSmoother (lowCutFreq, sampleRate, lowCutFreqTime, lowCut);
    resetSmoother (highCutFreq, sampleRate, highCutFreqTime, highCut);
    resetSmoother (lowCutEnable, sampleRate, lowCutEnableTime, cutoff::isHpfOn (lowCutHz) ? 1.0f : 0.0f);
    resetSmoother (highCutEnable, sampleRate, highCutEnableTime, cutoff::isLpfOn (highCutHz) ? 1.0f : 0.0f);

    // One coefficient object for both channels, afterwards only rewritten in place.
    auto ultrasonicCoefficients = makeBiquad (BiquadArray {});

    for (auto& f : ultrasonic)
        f.coefficients = ultrasonicCoefficients;

    updateUltrasonic (sampleRate);

    dcBlocker.prepare (sampleRate);

    reset();
}

void OutputFilters::reset() noexcept
{
    lowCutFilter.reset();
    highCutFilter.reset();

    for (auto& f : ultrasonic)
        f.reset();

    dcBlocker.reset();
}

void OutputFilters::updateUltrasonic (double rate) noexcept
{
    if (! (rate > 0.0) || ultrasonic[0].coefficients == nullptr)
        return;

    ultrasonicCutoff = (float) std::min (cutoff::nyquistFraction * rate, (double) ultrasonicMaxHz);
    assignBiquad (*ultrasonic[0].coefficients,
                  juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (rate, ultrasonicCutoff, ultrasonicQ));
}

void OutputFilters::setTargets (float lowCutHz, float highCutHz) noexcept
{
    if (sampleRate <= 0.0)
        return;

    const auto lowOn = cutoff::isHpfOn (lowCutHz);
    const auto highOn = cutoff::isLpfOn (highCutHz);

    if (lowOn)
        lowCutFreq.setTargetValue (cutoff::hpfEffectiveCutoff (lowCutHz, sampleRate));

    if (highOn)
        highCutFreq.setTargetValue (cutoff::lpfEffectiveCutoff (highCutHz, sampleRate));

    lowCutEnable.setTargetValue (lowOn ? 1.0f : 0.0f);
    highCutEnable.setTargetValue (highOn ? 1.0f : 0.0f);
}

void OutputFilters::applyCutoffs (float lowCut, float highCut) noexcept
{
    lowCutFilter.setCutoffFrequency (lowCut);
    highCutFilter.setCutoffFrequency (highCut);
    lastLowCut = lowCut;
    lastHighCut = highCut;
}

void OutputFilters::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    processUserFilters (channels, numChannels, numSamples);
    processFixedFilters (channels, numChannels, numSamples);
}

void OutputFilters::processUserFilters (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (sampleRate <= 0.0 || numSamples <= 0)
        return;

    const auto chainChannels = std::min (numChannels, 2);
    const auto frequenciesMoving = lowCutFreq.isSmoothing() || highCutFreq.isSmoothing();
    const auto lowCutSwitching = lowCutEnable.isSmoothing();
    const auto highCutSwitching = highCutEnable.isSmoothing();

    // The smoothers hold effective cut-offs already; mapping them again rounds a gliding value
    // to whole Hz and keeps it below Nyquist, whatever it is.
    auto gL = cutoff::hpfEffectiveCutoff (lowCutFreq.getCurrentValue(), sampleRate);
    auto gH = cutoff::lpfEffectiveCutoff (highCutFreq.getCurrentValue(), sampleRate);

    for (int i = 0; i < numSamples; ++i)
    {
        auto update = true;

        if (frequenciesMoving)
        {
            gL = cutoff::hpfEffectiveCutoff (lowCutFreq.getNextValue(), sampleRate);
            gH = cutoff::lpfEffectiveCutoff (highCutFreq.getNextValue(), sampleRate);
            update = cutoffUpdateCounter == 0 || i == numSamples - 1;
        }

        if (update && (std::abs (gL - lastLowCut) > cutoffTolerance || std::abs (gH - lastHighCut) > cutoffTolerance))
            applyCutoffs (gL, gH);

        cutoffUpdateCounter = frequenciesMoving ? (cutoffUpdateCounter + 1) % cutoffUpdateInterval : 0;

        const auto eL = lowCutSwitching ? lowCutEnable.getNextValue() : lowCutEnable.getCurrentValue();
        const auto eH = highCutSwitching ? highCutEnable.getNextValue() : highCutEnable.getCurrentValue();

        for (int ch = 0; ch < chainChannels; ++ch)
        {
            auto x = channels[ch][i];
            const auto h = lowCutFilter.processSample (ch, x);
            x = x + eL * (h - x);
            const auto l = highCutFilter.processSample (ch, x);
            channels[ch][i] = x + eH * (l - x);
        }
    }
}

void OutputFilters::processFixedFilters (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (sampleRate <= 0.0 || numSamples <= 0)
        return;

    const auto chainChannels = std::min (numChannels, 2);

    for (int ch = 0; ch < chainChannels; ++ch)
    {
        auto& f = ultrasonic[(size_t) ch];
        auto* samples = channels[ch];

        for (int i = 0; i < numSamples; ++i)
            samples[i] = f.processSample (samples[i]);

        f.snapToZero();
    }

    dcBlocker.process (channels, chainChannels, numSamples);
}

void OutputFilters::skip (int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    lowCutFreq.skip (numSamples);
    highCutFreq.skip (numSamples);
}
