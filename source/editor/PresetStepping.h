#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>

/** Previous and next through the flat preset list, which is ordered by whole id (not by the
    grouping of the preset menu). */
enum class PresetStep
{
    previous,
    next
};

/** The index of the entry that a step from the current id loads, or -1 for an empty list. Both
    directions wrap around; with one entry both give it again. The current entry is the one whose
    id equals the current id exactly, else the first that equals it ignoring case (an id saved
    where file names ignore case); a current id that is not in the list counts as the first
    entry, and so does an empty one. Entries are anything with an `id` member that is a
    juce::String. */
template <typename Entries>
int findSteppedPresetIndex (const Entries& entries, const juce::String& currentId, PresetStep step)
{
    const auto n = (int) entries.size();

    if (n <= 0)
        return -1;

    int current = 0;

    if (currentId.isNotEmpty())
    {
        // Exactly first: where file names keep letter case, "Warm", "warm" and "WARM" are three
        // presets, and a match ignoring case would always find the first and never get past it.
        int exact = -1, firstIgnoringCase = -1;

        for (int i = 0; i < n && exact < 0; ++i)
        {
            const auto& id = entries[(size_t) i].id;

            if (id == currentId)
                exact = i;
            else if (firstIgnoringCase < 0 && id.equalsIgnoreCase (currentId))
                firstIgnoringCase = i;
        }

        current = exact >= 0 ? exact : std::max (firstIgnoringCase, 0);
    }

    return step == PresetStep::next ? (current + 1) % n : (current + n - 1) % n;
}
