#pragma once

#include "MessageThreadPoller.h"
#include "Parameters.h"

#include "dsp/DriftStage.h"
#include "dsp/DryWetMix.h"
#include "dsp/OutputFilters.h"
#include "dsp/PeakLimiter.h"
#include "dsp/StageSwitches.h"
#include "dsp/ToneTubeTapePass.h"
#include "dsp/TransformerStage.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** The plug-in's processor. Both plug-in clients create it through createPluginFilter. */
class VantorraVynAudioProcessor : public juce::AudioProcessor,
                                  public juce::ChangeBroadcaster,
                                  public juce::AsyncUpdater,
                                  public juce::AudioProcessorValueTreeState::Listener
{
public:
    VantorraVynAudioProcessor();
    ~VantorraVynAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Vyn"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // One program. It carries a name because VST3 hosts and conformance checks reject an
    // unnamed program list.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    void handleAsyncUpdate() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Further settings: not host parameters, not stored in presets or the state chunk.
    void setTrafoDrive (float percent);
    /** The stored drive; the editor keeps its own knob value, this is for inspection. */
    float getTrafoDrive() const noexcept { return trafoDrivePercent.load(); }
    bool isV3Enabled() const noexcept { return v3Enabled.load(); }
    void setV3Enabled (bool shouldBeEnabled) noexcept { v3Enabled.store (shouldBeEnabled); }
    float getV3Amount() const noexcept { return v3Amount.load(); }
    void setV3Amount (float amount);
    bool isTanh27Enabled() const noexcept { return tanh27Enabled.load(); }
    void setTanh27Enabled (bool shouldUseRationalCurve) noexcept { tanh27Enabled.store (shouldUseRationalCurve); }

    /** The output peak level of a channel in dBFS, as the last block left it. */
    float getOutputMeterLevel (int channel) const noexcept;

    /** Counts processed blocks (each chunk of a split block singly), so that a meter can tell
        a stalled stream from silence. */
    int getMeterBlockCounter() const noexcept { return meterBlockCounter.load (std::memory_order_relaxed); }

    /** The generator of the tape's bias walk; tests seed it to make runs repeatable. */
    juce::Random& getDriftRandom() noexcept { return random; }

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    static constexpr int numListenedParameters = (int) ParameterIds::listened.size();

    /** The processor's message-thread poller; tests step its tick themselves. */
    Lumbrex::rt::MessageThreadPoller& getPoller() noexcept { return poller; }

private:
    //==============================================================================
    std::atomic<bool> recomputePending { false };
    Lumbrex::rt::MessageThreadPoller poller;
    std::array<std::atomic<float>*, ParameterIds::all.size()> rawParameterValues {};

    std::atomic<bool> stateChangedPending { false };

    std::array<juce::String, numListenedParameters> listenedParameterIds;
    std::array<juce::RangedAudioParameter*, numListenedParameters> listenedParameters {};

    std::atomic<float> trafoDrivePercent { 100.0f };
    std::atomic<bool> v3Enabled { false };
    std::atomic<float> v3Amount { 1.0f };
    std::atomic<bool> tanh27Enabled { true };

    //==============================================================================
    // The signal chain. Only the audio callbacks (PluginProcessorAudio.cpp) touch these:
    // prepareToPlay sizes and resets them, processBlock runs them without locking or allocating.
    struct ChainParameters;
    struct BlockRamps;

    ChainParameters readChainParameters() const noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processWetPath (float* const* channels, int numChannels, int numSamples, const ChainParameters& parameters,
                         const BlockRamps& ramps) noexcept;
    void processDryPath (int numSamples) noexcept;
    void updateTonePosition (bool post) noexcept;
    void startAlternatePass() noexcept;
    void settleTonePosition (int numSamples) noexcept;
    void processTransformer (float* const* channels, int numChannels, int numSamples, float drivePercent,
                             bool rational) noexcept;
    void updateToneEqCoefficients (float sampleRate, float tilt, float tapeDrive, float tapeAmount,
                                   float tubeAmount) noexcept;
    void runTonePasses (float* const* channels, int numChannels, int numSamples, const PassContext& context) noexcept;
    void processToneTubeTapeChain (float* const* channels, int numChannels, int numSamples, bool tonePost,
                                   PassState& pass, const PassContext& context) noexcept;
    void processDriftStage (float* const* channels, int numChannels, int numSamples, float amount,
                            bool rational) noexcept;
    void applyStereoCrossfeed (float* const* channels, int numSamples) noexcept;
    void processOutputFilters (float* const* channels, int numChannels, int numSamples) noexcept;
    void processLimiter (float* const* channels, int numChannels, int numSamples) noexcept;
    void mixDryWet (float* const* channels, int numChannels, int numSamples) noexcept;
    void updateOutputMeters (const float* const* channels, int numChannels, int numSamples) noexcept;
    void resetChainState() noexcept;

    double preparedSampleRate = 0.0;
    int preparedBlockSize = 0;   // 0: not prepared, audio passes untouched

    juce::LinearSmoothedValue<float> mixSmoother, inputGainSmoother, outputGainSmoother;
    juce::LinearSmoothedValue<float> tiltSmoother, tubeBlockSmoother, tapeBlockSmoother, tapeDriveBlockSmoother;
    PassControls passControls;   // tubeSmoother, tapeSmoother and tapeFade
    float tapeFadeCoef = 0.0f;
    TapeSwitch tapeSwitch;
    ToneHold toneHold;

    TransformerStage transformer;
    ToneTubeTapePass toneTubeTape;
    PassState primaryPass;
    juce::Random random;

    // Moving the tone EQ between its two positions: while the change is under way the pass runs
    // a second time, in the new order, on alternatePass and alternateBuffer, and the two results
    // are crossfaded.
    PassState alternatePass;
    juce::AudioBuffer<float> alternateBuffer;
    juce::LinearSmoothedValue<float> toneCrossfadeSmoother;   // 0: all primary, 1: all alternate
    bool toneCrossfadeActive = false;
    bool currentTonePost = false;   // the order primaryPass runs in
    bool pendingTonePost = false;   // the order alternatePass runs in while crossfading

    DriftStage drift;
    OutputFilters outputFilters;
    PeakLimiter limiter;
    DryWetMix mixer;

    std::array<std::atomic<float>, 2> outputMeterDb;
    std::atomic<int> meterBlockCounter { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorraVynAudioProcessor)
};
