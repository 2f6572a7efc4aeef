#pragma once

// Helpers for tests that drive the processor's audio callbacks as a host does.

#include "ParameterSettings.h"

#include <processor/PluginProcessor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace vyn::test
{
/** Channels of samples. */
using Signal = std::vector<std::vector<float>>;

/** A sine per channel; each further channel starts 0.3 rad later. */
inline Signal sine (int numChannels, int numSamples, double hz, float amplitude, double sampleRate)
{
    Signal signal ((size_t) numChannels, std::vector<float> ((size_t) numSamples));

    for (size_t ch = 0; ch < signal.size(); ++ch)
        for (int i = 0; i < numSamples; ++i)
            signal[ch][(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate
                                                                    + 0.3 * (double) ch);

    return signal;
}

/** Uniform noise in -amplitude..amplitude, repeatable by its seed. */
inline Signal noise (int numChannels, int numSamples, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    Signal signal ((size_t) numChannels, std::vector<float> ((size_t) numSamples));

    for (auto& channel : signal)
        for (auto& s : channel)
            s = amplitude * (2.0f * random.nextFloat() - 1.0f);

    return signal;
}

/** Runs the signal through the processor in blocks, as a host would, and returns the output.
    beforeBlock, when given, is called with each block's index before the block runs, so that a
    test can change settings between blocks. */
inline Signal processInBlocks (VantorraVynAudioProcessor& processor, const Signal& input, int blockSize,
                               const std::function<void (int)>& beforeBlock = {})
{
    auto output = input;
    const auto numChannels = (int) output.size();
    const auto numSamples = (int) output[0].size();
    std::vector<float*> pointers;

    for (auto& channel : output)
        pointers.push_back (channel.data());

    juce::MidiBuffer midi;

    for (int start = 0, block = 0; start < numSamples; start += blockSize, ++block)
    {
        if (beforeBlock)
            beforeBlock (block);

        juce::AudioBuffer<float> buffer (pointers.data(), numChannels, start, juce::jmin (blockSize, numSamples - start));
        processor.processBlock (buffer, midi);
    }

    return output;
}

inline double rmsOf (const std::vector<float>& samples, size_t from, size_t to)
{
    double sum = 0.0;

    for (auto i = from; i < to; ++i)
        sum += (double) samples[i] * samples[i];

    return std::sqrt (sum / (double) (to - from));
}

/** The largest difference between neighbouring samples in from..to. */
inline float largestStep (const std::vector<float>& samples, size_t from, size_t to)
{
    float largest = 0.0f;

    for (auto i = juce::jmax ((size_t) 1, from); i < to; ++i)
        largest = juce::jmax (largest, std::abs (samples[i] - samples[i - 1]));

    return largest;
}

/** The largest difference between two signals' samples in from..to. */
inline float largestDifference (const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to)
{
    float largest = 0.0f;

    for (auto i = from; i < to; ++i)
        largest = juce::jmax (largest, std::abs (a[i] - b[i]));

    return largest;
}

inline bool allFinite (const Signal& signal)
{
    for (auto& channel : signal)
        for (auto s : channel)
            if (! std::isfinite (s))
                return false;

    return true;
}
} // namespace vyn::test
