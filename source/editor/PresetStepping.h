#pragma once

#include <juce_core/juce_core.h>

/** Previous and next through the flat preset list, which is ordered by whole id (not by the
    grouping of the preset menu). */
enum class PresetStep
{
    previous,
    next
};

/** The index of the entry that a step from the current id loads, or -1 for an empty list. Both
    directions wrap around; with one entry both give it again. A current id that is not in the
    list (compared ignoring case) counts as the first entry, and so does an empty one. Entries
    are anything with an `id` member that is a juce::String. */
template <typename Entries>
int findSteppedPresetIndex (const Entries& entries, const juce::String& currentId, PresetStep step)
{
    const auto n = (int) entries.size();

    if (n <= 0)
        return -1;

    int current = 0;

    if (currentId.isNotEmpty())
    {
        for (int i = 0; i < n; ++i)
        {
            if (entries[(size_t) i].id.equalsIgnoreCase (currentId))
            {
                current = i;
                break;
            }
        }
    }

    return step == PresetStep::next ? (current + 1) % n : (current + n - 1) % n;
}
