/*
 * Holds a peak meter: for each of the first two channels, update turns the block's largest
 * absolute sample into dBFS and stores it in an atomic. Readers load those values and the block
 * count from any thread. The constructor starts both levels at the silent value.
 */
#include "OutputMeters.h"

#include <cmath>

OutputMeters::OutputMeters()
{
    for (auto& level : levelDb)
        level.store (silentDb);
}

void OutputMeters::update (const float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < juce::jmin (numChannels, (int) levelDb.size()); ++ch)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (channels[ch], numSamples);
        // The larger of −min and max is the block's absolute peak. A block spanning −0.5 to 0.25
        // reads 0.5, about −6.02 dB.
        const auto peak = juce::jmax (-range.getStart(), range.getEnd());

        levelDb[(size_t) ch].store (peak > floorLevel ? 20.0f * std::log10 (peak) : silentDb, std::memory_order_relaxed);
    }

    blockCounter.fetch_add (1, std::memory_order_relaxed);
}

float OutputMeters::getLevelDb (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, (int) levelDb.size()) ? levelDb[(size_t) channel].load (std::memory_order_relaxed)
                                                                    : silentDb;
}
