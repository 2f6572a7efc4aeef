/*
 * Checks how DryWetMix blends a stored dry signal into a wet buffer according to a caller-owned
 * LinearSmoothedValue. MixRun makes one fixed-seed pair of dry and wet signals and runs a fresh
 * mixer prepared at 48 kHz, with a block size equal to the signal length. The mixer is prepared,
 * then given the dry signal, then mixes into a copy of the wet signal in place. The tests cover
 * steady weights, a ramp followed sample for sample, and a short ramp that ends inside the first
 * chunk of a 100-sample block.
 */
#include "StageTestSupport.h"
#include <dsp/DryWetMix.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct MixRun
{
    std::vector<float> dry, wet;

    // Seed 11 gives the same signals on every run, and both lie in [-0.5, 0.5), so exact
    // comparisons later are repeatable.
    explicit MixRun (int numSamples) : dry ((size_t) numSamples), wet ((size_t) numSamples)
    {
        juce::Random random (11);

        for (size_t i = 0; i < dry.size(); ++i)
        {
            dry[i] = random.nextFloat() - 0.5f;
            wet[i] = random.nextFloat() - 0.5f;
        }
    }

    // The smoother is passed by reference and advanced by mixWet, so after the run the caller can
    // ask whether it is still smoothing.
    std::vector<float> run (juce::LinearSmoothedValue<float>& smoother)
    {
        DryWetMix mix;
        mix.prepare (vyn::test::specAt (48000.0, (int) dry.size()));
        const float* dryChannels[] = { dry.data() };
        mix.pushDry (dryChannels, 1, (int) dry.size());

        // The mixer writes over its input, so the mix works on a copy and run.wet stays intact as
        // the expected value.
        auto out = wet;
        float* channels[] = { out.data() };
        mix.mixWet (channels, 1, (int) out.size(), smoother);
        return out;
    }
};
} // namespace

TEST (DryWetMix, SteadyProportions)
{
    for (auto w : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (w);
        MixRun run (300);
        juce::LinearSmoothedValue<float> smoother;
        smoother.reset (48000.0, 0.02);
        smoother.setCurrentAndTargetValue (w);
        const auto out = run.run (smoother);

        for (size_t i = 0; i < out.size(); ++i)
        {
            // At weights 0 and 1 the output must equal one input bit for bit, not just come close;
            // 0.5 only needs float tolerance.
            if (w == 0.0f)
                ASSERT_EQ (out[i], run.dry[i]);
            else if (w == 1.0f)
                ASSERT_EQ (out[i], run.wet[i]);
            else
                ASSERT_FLOAT_EQ (out[i], (run.dry[i] + run.wet[i]) * 0.5f);
        }
    }
}

TEST (DryWetMix, ProportionFollowsTheSmootherSampleForSample)
{
    // No ramp of its own: with a 20 ms smoother at 48 kHz, sample i sits at (i + 1) / 960.
    MixRun run (2000);
    juce::LinearSmoothedValue<float> smoother;
    smoother.reset (48000.0, 0.02);
    smoother.setCurrentAndTargetValue (0.0f);
    smoother.setTargetValue (1.0f);
    const auto out = run.run (smoother);

    for (size_t i = 0; i < out.size(); ++i)
    {
        // A 20 ms ramp at 48 kHz takes 960 steps, so at sample 479 the weight is 480 / 960 = 0.5,
        // and from sample 959 on it is clamped at 1.
        const auto w = juce::jmin (1.0f, (float) (i + 1) / 960.0f);
        ASSERT_NEAR (out[i], run.dry[i] * (1.0f - w) + run.wet[i] * w, 2.0e-6f) << i;
    }

    // 2000 samples exceed the 960 ramp steps, so mixing must have driven the smoother all the way
    // to its target.
    EXPECT_FALSE (smoother.isSmoothing());
}

TEST (DryWetMix, HundredSamplesMixInChunksOf64And36)
{
    // A ramp of 10 steps ends inside the first chunk: that chunk interpolates between the
    // smoother's values at its ends, the second chunk stands at the target.
    MixRun run (100);
    juce::LinearSmoothedValue<float> smoother;
    // This overload sets the ramp length directly in steps, with no sample rate.
    smoother.reset (10);
    smoother.setCurrentAndTargetValue (0.0f);
    smoother.setTargetValue (1.0f);
    const auto out = run.run (smoother);

    for (size_t i = 0; i < out.size(); ++i)
    {
        // In the first 64-sample chunk the weight runs from 0 to the smoother's value at the chunk
        // end, which is already 1. Sample 31 therefore gets 32 / 64 = 0.5, and samples 64 to 99
        // get the full target.
        const auto w = i < 64 ? (float) (i + 1) / 64.0f : 1.0f;
        ASSERT_NEAR (out[i], run.dry[i] * (1.0f - w) + run.wet[i] * w, 2.0e-6f) << i;
    }
}
