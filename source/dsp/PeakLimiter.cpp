#include "PeakLimiter.h"

#include <algorithm>
#include <cmath>

float PeakLimiter::releaseCoefficient (int mode, float rate) noexcept
{
    const auto seconds = mode == aggro ? aggroReleaseTime : safeReleaseTime;
    return std::exp (-1.0f / (std::max (1.0f, rate) * seconds));
}

void PeakLimiter::prepare (const juce::dsp::ProcessSpec& spec, int mode)
{
    const auto rate = spec.sampleRate;
    sampleRate = (float) rate;
    lastMode = mode;

    const auto coefficient = releaseCoefficient (mode, sampleRate);
    releaseCoefSmoother.reset (rate, rampTime);
    releaseCoefSmoother.setCurrentAndTargetValue (coefficient);
    clipEnable.reset (rate, rampTime);
    clipEnable.setCurrentAndTargetValue (mode != off ? 1.0f : 0.0f);

    reset();
}

void PeakLimiter::reset() noexcept
{
    gains = { 1.0, 1.0 };
}

void PeakLimiter::setMode (int mode) noexcept
{
    clipEnable.setTargetValue (mode != off ? 1.0f : 0.0f);

    if (mode != lastMode)
    {
        releaseCoefSmoother.setTargetValue (releaseCoefficient (mode, sampleRate));
        lastMode = mode;
    }
}

void PeakLimiter::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (isFadedOut())
    {
        reset();
        clipEnable.skip (numSamples);
        releaseCoefSmoother.skip (numSamples);
        return;
    }

    const auto chainChannels = std::min (numChannels, 2);
    const auto releaseRamping = releaseCoefSmoother.isSmoothing();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto a = clipEnable.getNextValue();
        const auto r = (double) (releaseRamping ? releaseCoefSmoother.getNextValue() : releaseCoefSmoother.getCurrentValue());

        for (int ch = 0; ch < chainChannels; ++ch)
        {
            const auto x = channels[ch][i];
            const auto magnitude = std::abs (x);
            const auto need = magnitude > threshold ? (double) (threshold / magnitude) : 1.0;
            auto g = gains[(size_t) ch];

            // Instant attack, release towards need. The gain is kept in double precision: in
            // float, the last release steps below 1 round away and the gain stalls a hair short
            // of 1 for good, so quiet material would never pass unchanged again after a peak.
            if (g > need)
                g = need;
            else
                g = (1.0 - r) * need + r * g;

            const auto y = std::clamp (x * (float) g, -ceiling, ceiling);

            // Fully faded in, take the limited sample itself: x + (y - x) loses y's precision
            // when x is large, and could land above the ceiling.
            channels[ch][i] = a >= 1.0f ? y : x + a * (y - x);
            gains[(size_t) ch] = g;
        }
    }

    if (! releaseRamping)
        releaseCoefSmoother.skip (numSamples);
}

void PeakLimiter::skip (int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    clipEnable.skip (numSamples);

    if (isFadedOut())
        reset();
}
