/*
 * Adds a slow wander to the first two channels. Each channel steps its own 32-bit phase through
 * its own drift table, and the interpolated reading moves a saturator's drive and bias around a
 * centre. The saturated sample, minus the bias's own output and divided by a floored slope, is
 * blended with the input by a weight. The weight ramps towards weightPerAmount times the clamped
 * amount while enabled, and towards 0 otherwise. prepare sets the ramp at rest, and process or
 * skip retargets it from the settings every block.
 */
#include "V3DriftStage.h"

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

// The phase has 32 bits: the top 11 bits pick one of the 2^11 entries, and the low 21 bits are the
// fraction between neighbours.
static_assert (drift::tableSize == 1 << 11, "the phase's top 11 bits index the table");

/** driftSample on four samples in place, with their table readings r and weights, lane for lane
    the same. */
void driftSamples (float* samples, const float* r, const float* weights, SaturationCurve curve) noexcept
{
    using simd::Float4;

    const auto reading = Float4::load (r);
    const auto drive = Float4::broadcast (driveCentre) + Float4::broadcast (driveDepth) * reading;
    const auto bias = Float4::broadcast (biasDepth) * reading;
    const auto x = Float4::load (samples);
    const auto sb = saturate (drive * bias, curve);
    const auto sx = saturate (drive * (x + bias), curve);

    // std::max (v, minimum) is v < minimum ? minimum : v; the select gives the same, NaN included.
    const auto shape = drive * (Float4::broadcast (1.0f) - sb * sb);
    const auto slope = simd::select (simd::greater (Float4::broadcast (minimumSlope), shape), Float4::broadcast (minimumSlope), shape);
    const auto result = x + Float4::load (weights) * ((sx - sb) / slope - x);
    result.store (samples);
}
} // namespace

float V3DriftStage::readTable (std::uint32_t phase, int table) noexcept
{
    const auto& t = drift::tables[table];
    // For example, a phase of 0x80000000 gives index 1024 and fraction 0.
    const auto index = (int) (phase >> 21);
    const auto fraction = (float) (phase & 0x1FFFFFu) * fractionScale;
    const auto a = t[index];
    // At the last entry the neighbour wraps to entry 0; the mask works because the size is a power
    // of two.
    const auto b = t[(index + 1) & (drift::tableSize - 1)];
    return a + fraction * (b - a);
}

float V3DriftStage::driftSample (float x, float drive, float bias, float weight, SaturationCurve curve) noexcept
{
    const auto sb = saturate (drive * bias, curve);
    // Subtracting sb makes an input of 0 give an output of 0, so the bias adds no offset.
    const auto sx = saturate (drive * (x + bias), curve);
    const auto slope = std::max (drive * (1.0f - sb * sb), minimumSlope);
    return x + weight * ((sx - sb) / slope - x);
}

float V3DriftStage::weightFor (const Settings& settings) noexcept
{
    // A NaN or negative amount fails the comparison and becomes 0; larger amounts are capped at
    // maxAmount.
    const auto amount = settings.amount > 0.0f ? std::min (settings.amount, maxAmount) : 0.0f; // NaN -> 0
    return settings.enabled ? weightPerAmount * amount : 0.0f;
}

void V3DriftStage::prepare (const juce::dsp::ProcessSpec& spec, const Settings& settings) noexcept
{
    const auto sampleRate = spec.sampleRate;
    weight.reset (sampleRate, rampSeconds);
    weight.setCurrentAndTargetValue (weightFor (settings));
}

void V3DriftStage::skip (int numSamples, const Settings& settings) noexcept
{
    weight.setTargetValue (weightFor (settings));

    if (numSamples > 0)
        weight.skip (numSamples);
}

void V3DriftStage::process (float* const* channels, int numChannels, int numSamples, const Settings& settings) noexcept
{
    weight.setTargetValue (weightFor (settings));

    // Switched off, the stage runs on until its weight has come down to 0.
    if (numSamples <= 0 || ! (settings.enabled || weight.isSmoothing() || weight.getCurrentValue() > 0.0f))
        return;

    const auto chainChannels = std::min (numChannels, 2);

    if (! weight.isSmoothing() && weight.getCurrentValue() <= 0.0f)
    {
        // Nothing is blended in, but the wander keeps its pace.
        for (int ch = 0; ch < chainChannels; ++ch)
            phases[(size_t) ch] += stepForChannel (ch) * (std::uint32_t) numSamples;

        return;
    }

    for (int start = 0; start < numSamples; start += stretchLength)
    {
        const auto length = std::min (stretchLength, numSamples - start);

        // One weight per sample, shared by both channels.
        for (int i = 0; i < length; ++i)
            weights[(size_t) i] = weight.getNextValue();

        for (int ch = 0; ch < chainChannels; ++ch)
        {
            const auto step = stepForChannel (ch);
            const auto table = tableForChannel (ch);
            auto& phase = phases[(size_t) ch];
            auto* samples = channels[ch] + start;
            int i = 0;

            // Four samples at a time, each lane computed as driftSample does.
            for (; i + 4 <= length; i += 4)
            {
                std::array<float, 4> r;

                for (size_t lane = 0; lane < 4; ++lane)
                {
                    // The phase is advanced before each reading, in the same order as the scalar
                    // tail, so the two paths stay in step.
                    phase += step;
                    r[lane] = readTable (phase, table);
                }

                driftSamples (samples + i, r.data(), weights.data() + i, settings.curve);
            }

            for (; i < length; ++i)
            {
                phase += step;
                const auto r = readTable (phase, table);
                samples[i] = driftSample (samples[i], driveCentre + driveDepth * r, biasDepth * r, weights[(size_t) i],
                                          settings.curve);
            }
        }
    }
}
