// Dirty tracking of the active snapshot slot, the processor's suppression window and the change
// messages that tell the editor a slot's modified state changed.

#include "PluginProcessor.h"

#include <parameters/CutoffMapping.h>

#include <cmath>


//==============================================================================
namespace
{
/** How far a is after b on a 32-bit counter that wraps: positive when a is later. */
juce::int32 signedDifference (juce::uint32 a, juce::uint32 b) noexcept
{
    const auto d = a - b;
    return d < 0x80000000u ? (juce::int32) d : -(juce::int32) (~d) - 1;
}

juce::uint32 systemMilliseconds() noexcept
{
    return juce::Time::getMillisecondCounter();
}
} // namespace

void VantorraVynAudioProcessor::setMillisecondClock (MillisecondClock clock) noexcept
{
    millisecondClock.store (clock);
}

juce::uint32 VantorraVynAudioProcessor::nowMs() const noexcept
{
    const auto clock = millisecondClock.load();
    return clock != nullptr ? clock() : systemMilliseconds();
}

void VantorraVynAudioProcessor::openSuppressWindow (int milliseconds) noexcept
{
    auto target = nowMs() + (juce::uint32) juce::jmax (0, milliseconds);

    // 0 means closed, so an open window never ends at 0; one millisecond later is as good.
    if (target == 0)
        target = 1;

    auto current = suppressUntilMs.load();

    // Never shortens a window that is already open for longer.
    while (current == 0 || signedDifference (current, target) < 0)
        if (suppressUntilMs.compare_exchange_weak (current, target))
            return;
}

bool VantorraVynAudioProcessor::isInSuppressWindow() noexcept
{
    auto deadline = suppressUntilMs.load();

    if (deadline == 0)
        return false;

    if (signedDifference (deadline, nowMs()) > 0)
        return true;

    // An expired deadline is retired, so that it cannot come back to life when the counter
    // wraps round to it again.
    suppressUntilMs.compare_exchange_strong (deadline, 0);
    return false;
}

void VantorraVynAudioProcessor::closeSuppressWindow() noexcept
{
    suppressUntilMs.store (0);
}

void VantorraVynAudioProcessor::raiseStateChanged() noexcept
{
    if (! stateChangedPending.exchange (true))
        poller.raise();
}

//==============================================================================
void VantorraVynAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    // Every change, skipped or not, asks for a full recompute at the next poller tick; the
    // request is raised on every way out of this function.
    struct RaiseOnExit
    {
        PollerRequest request;
        ~RaiseOnExit() { request.raise(); }
    } const raiseOnExit { { &recomputePending, &poller } };

    // While the processor rewrites the parameters itself, the quick path stays out of the way.
    if (isInSuppressWindow())
        return;

    size_t index = 0;

    while (index < listenedParameterIds.size() && listenedParameterIds[index] != parameterID)
        ++index;

    if (index == listenedParameterIds.size())
        return;

    const auto* parameter = listenedParameters[index];

    if (parameter == nullptr)
        return;

    const auto slot = (size_t) getActiveSlot();

    if (! slotHasBaseline[slot].load())
        return;

    const auto rule = listenedCompareRules[index];
    const auto live = quantiseForCompare (*parameter, rule, parameter->getValue());
    const auto base = quantiseForCompare (*parameter, rule, slotBaseline[slot][index].load());
    const auto same = valuesMatch (*parameter, rule, live, base);

    const auto bit = (juce::uint32) 1 << index;
    auto& mask = slotDirtyMask[slot];
    auto stored = mask.load();
    juce::uint32 updated = 0;

    do
    {
        updated = same ? (stored & ~bit) : (stored | bit);
    } while (! mask.compare_exchange_weak (stored, updated));

    const auto modified = updated != 0;

    if (slotDirty[slot].exchange (modified) != modified)
        raiseStateChanged();
}

void VantorraVynAudioProcessor::recomputeSlotDirtyState (int slot)
{
    const juce::ScopedLock guard (slotLock);

    const auto index = (size_t) juce::jlimit (0, numSlots - 1, slot);

    if (! slotHasBaseline[index].load())
    {
        slotDirty[index].store (false);
        slotDirtyMask[index].store (0);
        return;
    }

    juce::uint32 bits = 0;

    for (size_t i = 0; i < (size_t) numListenedParameters; ++i)
    {
        const auto* parameter = listenedParameters[i];

        if (parameter == nullptr)
            continue;

        const auto rule = listenedCompareRules[i];
        const auto live = quantiseForCompare (*parameter, rule, parameter->getValue());
        const auto base = quantiseForCompare (*parameter, rule, slotBaseline[index][i].load());

        if (! valuesMatch (*parameter, rule, live, base))
            bits |= (juce::uint32) 1 << i;
    }

    slotDirtyMask[index].store (bits);

    const auto modified = bits != 0;

    if (slotDirty[index].load() == modified)
        return;

    slotDirty[index].store (modified);
    raiseStateChanged();
}

void VantorraVynAudioProcessor::captureSlotBaseline (int slot)
{
    const juce::ScopedLock guard (slotLock);

    const auto index = (size_t) juce::jlimit (0, numSlots - 1, slot);

    openSuppressWindow (200);

    for (size_t i = 0; i < (size_t) numListenedParameters; ++i)
    {
        const auto* parameter = listenedParameters[i];
        slotBaseline[index][i].store (parameter != nullptr ? juce::jlimit (0.0f, 1.0f, parameter->getValue()) : 0.0f);
    }

    slotHasBaseline[index].store (true);
    slotDirty[index].store (false);
    slotDirtyMask[index].store (0);

    closeSuppressWindow();
}

void VantorraVynAudioProcessor::captureBaselineIfMissing (int slot)
{
    const juce::ScopedLock guard (slotLock);

    if (! slotHasBaseline[(size_t) juce::jlimit (0, numSlots - 1, slot)].load())
        captureSlotBaseline (slot);
}

void VantorraVynAudioProcessor::handleAsyncUpdate()
{
    if (recomputePending.exchange (false))
    {
        const juce::ScopedLock guard (slotLock);
        recomputeSlotDirtyState (getActiveSlot());
    }

    if (stateChangedPending.exchange (false))
        sendChangeMessage();
}
