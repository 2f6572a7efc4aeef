#include "SignalChain.h"

#include <dsp/DriveCurves.h>
#include <dsp/SampleSafety.h>
#include <dsp/StereoCrossfeed.h>
#include <dsp/TapeStage.h>

#include <cmath>

namespace
{
constexpr double mixRampSeconds = 0.02;
constexpr double gainRampSeconds = 0.02;
constexpr double blockRampSeconds = 0.09;   // controls that only shape filter coefficients
constexpr double tapeFadeSeconds = 0.01;
constexpr float tapeFadeFloor = 0.0001f;

/** Linear gain of a level parameter in dB; -100 dB and below is silence. */
float levelGain (float dB) noexcept
{
    return juce::Decibels::decibelsToGain (dB, -100.0f);
}

/** Multiplies the chain channels by a ramp: sample k gets start + k (end - start) / n. */
void applyGainRamp (float* const* channels, int numChannels, int numSamples, float start, float end) noexcept
{
    if (start == end)
    {
        if (start != 1.0f)
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::multiply (channels[ch], start, numSamples);

        return;
    }

    const auto increment = (end - start) / (float) numSamples;

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            channels[ch][i] *= start + (float) i * increment;
}

void clearChannels (float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::clear (channels[ch], numSamples);
}
} // namespace

void SignalChain::prepare (const juce::dsp::ProcessSpec& spec, const ChainSettings& s)
{
    sampleRate = spec.sampleRate;

    // Stages: coefficient objects, filter state, buffers.
    transformer.prepare (spec, s.trafoOn, s.trafoDrivePercent);
    v3Drift.prepare (spec, s.v3DriftSettings());
    toneTubeTape.prepare (spec);
    tonePosition.prepare (spec, s.tonePost, toneTubeTape);
    outputFilters.prepare (spec, s.cutoffs);
    limiter.prepare (spec, s.clipMode);
    mixer.prepare (spec);

    // Smoothers start at the current settings: nothing ramps after a prepare.
    auto start = [this] (juce::LinearSmoothedValue<float>& smoother, double seconds, float value)
    {
        smoother.reset (sampleRate, seconds);
        smoother.setCurrentAndTargetValue (value);
    };

    start (mixSmoother, mixRampSeconds, s.bypass ? 0.0f : s.mix);
    start (inputGainSmoother, gainRampSeconds, levelGain (s.inputGainDb));
    start (outputGainSmoother, gainRampSeconds, levelGain (s.outputGainDb));
    start (passControls.tubeSmoother, PassControls::rampSeconds, s.tube);
    start (passControls.tapeSmoother, PassControls::rampSeconds, s.tape);
    start (tiltSmoother, blockRampSeconds, s.tilt);
    start (tubeBlockSmoother, blockRampSeconds, s.tube);
    start (tapeBlockSmoother, blockRampSeconds, s.tape);
    start (tapeDriveBlockSmoother, blockRampSeconds, tapeDriveCurve (s.tape));

    // Tape activity starts at rest for the current amount. The tone hold count and the drift
    // generator deliberately carry over.
    tapeFadeCoef = (float) std::exp (-1.0 / (tapeFadeSeconds * sampleRate));
    tapeSwitch.prepare (sampleRate, s.tape);
    passControls.tapeFade = tapeSwitch.isActive() ? 1.0f : 0.0f;
    toneHold.setSampleRate (sampleRate);

    toneTubeTape.invalidateCache();
}

void SignalChain::reset() noexcept
{
    transformer.reset();
    tonePosition.reset();
    outputFilters.reset();
    limiter.reset();
}

void SignalChain::process (float* const* channels, int numChannels, int n, const ChainSettings& s) noexcept
{
    const auto ramps = setTargets (s, n);

    if (mixSmoother.getCurrentValue() > 0.0f || mixSmoother.getTargetValue() > 0.0f)
        processWetPath (channels, numChannels, n, s, ramps);
    else
        processDryPath (n, s);

    meters.update (channels, numChannels, n);
}

SignalChain::BlockRamps SignalChain::setTargets (const ChainSettings& s, int n) noexcept
{
    tonePosition.update (s.tonePost);

    mixSmoother.setTargetValue (s.bypass ? 0.0f : s.mix);
    inputGainSmoother.setTargetValue (levelGain (s.inputGainDb));
    outputGainSmoother.setTargetValue (levelGain (s.outputGainDb));
    transformer.setEnabled (s.trafoOn);
    transformer.setDrive (s.trafoDrivePercent);
    passControls.tubeSmoother.setTargetValue (s.tube);
    passControls.tapeSmoother.setTargetValue (s.tape);
    tiltSmoother.setTargetValue (s.tilt);
    tubeBlockSmoother.setTargetValue (s.tube);
    tapeBlockSmoother.setTargetValue (s.tape);
    tapeDriveBlockSmoother.setTargetValue (tapeDriveCurve (s.tape));
    outputFilters.setTargets (s.cutoffs);
    limiter.setMode (s.clipMode);

    tapeSwitch.update (s.tape, n);

    // The controls that only shape coefficients move once per block.
    BlockRamps ramps;
    ramps.tubeShapeAtStart = tubeBlockSmoother.getCurrentValue();
    tiltSmoother.skip (n);
    tubeBlockSmoother.skip (n);
    tapeBlockSmoother.skip (n);
    tapeDriveBlockSmoother.skip (n);
    ramps.inputGainStart = inputGainSmoother.getCurrentValue();
    ramps.inputGainEnd = inputGainSmoother.skip (n);
    return ramps;
}

void SignalChain::processWetPath (float* const* channels, int numChannels, int n, const ChainSettings& s,
                                  const BlockRamps& ramps) noexcept
{
    // A sample that is not finite would stay in every recursive filter's state for good.
    replaceNonFinite (channels, numChannels, n);

    mixer.pushDry (channels, numChannels, n);
    applyGainRamp (channels, numChannels, n, ramps.inputGainStart, ramps.inputGainEnd);
    transformer.process (channels, numChannels, n, s.curve);

    PassContext context;
    context.curve = s.curve;
    context.toneActive = toneHold.update (tiltSmoother.isSmoothing(), tiltSmoother.getCurrentValue(),
                                          tiltSmoother.getTargetValue(), n);
    context.toneHoldSamples = toneHold.getHoldSamples();

    updateToneEqCoefficients ((float) sampleRate, tiltSmoother.getCurrentValue(), tapeDriveBlockSmoother.getCurrentValue(),
                              tapeBlockSmoother.getCurrentValue(), tubeBlockSmoother.getCurrentValue());

    // The tube keeps running until its filter shapes are flat as well, including the block in
    // which they arrive there, so that its post filter does not drop out with a step.
    context.tubeActive = s.tube > 0.0f || passControls.tubeSmoother.getCurrentValue() > 0.0f
                         || ramps.tubeShapeAtStart > 0.0f || tubeBlockSmoother.getCurrentValue() > 0.0f;
    context.tapeActive = s.tape > 0.0f || passControls.tapeSmoother.getCurrentValue() > 0.0f
                         || passControls.tapeFade > tapeFadeFloor || tapeSwitch.isActive();
    context.tapeDriftOffset = context.tapeActive ? TapeStage::drawDriftOffset (random) : 0.0f;
    context.tapeHoldFlag = tapeSwitch.isActive() ? 1.0f : 0.0f;
    context.tapeFadeCoef = tapeFadeCoef;

    tonePosition.process (toneTubeTape, channels, numChannels, n, context, passControls);

    const auto outputGainStart = outputGainSmoother.getCurrentValue();
    applyGainRamp (channels, numChannels, n, outputGainStart, outputGainSmoother.skip (n));

    v3Drift.process (channels, numChannels, n, s.v3DriftSettings());

    if (numChannels == 2)
        StereoCrossfeed::process (channels, 2, n);

    outputFilters.process (channels, numChannels, n);
    limiter.process (channels, numChannels, n);

    // A wet signal that is no longer finite has poisoned the filter states: start them afresh
    // and let this block's wet part fall silent rather than reach the host.
    if (! allFinite (channels, numChannels, n))
    {
        reset();
        clearChannels (channels, numChannels, n);
    }

    mixer.mixWet (channels, numChannels, n, mixSmoother);
}

void SignalChain::processDryPath (int n, const ChainSettings& s) noexcept
{
    // The buffer is left as the host delivered it; every ramp the wet path would have run moves
    // on, so that the wet path resumes where a continuous run would be.
    passControls.tubeSmoother.skip (n);
    passControls.tapeSmoother.skip (n);
    transformer.skip (n);
    v3Drift.skip (n, s.v3DriftSettings());   // its weight ramp; the phases stand still
    outputGainSmoother.skip (n);
    mixSmoother.skip (n);
    outputFilters.skip (n);   // the cut-off glides; their enables hold
    limiter.skip (n);         // its enable; the gains return to 1 once it has faded out
    tonePosition.settle (n, s.tonePost);   // the requested tone position is adopted at once

    const auto holdFlag = tapeSwitch.isActive() ? 1.0f : 0.0f;
    const auto blockFactor = std::pow (tapeFadeCoef, (float) n);
    passControls.tapeFade = (1.0f - blockFactor) * holdFlag + blockFactor * passControls.tapeFade;
}

void SignalChain::updateToneEqCoefficients (float rate, float tilt, float tapeDrive, float tapeAmount,
                                            float tubeAmount) noexcept
{
    const auto updated = toneTubeTape.updateCoefficients (rate, tilt, tapeDrive, tapeAmount, tubeAmount);

    // A sample-rate change also concerns the output section's ultrasonic low-pass.
    if ((updated & ToneTubeTapePass::sampleRateSets) != 0)
        outputFilters.updateUltrasonic (rate);
}
