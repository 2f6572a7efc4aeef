/*
 * Mixes 0.001 of each channel's sample into the other, reading both first so that the right
 * channel's leak uses the unmodified left sample.
 */
#include "StereoCrossfeed.h"

void StereoCrossfeed::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels < 2)
        return;

    auto* left = channels[0];
    auto* right = channels[1];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i];
        const auto r = right[i];
        left[i] = l + leak * r;
        right[i] = r + leak * l;
    }
}
