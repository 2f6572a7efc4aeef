#include "DriftStage.h"

#include "DriftTables.h"
#include "Saturator.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float fractionScale = 1.0f / 2097152.0f; // 2^-21: the phase bits below the table index
constexpr float driveCentre = 1.012f;
constexpr float driveDepth = 0.006f;
constexpr float biasDepth = 0.0016f;
constexpr float minimumSlope = 0.05f;

static_assert (drift::tableSize == 1 << 11, "the phase's top 11 bits index the table");
} // namespace

float DriftStage::readTable (std::uint32_t phase, int table) noexcept
{
    const auto& t = drift::tables[table];
    const auto index = (int) (phase >> 21);
    const auto fraction = (float) (phase & 0x1FFFFFu) * fractionScale;
    const auto a = t[index];
    const auto b = t[(index + 1) & (drift::tableSize - 1)];
    return a + fraction * (b - a);
}

float DriftStage::driftSample (float x, float drive, float bias, float weight, bool rational) noexcept
{
    const auto sb = saturate (drive * bias, rational);
    const auto sx = saturate (drive * (x + bias), rational);
    const auto slope = std::max (drive * (1.0f - sb * sb), minimumSlope);
    return x + weight * ((sx - sb) / slope - x);
}

void DriftStage::process (float* const* channels, int numChannels, int numSamples, const Settings& settings) noexcept
{
    if (! settings.enabled || numSamples <= 0)
        return;

    const auto amount = settings.amount > 0.0f ? std::min (settings.amount, maxAmount) : 0.0f; // NaN -> 0
    const auto weight = weightPerAmount * amount;
    const auto chainChannels = std::min (numChannels, 2);

    for (int ch = 0; ch < chainChannels; ++ch)
    {
        const auto step = stepForChannel (ch);
        auto& phase = phases[(size_t) ch];

        if (weight <= 0.0f)
        {
            // Nothing is blended in, but the wander keeps its pace.
            phase += step * (std::uint32_t) numSamples;
            continue;
        }

        const auto table = tableForChannel (ch);
        auto* samples = channels[ch];

        for (int i = 0; i < numSamples; ++i)
        {
            phase += step;
            const auto r = readTable (phase, table);
            samples[i] = driftSample (samples[i], driveCentre + driveDepth * r, biasDepth * r, weight, settings.rational);
        }
    }
}
