/*
 * Runs the tilt EQ, tube and tape over the first two channels of a block, with the EQ either
 * before or after the two stages, and keeps the coefficient objects all passes share up to date.
 * prepare builds the coefficients and clears the caches, and attach points a PassState's filters
 * at them. Once per block, updateCoefficients rewrites only the sets whose inputs moved past their
 * thresholds, and process then runs one PassState through the chain. The tube and the tape both
 * read tubeBlock and tapeBlock, which are refilled with per-sample controls for each stretch of at
 * most TapeStage::maxSubBlock samples before the stages run.
 */
#include "ToneTubeTapePass.h"

#include <cmath>
#include <limits>

// process cuts the block into stretches of TapeStage::maxSubBlock and hands each one to
// TubeStage::process as well, which asserts that a stretch is no longer than its own maxSubBlock.
static_assert (TubeStage::maxSubBlock >= TapeStage::maxSubBlock, "the pass hands both stages the same stretches");

namespace
{
constexpr float sampleRateThreshold = 0.5f;
constexpr float tiltThreshold = 0.02f;
constexpr float tapeDriveThreshold = 0.0002f;
constexpr float tapeAmountThreshold = 0.0001f;
constexpr float tubeAmountThreshold = 0.0005f;

// A non-finite cached value counts as moved, so the NaN entries left by invalidateCache force a
// recompute. For example, a cached tilt of 0.50 and a new tilt of 0.51 differ by 0.01, which is
// not beyond 0.02, so nothing is recomputed; a tilt of 0.53 is recomputed.
bool movedBeyond (float cached, float value, float threshold) noexcept
{
    return ! std::isfinite (cached) || ! std::isfinite (value) || std::abs (value - cached) > threshold;
}
} // namespace

void ToneTubeTapePass::prepare (const juce::dsp::ProcessSpec& spec)
{
    toneEq.prepare (spec);
    tube.prepare (spec);
    tape.prepare (spec);
    invalidateCache();
}

void ToneTubeTapePass::attach (PassState& pass) const
{
    toneEq.attach (pass.tone);
    tube.attach (pass.tube);
    tape.attach (pass.tapeFilters);
    pass.tape = {};
}

void ToneTubeTapePass::reset (PassState& pass) noexcept
{
    ToneEq::reset (pass.tone);
    TubeStage::reset (pass.tube);
    TapeStage::reset (pass.tapeFilters);
    pass.tape = {};
}

void ToneTubeTapePass::invalidateCache() noexcept
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // One NaN input per cache is enough to force its set to recompute, because movedBeyond
    // compares every input of that set. The rate-only cache of 0 is beyond its threshold for any
    // rate above 0.5.
    toneCache = { 0.0f, nan };
    tubeCache = { 0.0f, nan };
    tapeCache = { 0.0f, nan, nan };
    sampleRateCache = 0.0f;
}

int ToneTubeTapePass::updateCoefficients (float sampleRate, float tilt, float tapeDrive, float tapeAmount,
                                          float tubeAmount) noexcept
{
    // A sample rate that is no usable rate leaves the coefficients, and what they were made
    // for, as they are.
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0f))
        return noSets;

    const auto fs = (double) sampleRate;
    int updated = noSets;

    // The tone sets follow both the rate and the tilt; a tilt that creeps stays behind until its
    // total change from the cached tilt passes the threshold.
    if (movedBeyond (toneCache.sampleRate, sampleRate, sampleRateThreshold) || movedBeyond (toneCache.tilt, tilt, tiltThreshold))
    {
        toneEq.update (fs, tilt);
        toneCache = { sampleRate, tilt };
        updated |= toneSets;
    }

    if (movedBeyond (tubeCache.sampleRate, sampleRate, sampleRateThreshold)
        || movedBeyond (tubeCache.amount, tubeAmount, tubeAmountThreshold))
    {
        tube.update (fs, tubeAmount);
        tubeCache = { sampleRate, tubeAmount };
        updated |= tubeSets;
    }

    // The tape's rate-only sets have their own cache, so a change of drive or amount does not
    // recompute them.
    if (movedBeyond (sampleRateCache, sampleRate, sampleRateThreshold))
    {
        tape.updateSampleRateSets (fs);
        sampleRateCache = sampleRate;
        updated |= sampleRateSets;
    }

    if (movedBeyond (tapeCache.sampleRate, sampleRate, sampleRateThreshold)
        || movedBeyond (tapeCache.drive, tapeDrive, tapeDriveThreshold)
        || movedBeyond (tapeCache.amount, tapeAmount, tapeAmountThreshold))
    {
        tape.updateAmountSets (fs, tapeAmount, tapeDrive);
        tapeCache = { sampleRate, tapeDrive, tapeAmount };
        updated |= tapeSets;
    }

    return updated;
}

void ToneTubeTapePass::process (PassState& pass, float* const* channels, int numChannels, int numSamples,
                                bool tonePost, const PassContext& context, PassControls& controls) noexcept
{
    // Only the first two channels go through the chain; any further channels are left untouched.
    const auto chainChannels = juce::jmin (numChannels, 2);
    // The EQ keeps running while toneHoldSamples is positive, even after toneActive has gone
    // false.
    const auto toneRuns = context.toneActive || context.toneHoldSamples > 0;

    if (! tonePost && toneRuns)
        ToneEq::process (pass.tone, channels, chainChannels, numSamples);

    // The drift is updated every block, whether or not the tape is active.
    tape.updateTapeDrift (pass.tape, context.tapeActive, context.tapeDriftOffset);

    // With both stages off, the ramps still advance by the block's length so they keep pace with
    // time. The tape fade drops to 0, so a later switch-on fades in from silence.
    if (! context.tubeActive && ! context.tapeActive)
    {
        controls.tubeSmoother.skip (numSamples);
        controls.tapeSmoother.skip (numSamples);
        controls.tapeFade = 0.0f;
    }
    else
    {
        // The amounts follow their ramps sample by sample while these run, else stand still.
        const auto tubePerSample = context.tubeActive && controls.tubeSmoother.isSmoothing();
        const auto tapePerSample = context.tapeActive && controls.tapeSmoother.isSmoothing();
        // When a stage is not ramping, its controls are computed once for the block. An inactive
        // tube gets a default Drive (drive 0, gain 1), which TubeStage::process never reads
        // because it is not called.
        const auto blockTube = context.tubeActive ? TubeStage::driveFor (controls.tubeSmoother.getCurrentValue())
                                                  : TubeStage::Drive {};
        const auto blockTape = TapeStage::controlsFor (context.tapeActive ? controls.tapeSmoother.getCurrentValue() : 0.0f);

        for (int start = 0; start < numSamples; start += TapeStage::maxSubBlock)
        {
            const auto length = juce::jmin (TapeStage::maxSubBlock, numSamples - start);
            // The second pointer is null for mono input; the stages only touch chainChannels
            // pointers.
            float* stretch[2] = { channels[0] + start, chainChannels > 1 ? channels[1] + start : nullptr };

            for (int i = 0; i < length; ++i)
            {
                const auto index = (size_t) i;
                const auto tubeDrive = tubePerSample ? TubeStage::driveFor (controls.tubeSmoother.getNextValue()) : blockTube;
                tubeBlock.drive[index] = tubeDrive.drive;
                tubeBlock.gain[index] = tubeDrive.gain;

                if (context.tapeActive)
                {
                    const auto tapeControls = tapePerSample ? TapeStage::controlsFor (controls.tapeSmoother.getNextValue())
                                                            : blockTape;
                    // One-pole step towards tapeHoldFlag. For example, with a coefficient of 0.99,
                    // a hold of 1 and a fade of 0, the fade reaches 0.01 after one sample.
                    controls.tapeFade = (1.0f - context.tapeFadeCoef) * context.tapeHoldFlag
                                        + context.tapeFadeCoef * controls.tapeFade;
                    tapeBlock.set (i, tapeControls, controls.tapeFade);
                }
            }

            if (context.tubeActive)
                TubeStage::process (pass.tube, stretch, chainChannels, length, tubeBlock, context.curve);

            if (context.tapeActive)
                tape.process (pass.tapeFilters, pass.tape, stretch, chainChannels, length, tapeBlock, context.curve);
        }

        // A stage that did not run still has its ramp advanced, so both ramps stay aligned with
        // the block.
        if (! context.tubeActive)
            controls.tubeSmoother.skip (numSamples);

        if (! context.tapeActive)
            controls.tapeSmoother.skip (numSamples);
    }

    if (tonePost && toneRuns)
        ToneEq::process (pass.tone, channels, chainChannels, numSamples);
}
