#pragma once

#include "MessageThreadPoller.h"
#include "SignalChain.h"

#include <parameters/ParameterCompare.h>
#include <parameters/Parameters.h>
#include <presets/PresetLibrary.h>
#include <state/ParameterDocument.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

struct SlotSnapshot;

/** The keyboard-shortcut preference word: bit 0 shortcuts enabled, bit 1 the preference is
    known (read from its file or set by the user), in which case a restored chunk leaves it alone. */
using ShortcutFlagState = std::atomic<juce::uint32>;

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
    float getOutputMeterLevel (int channel) const noexcept { return chain.getMeters().getLevelDb (channel); }

    /** Counts processed blocks (each chunk of a split block singly), so that a meter can tell
        a stalled stream from silence. */
    int getMeterBlockCounter() const noexcept { return chain.getMeters().getBlockCounter(); }

    /** The generator of the tape drift; tests seed it to make runs repeatable. */
    juce::Random& getTapeDriftRandom() noexcept { return chain.getTapeDriftRandom(); }

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    static constexpr int numListenedParameters = (int) ParameterIds::listened.size();

    /** The processor's message-thread poller; tests step its tick themselves. */
    Lumbrex::rt::MessageThreadPoller& getPoller() noexcept { return poller; }

    /** The preset library, created with the processor and living exactly as long. */
    PresetLibrary& getPresetLibrary() noexcept { return *presetLibrary; }

    //==============================================================================
    // Snapshot slots A (0) and B (1), their dirty tracking and the state chunk. Slot indices
    // outside 0..1 are clamped: negative means A, above 1 means B. The operations run on the
    // message thread or a host thread and take slotLock; parameterChanged only touches atomics.
    static constexpr int numSlots = 2;
    static constexpr const char* defaultPresetId = document::defaultPresetId;

    void switchToSlotA();
    void switchToSlotB();
    bool copySlot (int from, int to);
    bool resetSlotToDefault (int slot);
    bool getSlotStateAsBinary (int slot, juce::MemoryBlock& out);
    bool setSlotStateFromBinary (int slot, const juce::MemoryBlock& block);
    void setSlotMetadata (int slot, const juce::String& presetId, bool dirty, bool hasBaseline,
                          const std::vector<float>& baseline);
    void getSlotBaseline (int slot, std::vector<float>& out);
    juce::String getSlotPresetId (int slot);
    void setSlotPresetId (int slot, const juce::String& presetId);
    bool isValidSlotState (const juce::MemoryBlock& block);
    void captureLiveSlotState (juce::MemoryBlock& out);
    bool applySlotStateToParameters (const juce::MemoryBlock& block);

    void recomputeSlotDirtyState (int slot);
    void captureSlotBaseline (int slot);
    void captureBaselineIfMissing (int slot);
    void openSuppressWindow (int milliseconds) noexcept;
    bool isInSuppressWindow() noexcept;
    void closeSuppressWindow() noexcept;
    void raiseStateChanged() noexcept;

    /** A slot's eleven baseline values as the chunk stores them. */
    juce::String formatBaselineList (int slot);

    int getActiveSlot() const noexcept { return isStateA.load() ? 0 : 1; }

    /** The re-entrant lock that guards the slots; the editor's load and save flows hold it
        around several slot operations. */
    juce::CriticalSection& getSlotLock() noexcept { return slotLock; }

    /** The clock of the suppression window: a 32-bit millisecond counter that wraps. Tests pass
        their own; null restores juce::Time::getMillisecondCounter. */
    using MillisecondClock = juce::uint32 (*)() noexcept;
    void setMillisecondClock (MillisecondClock clock) noexcept;

    /** Read by the editor without a lock to fill its own slot cache. */
    std::atomic<bool> isStateA { true };
    std::array<std::atomic<bool>, numSlots> slotDirty {};
    std::array<std::atomic<bool>, numSlots> slotHasBaseline {};
    std::array<std::array<std::atomic<float>, numListenedParameters>, numSlots> slotBaseline {};
    std::array<std::atomic<juce::uint32>, numSlots> slotDirtyMask {};

    /** Starts enabled with the preference not yet read. */
    ShortcutFlagState shortcutFlagState { 1 };

private:
    std::array<juce::MemoryBlock, numSlots> slotState;
    juce::CriticalSection slotLock;
    // Guards single copies of the stored blocks, always taken under slotLock, so it is almost
    // never contended.
    juce::SpinLock slotStateSpinLock;
    bool slotsInitialised = false;
    std::array<juce::String, numSlots> slotPresetId { defaultPresetId, defaultPresetId };
    juce::CriticalSection presetIdLock;
    std::atomic<juce::uint32> suppressUntilMs { 0 };
    std::atomic<MillisecondClock> millisecondClock { nullptr };
    std::array<dirtyTracking::CompareRule, numListenedParameters> listenedCompareRules {};

    juce::uint32 nowMs() const noexcept;
    void switchToSlot (int target);
    void applySlotTree (juce::ValueTree tree);
    void seedInactiveSlot();
    bool isExistingPresetFile (const juce::String& presetId) const;
    void readStateChunk (const void* data, int sizeInBytes);
    /** One slot of a parsed chunk, checked and normalised; not valid when anything fails. */
    SlotSnapshot readChunkSlot (const juce::XmlElement& root, const juce::XmlElement* ui, int slot);
    /** A slot's stored baseline from the chunk's "UI" element: false unless it is complete. */
    bool readChunkBaseline (const juce::XmlElement* ui, const juce::String& letter, std::vector<float>& baseline) const;
    /** The normalised values a slot tree holds for the listened parameters. */
    std::vector<float> baselineOfTree (const juce::ValueTree& tree) const;
    /** Makes the read slots live, or changes nothing when neither is valid or the active one
        cannot be applied. */
    void commitStateChunk (const juce::XmlElement& root, std::array<SlotSnapshot, numSlots>& snapshots);
    void writeStateChunk (juce::MemoryBlock& destination);

    //==============================================================================
    std::atomic<bool> recomputePending { false };
    Lumbrex::rt::MessageThreadPoller poller;
    std::array<std::atomic<float>*, ParameterIds::all.size()> rawParameterValues {};

    std::unique_ptr<PresetLibrary> presetLibrary;

    std::atomic<bool> stateChangedPending { false };

    std::array<juce::String, numListenedParameters> listenedParameterIds;
    std::array<juce::RangedAudioParameter*, numListenedParameters> listenedParameters {};

    std::atomic<float> trafoDrivePercent { 100.0f };
    std::atomic<bool> v3Enabled { false };
    std::atomic<float> v3Amount { 1.0f };
    std::atomic<bool> tanh27Enabled { true };

    //==============================================================================
    // The signal chain. Only the audio callbacks (PluginProcessorAudio.cpp) touch it:
    // prepareToPlay sizes and resets it, processBlock runs it without locking or allocating.
    ChainSettings readChainSettings() const noexcept;

    int preparedBlockSize = 0;   // 0: not prepared, audio passes untouched
    SignalChain chain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorraVynAudioProcessor)
};
