/*
 * Holds one process-wide clipboard for a slot's stored state and its metadata, and copies between
 * it and a processor slot. Each function holds the clipboard's lock only while reading or writing
 * the clipboard. Pastes check a private copy of the state before anything in the slot changes.
 */
#include "StateClipboard.h"

#include <processor/PluginProcessor.h>

StateClipboard& getStateClipboard()
{
    // A function-local static is initialised once, even when first reached from two threads.
    static StateClipboard clipboard;
    return clipboard;
}

namespace stateClipboard
{
bool copySlot (VantorraVynAudioProcessor& processor, int slot, StateClipboard& clipboard)
{
    juce::MemoryBlock block;

    // The state is fetched before locking, so a refusal returns with the clipboard untouched.
    if (! processor.getSlotStateAsBinary (slot, block))
        return false;

    const juce::ScopedLock guard (clipboard.lock);

    const auto presetId = processor.getSlotPresetId (slot);
    // Only the flag arrays are indexed with the clamped slot; for example, slot -1 reads index 0.
    // The other calls get the slot as passed.
    const auto index = (size_t) juce::jlimit (0, VantorraVynAudioProcessor::numSlots - 1, slot);

    clipboard.state = std::move (block);
    clipboard.presetId = presetId.isNotEmpty() ? presetId : juce::String (VantorraVynAudioProcessor::defaultPresetId);
    clipboard.dirty = processor.slotDirty[index].load();
    clipboard.hasBaseline = processor.slotHasBaseline[index].load();
    processor.getSlotBaseline (slot, clipboard.baseline);
    return true;
}

namespace
{
// Copy-constructed: assigning an empty block hands memcpy a null pointer.
juce::MemoryBlock copyOf (const juce::MemoryBlock& block)
{
    return juce::MemoryBlock (block);
}
} // namespace

bool canPaste (VantorraVynAudioProcessor& processor, StateClipboard& clipboard)
{
    juce::MemoryBlock copied;

    {
        const juce::ScopedLock guard (clipboard.lock);
        // The copy is taken under the lock, and the processor check runs after the lock is
        // released.
        copied = copyOf (clipboard.state);
    }

    return ! copied.isEmpty() && processor.isValidSlotState (copied);
}

bool pasteIntoSlot (VantorraVynAudioProcessor& processor, int slot, StateClipboard& clipboard)
{
    juce::MemoryBlock state;
    juce::String presetId;
    bool dirty = false;
    bool hasBaseline = false;
    std::vector<float> baseline;

    {
        const juce::ScopedLock guard (clipboard.lock);
        state = copyOf (clipboard.state);
        presetId = clipboard.presetId;
        dirty = clipboard.dirty;
        hasBaseline = clipboard.hasBaseline;
        baseline = clipboard.baseline;
    }

    // The state is checked before setSlotStateFromBinary, so a bad clipboard leaves the slot as it
    // was.
    if (state.isEmpty() || ! processor.isValidSlotState (state))
        return false;

    if (! processor.setSlotStateFromBinary (slot, state))
        return false;

    // Metadata is written only after the state was accepted. An empty preset id becomes the
    // processor's default id.
    processor.setSlotMetadata (slot, presetId.isNotEmpty() ? presetId : juce::String (VantorraVynAudioProcessor::defaultPresetId),
                               dirty, hasBaseline, baseline);
    return true;
}
} // namespace stateClipboard
