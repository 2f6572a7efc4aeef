// The two snapshot slots: switching, copying, resetting, slot blocks and their metadata.

#include "PluginProcessor.h"

#include <state/SlotTrees.h>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace
{
int clampSlot (int slot) noexcept
{
    return slot <= 0 ? 0 : 1;
}

/** A baseline value as stored: within 0..1, and 0 for anything that is not a number. */
float clampBaselineValue (float value) noexcept
{
    return std::isnan (value) ? 0.0f : juce::jlimit (0.0f, 1.0f, value);
}
} // namespace

//==============================================================================
void VantorraVynAudioProcessor::captureLiveSlotState (juce::MemoryBlock& out)
{
    const juce::ScopedLock guard (slotLock);

    auto tree = parameters.copyState();
    normaliseSlotTree (tree);
    treeToBinary (tree, out); // empties out when the copy is not a valid tree
}

bool VantorraVynAudioProcessor::isValidSlotState (const juce::MemoryBlock& block)
{
    const juce::ScopedLock guard (slotLock);

    if (block.isEmpty())
        return false;

    const auto tree = slotTreeFromBlock (block);
    return tree.isValid() && tree.getType() == parameters.state.getType();
}

bool VantorraVynAudioProcessor::applySlotStateToParameters (const juce::MemoryBlock& block)
{
    const juce::ScopedLock guard (slotLock);

    if (block.isEmpty())
        return false;

    auto tree = slotTreeFromBlock (block);

    // A tree of another type (a whole state chunk, say) would become the live parameter state
    // and take its type with it: every slot block written afterwards would be refused.
    if (! tree.isValid() || tree.getType() != parameters.state.getType())
        return false;

    applySlotTree (tree);
    return true;
}

void VantorraVynAudioProcessor::applySlotTree (juce::ValueTree tree)
{
    migrateFilterOffSentinels (tree);
    normaliseSlotTree (tree);

    // The bypass is global: the live one replaces whatever the slot held.
    copyParamNode (parameters.copyState(), tree, ParameterIds::bypassOn);

    // Each changed parameter calls parameterChanged on this thread, with slotLock held.
    parameters.replaceState (tree);
    raiseStateChanged();
}

//==============================================================================
void VantorraVynAudioProcessor::switchToSlotA()
{
    switchToSlot (0);
}

void VantorraVynAudioProcessor::switchToSlotB()
{
    switchToSlot (1);
}

void VantorraVynAudioProcessor::switchToSlot (int target)
{
    const juce::ScopedLock guard (slotLock);

    if (getActiveSlot() == target)
        return;

    const auto previous = 1 - target;

    juce::MemoryBlock outgoing;
    captureLiveSlotState (outgoing);

    juce::MemoryBlock incoming;
    {
        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        slotState[(size_t) previous].swapWith (outgoing);
        copyBlock (slotState[(size_t) target], incoming);
    }

    isStateA.store (target == 0);

    // A missing or unreadable block leaves the live parameters as they are; the slot then takes
    // its baseline from them.
    if (! incoming.isEmpty())
        if (auto tree = slotTreeFromBlock (incoming); tree.isValid() && tree.getType() == parameters.state.getType())
            applySlotTree (tree);

    if (! slotHasBaseline[(size_t) target].load())
        captureSlotBaseline (target);

    recomputeSlotDirtyState (target);
    closeSuppressWindow();
    raiseStateChanged();
}

bool VantorraVynAudioProcessor::copySlot (int from, int to)
{
    const juce::ScopedLock guard (slotLock);

    from = clampSlot (from);
    to = clampSlot (to);

    if (from == to)
        return true;

    juce::MemoryBlock block;

    if (! getSlotStateAsBinary (from, block))
        return false;

    std::vector<float> baseline;
    getSlotBaseline (from, baseline);

    if (! setSlotStateFromBinary (to, block))
        return false;

    setSlotMetadata (to, getSlotPresetId (from), slotDirty[(size_t) from].load(), slotHasBaseline[(size_t) from].load(),
                     baseline);
    return true;
}

bool VantorraVynAudioProcessor::resetSlotToDefault (int slot)
{
    const juce::ScopedLock guard (slotLock);

    slot = clampSlot (slot);

    auto tree = parameters.copyState();
    resetTreeToDefaults (tree, parameters);
    normaliseSlotTree (tree);

    juce::MemoryBlock block;

    if (! treeToBinary (tree, block))
        return false;

    if (! setSlotStateFromBinary (slot, block))
        return false;

    if (slot == getActiveSlot())
        captureSlotBaseline (slot);
    else
        slotHasBaseline[(size_t) slot].store (false);

    setSlotPresetId (slot, defaultPresetId);
    slotDirty[(size_t) slot].store (false);
    slotDirtyMask[(size_t) slot].store (0);
    raiseStateChanged();
    return true;
}

bool VantorraVynAudioProcessor::setSlotStateFromBinary (int slot, const juce::MemoryBlock& block)
{
    const juce::ScopedLock guard (slotLock);

    slot = clampSlot (slot);

    if (! isValidSlotState (block))
        return false;

    auto tree = slotTreeFromBlock (block);
    normaliseSlotTree (tree);

    juce::MemoryBlock stored;

    // Written again, a block can grow well beyond what it was: it must still be one the readers
    // take, or every later chunk would be refused.
    if (! treeToBinary (tree, stored) || ! isStorableSlotBlock (stored))
        return false;

    // The active slot goes live first, so that a block that cannot leaves the slot as it was.
    if (slot == getActiveSlot() && ! applySlotStateToParameters (stored))
        return false;

    {
        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        copyBlock (stored, slotState[(size_t) slot]);
    }

    return true;
}

bool VantorraVynAudioProcessor::getSlotStateAsBinary (int slot, juce::MemoryBlock& out)
{
    const juce::ScopedLock guard (slotLock);

    slot = clampSlot (slot);

    if (slot != getActiveSlot())
    {
        {
            const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
            copyBlock (slotState[(size_t) slot], out);
        }

        return isValidSlotState (out);
    }

    captureLiveSlotState (out);
    return ! out.isEmpty() && isValidSlotState (out);
}

//==============================================================================
bool VantorraVynAudioProcessor::isExistingPresetFile (const juce::String& presetId) const
{
    // Regular files only: a pipe or a link to a device would pass existsAsFile, and reading it
    // later could block or never end.
    const auto path = presetLibrary->resolvePresetFile (presetId).getFullPathName();
    std::error_code error;
    return path.isNotEmpty() && std::filesystem::is_regular_file (std::filesystem::u8path (path.toStdString()), error);
}

void VantorraVynAudioProcessor::setSlotMetadata (int slot, const juce::String& presetId, bool dirty,
                                                 bool hasBaseline, const std::vector<float>& baseline)
{
    const juce::ScopedLock guard (slotLock);

    slot = clampSlot (slot);
    const auto index = (size_t) slot;

    auto id = presetId.isEmpty() ? juce::String (defaultPresetId) : presetId;

    // A slot names a preset that exists, else the factory default, else the plain default.
    if (presetLibrary != nullptr && ! isExistingPresetFile (id))
        id = isExistingPresetFile (defaultPresetId) ? juce::String (defaultPresetId) : juce::String ("Default");

    setSlotPresetId (slot, id);

    slotDirty[index].store (dirty);

    if (! dirty)
        slotDirtyMask[index].store (0);

    slotHasBaseline[index].store (hasBaseline);

    for (size_t i = 0; i < (size_t) numListenedParameters; ++i)
        slotBaseline[index][i].store (i < baseline.size() ? clampBaselineValue (baseline[i]) : 0.0f);

    // The flag and the baseline came from elsewhere; the next recompute brings the active slot's
    // mask in line with them even when no parameter moves.
    if (slot == getActiveSlot())
        PollerRequest { &recomputePending, &poller }.raise();

    raiseStateChanged();
}

void VantorraVynAudioProcessor::getSlotBaseline (int slot, std::vector<float>& out)
{
    const juce::ScopedLock guard (slotLock);

    const auto& values = slotBaseline[(size_t) clampSlot (slot)];
    out.resize (values.size());

    for (size_t i = 0; i < values.size(); ++i)
        out[i] = values[i].load();
}

juce::String VantorraVynAudioProcessor::getSlotPresetId (int slot)
{
    const juce::ScopedLock guard (slotLock);
    const juce::ScopedLock idGuard (presetIdLock);
    return slotPresetId[(size_t) clampSlot (slot)];
}

void VantorraVynAudioProcessor::setSlotPresetId (int slot, const juce::String& presetId)
{
    const juce::ScopedLock guard (slotLock);
    const juce::ScopedLock idGuard (presetIdLock);
    slotPresetId[(size_t) clampSlot (slot)] = presetId;
}

//==============================================================================
void VantorraVynAudioProcessor::seedInactiveSlot()
{
    const juce::ScopedLock guard (slotLock);

    if (slotsInitialised)
        return;

    const auto inactive = (size_t) (1 - getActiveSlot());
    bool empty = false;

    {
        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        empty = slotState[inactive].isEmpty();
    }

    if (empty)
    {
        juce::MemoryBlock live;
        captureLiveSlotState (live);

        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        slotState[inactive].swapWith (live);
    }

    slotsInitialised = true;
}
