/*
 * Builds the editor's flat preset list from the library's scan and regroups it by folder for the
 * menu. buildPresetList uses each whole id as its display name and sorts by id. groupPresetEntries
 * then splits each id into folder and name, renames the entries inside a folder by name alone and
 * sorts each group. The factory default leads the factory folder. pickFallbackPresetId and
 * isFactoryPresetId work only on id text.
 */
#include "PresetList.h"

#include <presets/PresetLibrary.h>

#include <algorithm>

namespace
{
const juce::String factoryDefaultId { "Factory/Default" };
const juce::String placeholderId { "Default" };
} // namespace

//==============================================================================
bool presetIdLess (const PresetListEntry& a, const PresetListEntry& b)
{
    // compareNatural compares runs of digits as numbers, so "User/Pad 2" sorts before "User/Pad
    // 10".
    return a.id.compareNatural (b.id, false) < 0;
}

bool presetEntryLess (const PresetListEntry& a, const PresetListEntry& b, bool defaultFirst)
{
    if (defaultFirst)
    {
        const auto aIsDefault = a.id.equalsIgnoreCase (factoryDefaultId);
        const auto bIsDefault = b.id.equalsIgnoreCase (factoryDefaultId);

        // This decides the order only when exactly one side is the default. When both or neither
        // are, the names decide, so the order stays a strict weak ordering for std::sort.
        if (aIsDefault != bIsDefault)
            return aIsDefault;
    }

    return presetNameLess (a.displayName, b.displayName);
}

bool presetNameLess (const juce::String& a, const juce::String& b)
{
    // Both sides are lowercased before comparing, so letter case never decides the order.
    return a.toLowerCase().compareNatural (b.toLowerCase(), false) < 0;
}

//==============================================================================
std::vector<PresetListEntry> buildPresetList (const PresetLibrary& library)
{
    std::vector<PresetListEntry> list;

    for (const auto& preset : library.listPresetFiles())
        list.push_back ({ preset.id, preset.id, isFactoryPresetId (preset.id) });

    std::sort (list.begin(), list.end(), presetIdLess);
    return list;
}

PresetCalloutState groupPresetEntries (const std::vector<PresetListEntry>& list)
{
    PresetCalloutState state;

    for (const auto& entry : list)
    {
        juce::String folder, name;

        // The folder comes from the first slash and the name from the last. For example,
        // "Factory/Sub/Warm" lands in "Factory" with the name "Warm".
        if (splitPresetId (entry.id, folder, name))
            state.groups[folder].push_back ({ entry.id, name, entry.isFactory });
        else
            state.ungrouped.push_back (entry);
    }

    for (auto& [folder, entries] : state.groups)
    {
        // Only this check ignores case. The map keys keep their own spelling, so "factory" and
        // "Factory" stay two groups.
        const auto defaultFirst = folder.equalsIgnoreCase (PresetLibrary::factoryFolderName);
        std::sort (entries.begin(), entries.end(), [defaultFirst] (const PresetListEntry& a, const PresetListEntry& b)
                   { return presetEntryLess (a, b, defaultFirst); });
    }

    std::sort (state.ungrouped.begin(), state.ungrouped.end(), presetIdLess);

    // The placeholder is marked as factory, so the delete rules refuse it like a factory preset.
    if (state.groups.empty() && state.ungrouped.empty())
        state.ungrouped.push_back ({ placeholderId, placeholderId, true });

    return state;
}

juce::String pickFallbackPresetId (const std::vector<PresetListEntry>& list)
{
    // Each wanted id is looked for over the whole list in turn. So "Factory/Default" anywhere
    // beats a "Default" earlier in the list, and the list's own spelling is returned.
    for (const auto& wanted : { factoryDefaultId, placeholderId })
    {
        const auto match = std::find_if (list.begin(), list.end(), [&wanted] (const PresetListEntry& entry)
                                         { return entry.id.equalsIgnoreCase (wanted); });

        if (match != list.end())
            return match->id;
    }

    // A first entry with an empty id also falls through to "Default", which keeps the result
    // non-empty.
    if (! list.empty() && list.front().id.isNotEmpty())
        return list.front().id;

    return placeholderId;
}

bool splitPresetId (const juce::String& id, juce::String& folder, juce::String& name)
{
    const auto firstSlash = id.indexOfChar ('/');

    // This refuses "/Warm" (slash at 0), "Warm/" (slash at the end) and "Warm" (no slash, -1).
    if (firstSlash <= 0 || firstSlash == id.length() - 1)
        return false;

    auto folderPart = id.substring (0, firstSlash);
    auto namePart = id.fromLastOccurrenceOf ("/", false, false);

    // "A//" passes the first test but has an empty name after the last slash, so it is refused
    // here.
    if (folderPart.isEmpty() || namePart.isEmpty())
        return false;

    // The outputs are written only on success, so a caller's previous values survive a refusal.
    folder = std::move (folderPart);
    name = std::move (namePart);
    return true;
}

bool isFactoryPresetId (const juce::String& id)
{
    // Trimming and reading backslashes as '/' make "  User\Warm" count as a user preset.
    const auto path = id.trim().replaceCharacter ('\\', '/');

    if (! path.containsChar ('/'))
        return false;

    // Any folder other than the user folder counts as factory. For example, "Bass/Deep" is
    // factory, while "user/Deep" is not.
    return ! path.startsWithIgnoreCase (juce::String (PresetLibrary::userFolderName) + "/");
}
