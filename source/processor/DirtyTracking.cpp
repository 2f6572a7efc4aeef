// Dirty tracking of the active snapshot slot, the processor's suppression window and the change
// messages that tell the editor a slot's modified state changed.

#include "PluginProcessor.h"

#include "CutoffMapping.h"

#include <cmath>

namespace dirtyTracking
{
namespace
{
    // Grids in plain parameter units: whole numbers, or one hundredth of a percent for mix
    // fractions.
    constexpr double wholeStep = 1.0;
    constexpr double mixStep = 0.0001;
    constexpr float sameValueTolerance = 1.0e-6f;

    // std::round sends halves away from zero: 2.5 gives 3 and -2.5 gives -3, where nearbyint would
    // give 2 and -2.
    double roundHalfAwayFromZero (double v) noexcept { return std::round (v); }

    /** The grid a value is put on before comparing; 0 means none. */
    double quantiseStep (CompareRule rule) noexcept
    {
        switch (rule)
        {
            case CompareRule::wholeNumber:
            case CompareRule::lowCut:
            case CompareRule::highCut:
                return wholeStep;
            case CompareRule::mixPercent:
                return mixStep;
            // These rules put values on no grid; they are compared only through compareKey.
            case CompareRule::hundredths:
            case CompareRule::choice:
                break;
        }

        return 0.0;
    }
} // namespace

// Any id not named here is compared to hundredths.
CompareRule compareRuleFor (juce::StringRef id) noexcept
{
    const auto is = [&id] (const char* candidate) { return id == juce::StringRef (candidate); };

    if (is (ParameterIds::tubeMix) || is (ParameterIds::tapeMix))
        return CompareRule::mixPercent;

    if (is (ParameterIds::toneTilt) || is (ParameterIds::globalMix))
        return CompareRule::wholeNumber;

    if (is (ParameterIds::clipMode) || is (ParameterIds::trafoOn))
        return CompareRule::choice;

    if (is (ParameterIds::outLowCutFreq))
        return CompareRule::lowCut;

    if (is (ParameterIds::outHighCutFreq))
        return CompareRule::highCut;

    return CompareRule::hundredths;
}

// A non-finite value or step, or a step of zero or less, leaves v as it is; roundToStep (2.5, 1.0)
// gives 3.
double roundToStep (double v, double step) noexcept
{
    if (! std::isfinite (v) || ! std::isfinite (step) || step <= 0.0)
        return v;

    return roundHalfAwayFromZero (v / step) * step;
}

double compareKey (CompareRule rule, double v) noexcept
{
    // nearbyint follows the rounding mode, which is to nearest with ties to even.
    switch (rule)
    {
        case CompareRule::mixPercent:
            // Key in percent with two decimals: 0.25 gives 2500, then 25.
            return std::nearbyint (v * 100.0 * 100.0) / 100.0;

        case CompareRule::wholeNumber:
        case CompareRule::choice:
            return std::nearbyint (v);

        case CompareRule::lowCut:
            // Below 10 Hz the high-pass snaps to off, so all of it is one setting.
            return roundHalfAwayFromZero (v) < cutoff::minHz ? (double) cutoff::hpfOff : std::nearbyint (v);

        case CompareRule::highCut:
            return roundHalfAwayFromZero (v) >= cutoff::lpfOff ? (double) cutoff::lpfOff : std::nearbyint (v);

        case CompareRule::hundredths:
            break;
    }

    // 1.234 gives 123.4, rounded to 123, which gives the key 1.23.
    return std::nearbyint (v * 100.0) / 100.0;
}

double compareKey (const juce::String& id, double v) noexcept
{
    return compareKey (compareRuleFor (id), v);
}

// Only rules with a grid change the value; the others only clamp it to 0..1. On a linear range
// from -12 to 12, x = 0.52 is 0.48 in plain units, rounds to 0, and comes back as 0.5.
float quantiseForCompare (const juce::RangedAudioParameter& parameter, CompareRule rule, float x) noexcept
{
    x = juce::jlimit (0.0f, 1.0f, x);

    const auto step = quantiseStep (rule);

    if (step <= 0.0)
        return x;

    const auto& range = parameter.getNormalisableRange();
    auto v = roundToStep ((double) range.convertFrom0to1 (x), step);
    // Rounding can step past the range's end, so the plain value is clamped again before it is
    // mapped back.
    v = juce::jlimit ((double) range.start, (double) range.end, v);
    return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 ((float) v));
}

// An id with no parameter is only clamped.
float quantiseForCompare (const juce::AudioProcessorValueTreeState& state, const juce::String& id, float x) noexcept
{
    if (auto* parameter = state.getParameter (id))
        return quantiseForCompare (*parameter, compareRuleFor (id), x);

    return juce::jlimit (0.0f, 1.0f, x);
}

// Keys are exact doubles in plain units, so two values match only when their keys are equal.
bool valuesMatch (const juce::RangedAudioParameter& parameter, CompareRule rule, float a, float b) noexcept
{
    const auto& range = parameter.getNormalisableRange();
    const auto keyA = compareKey (rule, (double) range.convertFrom0to1 (a));
    const auto keyB = compareKey (rule, (double) range.convertFrom0to1 (b));
    return keyA == keyB;
}

bool valuesMatch (const juce::AudioProcessorValueTreeState& state, const juce::String& id, float a, float b) noexcept
{
    if (auto* parameter = state.getParameter (id))
        return valuesMatch (*parameter, compareRuleFor (id), a, b);

    // Without a parameter there is no range, so the normalised values are compared within a fixed
    // tolerance.
    return std::abs (a - b) <= sameValueTolerance;
}
} // namespace dirtyTracking

//==============================================================================
namespace
{
/** How far a is after b on a 32-bit counter that wraps: positive when a is later. */
juce::int32 signedDifference (juce::uint32 a, juce::uint32 b) noexcept
{
    // a = 5 and b = 0xFFFFFFFB give d = 10, so +10; swapped, d = 0xFFFFFFF6 and ~d = 9, so -10.
    const auto d = a - b;
    return d < 0x80000000u ? (juce::int32) d : -(juce::int32) (~d) - 1;
}

juce::uint32 systemMilliseconds() noexcept
{
    return juce::Time::getMillisecondCounter();
}
} // namespace

// Stored atomically; a null clock makes nowMs use the system counter again.
void VantorraVynAudioProcessor::setMillisecondClock (MillisecondClock clock) noexcept
{
    millisecondClock.store (clock);
}

juce::uint32 VantorraVynAudioProcessor::nowMs() const noexcept
{
    const auto clock = millisecondClock.load();
    return clock != nullptr ? clock() : systemMilliseconds();
}

// A negative length counts as zero; the deadline wraps with the counter.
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
    // Closes any open window at once, whatever its deadline.
    suppressUntilMs.store (0);
}

// Only the first change since handleAsyncUpdate last cleared the flag raises the poller; later
// ones ride on that request.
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

    // The position in listenedParameterIds is also the parameter's bit in the dirty mask and its
    // index in the baseline.
    size_t index = 0;

    while (index < listenedParameterIds.size() && listenedParameterIds[index] != parameterID)
        ++index;

    if (index == listenedParameterIds.size())
        return;

    const auto* parameter = listenedParameters[index];

    if (parameter == nullptr)
        return;

    // Only the active slot is tracked on this path.
    const auto slot = (size_t) getActiveSlot();

    if (! slotHasBaseline[slot].load())
        return;

    const auto rule = listenedCompareRules[index];
    // Both sides are quantised by the same rule, so a value that moved only within the grid counts
    // as unchanged.
    const auto live = quantiseForCompare (*parameter, rule, parameter->getValue());
    const auto base = quantiseForCompare (*parameter, rule, slotBaseline[slot][index].load());
    const auto same = valuesMatch (*parameter, rule, live, base);

    const auto bit = (juce::uint32) 1 << index;
    auto& mask = slotDirtyMask[slot];
    auto stored = mask.load();
    juce::uint32 updated = 0;

    // Sets or clears only this parameter's bit, and retries when the mask changed meanwhile, so
    // concurrent updates for other parameters are not lost.
    do
    {
        updated = same ? (stored & ~bit) : (stored | bit);
    } while (! mask.compare_exchange_weak (stored, updated));

    const auto modified = updated != 0;

    // exchange returns the previous flag, so a change message is raised only when the slot's
    // modified state flips.
    if (slotDirty[slot].exchange (modified) != modified)
        raiseStateChanged();
}

void VantorraVynAudioProcessor::recomputeSlotDirtyState (int slot)
{
    const juce::ScopedLock guard (slotLock);

    const auto index = (size_t) juce::jlimit (0, numSlots - 1, slot);

    // A slot without a baseline counts as unmodified.
    if (! slotHasBaseline[index].load())
    {
        slotDirty[index].store (false);
        slotDirtyMask[index].store (0);
        return;
    }

    juce::uint32 bits = 0;

    // Rebuilds the whole mask from every listened parameter; a missing parameter counts as
    // matching.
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

    // No message when the modified state did not flip.
    if (slotDirty[index].load() == modified)
        return;

    slotDirty[index].store (modified);
    raiseStateChanged();
}

void VantorraVynAudioProcessor::captureSlotBaseline (int slot)
{
    const juce::ScopedLock guard (slotLock);

    const auto index = (size_t) juce::jlimit (0, numSlots - 1, slot);

    // While values are read, parameterChanged skips its quick path; the window closes when capture
    // ends.
    openSuppressWindow (200);

    for (size_t i = 0; i < (size_t) numListenedParameters; ++i)
    {
        const auto* parameter = listenedParameters[i];
        // A missing parameter's baseline is stored as 0.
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

    // captureSlotBaseline takes slotLock again; JUCE's CriticalSection is re-entrant, so the same
    // thread does not block.
    if (! slotHasBaseline[(size_t) juce::jlimit (0, numSlots - 1, slot)].load())
        captureSlotBaseline (slot);
}

void VantorraVynAudioProcessor::handleAsyncUpdate()
{
    // Recompute runs first: a flip it finds sets stateChangedPending, so the check below sends
    // that change in the same call.
    if (recomputePending.exchange (false))
    {
        const juce::ScopedLock guard (slotLock);
        recomputeSlotDirtyState (getActiveSlot());
    }

    if (stateChangedPending.exchange (false))
        sendChangeMessage();
}
