#pragma once

// Helpers for tests that drive a stage of the chain on its own.

#include <juce_dsp/juce_dsp.h>

namespace vyn::test
{
/** What a stage is prepared with: stereo, at a rate, for blocks of up to maxBlockSize samples. */
inline juce::dsp::ProcessSpec specAt (double sampleRate, int maxBlockSize = 4096)
{
    return { sampleRate, (juce::uint32) maxBlockSize, 2 };
}
} // namespace vyn::test
