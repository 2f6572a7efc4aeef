#pragma once

#include <dsp/V3DriftStage.h>
#include <dsp/DryWetMix.h>
#include <dsp/OutputFilters.h>
#include <dsp/OutputMeters.h>
#include <dsp/PeakLimiter.h>
#include <dsp/StageSwitches.h>
#include <dsp/TonePositionCrossfade.h>
#include <dsp/ToneTubeTapePass.h>
#include <dsp/TransformerStage.h>

#include <juce_dsp/juce_dsp.h>

/** Everything a block of the chain needs from the parameters and the further settings, as plain
    values; the processor reads them once per block. */
struct ChainSettings
{
    bool bypass = false;
    float inputGainDb = 0.0f, outputGainDb = 0.0f;
    bool trafoOn = true;
    OutputFilters::Cutoffs cutoffs;
    float mix = 1.0f;           // 0..1
    int clipMode = 1;
    bool tonePost = false;
    float tilt = ToneHold::neutral;   // 0..100
    float tube = 0.0f, tape = 0.0f;   // 0..1

    float trafoDrivePercent = 90.0f;
    bool v3Enabled = false;
    float v3Amount = 0.0f;      // 0..5, 0 while the stage is off
    SaturationCurve curve = SaturationCurve::rational;

    V3DriftStage::Settings v3DriftSettings() const noexcept { return { v3Enabled, v3Amount, curve }; }
};

/** The signal chain, in order: input gain, transformer, the tone EQ with the tube and the tape
    (the tone EQ before or after them, crossfaded when it moves), output gain, the V3 drift stage,
    stereo crossfeed, output filters, limiter, dry/wet mix, output meters. Owns the smoothers and
    every stage; works on up to two channels. */
class SignalChain
{
public:
    SignalChain() = default;

    /** Sizes and resets every stage for the given ProcessSpec (its maximumBlockSize is the longest block
        process is given); the smoothers start at rest on the settings. Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec, const ChainSettings& settings);

    /** Clears every filter state; no allocation. The smoothers and switches are left alone. */
    void reset() noexcept;

    /** Audio thread: one block of up to the prepared block size on up to two channels, in place.
        No allocation, no locks. */
    void process (float* const* channels, int numChannels, int numSamples, const ChainSettings& settings) noexcept;

    const OutputMeters& getMeters() const noexcept { return meters; }

    /** The generator of the tape drift; tests seed it to make runs repeatable. */
    juce::Random& getTapeDriftRandom() noexcept { return random; }

private:
    /** Values of the per-block ramps that the wet path needs from before they were advanced. */
    struct BlockRamps
    {
        float inputGainStart = 1.0f, inputGainEnd = 1.0f;
        float tubeShapeAtStart = 0.0f;
    };

    BlockRamps setTargets (const ChainSettings& settings, int numSamples) noexcept;
    void processWetPath (float* const* channels, int numChannels, int numSamples, const ChainSettings& settings,
                         const BlockRamps& ramps) noexcept;
    void processDryPath (int numSamples, const ChainSettings& settings) noexcept;
    void updateToneEqCoefficients (float sampleRate, float tilt, float tapeDrive, float tapeAmount,
                                   float tubeAmount) noexcept;

    double sampleRate = 0.0;

    juce::LinearSmoothedValue<float> mixSmoother, inputGainSmoother, outputGainSmoother;
    juce::LinearSmoothedValue<float> tiltSmoother, tubeBlockSmoother, tapeBlockSmoother, tapeDriveBlockSmoother;
    PassControls passControls;   // tubeSmoother, tapeSmoother and tapeFade
    float tapeFadeCoef = 0.0f;
    TapeSwitch tapeSwitch;
    ToneHold toneHold;

    TransformerStage transformer;
    ToneTubeTapePass toneTubeTape;
    TonePositionCrossfade tonePosition;
    juce::Random random;
    V3DriftStage v3Drift;
    OutputFilters outputFilters;
    PeakLimiter limiter;
    DryWetMix mixer;
    OutputMeters meters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SignalChain)
};
