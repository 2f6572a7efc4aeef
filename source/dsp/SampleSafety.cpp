/*
 * Scans each channel's samples for NaN or infinity: replaceNonFinite zeroes them in place, while
 * allFinite stops at the first one and returns false.
 */
#include "SampleSafety.h"

#include <cmath>

void replaceNonFinite (float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = channels[ch];

        for (int i = 0; i < numSamples; ++i)
        {
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
        }
    }
}

// With zero channels or zero samples nothing is read and the result is true.
bool allFinite (const float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* samples = channels[ch];

        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                return false;
    }

    return true;
}
