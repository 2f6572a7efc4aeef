/*
 * Adds a slowly wandering saturation to up to two channels. Each channel's 32-bit phase advances
 * by its step per sample and reads an interpolated value from one of the drift tables. That
 * reading sets the drive and bias of a saturator whose output is blended with the dry sample.
 * Phases persist in the object across calls, so the wander continues from one block to the next.
 */
#include "DriftStage.h"

#include "DriftTables.h"
#include "Saturator.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr float fractionScale = 1.0f / 2097152.0f; // 2^-21: the phase bits below the table index
constexpr float driveCentre = 1.012f;
constexpr float driveDepth = 0.006f;
constexpr float biasDepth = 0.0016f;
constexpr float minimumSlope = 0.05f;

static_assert (drift::tableSize == 1 << 11, "the phase's top 11 bits index the table");

/** driftSample on four samples in place, with their table readings r, lane for lane the same. */
void driftSamples (float* samples, const float* r, float weight, bool rational) noexcept
{
    using simd::Float4;

    const auto reading = Float4::load (r);
    const auto drive = Float4::broadcast (driveCentre) + Float4::broadcast (driveDepth) * reading;
    const auto bias = Float4::broadcast (biasDepth) * reading;
    const auto x = Float4::load (samples);
    const auto sb = saturate (drive * bias, rational);
    const auto sx = saturate (drive * (x + bias), rational);

    // std::max (v, minimum) is v < minimum ? minimum : v; the select gives the same, NaN included.
    const auto shape = drive * (Float4::broadcast (1.0f) - sb * sb);
    const auto slope = simd::select (simd::greater (Float4::broadcast (minimumSlope), shape), Float4::broadcast (minimumSlope), shape);
    // (sx - sb) is zero when x is zero, so silence stays silent whatever the bias, and the
    // minimumSlope floor keeps the divisor away from zero.
    const auto result = x + Float4::broadcast (weight) * ((sx - sb) / slope - x);
    result.store (samples);
}
} // namespace

float DriftStage::readTable (std::uint32_t phase, int table) noexcept
{
    const auto& t = drift::tables[table];
    // Example: phase 0x00300000 gives index 1 and fraction 0x100000 * 2^-21 = 0.5, halfway between
    // entries 1 and 2. Index 2047 interpolates toward entry 0.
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
        int i = 0;

        // Four samples at a time, each lane computed as driftSample does.
        for (; i + 4 <= numSamples; i += 4)
        {
            std::array<float, 4> r;

            // Readings are taken in sample order before the vector call, so the phase sequence
            // does not depend on where a block splits or on the four-sample grouping.
            for (size_t lane = 0; lane < 4; ++lane)
            {
                phase += step;
                r[lane] = readTable (phase, table);
            }

            driftSamples (samples + i, r.data(), weight, settings.rational);
        }

        for (; i < numSamples; ++i)
        {
            phase += step;
            const auto r = readTable (phase, table);
            samples[i] = driftSample (samples[i], driveCentre + driveDepth * r, biasDepth * r, weight, settings.rational);
        }
    }
}
