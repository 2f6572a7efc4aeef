#pragma once

#include "MessageThreadPoller.h"
#include "Parameters.h"

#include <presets/PresetLibrary.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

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

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    static constexpr int numListenedParameters = (int) ParameterIds::listened.size();

    /** The processor's message-thread poller; tests step its tick themselves. */
    Lumbrex::rt::MessageThreadPoller& getPoller() noexcept { return poller; }

    /** The preset library, created with the processor and living exactly as long. */
    PresetLibrary& getPresetLibrary() noexcept { return *presetLibrary; }

private:
    //==============================================================================
    std::atomic<bool> recomputePending { false };
    Lumbrex::rt::MessageThreadPoller poller;
    std::array<std::atomic<float>*, ParameterIds::all.size()> rawParameterValues {};

    std::unique_ptr<PresetLibrary> presetLibrary;

    std::atomic<bool> stateChangedPending { false };

    std::array<juce::String, numListenedParameters> listenedParameterIds;
    std::array<juce::RangedAudioParameter*, numListenedParameters> listenedParameters {};

    std::array<std::atomic<float>, 2> outputMeterDb;

    std::atomic<float> trafoDrivePercent { 100.0f };
    std::atomic<bool> v3Enabled { false };
    std::atomic<float> v3Amount { 1.0f };
    std::atomic<bool> tanh27Enabled { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorraVynAudioProcessor)
};
