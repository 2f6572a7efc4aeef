#include "ToneTubeTapePass.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float sampleRateThreshold = 0.5f;
constexpr float tiltThreshold = 0.02f;
constexpr float tapeDriveThreshold = 0.0002f;
constexpr float tapeAmountThreshold = 0.0001f;
constexpr float tubeAmountThreshold = 0.0005f;
constexpr float fadeFloor = 0.0001f;

bool movedBeyond (float cached, float value, float threshold) noexcept
{
    return ! std::isfinite (cached) || ! std::isfinite (value) || std::abs (value - cached) > threshold;
}
} // namespace

void ToneTubeTapePass::prepare (double sampleRate)
{
    toneEq.prepare (sampleRate);
    tube.prepare (sampleRate);
    tape.prepare (sampleRate);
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
    cache = { 0.0f, nan, nan, nan, nan };
}

int ToneTubeTapePass::updateCoefficients (float sampleRate, float tilt, float tapeDrive, float tapeAmount,
                                          float tubeAmount) noexcept
{
    const auto rateChanged = movedBeyond (cache[0], sampleRate, sampleRateThreshold);
    const auto tiltChanged = movedBeyond (cache[1], tilt, tiltThreshold);
    const auto driveChanged = movedBeyond (cache[2], tapeDrive, tapeDriveThreshold);
    const auto amountChanged = movedBeyond (cache[3], tapeAmount, tapeAmountThreshold);
    const auto tubeChanged = movedBeyond (cache[4], tubeAmount, tubeAmountThreshold) || rateChanged;

    if (! (rateChanged || tiltChanged || driveChanged || amountChanged || tubeChanged))
        return noSets;

    cache = { sampleRate, tilt, tapeDrive, tapeAmount, tubeAmount };

    // A sample rate that is no usable rate leaves the coefficients as they are.
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0f))
        return noSets;

    const auto fs = (double) sampleRate;
    int updated = noSets;

    if (rateChanged || tiltChanged)
    {
        toneEq.update (fs, tilt);
        updated |= toneSets;
    }

    if (tubeChanged)
    {
        tube.update (fs, tubeAmount);
        updated |= tubeSets;
    }

    if (rateChanged)
    {
        tape.updateSampleRateSets (fs);
        updated |= sampleRateSets;
    }

    if (rateChanged || driveChanged || amountChanged)
    {
        tape.updateAmountSets (fs, tapeAmount, tapeDrive);
        updated |= tapeSets;
    }

    return updated;
}

void ToneTubeTapePass::process (PassState& pass, float* const* channels, int numChannels, int numSamples,
                                bool tonePost, const PassContext& context, PassControls& controls) const noexcept
{
    const auto chainChannels = juce::jmin (numChannels, 2);
    const auto stereo = chainChannels == 2;
    const auto toneRuns = context.toneActive || context.toneHoldSamples > 0;

    if (! tonePost && toneRuns)
        ToneEq::process (pass.tone, channels, chainChannels, numSamples);

    tape.updateDrift (pass.tape, context.tapeActive, context.driftOffset);

    if (! context.tubeActive && ! context.tapeActive)
    {
        controls.tubeSmoother.skip (numSamples);
        controls.tapeSmoother.skip (numSamples);
        controls.tapeFade = 0.0f;
    }
    else
    {
        const auto tubePerSample = context.tubeActive && controls.tubeSmoother.isSmoothing();
        const auto tapePerSample = context.tapeActive && controls.tapeSmoother.isSmoothing();
        const auto blockTube = context.tubeActive ? controls.tubeSmoother.getCurrentValue() : 0.0f;
        const auto blockTape = context.tapeActive ? controls.tapeSmoother.getCurrentValue() : 0.0f;

        auto tubeDrive = context.tubeActive ? TubeStage::driveFor (blockTube) : TubeStage::Drive {};
        auto tapeControls = TapeStage::controlsFor (blockTape, 0.0f, context.rational);

        auto* left = channels[0];
        auto* right = stereo ? channels[1] : nullptr;

        for (int i = 0; i < numSamples; ++i)
        {
            if (tubePerSample)
                tubeDrive = TubeStage::driveFor (controls.tubeSmoother.getNextValue());

            if (tapePerSample)
                tapeControls = TapeStage::controlsFor (controls.tapeSmoother.getNextValue(), 0.0f, context.rational);

            auto xL = left[i];
            auto xR = stereo ? right[i] : 0.0f;

            if (context.tubeActive)
            {
                xL = TubeStage::processSample (pass.tube, 0, xL, tubeDrive, context.rational);

                if (stereo)
                    xR = TubeStage::processSample (pass.tube, 1, xR, tubeDrive, context.rational);
            }

            if (context.tapeActive)
            {
                controls.tapeFade = (1.0f - context.tapeFadeCoef) * context.tapeHoldFlag
                                    + context.tapeFadeCoef * controls.tapeFade;
                tapeControls.fade = controls.tapeFade;

                const auto compressor = tapeControls.fade > fadeFloor
                                            ? tape.updateCompressor (pass.tape, xL, xR, stereo, tapeControls.amount, tapeControls.drive)
                                            : TapeStage::CompressorGain {};

                xL = tape.processSample (pass.tapeFilters, pass.tape, 0, xL, tapeControls, compressor);

                if (stereo)
                    xR = tape.processSample (pass.tapeFilters, pass.tape, 1, xR, tapeControls, compressor);
            }

            left[i] = xL;

            if (stereo)
                right[i] = xR;
        }

        if (! context.tubeActive)
            controls.tubeSmoother.skip (numSamples);

        if (! context.tapeActive)
            controls.tapeSmoother.skip (numSamples);
    }

    if (tonePost && toneRuns)
        ToneEq::process (pass.tone, channels, chainChannels, numSamples);
}
