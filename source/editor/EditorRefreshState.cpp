/*
 * Follows parameter changes for the editor and turns them into dirty flags that wake the
 * message-thread poller. Bypass, button and clip changes are flagged at once. For watched
 * parameters it mirrors the processor's dirty state of the active slot, but only while that slot
 * is armed and outside the suppress window that slot switches and preset loads open. readSlot
 * copies the per-slot baselines and modified flags from the processor; loading and baseline
 * syncing call it after the processor has captured a new baseline.
 */
#include "EditorRefreshState.h"

#include <ui/UiClock.h>

EditorRefreshState::EditorRefreshState (VantorraVynAudioProcessor& processorToFollow,
                                        Lumbrex::rt::MessageThreadPoller& pollerToWake)
    : processor (processorToFollow), poller (pollerToWake)
{
    // watchedIndex maps each listened id to its position, so parameterChanged finds an id by
    // lookup rather than by scanning the list.
    watchedIds.reserve (ParameterIds::listened.size());

    for (const auto* id : ParameterIds::listened)
        watchedIds.emplace_back (id);

    for (size_t i = 0; i < watchedIds.size(); ++i)
        watchedIndex.emplace (watchedIds[i], (int) i);
}

juce::uint32 EditorRefreshState::now() const noexcept
{
    return Lumbrex::ui::uiClock().getMillisecondCounter();
}

void EditorRefreshState::raise (std::atomic<juce::uint8>& flag) noexcept
{
    // The flag is stored before the poller is woken, so the poll that follows finds it set.
    flag.store (1);
    poller.raise();
}

int EditorRefreshState::getWatchedIndex (const juce::String& parameterId) const noexcept
{
    const auto found = watchedIndex.find (parameterId);
    return found != watchedIndex.end() ? found->second : -1;
}

void EditorRefreshState::parameterChanged (const juce::String& parameterId, float newValue) noexcept
{
    if (parameterId == ParameterIds::bypassOn)
    {
        // Bypass stores its own value as 0 or 1 and returns early, so it never marks a slot as
        // modified.
        bypassValue.store (newValue > 0.5f ? 1 : 0);
        raise (bypassDirty);
        return;
    }

    // These set their own flags and then still go on to the watched check below.
    if (parameterId == ParameterIds::trafoOn || parameterId == ParameterIds::tonePost)
        raise (buttonsDirty);
    else if (parameterId == ParameterIds::clipMode)
        raise (clipDirty);

    if (isInSuppressWindow())
        return;

    if (getWatchedIndex (parameterId) < 0)
        return;

    // Only the active slot is compared.
    const auto slot = index (getActiveSlot());

    if (! slotArmed[slot].load())
        return;

    const auto dirty = processor.slotDirty[slot].load();

    // exchange stores the processor's dirty state, and the poller is woken only when that state
    // flipped, for example from false to true on the first edit after a load.
    if (slotModified[slot].exchange (dirty) != dirty)
        raise (presetDirty);
}

void EditorRefreshState::requestPresetRefresh() noexcept
{
    raise (presetDirty);
}

void EditorRefreshState::openSuppressWindow (int milliseconds) noexcept
{
    suppressDeadline.extend (now(), milliseconds);
}

bool EditorRefreshState::isInSuppressWindow() noexcept
{
    return suppressDeadline.isPending (now());
}

float EditorRefreshState::getBaseline (int slot, int watchedPosition) const noexcept
{
    // A position out of range is limited to the nearest watched entry.
    return slotBaselines[index (slot)][(size_t) juce::jlimit (0, numWatched - 1, watchedPosition)];
}

void EditorRefreshState::readSlot (int slot)
{
    const auto s = index (slot);
    // Copies at most numWatched baselines, even when more ids are listened to.
    const auto count = juce::jmin ((int) watchedIds.size(), numWatched);

    for (int i = 0; i < count; ++i)
        slotBaselines[s][(size_t) i] = processor.slotBaseline[s][(size_t) juce::jlimit (0, numWatched - 1, i)].load();

    slotModified[s].store (processor.slotDirty[s].load());
    slotArmed[s].store (processor.slotHasBaseline[s].load());
}

void EditorRefreshState::readAllSlots()
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        slotPresetIds[(size_t) slot] = processor.getSlotPresetId (slot);
        readSlot (slot);
    }
}

bool EditorRefreshState::captureBaselineIfMissing (int slot)
{
    // Acts only for the active slot and only while the processor has no baseline for it; the
    // result tells whether a capture was asked for.
    if (slot != getActiveSlot() || processor.slotHasBaseline[index (slot)].load())
        return false;

    processor.captureBaselineIfMissing (slot);
    return true;
}

void EditorRefreshState::syncSlotBaseline (int slot)
{
    processor.captureSlotBaseline (slot);
    readSlot (slot);
    requestPresetRefresh();
}

bool EditorRefreshState::loadPresetIntoActiveSlot (PresetLibrary& library, const juce::String& presetId,
                                                   const juce::File& file, const std::function<void()>& onApplied)
{
    const juce::ScopedLock slotGuard (processor.getSlotLock());

    auto* bypass = processor.parameters.getParameter (ParameterIds::bypassOn);
    // The bypass state is read before loading and restored afterwards, so loading a preset leaves
    // bypass as it was.
    const auto wasBypassed = bypass != nullptr && bypass->getValue() > 0.5f;
    const auto slot = getActiveSlot();

    // Opened before the file loads, so the parameter changes the load makes don't count as edits.
    openSuppressWindow (presetLoadWindowMs);

    // On failure the slot's id and baseline stay as they were, and the suppress window remains
    // open.
    if (! library.loadPresetFile (file))
        return false;

    setPresetId (slot, presetId);
    processor.setSlotPresetId (slot, presetId);

    if (bypass != nullptr)
    {
        const auto target = wasBypassed ? 1.0f : 0.0f;

        if (bypass->getValue() != target)
            bypass->setValueNotifyingHost (target);
    }

    // onApplied runs before the new baseline is captured, so whatever it changes counts as part of
    // the preset.
    if (onApplied)
        onApplied();

    processor.captureSlotBaseline (slot);
    readSlot (slot);
    requestPresetRefresh();
    return true;
}
