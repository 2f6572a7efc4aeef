#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class VantorraVynAudioProcessor;

/** One copied snapshot slot, shared by every instance that this plug-in library has loaded in the
    process, so that "Copy state" in one window can be pasted in another. Each deliverable is its
    own library and so has its own clipboard.

    Lock order: the clipboard's lock before the processor's slot lock, never the other way round. */
struct StateClipboard
{
    juce::CriticalSection lock;
    juce::MemoryBlock state;        // the slot as a stored block
    juce::String presetId;
    bool dirty = false;
    bool hasBaseline = false;
    std::vector<float> baseline;    // the slot's eleven baseline values
};

/** The library's one clipboard, made on first use (safe when two threads ask at once) and gone
    when the library is unloaded. */
StateClipboard& getStateClipboard();

namespace stateClipboard
{
/** Copies the slot (the live parameters when it is active) with its preset id ("Factory/Default"
    when it has none), modified flag and baseline. False, leaving the clipboard as it was, when
    the processor cannot give the slot's state. */
bool copySlot (VantorraVynAudioProcessor& processor, int slot, StateClipboard& clipboard);

/** True when the clipboard holds a state this processor would take. */
bool canPaste (VantorraVynAudioProcessor& processor, StateClipboard& clipboard);

/** Pastes the clipboard into the slot: state first, then preset id, modified flag and baseline.
    The clipboard is read again here, since another instance may have changed it since a menu
    offered the paste. False, changing nothing, when it is empty or not a state of this
    processor. */
bool pasteIntoSlot (VantorraVynAudioProcessor& processor, int slot, StateClipboard& clipboard);
} // namespace stateClipboard
