#pragma once

#include "MillisecondDeadline.h"

#include <processor/PluginProcessor.h>

#include <array>
#include <atomic>
#include <functional>
#include <unordered_map>
#include <vector>

/** The part of the editor that follows the processor without touching a component: the flags
    that the parameter listener raises on any thread, the editor's cache of the two snapshot
    slots, and the window in which the editor's own slot switches and preset loads are not taken
    for edits by the user.

    parameterChanged may run on any thread, the audio thread included: it only compares strings,
    looks up one hash entry, stores into atomics and raises the poller. Everything else runs on
    the message thread; the flags are consumed there with an atomic exchange, so a flag raised
    while a refresh runs leads to one more refresh on a later tick. */
class EditorRefreshState
{
public:
    static constexpr int numSlots = VantorraVynAudioProcessor::numSlots;
    static constexpr int numWatched = VantorraVynAudioProcessor::numListenedParameters;

    /** How long the editor's own changes stay out of the modified detection. */
    static constexpr int slotSwitchWindowMs = 60;
    static constexpr int presetLoadWindowMs = 80;

    /** Both references must outlive this object. Nothing is read from the processor yet. */
    EditorRefreshState (VantorraVynAudioProcessor& processor, Lumbrex::rt::MessageThreadPoller& poller);

    //==============================================================================
    // Any thread.

    void parameterChanged (const juce::String& parameterId, float newValue) noexcept;

    //==============================================================================
    // Message thread: each take* clears its flag and says whether it was raised.

    bool takeBypassChange() noexcept { return bypassDirty.exchange (0) != 0; }
    bool takeClipChange() noexcept { return clipDirty.exchange (0) != 0; }
    bool takeButtonsChange() noexcept { return buttonsDirty.exchange (0) != 0; }
    bool takePresetChange() noexcept { return presetDirty.exchange (0) != 0; }

    /** The last bypassOn state the listener saw. */
    bool isBypassOn() const noexcept { return bypassValue.load() != 0; }
    void setBypassOn (bool on) noexcept { bypassValue.store (on ? 1 : 0); }

    /** Asks the next poller tick to refresh the preset display. */
    void requestPresetRefresh() noexcept;

    void openSuppressWindow (int milliseconds) noexcept;
    bool isInSuppressWindow() noexcept;
    juce::uint32 getSuppressDeadline() const noexcept { return suppressDeadline.get(); }

    //==============================================================================
    // The slot cache (message thread, except where said).

    int getActiveSlot() const noexcept { return processor.getActiveSlot(); }

    const juce::String& getPresetId (int slot) const noexcept { return slotPresetIds[index (slot)]; }
    void setPresetId (int slot, const juce::String& presetId) { slotPresetIds[index (slot)] = presetId; }

    /** Any thread. */
    bool isModified (int slot) const noexcept { return slotModified[index (slot)].load(); }
    bool isArmed (int slot) const noexcept { return slotArmed[index (slot)].load(); }
    float getBaseline (int slot, int watchedIndex) const noexcept;

    /** Copies the processor's baseline, modified flag and has-baseline flag of the slot. */
    void readSlot (int slot);

    /** Copies everything the processor keeps of both slots, preset ids included. Writes nothing
        to the processor: this is what follows a state the host restored. */
    void readAllSlots();

    /** Has the processor capture a baseline of the active slot when it has none. Another slot
        is left alone: the live values belong to the active slot, so they would be the wrong
        reference for it. Returns whether a baseline was captured. */
    bool captureBaselineIfMissing (int slot);

    /** Makes the current values the slot's new reference and asks for a display refresh. */
    void syncSlotBaseline (int slot);

    //==============================================================================
    /** The processor's part of a preset load into the active slot, under the slot lock: the
        preset applied inside the suppress window, the slot named after it, the bypass state kept
        as it was, then (after onApplied, for the caller's flash) the loaded values taken as the
        slot's new baseline and the display asked to refresh. On failure nothing else changes.
        Returns whether the file was applied. */
    bool loadPresetIntoActiveSlot (PresetLibrary& library, const juce::String& presetId, const juce::File& file,
                                   const std::function<void()>& onApplied);

    //==============================================================================
    const std::vector<juce::String>& getWatchedIds() const noexcept { return watchedIds; }

    /** The position of a watched id, or -1. Any thread. */
    int getWatchedIndex (const juce::String& parameterId) const noexcept;

private:
    static size_t index (int slot) noexcept { return (size_t) juce::jlimit (0, numSlots - 1, slot); }
    juce::uint32 now() const noexcept;
    void raise (std::atomic<juce::uint8>& flag) noexcept;

    VantorraVynAudioProcessor& processor;
    Lumbrex::rt::MessageThreadPoller& poller;

    std::array<juce::String, numSlots> slotPresetIds { "Default", "Default" };
    std::array<std::atomic<bool>, numSlots> slotModified {};
    std::array<std::array<float, numWatched>, numSlots> slotBaselines {};
    std::array<std::atomic<bool>, numSlots> slotArmed {};
    std::vector<juce::String> watchedIds;
    std::unordered_map<juce::String, int> watchedIndex;
    MillisecondDeadline suppressDeadline;

    std::atomic<juce::uint8> presetDirty { 0 }, bypassDirty { 0 }, buttonsDirty { 0 }, clipDirty { 0 }, bypassValue { 0 };

    JUCE_DECLARE_NON_COPYABLE (EditorRefreshState)
};
