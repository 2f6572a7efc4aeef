#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

/** The output peak meters: the audio thread writes each block's peak per channel in dBFS and
    counts the blocks; any thread reads them. */
class OutputMeters
{
public:
    static constexpr float silentDb = -100.0f;
    static constexpr float floorLevel = 1.0e-12f;   // peaks at or below read as silence

    OutputMeters();

    /** Audio thread: the block's peak of each of up to two channels, then the block count. */
    void update (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** A channel's level as the last block left it; silence for a channel there is none of. */
    float getLevelDb (int channel) const noexcept;

    /** Counts updated blocks, so that a meter can tell a stalled stream from silence. */
    int getBlockCounter() const noexcept { return blockCounter.load (std::memory_order_relaxed); }

private:
    std::array<std::atomic<float>, 2> levelDb;
    std::atomic<int> blockCounter { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputMeters)
};
