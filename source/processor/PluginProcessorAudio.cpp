// The processor's audio callbacks: preparing the signal chain and running it, block by block.

#include "PluginProcessor.h"

#include <parameters/CutoffMapping.h>

#include <dsp/DriveCurves.h>
#include <dsp/SampleSafety.h>
#include <dsp/StereoCrossfeed.h>
#include <dsp/TapeStage.h>

#include <cmath>
#include <string_view>

namespace
{
constexpr int minimumPreparedBlockSize = 32768;
constexpr double mixRampSeconds = 0.02;
constexpr double gainRampSeconds = 0.02;
constexpr double blockRampSeconds = 0.09;   // controls that only shape filter coefficients
constexpr double tapeFadeSeconds = 0.01;
constexpr double toneCrossfadeSeconds = 0.015;
constexpr float crossfadeArrived = 0.9999f;    // the blend has reached the new order
constexpr float crossfadeReturned = 0.0001f;   // the blend is back at the old order
constexpr float tapeFadeFloor = 0.0001f;
constexpr float silentMeterDb = -100.0f;
constexpr float meterFloor = 1.0e-12f;

constexpr size_t rawIndex (std::string_view id)
{
    for (size_t i = 0; i < ParameterIds::all.size(); ++i)
        if (std::string_view (ParameterIds::all[i]) == id)
            return i;

    return ParameterIds::all.size();
}

// Positions of the parameters in rawParameterValues.
namespace raw
{
constexpr auto bypassOn = rawIndex (ParameterIds::bypassOn);
constexpr auto inputGain = rawIndex (ParameterIds::inputGain);
constexpr auto outputGain = rawIndex (ParameterIds::outputGain);
constexpr auto trafoOn = rawIndex (ParameterIds::trafoOn);
constexpr auto outLowCutFreq = rawIndex (ParameterIds::outLowCutFreq);
constexpr auto outHighCutFreq = rawIndex (ParameterIds::outHighCutFreq);
constexpr auto globalMix = rawIndex (ParameterIds::globalMix);
constexpr auto clipMode = rawIndex (ParameterIds::clipMode);
constexpr auto tonePost = rawIndex (ParameterIds::tonePost);
constexpr auto toneTilt = rawIndex (ParameterIds::toneTilt);
constexpr auto tubeMix = rawIndex (ParameterIds::tubeMix);
constexpr auto tapeMix = rawIndex (ParameterIds::tapeMix);

static_assert (bypassOn < ParameterIds::all.size() && inputGain < ParameterIds::all.size()
               && outputGain < ParameterIds::all.size() && trafoOn < ParameterIds::all.size()
               && outLowCutFreq < ParameterIds::all.size() && outHighCutFreq < ParameterIds::all.size()
               && globalMix < ParameterIds::all.size() && clipMode < ParameterIds::all.size()
               && tonePost < ParameterIds::all.size() && toneTilt < ParameterIds::all.size()
               && tubeMix < ParameterIds::all.size() && tapeMix < ParameterIds::all.size(),
               "every chain parameter has a raw value");
} // namespace raw

/** Linear gain of a level parameter in dB; -100 dB and below is silence. */
float levelGain (float dB) noexcept
{
    return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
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

/** Values of the per-block ramps that the wet path needs from before they were advanced. */
struct VantorraVynAudioProcessor::BlockRamps
{
    float inputGainStart = 1.0f, inputGainEnd = 1.0f;
    float tubeShapeAtStart = 0.0f;
};

/** Everything a block reads from the parameters and the further settings, once. */
struct VantorraVynAudioProcessor::ChainParameters
{
    bool bypass = false;
    float inputGainDb = 0.0f, outputGainDb = 0.0f;
    bool trafoOn = true;
    float lowCutHz = 0.0f, highCutHz = 20001.0f;
    float mix = 1.0f;           // 0..1
    int clipMode = 1;
    bool tonePost = false;
    float tilt = 50.0f;         // 0..100
    float tube = 0.0f, tape = 0.0f;   // 0..1

    float trafoDrivePercent = 90.0f;
    bool v3Enabled = false;
    float v3Amount = 0.0f;      // 0..5, 0 while the stage is off
    bool rational = true;

    DriftStage::Settings driftSettings() const noexcept { return { v3Enabled, v3Amount, rational }; }

    OutputFilters::Cutoffs cutoffs() const noexcept
    {
        return { cutoff::isHpfOn (lowCutHz), cutoff::hpfSettingHz (lowCutHz),
                 cutoff::isLpfOn (highCutHz), cutoff::lpfSettingHz (highCutHz) };
    }
};

VantorraVynAudioProcessor::ChainParameters VantorraVynAudioProcessor::readChainParameters() const noexcept
{
    auto read = [this] (size_t index, float fallback)
    {
        const auto* value = rawParameterValues[index];
        return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
    };

    ChainParameters p;
    p.bypass = read (raw::bypassOn, 0.0f) > 0.5f;
    p.inputGainDb = read (raw::inputGain, 0.0f);
    p.outputGainDb = read (raw::outputGain, 0.0f);
    p.trafoOn = read (raw::trafoOn, 1.0f) > 0.5f;
    p.lowCutHz = read (raw::outLowCutFreq, cutoff::hpfOff);
    p.highCutHz = read (raw::outHighCutFreq, cutoff::lpfOff);
    p.mix = read (raw::globalMix, 100.0f) / 100.0f;
    p.clipMode = (int) read (raw::clipMode, (float) defaultClipMode);
    p.tonePost = read (raw::tonePost, 0.0f) > 0.5f;
    p.tilt = read (raw::toneTilt, ToneHold::neutral);
    p.tube = read (raw::tubeMix, 0.0f) / 100.0f;
    p.tape = read (raw::tapeMix, 0.0f) / 100.0f;

    p.trafoDrivePercent = trafoDrivePercent.load (std::memory_order_relaxed);
    p.v3Enabled = v3Enabled.load (std::memory_order_relaxed);
    const auto amount = v3Amount.load (std::memory_order_relaxed);
    p.v3Amount = p.v3Enabled && amount > 0.0f ? juce::jmin (amount, 5.0f) : 0.0f;
    p.rational = tanh27Enabled.load (std::memory_order_relaxed);
    return p;
}

//==============================================================================
void VantorraVynAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // The whole call holds the slot lock; the inactive snapshot slot is seeded once.
    const juce::ScopedLock slotGuard (getSlotLock());
    seedInactiveSlot();

    // Without a usable rate nothing can be designed; the processor stays unprepared and passes
    // audio through untouched.
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0))
    {
        preparedBlockSize = 0;
        return;
    }

    const auto p = readChainParameters();

    preparedSampleRate = sampleRate;
    preparedBlockSize = juce::jmax (maximumBlockSize, minimumPreparedBlockSize);

    // Stages: coefficient objects, filter state, buffers.
    transformer.prepare (sampleRate, p.trafoOn, p.trafoDrivePercent);
    drift.prepare (sampleRate, p.driftSettings());
    toneTubeTape.prepare (sampleRate);
    toneTubeTape.attach (primaryPass);
    toneTubeTape.attach (alternatePass);
    alternateBuffer.setSize (2, preparedBlockSize);
    outputFilters.prepare (sampleRate, p.cutoffs());
    limiter.prepare (sampleRate, p.clipMode);
    mixer.prepare (preparedBlockSize);

    // Smoothers start at the current settings: nothing ramps after a prepare.
    auto start = [sampleRate] (juce::LinearSmoothedValue<float>& smoother, double seconds, float value)
    {
        smoother.reset (sampleRate, seconds);
        smoother.setCurrentAndTargetValue (value);
    };

    start (mixSmoother, mixRampSeconds, p.bypass ? 0.0f : p.mix);
    start (inputGainSmoother, gainRampSeconds, levelGain (p.inputGainDb));
    start (outputGainSmoother, gainRampSeconds, levelGain (p.outputGainDb));
    start (passControls.tubeSmoother, PassControls::rampSeconds, p.tube);
    start (passControls.tapeSmoother, PassControls::rampSeconds, p.tape);
    start (tiltSmoother, blockRampSeconds, p.tilt);
    start (tubeBlockSmoother, blockRampSeconds, p.tube);
    start (tapeBlockSmoother, blockRampSeconds, p.tape);
    start (tapeDriveBlockSmoother, blockRampSeconds, tapeDriveCurve (p.tape));

    // The tone EQ starts in its set position, with no crossfade under way.
    currentTonePost = pendingTonePost = p.tonePost;
    toneCrossfadeActive = false;
    start (toneCrossfadeSmoother, toneCrossfadeSeconds, 1.0f);

    // Tape activity starts at rest for the current amount. The tone hold count and the drift
    // generator deliberately carry over.
    tapeFadeCoef = (float) std::exp (-1.0 / (tapeFadeSeconds * sampleRate));
    tapeSwitch.prepare (sampleRate, p.tape);
    passControls.tapeFade = tapeSwitch.isActive() ? 1.0f : 0.0f;
    toneHold.setSampleRate (sampleRate);

    toneTubeTape.invalidateCache();
}

void VantorraVynAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    if (preparedBlockSize <= 0 || numSamples <= 0 || buffer.getNumChannels() <= 0)
        return;

    // Blocks longer than the host announced run as several complete blocks.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
        processChunk (buffer, start, juce::jmin (preparedBlockSize, numSamples - start));
}

void VantorraVynAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int n) noexcept
{
    const auto totalChannels = buffer.getNumChannels();
    const auto numChannels = juce::jmin (totalChannels, 2);

    // The chain works on two channels at most; any further channel comes out silent.
    for (int ch = 2; ch < totalChannels; ++ch)
        buffer.clear (ch, startSample, n);

    float* channels[2] = { buffer.getWritePointer (0, startSample),
                           numChannels > 1 ? buffer.getWritePointer (1, startSample) : nullptr };

    const auto p = readChainParameters();
    updateTonePosition (p.tonePost);

    mixSmoother.setTargetValue (p.bypass ? 0.0f : p.mix);
    inputGainSmoother.setTargetValue (levelGain (p.inputGainDb));
    outputGainSmoother.setTargetValue (levelGain (p.outputGainDb));
    transformer.setEnabled (p.trafoOn);
    transformer.setDrive (p.trafoDrivePercent);
    passControls.tubeSmoother.setTargetValue (p.tube);
    passControls.tapeSmoother.setTargetValue (p.tape);
    tiltSmoother.setTargetValue (p.tilt);
    tubeBlockSmoother.setTargetValue (p.tube);
    tapeBlockSmoother.setTargetValue (p.tape);
    tapeDriveBlockSmoother.setTargetValue (tapeDriveCurve (p.tape));
    outputFilters.setTargets (p.cutoffs());
    limiter.setMode (p.clipMode);

    tapeSwitch.update (p.tape, n);

    BlockRamps ramps;
    ramps.tubeShapeAtStart = tubeBlockSmoother.getCurrentValue();
    tiltSmoother.skip (n);
    tubeBlockSmoother.skip (n);
    tapeBlockSmoother.skip (n);
    tapeDriveBlockSmoother.skip (n);
    ramps.inputGainStart = inputGainSmoother.getCurrentValue();
    ramps.inputGainEnd = inputGainSmoother.skip (n);

    if (mixSmoother.getCurrentValue() > 0.0f || mixSmoother.getTargetValue() > 0.0f)
        processWetPath (channels, numChannels, n, p, ramps);
    else
        processDryPath (n, p);

    updateOutputMeters (channels, numChannels, n);
}

void VantorraVynAudioProcessor::processWetPath (float* const* channels, int numChannels, int n,
                                                const ChainParameters& p, const BlockRamps& ramps) noexcept
{
    const auto sampleRate = (float) preparedSampleRate;

    // A sample that is not finite would stay in every recursive filter's state for good.
    replaceNonFinite (channels, numChannels, n);

    mixer.pushDry (channels, numChannels, n);
    applyGainRamp (channels, numChannels, n, ramps.inputGainStart, ramps.inputGainEnd);
    transformer.process (channels, numChannels, n, p.rational);

    PassContext context;
    context.rational = p.rational;
    context.toneActive = toneHold.update (tiltSmoother.isSmoothing(), tiltSmoother.getCurrentValue(),
                                          tiltSmoother.getTargetValue(), n);
    context.toneHoldSamples = toneHold.getHoldSamples();

    updateToneEqCoefficients (sampleRate, tiltSmoother.getCurrentValue(), tapeDriveBlockSmoother.getCurrentValue(),
                              tapeBlockSmoother.getCurrentValue(), tubeBlockSmoother.getCurrentValue());

    // The tube keeps running until its filter shapes are flat as well, including the block in
    // which they arrive there, so that its post filter does not drop out with a step.
    context.tubeActive = p.tube > 0.0f || passControls.tubeSmoother.getCurrentValue() > 0.0f
                         || ramps.tubeShapeAtStart > 0.0f || tubeBlockSmoother.getCurrentValue() > 0.0f;
    context.tapeActive = p.tape > 0.0f || passControls.tapeSmoother.getCurrentValue() > 0.0f
                         || passControls.tapeFade > tapeFadeFloor || tapeSwitch.isActive();
    context.driftOffset = context.tapeActive ? TapeStage::drawDriftOffset (random) : 0.0f;
    context.tapeHoldFlag = tapeSwitch.isActive() ? 1.0f : 0.0f;
    context.tapeFadeCoef = tapeFadeCoef;

    runTonePasses (channels, numChannels, n, context);

    const auto outputGainStart = outputGainSmoother.getCurrentValue();
    applyGainRamp (channels, numChannels, n, outputGainStart, outputGainSmoother.skip (n));

    drift.process (channels, numChannels, n, p.driftSettings());

    if (numChannels == 2)
        StereoCrossfeed::process (channels, 2, n);

    outputFilters.process (channels, numChannels, n);
    limiter.process (channels, numChannels, n);

    // A wet signal that is no longer finite has poisoned the filter states: start them afresh
    // and let this block's wet part fall silent rather than reach the host.
    if (! allFinite (channels, numChannels, n))
    {
        resetChainState();
        clearChannels (channels, numChannels, n);
    }

    mixer.mixWet (channels, numChannels, n, mixSmoother);
}

void VantorraVynAudioProcessor::processDryPath (int n, const ChainParameters& p) noexcept
{
    // The buffer is left as the host delivered it; every ramp the wet path would have run moves
    // on, so that the wet path resumes where a continuous run would be.
    passControls.tubeSmoother.skip (n);
    passControls.tapeSmoother.skip (n);
    transformer.skip (n);
    drift.skip (n, p.driftSettings());   // its weight ramp; the phases stand still
    outputGainSmoother.skip (n);
    mixSmoother.skip (n);
    outputFilters.skip (n);   // the cut-off glides; their enables hold
    limiter.skip (n);         // its enable; the gains return to 1 once it has faded out
    settleTonePosition (n, p.tonePost);   // the requested tone position is adopted at once

    const auto holdFlag = tapeSwitch.isActive() ? 1.0f : 0.0f;
    const auto blockFactor = std::pow (tapeFadeCoef, (float) n);
    passControls.tapeFade = (1.0f - blockFactor) * holdFlag + blockFactor * passControls.tapeFade;
}

//==============================================================================
void VantorraVynAudioProcessor::updateTonePosition (bool post) noexcept
{
    if (toneCrossfadeActive)
    {
        if (post == currentTonePost)
        {
            // Taken back: the blend turns round from where it is.
            toneCrossfadeSmoother.setTargetValue (0.0f);
        }
        else
        {
            toneCrossfadeSmoother.setTargetValue (1.0f);

            if (post != pendingTonePost)
            {
                pendingTonePost = post;
                startAlternatePass();
            }
        }

        return;
    }

    if (post != currentTonePost)
    {
        pendingTonePost = post;
        startAlternatePass();
        toneCrossfadeActive = true;
        toneCrossfadeSmoother.setCurrentAndTargetValue (0.0f);
        toneCrossfadeSmoother.setTargetValue (1.0f);
    }
    else if (pendingTonePost != currentTonePost)
    {
        pendingTonePost = currentTonePost;
        toneCrossfadeSmoother.setCurrentAndTargetValue (1.0f);
    }
}

void VantorraVynAudioProcessor::startAlternatePass() noexcept
{
    // Every filter starts from silence; the tape's slow dynamics (bias walk, envelopes,
    // compressor) carry on from the primary pass, so both passes drift alike.
    ToneTubeTapePass::reset (alternatePass);
    alternatePass.tape = primaryPass.tape;
}

void VantorraVynAudioProcessor::settleTonePosition (int n, bool post) noexcept
{
    // The position asked for, not the pending one: a crossfade on its way back is heading for
    // the position the primary pass already runs in.
    toneCrossfadeSmoother.skip (n);
    currentTonePost = pendingTonePost = post;
    toneCrossfadeActive = false;
    toneCrossfadeSmoother.setCurrentAndTargetValue (1.0f);
    startAlternatePass();
}

void VantorraVynAudioProcessor::updateToneEqCoefficients (float sampleRate, float tilt, float tapeDrive,
                                                          float tapeAmount, float tubeAmount) noexcept
{
    const auto updated = toneTubeTape.updateCoefficients (sampleRate, tilt, tapeDrive, tapeAmount, tubeAmount);

    // A sample-rate change also concerns the output section's ultrasonic low-pass.
    if ((updated & ToneTubeTapePass::sampleRateSets) != 0)
        outputFilters.updateUltrasonic (sampleRate);
}

void VantorraVynAudioProcessor::runTonePasses (float* const* channels, int numChannels, int n,
                                               const PassContext& context) noexcept
{
    if (! toneCrossfadeActive)
    {
        toneTubeTape.process (primaryPass, channels, numChannels, n, currentTonePost, context, passControls);
        toneCrossfadeSmoother.skip (n);
        return;
    }

    // The new order runs on a copy of the same input, with the same control trajectory: the
    // per-sample ramps and the tape fade are rewound for it and then left where the primary
    // pass took them.
    float* alternate[2] = { alternateBuffer.getWritePointer (0), alternateBuffer.getWritePointer (1) };

    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::copy (alternate[ch], channels[ch], n);

    const auto controlsBefore = passControls;
    toneTubeTape.process (primaryPass, channels, numChannels, n, currentTonePost, context, passControls);
    const auto controlsAfter = passControls;

    passControls = controlsBefore;
    toneTubeTape.process (alternatePass, alternate, numChannels, n, pendingTonePost, context, passControls);
    passControls = controlsAfter;

    for (int i = 0; i < n; ++i)
    {
        const auto x = juce::jlimit (0.0f, 1.0f, toneCrossfadeSmoother.getNextValue());
        const auto s = (3.0f - 2.0f * x) * x * x;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto a = channels[ch][i];
            channels[ch][i] = a + s * (alternate[ch][i] - a);
        }
    }

    if (toneCrossfadeSmoother.isSmoothing())
        return;

    const auto blend = toneCrossfadeSmoother.getCurrentValue();

    if (blend >= crossfadeArrived)
    {
        // The output is now the alternate pass. It becomes the primary one whole, every filter
        // and the tape's dynamics included, so that the next block continues it exactly; a
        // primary pass that merely changed its order would resume from filter states made in
        // the other order, and thump.
        std::swap (primaryPass, alternatePass);
        currentTonePost = pendingTonePost;
        toneCrossfadeActive = false;
        toneCrossfadeSmoother.setCurrentAndTargetValue (1.0f);
    }
    else if (blend <= crossfadeReturned)
    {
        pendingTonePost = currentTonePost;
        toneCrossfadeActive = false;
        toneCrossfadeSmoother.setCurrentAndTargetValue (1.0f);
    }
}

void VantorraVynAudioProcessor::updateOutputMeters (const float* const* channels, int numChannels, int n) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float peak = 0.0f;

        for (int i = 0; i < n; ++i)
            peak = juce::jmax (peak, std::abs (channels[ch][i]));

        outputMeterDb[(size_t) ch].store (peak > meterFloor ? 20.0f * std::log10 (peak) : silentMeterDb,
                                          std::memory_order_relaxed);
    }

    meterBlockCounter.fetch_add (1, std::memory_order_relaxed);
}

void VantorraVynAudioProcessor::resetChainState() noexcept
{
    transformer.reset();
    ToneTubeTapePass::reset (primaryPass);
    ToneTubeTapePass::reset (alternatePass);
    outputFilters.reset();
    limiter.reset();
}
